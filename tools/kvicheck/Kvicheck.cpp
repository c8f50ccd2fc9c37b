#include "Kvicheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "KvicheckPath.h"
#include "RecordPlot.h"
#include "can/KviComm.h"
#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/ThermSetup.h"
#include "core/KviErrors.h"
#include "core/KviGlobals.h"
#include "core/KviStatus.h"
#include "platform/Platform.h"

namespace {

// A probe configuration is a few dozen lines; past these the file is surely not one, and the
// lists of findings are cut so that a hostile file gives a report one can read.
constexpr uint64_t MAX_FILE_BYTES = 64u << 20;
constexpr size_t MANY_LINES = 10000;
constexpr size_t MAX_LISTED = 50;
constexpr size_t MAX_VALUE_SHOWN = 60;

enum class TSeverity { Note, Warning, Error };

struct TFinding {
    TSeverity Severity = TSeverity::Note;
    size_t Line = 0;  // 0: the file as a whole
    std::string Code;
    std::wstring Message;
};

struct TParam {
    std::wstring Name, Key;
    double Value = 0;
    bool FromDefault = true;
    size_t Line = 0;
};

struct TBank {
    std::wstring Title, Section;
    TParam Params[TPidParams::PARAM_COUNT];
};

struct TTable {
    bool Present = false;
    size_t Line = 0;
    size_t Items = 0;
    int ResLin = -1, TempLin = -1;
    size_t Points = 0;
    std::vector<std::pair<float, float>> Values;  // as sent, single precision
    bool Downloads = false;
};

struct TReport {
    std::wstring Path, Serial;
    int32_t LoadResult = -1;  // -1: not loaded
    std::wstring LoadMeaning;
    size_t Lines = 0, Entries = 0, Dropped = 0;
    bool Analysed = false;
    TBank Banks[2];
    TTable Table;
    bool HasMrTherm = false;
    size_t MrThermLine = 0;
    std::vector<TFinding> Findings;
    std::unordered_map<std::string, size_t> Omitted;
    size_t Errors = 0, Warnings = 0;

    void Add(TSeverity sev, size_t line, const std::string& code, std::wstring message) {
        if (sev == TSeverity::Error) ++Errors;
        if (sev == TSeverity::Warning) ++Warnings;
        if (Listed[code]++ >= MAX_LISTED) {
            ++Omitted[code];
            return;
        }
        Findings.push_back({sev, line, code, std::move(message)});
    }
    // Counts a finding past the listing limit without building its message; false when the
    // finding is still to be listed with Add.
    bool CountedOnly(TSeverity sev, const std::string& code) {
        if (Listed[code] < MAX_LISTED) return false;
        Add(sev, 0, code, {});
        return true;
    }
    std::unordered_map<std::string, size_t> Listed;
    int Status() const { return Errors ? 2 : Warnings ? 1 : 0; }
};

struct TFamily {
    const wchar_t* Name;
    const wchar_t* Prefix;
    int32_t Process;
};
constexpr TFamily FAMILIES[] = {{L"calvaro", L"CA_", CALVARO_EXE},
                                {L"orin", L"ORIN_", ORIN_EXE},
                                {L"glacera", L"GL_", GLACERA_EXE}};
const wchar_t* const BANK_SECTIONS[2] = {L"FSETTLE_PID", L"NOOSHOOT_PID"};
const wchar_t* const BANK_TITLES[2] = {L"bank 0, fast-settle", L"bank 1, no-overshoot"};

std::wstring Upper(std::wstring s) {
    for (auto& c : s)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return s;
}

std::wstring Num(double v, int digits = 15) {
    if (std::isinf(v)) return v > 0 ? L"inf" : L"-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return std::wstring(buf, buf + std::strlen(buf));
}

std::wstring Quote(std::wstring_view s) {
    std::wstring q = L"\"";
    q += s.size() > MAX_VALUE_SHOWN ? std::wstring(s.substr(0, MAX_VALUE_SHOWN)) + L"..."
                                    : std::wstring(s);
    return q + L"\"";
}

std::wstring Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return std::wstring(buf, buf + std::strlen(buf));
}

