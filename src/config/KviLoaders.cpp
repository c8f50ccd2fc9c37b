// The settings file and the probe configuration file, the calibration records they fill, and the
// check of the file name an operator types.
#include <cmath>
#include <string_view>
#include <utility>

#include "config/KviCalData.h"
#include "config/KviFileKeys.h"
#include "config/KviIniFile.h"
#include "config/KviNumberSyntax.h"
#include "config/KviReader.h"
#include "core/KviFamily.h"
#include "core/KviNumbers.h"
#include "core/KviStatus.h"
#include "core/KviText.h"

// ---- Calibration records --------------------------------------------------------------------

namespace {

struct TPidField {
    double TPidParams::*field;
    const wchar_t* name;
    double def;
};

constexpr TPidField PID_FIELDS[TPidParams::PARAM_COUNT] = {
    {&TPidParams::NearKp, L"NearKp", 2.5},   {&TPidParams::NearTi, L"NearTi", 100},
    {&TPidParams::NearTd, L"NearTd", 200},   {&TPidParams::MaxOut, L"MaxOut", 40},
    {&TPidParams::MinOut, L"MinOut", -20},   {&TPidParams::MinRate, L"MinRate", 1},
    {&TPidParams::RampKp, L"RampKp", 150.1}, {&TPidParams::RampTi, L"RampTi", 45.1},
    {&TPidParams::RampTd, L"RampTd", 0.1},   {&TPidParams::MaxIE, L"MaxIE", 500},
    {&TPidParams::BrkTime, L"BrkTime", 10},  {&TPidParams::BrkRate, L"BrkRate", 1},
    {&TPidParams::RampAcc, L"RampAcc", 30},  {&TPidParams::TempBW, L"TempBW", 4},
    {&TPidParams::MinTempE, L"MinTempE", 5}, {&TPidParams::InitIE, L"InitIE", 1},
};

}  // namespace

double& TPidParams::Param(int i) {
    return this->*PID_FIELDS[i].field;
}
double TPidParams::Param(int i) const {
    return this->*PID_FIELDS[i].field;
}
const wchar_t* TPidParams::ParamName(int i) {
    return PID_FIELDS[i].name;
}
double TPidParams::ParamDefault(int i) {
    return PID_FIELDS[i].def;
}

bool RecordDaysOf(const std::wstring& value, int32_t& days) {
    if (KviStrToInt(value, days) && days >= 0) return true;
    days = RECORD_DAYS_DEFAULT;
    return false;
}

bool ValidationToleranceOf(const std::wstring& value, float& kelvin) {
    double v = 0;
    // The validation compares in single precision: a value that is 0 or infinite there is none.
    if (KviStrToFloat(value, v) && v > 0 && static_cast<float>(v) > 0.0f &&
        std::isfinite(static_cast<float>(v))) {
        kelvin = static_cast<float>(v);
        return true;
    }
    kelvin = MAX_THERM_DELTA;
    return false;
}

bool FallbackCountOf(const std::wstring& value, int32_t& count) {
    if (KviStrToInt(value, count) && count >= 1 && count <= FALLBACK_COUNT_MAX) return true;
    count = FALLBACK_COUNT_DEFAULT;
    return false;
}

bool MetricsFileOf(const std::wstring& value, const std::wstring& dir, std::wstring& path) {
    path.clear();
    if (value.empty()) return true;
    const size_t slash = value.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? value : value.substr(slash + 1);
    const std::wstring tail = L".prom";
    // The name decides what is overwritten: only a .prom file, never the settings, a probe
    // configuration or a record file beside it.
    if (name.size() <= tail.size() || !IsPlainFileName(name) ||
        !SameTextAscii(std::wstring_view(name).substr(name.size() - tail.size()), tail))
        return false;
    for (wchar_t c : value)
        if (static_cast<uint32_t>(c) < 32 ||
            std::wstring_view(L"*?\"<>|").find(c) != std::wstring_view::npos)
            return false;
    const bool full =
        (value.size() >= 2 && value[1] == L':') || value[0] == L'\\' || value[0] == L'/';
    path = full ? value : dir + value;
    return true;
}

namespace {

// A limit the file sets: its value when the option can take it, else the default and one
// status line naming the key, the text found and the default. A missing key is no news.
template <class T>
void LoadLimit(TKviEntries& sList, const wchar_t* key, bool (*of)(const std::wstring&, T&),
               T& target) {
    std::wstring text;
    const bool given = KviCalibrateIndex(sList, key) >= 0;
    if (given) KviCalibrateGet(sList, key, text);
    // No text gives the default too.
    if (of(text, target) || !given) return;
    AppendStatus(std::wstring(key) + L" = \"" + text +
                 L"\" in KVI.ini is out of range or not a number; using the default " +
                 FromUtf8(GeneralText(target, 15)) + L".");
}

}  // namespace

