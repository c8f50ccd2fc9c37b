// TKviIniFile: the look-ups over a list of strings, for callers that keep one (the loaders and
// the benchmark use the reader's own entry list), and the readers over a platform INI file.
#include "config/KviIniFile.h"

#include "config/KviNumberSyntax.h"
#include "config/KviReader.h"
#include "core/KviErrors.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// KeepDropped is not reset, because it is the caller's limit for the coming load and not a result
// of the last one.
void ClearTrace(TKviLoadTrace& trace) {
    trace.EntryLines.clear();
    trace.CutEntries.clear();
    trace.Dropped.clear();
    trace.DroppedCount = 0;
    trace.LineCount = 0;
}

// Both file loads end here; trace is null for the one that reports no positions.
int32_t LoadStrings(const std::wstring& sFile, std::vector<std::wstring>& sList,
                    TKviLoadTrace* trace) {
    // Cleared first: a file that cannot be read leaves no stale entries behind its exception.
    sList.clear();
    TKviEntries entries;
    const int32_t result = KviLoadEntries(sFile, entries, trace);
    // Copied whatever the result is, so after a load that dropped a line (3) the entries that were
    // accepted are still in sList.
    sList = entries.Strings();
    return result;
}

}  // namespace

int32_t TKviIniFile::CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList) {
    return LoadStrings(sFile, sList, nullptr);
}

int32_t TKviIniFile::CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList,
                                     TKviLoadTrace& trace) {
    // Emptied before the file is opened, so that an exception leaves no line numbers of an earlier
    // load beside the emptied sList.
    ClearTrace(trace);
    return LoadStrings(sFile, sList, &trace);
}

// Works like the traced file load but takes its input from memory. Both outputs are emptied before
// parsing, so nothing of an earlier load remains in them.
int32_t TKviIniFile::CalLoadFromBytes(const std::vector<uint8_t>& bytes,
                                      std::vector<std::wstring>& sList, TKviLoadTrace& trace) {
    ClearTrace(trace);
    sList.clear();
    TKviEntries entries;
    const int32_t result = KviParseEntries(bytes, entries, &trace);
    sList = entries.Strings();
    return result;
}

// The list is not const because a look-up changes the entry's unread marker. The index also fits
// the EntryLines of the trace filled by the same load, as long as sList is not changed in between.
int32_t TKviIniFile::CalibrateIndex(std::vector<std::wstring>& sList, const std::wstring& item) {
    return KviCalibrateIndex(sList, item);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               int32_t& num, int32_t def) {
    // The default goes in first, and the overload without a default then overwrites it only if the
    // value is found and converts. The three-argument call picks that overload, so this does not
    // call itself.
    num = def;
    CalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               double& num, double def) {
    num = def;
    CalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               std::wstring& data, const std::wstring& def) {
    // An entry that is present replaces the default; only a missing one leaves it standing.
    data = def;
    CalibrateGet(sList, item, data);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               int32_t& num) {
    KviCalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               double& num) {
    KviCalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               std::wstring& data) {
    KviCalibrateGet(sList, item, data);
}

// Call this after the last look-up on sList, since an entry not looked up by then is reported as
// unread.
int32_t TKviIniFile::CalFileValidate(const std::wstring& sFile, std::vector<std::wstring>& sList) {
    return KviCalFileValidate(sFile, sList);
}

// ---- Readers over a platform INI file -------------------------------------------------------

namespace {
// Passed to ReadString as its default, so getting this text back means the key is missing. The
// comparison is exact: "error" in small letters counts as a value.
const std::wstring INI_MISSING = L"ERROR";
}

bool TKviIniFile::IniReadBoolean(const plat::TIniFile& IniFile, const std::wstring& section,
                                 const std::wstring& variable, bool def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    if (s == INI_MISSING) return def;
    // Only the first character decides: "1" and "10" are true, while "true", "yes" and an empty
    // value are false. The default applies to a missing key, not to an odd value.
    return !s.empty() && s[0] == L'1';
}

// The default covers a missing key only. A key that is present with unusable text throws, so
// callers must be ready for TConvertError even though they pass a default.
double TKviIniFile::IniReadDouble(const plat::TIniFile& IniFile, const std::wstring& section,
                                  const std::wstring& variable, double def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    if (s == INI_MISSING) return def;
    double x = 0;
    int32_t err = 0;
    dVal(s, x, err);
    // dVal takes an empty text for zero; as a setting it is simply not a number.
    if (err != 0 || s.empty())
        throw TConvertError("'" + Utf8(s) + "' is not a valid floating point value");
    return x;
}

int32_t TKviIniFile::IniReadInteger(const plat::TIniFile& IniFile, const std::wstring& section,
                                    const std::wstring& variable, int32_t def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    if (s == INI_MISSING) return def;
    int32_t v = 0;
    // v is returned only after KviParseInt has accepted the text, so its initial 0 never stands in
    // for a bad value.
    if (!KviParseInt(s, v)) throw TConvertError("'" + Utf8(s) + "' is not a valid integer value");
    return v;
}

std::wstring TKviIniFile::IniReadString(const plat::TIniFile& IniFile, const std::wstring& section,
                                        const std::wstring& variable, const std::wstring& def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    // A key present with an empty value gives the empty text, not the default.
    return s == INI_MISSING ? def : s;
}