size_t EditDistance(const std::wstring& a, const std::wstring& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

// ---- The file name: the serial number and the controller's table name ---------------------

void CheckName(TReport& r) {
    const size_t cut = r.Path.find_last_of(L"/\\:");
    const std::wstring name = cut == std::wstring::npos ? r.Path : r.Path.substr(cut + 1);
    if (name.size() >= 4 && Upper(name.substr(name.size() - 4)) == L".CFG") {
        r.Serial = name.substr(0, name.size() - 4);
    } else {
        r.Serial = name;
        r.Add(TSeverity::Warning, 0, "file-name",
              L"the option opens only files named <serial number>.cfg: rename the file to " +
                  Quote(name + L".cfg") + L" and type " + Quote(name) + L" as the serial number");
    }
    if (r.Serial.empty()) {
        r.Add(TSeverity::Error, 0, "serial-empty",
              L"the file name gives an empty serial number, for which the option loads nothing: "
              L"name the file after the probe's serial number, as in 1234.cfg");
        return;
    }
    if (!IsPlainFileName(r.Serial + L".cfg"))
        r.Add(TSeverity::Error, 0, "serial-not-plain",
              L"the serial number " + Quote(r.Serial) +
                  L" is not a plain file name (a path separator, \"..\", a drive or wildcard "
                  L"character, a device name or too long), so the option treats it as a missing "
                  L"file: \"Illegal or missing configuration file\". Rename the file to the "
                  L"serial number alone");
    if (r.Serial.size() > DOMAIN_ARRAY)
        r.Add(TSeverity::Error, 0, "table-name-long",
              L"the serial number is " + std::to_wstring(r.Serial.size()) +
                  L" characters long; the controller's table name holds at most 255: use a "
                  L"shorter serial number");
    for (wchar_t c : r.Serial) {
        if (static_cast<uint32_t>(c) <= 255) continue;
        r.Add(TSeverity::Error, 0, "table-name-char",
              L"the serial number holds the character " + Hex(static_cast<uint32_t>(c)) +
                  L", which the controller's table name cannot hold (one byte per character, "
                  L"codes 0 to 255): use letters, digits and Latin-1 characters only");
        break;
    }
}

// ---- Bytes that are no probe configuration ---------------------------------------------------

// The offset of the first NUL character, or -1. A text file holds none; a UTF-16 file
// without its byte-order mark is read as ANSI and holds many.
int64_t FirstNul(const std::vector<uint8_t>& b) {
    const bool utf16 =
        b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    for (size_t k = utf16 ? 2 : 0; k + (utf16 ? 1 : 0) < b.size(); k += utf16 ? 2 : 1)
        if (b[k] == 0 && (!utf16 || b[k + 1] == 0)) return static_cast<int64_t>(k);
    return -1;
}

// ---- The banks, read with the option's look-ups ---------------------------------------------

void ReadBanks(TReport& r, TKviIniFile& ini, std::vector<std::wstring>& sList,
               const std::vector<size_t>& lines, const TFamily& family) {
    for (int b = 0; b < 2; ++b) {
        TBank& bank = r.Banks[b];
        bank.Title = BANK_TITLES[b];
        bank.Section = std::wstring(family.Prefix) + BANK_SECTIONS[b];
        bool any = false;
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
            TParam& p = bank.Params[k];
            p.Name = TPidParams::ParamName(k);
            p.Key = bank.Section + L":" + p.Name;
            const double def = TPidParams::ParamDefault(k);
            const int32_t idx = ini.CalibrateIndex(sList, p.Key);
            ini.CalibrateGet(sList, p.Key, p.Value, def);
            double probe = std::numeric_limits<double>::quiet_NaN();
            ini.CalibrateGet(sList, p.Key, probe);
            p.FromDefault = std::isnan(probe);
            if (idx < 0) continue;
            any = true;
            p.Line = lines[idx];
            const std::wstring value = sList[idx].substr(p.Key.size() + 1);
            if (value.empty())
                r.Add(TSeverity::Warning, p.Line, "bank-value-empty",
                      p.Key + L" has no value, so the option uses the default " + Num(def) +
                          L": give a number or delete the line");
            else if (p.FromDefault)
                r.Add(TSeverity::Warning, p.Line, "bank-value-not-number",
                      p.Key + L" = " + Quote(value) +
                          L" is not a number as the banks write them (\".\" as the decimal "
                          L"point, as in 2.5), so the option silently uses the default " +
                          Num(def) + L": correct the value");
        }
        if (!any)
            r.Add(TSeverity::Warning, 0, "bank-missing",
                  L"no key of [" + bank.Section + L"]: the option loads " + BANK_TITLES[b] +
                      L", wholly from its defaults. Add the section if the probe needs its own " +
                      L"values for the " + family.Name + L" family");
    }
}