int32_t TKviIniFile::LoadIniFile(const std::wstring& sDir, TKviSettings& settings) {
    TKviEntries sList;
    const std::wstring path = sDir + L"KVI.ini";
    AppendStatus(L"Loading initialization file " + path);
    int32_t result = KviLoadEntries(path, sList);
    if (result == 0 && sList.empty()) result = 1;
    if (result != 0) AppendStatus(L"Illegal or missing initialization file");

    int32_t simulation = -1;
    KviCalibrateGet(sList, KEY_SIMULATION, simulation);
    if (simulation >= 0) settings.SystemSimulation = simulation;
    if (settings.SystemSimulation > 0) AppendStatus(L"SIMULATION MODE");

    settings.KviConfig.clear();
    KviCalibrateGet(sList, KEY_KVI_SERIAL, settings.KviConfig);
    std::wstring days;
    KviCalibrateGet(sList, KEY_RECORD_DAYS, days);
    RecordDaysOf(days, settings.RecordDays);
    LoadLimit(sList, KEY_VALIDATION_TOLERANCE, ValidationToleranceOf, settings.ValidationTolerance);
    LoadLimit(sList, KEY_FALLBACK_COUNT, FallbackCountOf, settings.FallbackCount);
    std::wstring metrics;
    KviCalibrateGet(sList, KEY_METRICS_FILE, metrics);
    if (!MetricsFileOf(metrics, sDir, settings.MetricsFile))
        AppendStatus(std::wstring(KEY_METRICS_FILE) + L" = \"" + metrics +
                     L"\" in KVI.ini does not name a .prom file; no metrics file is written.");
    return result;
}

int32_t TKviIniFile::LoadCfgFile(const std::wstring& sDir, const std::wstring& serial,
                                 int32_t ParentProcess, TKVICalData& KVICalData) {
    int32_t result = 0;
    if (serial.empty()) return 0;
    TKviEntries sList;

    for (TPidParams* bank : {&KVICalData.FS, &KVICalData.NO}) {
        bank->BankHandle = 0;
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
            bank->Param(k) = 0;
    }

    KVICalData.Serial = serial;
    const std::wstring fileName = serial + L".cfg";
    const std::wstring path = sDir + fileName;
    AppendStatus(L"Loading configuration file " + path);
    // The serial number is typed by the operator: one that could name a file outside the
    // data directory (or a device) is treated as a file that is not there.
    if (IsPlainFileName(fileName))
        result = KviLoadEntries(path, sList);
    else
        result = 2;
    if (result == 0 && sList.empty()) result = 1;
    if (result != 0) AppendStatus(L"Illegal or missing configuration file");

    const std::wstring sPrefix = KviFamily(ParentProcess).ConfigPrefix;

    // The 32 bank look-ups in order and the two table texts, resolved in one pass over the list.
    const std::pair<TPidParams*, const wchar_t*> banks[] = {{&KVICalData.FS, BANK_SECTIONS[0]},
                                                            {&KVICalData.NO, BANK_SECTIONS[1]}};
    std::vector<std::wstring> items;
    for (const auto& [bank, section] : banks)
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
            items.push_back(sPrefix + section + L":" + TPidParams::ParamName(k));
    const std::pair<std::wstring*, const wchar_t*> tables[] = {
        {&KVICalData.ThermTable, KEY_THERM_TABLE}, {&KVICalData.MRThermTable, KEY_MR_THERM}};
    for (const auto& [text, name] : tables)
        items.push_back(name);
    const std::vector<int32_t> found = KviFirstNamedAll(sList, items);
    size_t n = 0;
    for (const auto& [bank, section] : banks) {
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k, ++n) {
            double& target = bank->Param(k);
            target = TPidParams::ParamDefault(k);
            std::wstring_view value;
            double v = 0;
            if (KviTakeValue(sList, found[n], items[n].size(), value) &&
                KviParseReal(value, L'.', v))
                target = v;
        }
    }

    for (const auto& [text, name] : tables) {
        text->clear();
        std::wstring_view value;
        if (KviTakeValue(sList, found[n], items[n].size(), value)) text->assign(value);
        ++n;
    }
    return result;
}

// ---- File names typed by the operator -------------------------------------------------------

bool IsPlainFileName(const std::wstring& name) {
    // 255 UTF-16 units is the longest name the file systems take for one path component.
    if (name.empty() || name.size() > 255 || name == L"." || name.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : name) {
        if (static_cast<uint32_t>(c) < 32 || c == 127) return false;
        if (std::wstring_view(L"/\\:<>\"|?*").find(c) != std::wstring_view::npos) return false;
    }
    // Windows opens a device for its reserved names whatever the extension: "NUL.cfg",
    // "com1 .x.cfg".
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (auto& c : base)
        c = AsciiUpper(c);
    static const wchar_t* const DEVICES[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : DEVICES)
        if (base == d) return false;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t last = base[3];
        if ((last >= L'0' && last <= L'9') || last == 0xB9 || last == 0xB2 || last == 0xB3)
            return false;
    }
    return true;
}