// ---- The calibration table as CalvaroSendCalTable would send it ------------------------------

void CheckTable(TReport& r, const std::wstring& text, size_t line) {
    TTable& t = r.Table;
    t.Line = line;
    if (text.empty()) {
        r.Add(TSeverity::Error, line, "table-missing",
              std::wstring(line ? L"THERM:TABLE has no value"
                                : L"there is no [THERM] section with a TABLE key") +
                  L", so the option reports \"No thermometer table was detected for the "
                  L"Kelvane Insert.\": add the probe's calibration table");
        return;
    }
    const std::vector<std::wstring> items = SplitCommaText(text);
    t.Items = items.size();
    if (items.size() <= 6) {
        r.Add(TSeverity::Error, line, "table-short",
              L"THERM:TABLE has " + std::to_wstring(items.size()) +
                  L" items; the option needs at least 7 (five leading items and one resistance, "
                  L"temperature pair) and reports \"No thermometer table was detected for the "
                  L"Kelvane Insert.\"");
        return;
    }
    t.Present = true;
    const wchar_t sep = plat::DecimalSeparator();
    const std::wstring sepText = std::wstring(L"\"") + sep + L"\"";
    const wchar_t* const codeNames[2] = {L"resistance linearisation code",
                                         L"temperature linearisation code"};
    for (int c = 0; c < 2; ++c) {
        double x;
        int32_t err;
        dVal(items[2 + c], x, err);
        const std::wstring where = L"item " + std::to_wstring(3 + c) + L" (" + codeNames[c] + L") ";
        if (err != 0)
            r.Add(TSeverity::Error, line, "table-code",
                  where + Quote(items[2 + c]) + L" is not a number: write 0, 1, 2 or 3");
        else if (std::isnan(x) || x < 0.0 || x > 3.0)
            r.Add(TSeverity::Error, line, "table-code",
                  where + L"is " + Num(x) + L", outside 0 to 3, so nothing is downloaded: " +
                      L"write 0, 1, 2 or 3");
        else
            (c == 0 ? t.ResLin : t.TempLin) = static_cast<int>(x);
    }
    const size_t values = items.size() - 5;
    t.Points = values / 2;
    if (values % 2)
        r.Add(TSeverity::Error, line, "table-odd",
              L"THERM:TABLE has " + std::to_wstring(items.size()) +
                  L" items: after the five leading items the values must come in resistance, "
                  L"temperature pairs, and one value is missing or extra (the download stops "
                  L"before the first point)");
    if (t.Points > 255)
        r.Add(TSeverity::Error, line, "table-too-many",
              L"THERM:TABLE has " + std::to_wstring(t.Points) +
                  L" points; the controller takes at most 255: thin the table out");

    const wchar_t* const what[2] = {L"resistance", L"temperature"};
    int direction[2] = {0, 0};
    bool prevOk = false;
    std::pair<float, float> prev{};
    for (size_t k = 1; k <= t.Points; ++k) {
        float v[2] = {0, 0};
        bool ok = true;
        for (int c = 0; c < 2; ++c) {
            const size_t item = 2 * k + 3 + c;
            const std::wstring where = L"item " + std::to_wstring(item + 1) + L" (" + what[c] +
                                       L" of point " + std::to_wstring(k) + L") ";
            double x;
            int32_t err;
            dVal(items[item], x, err);
            if (err != 0) {
                r.Add(TSeverity::Error, line, "table-number",
                      where + Quote(items[item]) + L" is not a number with this computer's " +
                          L"decimal separator " + sepText + L"; the download stops at this " +
                          L"point (the points before it are sent): correct it");
                ok = false;
                continue;
            }
            if (items[item].empty())
                r.Add(TSeverity::Warning, line, "table-empty-item",
                      where +
                          L"is empty and reaches the controller as 0: fill it in or remove "
                          L"the extra comma");
            v[c] = static_cast<float>(x);
            if (std::isinf(v[c]))
                r.Add(TSeverity::Warning, line, "table-float",
                      where + Num(x) + L" does not fit the controller's single float and " +
                          L"arrives as infinity: correct it");
        }
        if (!ok) {
            prevOk = false;
            continue;
        }
        t.Values.push_back({v[0], v[1]});
        if (prevOk) {
            const float before[2] = {prev.first, prev.second};
            for (int c = 0; c < 2; ++c) {
                const int step = v[c] > before[c] ? 1 : v[c] < before[c] ? -1 : 0;
                if (direction[c] == 0 && step != 0 && k > 1) direction[c] = step;
                if (step == 0 || step != direction[c])
                    r.Add(TSeverity::Warning, line, "table-order",
                          L"point " + std::to_wstring(k) + L" breaks the order of " + what[c] +
                              L": " + Num(v[c], 7) +
                              (step == 0 ? L" repeats" : L" turns back from") + L" point " +
                              std::to_wstring(k - 1) + L"'s " + Num(before[c], 7) +
                              L"; check the order of the pairs");
            }
        }
        prev = {v[0], v[1]};
        prevOk = true;
    }
}

// The download itself, in simulation: every write succeeds without traffic, so the result
// depends only on what the routine refuses.
bool DownloadSucceeds(const std::wstring& table, const std::wstring& serial) {
    const std::vector<std::wstring> items = SplitCommaText(table);
    if (items.size() <= 6) return false;
    const int32_t simulation = SystemSimulation;
    const std::wstring config = KviConfig;
    SystemSimulation = 1;
    KviConfig = serial;
    std::unique_ptr<TCanComm> saved = std::move(CanComm);
    CanComm = std::make_unique<TCanComm>();
    int32_t rc = 1;
    try {
        rc = CalvaroSendCalTable(USER_THERM_IDX, items);
    } catch (const std::exception&) {
        rc = 1;
    }
    CanComm = std::move(saved);
    SystemSimulation = simulation;
    KviConfig = config;
    return rc == 0;
}

// ---- Entries that no look-up reads -----------------------------------------------------------

void CheckUnread(TReport& r, TKviIniFile& ini, std::vector<std::wstring>& sList,
                 const std::vector<size_t>& lines, const TFamily& family) {
    std::vector<size_t> sizes(sList.size());
    for (size_t k = 0; k < sList.size(); ++k)
        sizes[k] = sList[k].size();
    SetStatusSink([](const std::wstring&) {});
    ini.CalFileValidate(r.Path, sList);
    SetStatusSink(nullptr);

    std::unordered_set<std::wstring> otherFamilies;
    std::vector<std::wstring> known = {L"THERM:TABLE", L"THERM:MR THERM"};
    for (const TFamily& f : FAMILIES)
        for (const wchar_t* section : BANK_SECTIONS)
            for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
                std::wstring key =
                    Upper(std::wstring(f.Prefix) + section + L":" + TPidParams::ParamName(k));
                known.push_back(std::wstring(f.Prefix) + section + L":" + TPidParams::ParamName(k));
                if (f.Prefix != family.Prefix) otherFamilies.insert(key);
            }

    std::unordered_map<std::wstring, size_t> first;
    size_t others = 0;
    for (size_t k = 0; k < sList.size(); ++k) {
        const std::wstring shown = sList[k].substr(0, sList[k].find(L'='));
        const std::wstring name = Upper(shown);
        auto [it, isFirst] = first.emplace(name, k);
        if (sList[k].size() == sizes[k]) continue;  // read by a look-up
        if (!isFirst) {
            if (r.CountedOnly(TSeverity::Warning, "duplicate-key")) continue;
            const std::wstring& kept = sList[it->second];
            r.Add(TSeverity::Warning, lines[k], "duplicate-key",
                  shown + L" is given again here; the option reads only line " +
                      std::to_wstring(lines[it->second]) + L" (" +
                      Quote(kept.substr(kept.find(L'=') + 1)) + L"): delete one of the two");
            continue;
        }
        if (otherFamilies.count(name)) {
            ++others;
            continue;
        }
        if (r.CountedOnly(TSeverity::Warning, "unknown-key")) continue;
        std::wstring hint;
        {
            size_t best = 4;
            for (const auto& candidate : known) {
                size_t d = EditDistance(name, Upper(candidate));
                if (d < best) {
                    best = d;
                    hint = L" (did you mean " + candidate + L"?)";
                }
            }
        }
        r.Add(TSeverity::Warning, lines[k], "unknown-key",
              L"no look-up reads " + Quote(shown) + hint +
                  L": check the key's spelling and its section against the key list, or delete "
                  L"the line");
    }
    if (others)
        r.Add(TSeverity::Note, 0, "other-families",
              std::to_wstring(others) +
                  L" bank entries belong to other families and are read "
                  L"only there");
}

// ---- One file --------------------------------------------------------------------------------

TReport CheckFile(const std::wstring& path, const TFamily& family) {
    TReport r;
    r.Path = path;
    CheckName(r);

    const TPathInfo info = PathInfo(path);
    switch (info.Kind) {
        case TPathKind::Missing:
            r.Add(TSeverity::Error, 0, "no-file",
                  L"no such file: check the path (the option would report \"Illegal or missing "
                  L"configuration file\")");
            return r;
        case TPathKind::Directory:
            r.Add(TSeverity::Error, 0, "directory",
                  L"this is a directory, not a file: give the path of a <serial>.cfg file");
            return r;
        case TPathKind::Other:
            r.Add(TSeverity::Error, 0, "not-regular",
                  L"this is not a regular file (a device or a pipe): give the path of a "
                  L"<serial>.cfg file");
            return r;
        case TPathKind::File:
            break;
    }
    if (info.Size > MAX_FILE_BYTES) {
        r.Add(TSeverity::Error, 0, "too-large",
              L"the file is " + std::to_wstring(info.Size) +
                  L" bytes long, far more than any probe configuration: check that this is the "
                  L"right file; it was not checked");
        return r;
    }

    TKviIniFile ini;
    std::vector<std::wstring> sList;
    TKviLoadTrace trace;
    trace.KeepDropped = MAX_LISTED;
    try {
        const int64_t nul = FirstNul(plat::ReadWholeFile(path));
        if (nul >= 0) {
            r.Add(TSeverity::Error, 0, "binary",
                  L"this is not a text file (a NUL character at byte " + std::to_wstring(nul) +
                      L"): a probe configuration is text of key = value lines; a UTF-16 file "
                      L"needs its byte-order mark. It was not checked further");
            return r;
        }
        r.LoadResult = ini.CalLoadFromFile(path, sList, trace);
    } catch (const std::exception& e) {
        const std::string what = e.what();
        r.Add(TSeverity::Error, 0, "unreadable",
              L"the file cannot be read (" + std::wstring(what.begin(), what.end()) +
                  L"); the option would fail the same way: close the program that holds it "
                  L"or check its permissions");
        return r;
    }
    if (r.LoadResult == 2) {
        r.Add(TSeverity::Error, 0, "no-file", L"the reader finds no such file");
        return r;
    }
    if (r.LoadResult == 0 && sList.empty()) r.LoadResult = 1;
    r.Analysed = true;
    r.Lines = trace.LineCount;
    r.Entries = sList.size();
    r.Dropped = trace.DroppedCount;
    r.LoadMeaning = r.LoadResult == 0   ? L"loaded"
                    : r.LoadResult == 1 ? L"no entries"
                                        : L"loaded, lines dropped";
    if (r.LoadResult == 1)
        r.Add(TSeverity::Error, 0, "empty",
              L"the file holds no key = value line, so the option reports \"Illegal or missing "
              L"configuration file\": add the banks and the [THERM] table");
    for (const auto& d : trace.Dropped)
        r.Add(TSeverity::Error, d.Line, "dropped-line",
              Quote(d.Text) +
                  L" is neither a comment, a [section] header nor a key = value "
                  L"line; the reader drops it and the option then refuses the whole "
                  L"file (\"Illegal or missing configuration file\"): add the "
                  L"missing \"=\" or start the line with \";\"");
    r.Omitted["dropped-line"] += trace.DroppedCount - trace.Dropped.size();
    r.Errors += trace.DroppedCount - trace.Dropped.size();
    for (size_t idx : trace.CutEntries)
        r.Add(TSeverity::Error, trace.EntryLines[idx], "value-cut",
              L"the value is longer than 9999 characters and the reader keeps only the first "
              L"9999: shorten it");
    if (r.Lines > MANY_LINES)
        r.Add(TSeverity::Warning, 0, "many-lines",
              std::to_wstring(r.Lines) +
                  L" lines, where a probe configuration has a few dozen: check that this is "
                  L"the right file");

    ReadBanks(r, ini, sList, trace.EntryLines, family);

    std::wstring table, mrTherm;
    const int32_t tableIdx = ini.CalibrateIndex(sList, L"THERM:TABLE");
    ini.CalibrateGet(sList, L"THERM:TABLE", table, std::wstring());
    const int32_t mrIdx = ini.CalibrateIndex(sList, L"THERM:MR THERM");
    ini.CalibrateGet(sList, L"THERM:MR THERM", mrTherm, std::wstring());
    r.HasMrTherm = mrIdx >= 0;
    r.MrThermLine = mrIdx >= 0 ? trace.EntryLines[mrIdx] : 0;
    const size_t tableLine = tableIdx >= 0 ? trace.EntryLines[tableIdx] : 0;
    CheckTable(r, table, tableLine);
    r.Table.Downloads = DownloadSucceeds(table, r.Serial);
    const bool tableErrors =
        std::any_of(r.Findings.begin(), r.Findings.end(), [](const TFinding& f) {
            return f.Severity == TSeverity::Error && f.Code.rfind("table", 0) == 0;
        });
    if (r.Table.Present && !r.Table.Downloads && !tableErrors)
        r.Add(TSeverity::Error, tableLine, "table-refused",
              L"the controller download refuses this table for a reason not named above");

    CheckUnread(r, ini, sList, trace.EntryLines, family);
    std::stable_sort(r.Findings.begin(), r.Findings.end(),
                     [](const TFinding& a, const TFinding& b) { return a.Line < b.Line; });
    return r;
}

// ---- Output ----------------------------------------------------------------------------------

const char* SeverityName(TSeverity s) {
    return s == TSeverity::Error ? "error" : s == TSeverity::Warning ? "warning" : "note";
}

void PrintText(std::ostream& out, const TReport& r) {
    const std::string path = Utf8(r.Path);
    out << path << "\n";
    if (r.Analysed) {
        out << "  load: result " << r.LoadResult << ", " << Utf8(r.LoadMeaning) << " (" << r.Lines
            << " lines, " << r.Entries << " entries, " << r.Dropped << " dropped)\n";
        out << "  table name (serial number): " << Utf8(r.Serial) << "\n";
        for (const TBank& b : r.Banks) {
            out << "  " << Utf8(b.Title) << " [" << Utf8(b.Section) << "]:\n";
            for (const TParam& p : b.Params) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "    %-9s %-14s", Utf8(p.Name).c_str(),
                              Utf8(Num(p.Value)).c_str());
                out << buf << (p.FromDefault ? "default" : "line " + std::to_string(p.Line))
                    << "\n";
            }
        }
        const TTable& t = r.Table;
        out << "  calibration table (THERM:TABLE";
        if (t.Line) out << ", line " << t.Line;
        out << "): " << t.Items << " items";
        if (t.Present) {
            out << ", " << t.Points << " points, resistance linearisation code "
                << (t.ResLin < 0 ? std::string("invalid") : std::to_string(t.ResLin))
                << ", temperature linearisation code "
                << (t.TempLin < 0 ? std::string("invalid") : std::to_string(t.TempLin)) << "\n";
            out << "    point    resistance   temperature   (as the controller receives them)\n";
            for (size_t k = 0; k < t.Values.size(); ++k) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "    %5zu %13.7g %13.7g\n", k + 1,
                              static_cast<double>(t.Values[k].first),
                              static_cast<double>(t.Values[k].second));
                out << buf;
            }
        } else {
            out << "\n";
        }
        out << "  download: " << (t.Downloads ? "accepted" : "refused") << "\n";
        out << "  MR THERM: "
            << (r.HasMrTherm ? "line " + std::to_string(r.MrThermLine) + " (read, not used)"
                             : std::string("none"))
            << "\n";
    }
    for (const TFinding& f : r.Findings) {
        out << path;
        if (f.Line) out << ":" << f.Line;
        out << ": " << SeverityName(f.Severity) << ": " << Utf8(f.Message) << " [" << f.Code
            << "]\n";
    }
    for (const auto& [code, n] : r.Omitted)
        if (n) out << path << ": note: " << n << " more " << code << " findings not shown\n";
    out << path << ": "
        << (r.Status() == 0   ? "clean"
            : r.Status() == 1 ? "warnings"
                              : "errors")
        << " (" << r.Errors << " errors, " << r.Warnings << " warnings)\n\n";
}

std::string Json(const std::wstring& s) {
    const std::string u = Utf8(s);
    std::string j = "\"";
    for (unsigned char c : u) {
        if (c == '"' || c == '\\') {
            j += '\\';
            j += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            j += buf;
        } else {
            j += static_cast<char>(c);
        }
    }
    return j + "\"";
}

std::string JsonNum(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string JsonLine(size_t line) {
    return line ? std::to_string(line) : "null";
}

void PrintJson(std::ostream& out, const TReport& r) {
    out << "{\"path\":" << Json(r.Path) << ",\"serial\":" << Json(r.Serial)
        << ",\"status\":" << r.Status() << ",\"errors\":" << r.Errors
        << ",\"warnings\":" << r.Warnings << ",\"load\":";
    if (!r.Analysed) {
        out << "null,\"banks\":null,\"table\":null";
    } else {
        out << "{\"result\":" << r.LoadResult << ",\"meaning\":" << Json(r.LoadMeaning)
            << ",\"lines\":" << r.Lines << ",\"entries\":" << r.Entries
            << ",\"dropped\":" << r.Dropped << "},\"banks\":[";
        for (int b = 0; b < 2; ++b) {
            const TBank& bank = r.Banks[b];
            out << (b ? "," : "") << "{\"bank\":" << b << ",\"section\":" << Json(bank.Section)
                << ",\"params\":[";
            for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
                const TParam& p = bank.Params[k];
                out << (k ? "," : "") << "{\"name\":" << Json(p.Name) << ",\"key\":" << Json(p.Key)
                    << ",\"value\":" << JsonNum(p.Value)
                    << ",\"default\":" << (p.FromDefault ? "true" : "false")
                    << ",\"line\":" << JsonLine(p.Line) << "}";
            }
            out << "]}";
        }
        const TTable& t = r.Table;
        out << "],\"table\":{\"line\":" << JsonLine(t.Line) << ",\"items\":" << t.Items
            << ",\"points\":" << t.Points
            << ",\"resistanceLinearisation\":" << (t.ResLin < 0 ? "null" : std::to_string(t.ResLin))
            << ",\"temperatureLinearisation\":"
            << (t.TempLin < 0 ? "null" : std::to_string(t.TempLin))
            << ",\"downloads\":" << (t.Downloads ? "true" : "false") << ",\"values\":[";
        for (size_t k = 0; k < t.Values.size(); ++k)
            out << (k ? "," : "") << "[" << JsonNum(t.Values[k].first) << ","
                << JsonNum(t.Values[k].second) << "]";
        out << "]},\"mrThermLine\":" << JsonLine(r.MrThermLine);
    }
    out << ",\"findings\":[";
    for (size_t k = 0; k < r.Findings.size(); ++k) {
        const TFinding& f = r.Findings[k];
        out << (k ? "," : "") << "{\"severity\":\"" << SeverityName(f.Severity)
            << "\",\"line\":" << JsonLine(f.Line) << ",\"code\":\"" << f.Code
            << "\",\"message\":" << Json(f.Message) << "}";
    }
    out << "],\"omitted\":{";
    bool firstOmitted = true;
    for (const auto& [code, n] : r.Omitted) {
        if (!n) continue;
        out << (firstOmitted ? "" : ",") << "\"" << code << "\":" << n;
        firstOmitted = false;
    }
    out << "}}";
}

const char USAGE[] =
    "usage: kvicheck [--family calvaro|orin|glacera] [--json] FILE...\n"
    "       kvicheck --record DIR --plot FILE.svg [--from TIME] [--to TIME]\n"
    "Checks probe configuration files (<serial>.cfg) as the option would load them.\n"
    "Exit status: 0 clean, 1 warnings, 2 errors.\n";

}  // namespace

int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    if (IsRecordCommand(args)) return RunRecordPlot(args, out, err);
    const TFamily* family = &FAMILIES[0];
    bool json = false, options = true;
    std::vector<std::wstring> files;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::wstring& a = args[k];
        if (options && a == L"--") {
            options = false;
        } else if (options && (a == L"--help" || a == L"-h")) {
            out << USAGE;
            return 0;
        } else if (options && a == L"--json") {
            json = true;
        } else if (options && (a == L"--family" || a.rfind(L"--family=", 0) == 0)) {
            std::wstring name;
            if (a == L"--family") {
                if (++k == args.size()) {
                    err << "kvicheck: --family needs a value: calvaro, orin or glacera\n" << USAGE;
                    return 2;
                }
                name = args[k];
            } else {
                name = a.substr(9);
            }
            family = nullptr;
            for (const TFamily& f : FAMILIES)
                if (Upper(name) == Upper(f.Name)) family = &f;
            if (!family) {
                err << "kvicheck: unknown family \"" << Utf8(name)
                    << "\": use calvaro, orin or glacera\n";
                return 2;
            }
        } else if (options && a.size() > 1 && a[0] == L'-') {
            err << "kvicheck: unknown option \"" << Utf8(a) << "\"\n" << USAGE;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        err << "kvicheck: no file given\n" << USAGE;
        return 2;
    }

    // The option reads the banks of the family it runs under.
    const int32_t parent = ParentProcess;
    ParentProcess = family->Process;
    int status = 0;
    std::vector<TReport> reports;
    if (json)
        out << "{\"family\":" << Json(family->Name)
            << ",\"decimalSeparator\":" << Json(std::wstring(1, plat::DecimalSeparator()))
            << ",\"files\":[";
    else
        out << "kvicheck: family " << Utf8(family->Name) << " (bank keys " << Utf8(family->Prefix)
            << "...); table numbers read with this computer's decimal separator \""
            << Utf8(std::wstring(1, plat::DecimalSeparator())) << "\"\n\n";
    for (size_t k = 0; k < files.size(); ++k) {
        const TReport r = CheckFile(files[k], *family);
        status = std::max(status, r.Status());
        if (json) {
            if (k) out << ",";
            PrintJson(out, r);
        } else {
            PrintText(out, r);
        }
    }
    if (json) out << "],\"status\":" << status << "}\n";
    ParentProcess = parent;
    out.flush();
    return status;
}
