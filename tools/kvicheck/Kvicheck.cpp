#include "Kvicheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "CalPlot.h"
#include "CurveCommand.h"
#include "KvicheckArgs.h"
#include "KvicheckPath.h"
#include "KvicheckReport.h"
#include "RecordCommand.h"
#include "can/KviComm.h"
#include "config/KviIniFile.h"
#include "config/KviNumberSyntax.h"
#include "config/KviReader.h"
#include "control/Calvaro.h"
#include "control/ThermSetup.h"
#include "core/KviErrors.h"
#include "core/KviGlobals.h"
#include "core/KviStatus.h"
#include "platform/Platform.h"

#ifndef KVI_VERSION
#error "KVI_VERSION comes from the project's version"
#endif

namespace {

// A probe configuration is a few dozen lines; past these the file is surely not one.
constexpr uint64_t MAX_FILE_BYTES = 64u << 20;
constexpr size_t MANY_LINES = 10000;
// The JSON output's layout; raised whenever a field changes meaning or goes away.
constexpr int JSON_SCHEMA_VERSION = 1;

const wchar_t* const BANK_SECTIONS[2] = {L"FSETTLE_PID", L"NOOSHOOT_PID"};
const wchar_t* const BANK_TITLES[2] = {L"bank 0, fast-settle", L"bank 1, no-overshoot"};

std::wstring Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return std::wstring(buf, buf + std::strlen(buf));
}

// ---- The file name: the serial number and the controller's table name ---------------------

// `exists`: only a file that is there is worth advice to rename it.
void CheckName(TReport& r, const std::wstring& name, bool exists) {
    if (name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == L".CFG") {
        r.Serial = name.substr(0, name.size() - 4);
    } else {
        r.Serial = name;
        if (exists)
            r.Add(TSeverity::Warning, 0, "file-name",
                  L"the option opens only files named <serial number>.cfg: rename the file to " +
                      Quote(name + L".cfg") + L" and type " + Quote(name) +
                      L" as the serial number");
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

// The bank keys of `family` and the two table keys, in the order ReadBanks and
// CheckConfiguration take them.
std::vector<std::wstring> LookedUpNames(const TKviFamily& family) {
    std::vector<std::wstring> names;
    for (const wchar_t* section : BANK_SECTIONS)
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
            names.push_back(std::wstring(family.ConfigPrefix) + section + L":" +
                            TPidParams::ParamName(k));
    names.push_back(L"THERM:TABLE");
    names.push_back(L"THERM:MR THERM");
    return names;
}

// `found` holds the first entry of each of LookedUpNames(family), as the option's loader finds
// them in its one walk of the list.
void ReadBanks(TReport& r, TKviEntries& entries, const std::vector<int32_t>& found,
               const std::vector<size_t>& lines, const TKviFamily& family) {
    size_t n = 0;
    for (int b = 0; b < 2; ++b) {
        TBank& bank = r.Banks[b];
        bank.Title = BANK_TITLES[b];
        bank.Section = std::wstring(family.ConfigPrefix) + BANK_SECTIONS[b];
        bool any = false;
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k, ++n) {
            TParam& p = bank.Params[k];
            p.Name = TPidParams::ParamName(k);
            p.Key = bank.Section + L":" + p.Name;
            const double def = TPidParams::ParamDefault(k);
            const int32_t idx = found[n];
            std::wstring_view value;
            double v = 0;
            const bool parsed =
                KviTakeValue(entries, idx, p.Key.size(), value) && KviParseReal(value, L'.', v);
            p.Value = parsed ? v : def;
            p.FromDefault = !parsed;
            if (idx < 0) continue;
            any = true;
            p.Line = lines[idx];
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
        // Only a Calvaro system sends the banks; elsewhere their absence changes nothing.
        if (!any && family.Process == CALVARO_EXE)
            r.Add(TSeverity::Warning, 0, "bank-missing",
                  L"no key of [" + bank.Section + L"]: the option loads " + BANK_TITLES[b] +
                      L", wholly from its defaults. Add the section if the probe needs its own " +
                      L"values for the " + family.CheckName + L" family");
    }
}

// ---- The calibration table as CalvaroSendCalTable would send it ------------------------------

// The points, in table order, outside the longest run that keeps the order strictly (rising
// for `rising`, falling otherwise). Among runs of equal length the earlier point of a swapped
// pair is kept, so that the point that turns back is the one named.
std::vector<bool> OutOfOrder(const std::vector<float>& v, bool rising) {
    // Longest strictly rising run of the values read from the end backwards (falling forwards
    // for `rising` false is rising backwards for the negated values).
    const size_t n = v.size();
    std::vector<size_t> tails, prev(n, SIZE_MAX);
    auto key = [&](size_t k) { return rising ? -v[k] : v[k]; };
    for (size_t step = 0; step < n; ++step) {
        const size_t k = n - 1 - step;
        const auto at = std::lower_bound(tails.begin(), tails.end(), k,
                                         [&](size_t t, size_t x) { return key(t) < key(x); });
        if (at != tails.begin()) prev[k] = *(at - 1);
        if (at == tails.end())
            tails.push_back(k);
        else
            *at = k;
    }
    std::vector<bool> out(n, true);
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = prev[k])
        out[k] = false;
    return out;
}

// The order of each column comes from the whole table (the way most steps go), and the points
// named are those that break it, not their innocent neighbours.
void CheckOrder(TReport& r, size_t line) {
    const std::vector<TTablePoint>& pts = r.Table.Values;
    const wchar_t* const what[2] = {L"resistance", L"temperature"};
    for (int c = 0; c < 2; ++c) {
        std::vector<float> v;
        for (const TTablePoint& p : pts)
            v.push_back(c ? p.Temperature : p.Resistance);
        if (v.size() < 2) continue;
        size_t up = 0, down = 0;
        for (size_t k = 1; k < v.size(); ++k) {
            up += v[k] > v[k - 1];
            down += v[k] < v[k - 1];
        }
        const bool rising = up != down ? up > down : v.back() >= v.front();
        const std::vector<bool> out = OutOfOrder(v, rising);
        for (size_t k = 0; k < v.size(); ++k) {
            if (!out[k]) continue;
            // The nearest points on either side that keep the order.
            size_t before = k, after = k;
            while (before > 0 && out[before - 1])
                --before;
            while (after + 1 < v.size() && out[after + 1])
                ++after;
            const bool hasBefore = before > 0, hasAfter = after + 1 < v.size();
            auto named = [&](size_t i) {
                return L"point " + std::to_wstring(pts[i].Number) + L"'s " + Num(v[i], 7);
            };
            std::wstring how;
            if (hasBefore && v[before - 1] == v[k])
                how = L" repeats " + named(before - 1);
            else if (hasAfter && v[after + 1] == v[k])
                how = L" repeats " + named(after + 1);
            else if (hasBefore && hasAfter)
                how = L" does not lie between " + named(before - 1) + L" and " + named(after + 1);
            else
                how = std::wstring(L" does not come ") + (hasBefore ? L"after " : L"before ") +
                      named(hasBefore ? before - 1 : after + 1);
            r.Add(TSeverity::Warning, line, "table-order",
                  L"point " + std::to_wstring(pts[k].Number) + L" breaks the order of " + what[c] +
                      L" (" + (rising ? L"rising" : L"falling") + L" through the table): " +
                      Num(v[k], 7) + how + L"; check the order of the pairs",
                  pts[k].Number);
        }
    }
}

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
    t.Units = items[4];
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

    for (size_t k = 1; k <= t.Points; ++k) {
        float v[2] = {0, 0};
        bool ok = true;
        for (int c = 0; c < 2; ++c) {
            const size_t item = 2 * k + 3 + c;
            const std::wstring where = L"item " + std::to_wstring(item + 1) + L" (" +
                                       (c ? L"temperature" : L"resistance") + L" of point " +
                                       std::to_wstring(k) + L") ";
            double x;
            int32_t err;
            dVal(items[item], x, err);
            if (err != 0) {
                r.Add(TSeverity::Error, line, "table-number",
                      where + Quote(items[item]) + L" is not a number with this computer's " +
                          L"decimal separator " + sepText + L"; the download stops at this " +
                          L"point (the points before it are sent): correct it",
                      k);
                ok = false;
                continue;
            }
            if (items[item].empty())
                r.Add(TSeverity::Warning, line, "table-empty-item",
                      where +
                          L"is empty and reaches the controller as 0: fill it in or remove "
                          L"the extra comma",
                      k);
            v[c] = static_cast<float>(x);
            if (c == 0 && !items[item].empty() && !(x > 0))
                r.Add(TSeverity::Warning, line, "table-resistance",
                      where + L"is " + Num(x) +
                          L": a thermometer's resistance is above 0, so this point is wrong: "
                          L"correct it",
                      k);
            if (std::isinf(v[c]))
                r.Add(TSeverity::Warning, line, "table-float",
                      where + Num(x) + L" does not fit the controller's single float and " +
                          L"arrives as infinity: correct it",
                      k);
        }
        if (ok) t.Values.push_back({k, v[0], v[1]});
    }
    CheckOrder(r, line);
}

// The download itself, in simulation: every write succeeds without traffic, so the result
// depends only on what the routine refuses.
bool DownloadSucceeds(const std::wstring& table, const std::wstring& serial) {
    const std::vector<std::wstring> items = SplitCommaText(table);
    if (items.size() <= 6) return false;
    TCanComm link(CALVARO_EXE);
    link.DryRun = true;
    try {
        return CalvaroSendCalTable(link, USER_THERM_IDX, items, serial) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- One file --------------------------------------------------------------------------------

// What is checked: a file, or standard input under the name it stands for.
struct TSource {
    std::wstring Path;  // as shown in the report
    std::wstring Name;  // the file name, which decides the kind and the serial number
    std::wstring Dir;   // where its neighbours are looked for; empty for standard input
    const std::vector<uint8_t>* Bytes = nullptr;  // standard input, already read
};

std::wstring FileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring DirOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

bool IsSettingsName(const std::wstring& name) {
    return name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == L".INI";
}

void CheckConfiguration(TReport& r, TKviEntries& entries, const TKviLoadTrace& trace,
                        const TKviFamily& family) {
    const std::vector<std::wstring> names = LookedUpNames(family);
    const std::vector<int32_t> found = KviFirstNamedAll(entries, names);
    ReadBanks(r, entries, found, trace.EntryLines, family);
    if (family.Process != CALVARO_EXE)
        r.Add(TSeverity::Note, 0, "family-no-download",
              L"on the " + std::wstring(family.CheckName) +
                  L" family the option loads this file but downloads neither the banks nor the "
                  L"table to the controller; the findings about them matter on a Calvaro system");

    const int32_t tableIdx = found[names.size() - 2];
    const int32_t mrIdx = found[names.size() - 1];
    std::wstring_view value;
    const std::wstring table(KviTakeValue(entries, tableIdx, names[names.size() - 2].size(), value)
                                 ? value
                                 : std::wstring_view());
    KviTakeValue(entries, mrIdx, names[names.size() - 1].size(), value);
    r.HasMrTherm = mrIdx >= 0;
    r.MrThermLine = mrIdx >= 0 ? trace.EntryLines[mrIdx] : 0;
    const size_t tableLine = tableIdx >= 0 ? trace.EntryLines[tableIdx] : 0;
    const bool tableCut =
        tableIdx >= 0 && std::find(trace.CutEntries.begin(), trace.CutEntries.end(),
                                   static_cast<size_t>(tableIdx)) != trace.CutEntries.end();
    if (tableCut) {
        // Its items end wherever the cut fell; what they would say about the table misleads.
        r.Add(TSeverity::Error, tableLine, "table-cut",
              L"THERM:TABLE is longer than the 9999 characters the reader keeps, so the table is "
              L"cut in the middle of its points and not checked further: shorten the numbers "
              L"or thin the table out");
        r.Table.Line = tableLine;
    } else {
        CheckTable(r, table, tableLine);
        r.Table.Downloads = DownloadSucceeds(table, r.Serial);
        const bool tableErrors =
            std::any_of(r.Findings.begin(), r.Findings.end(), [](const TFinding& f) {
                return f.Severity == TSeverity::Error && f.Code.rfind("table", 0) == 0;
            });
        if (r.Table.Present && !r.Table.Downloads && !tableErrors)
            r.Add(TSeverity::Error, tableLine, "table-refused",
                  L"the controller download refuses this table for a reason not named above");
    }

    std::unordered_set<std::wstring> otherFamilies;
    std::vector<std::wstring> known = {L"THERM:TABLE", L"THERM:MR THERM"};
    for (const TKviFamily& f : KviFamilies())
        for (const wchar_t* section : BANK_SECTIONS)
            for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
                const std::wstring key =
                    std::wstring(f.ConfigPrefix) + section + L":" + TPidParams::ParamName(k);
                known.push_back(key);
                if (&f != &family) otherFamilies.insert(AsciiUpper(key));
            }
    const size_t others = CheckUnread(r, entries, trace.EntryLines, known, otherFamilies);
    if (others)
        r.Add(TSeverity::Note, 0, "other-families",
              std::to_wstring(others) +
                  L" bank entries belong to other families and are read "
                  L"only there");
}

TReport CheckFile(const TSource& src, const TKviFamily& family) {
    TReport r;
    r.Path = src.Path;
    r.Dir = src.Dir;
    r.FromStdin = src.Bytes != nullptr;
    r.Kind = IsSettingsName(src.Name) ? TFileKind::Settings : TFileKind::Configuration;
    // What is not there, or is no file, has no name worth advice.
    const TPathInfo info =
        src.Bytes ? TPathInfo{TPathKind::File, src.Bytes->size()} : PathInfo(src.Path);
    if (r.Kind == TFileKind::Configuration) {
        CheckName(r, src.Name, info.Kind == TPathKind::File);
    } else if (info.Kind == TPathKind::File) {
        if (AsciiUpper(src.Name) != L"KVI.INI") {
            r.Add(TSeverity::Warning, 0, "file-name",
                  L"the option reads its settings only from KVI.ini: rename the file");
        }
    }

    std::vector<uint8_t> bytes;
    // Standard input is read no further than one byte past the limit.
    if (src.Bytes && src.Bytes->size() > MAX_FILE_BYTES) {
        r.Add(TSeverity::Error, 0, "too-large",
              L"the input is longer than " + std::to_wstring(MAX_FILE_BYTES) +
                  L" bytes, far more than any probe configuration: check that this is the right "
                  L"file; it was not checked");
        return r;
    }
    if (src.Bytes) {
        bytes = *src.Bytes;
    } else {
        const wchar_t* what = r.Kind == TFileKind::Settings ? L"KVI.ini" : L"<serial>.cfg file";
        if (info.Kind != TPathKind::File) {
            r.NotRead = true;
            r.Add(TSeverity::Error, 0, info.Kind == TPathKind::Missing ? "no-file" : "not-regular",
                  info.Kind == TPathKind::Missing
                      ? std::wstring(L"no such file: check the path")
                      : std::wstring(L"this is not a regular file (a device or a pipe): give "
                                     L"the path of a ") +
                            what);
            return r;
        }
        if (info.Size > MAX_FILE_BYTES) {
            r.Add(TSeverity::Error, 0, "too-large",
                  L"the file is " + std::to_wstring(info.Size) +
                      L" bytes long, far more than any probe configuration: check that this is "
                      L"the right file; it was not checked");
            return r;
        }
        try {
            bytes = plat::ReadWholeFile(src.Path);
        } catch (const std::exception& e) {
            const std::string what = e.what();
            r.NotRead = true;
            r.Add(TSeverity::Error, 0, "unreadable",
                  L"the file cannot be read (" + std::wstring(what.begin(), what.end()) +
                      L"); the option would fail the same way: close the program that holds it "
                      L"or check its permissions");
            return r;
        }
    }

    const int64_t nul = FirstNul(bytes);
    if (nul >= 0) {
        r.Add(TSeverity::Error, 0, "binary",
              L"this is not a text file (a NUL character at byte " + std::to_wstring(nul) +
                  L"): the option's files are text of key = value lines; a UTF-16 file "
                  L"needs its byte-order mark. It was not checked further");
        return r;
    }
    TKviEntries entries;
    TKviLoadTrace trace;
    trace.KeepDropped = MAX_LISTED;
    r.LoadResult = KviParseEntries(bytes, entries, &trace);
    std::vector<uint8_t>().swap(bytes);  // the entries hold the text now
    if (r.LoadResult == 0 && entries.empty()) r.LoadResult = 1;
    r.Analysed = true;
    r.Lines = trace.LineCount;
    r.Entries = entries.size();
    r.Dropped = trace.DroppedCount;
    r.LoadMeaning = r.LoadResult == 0   ? L"loaded"
                    : r.LoadResult == 1 ? L"no entries"
                                        : L"loaded, lines dropped";
    const bool settings = r.Kind == TFileKind::Settings;
    // The option refuses a probe configuration with a dropped line, but still applies the
    // settings it found beside one.
    const TSeverity loadSeverity = settings ? TSeverity::Warning : TSeverity::Error;
    const std::wstring refusal = settings ? L"\"Illegal or missing initialization file\""
                                          : L"\"Illegal or missing configuration file\"";
    if (r.LoadResult == 1)
        r.Add(loadSeverity, 0, "empty",
              L"the file holds no key = value line, so the option reports " + refusal +
                  (settings ? L": add SIMULATION or KVI SERIAL, or delete the file"
                            : L": add the banks and the [THERM] table"));
    for (const auto& d : trace.Dropped)
        r.Add(loadSeverity, d.Line, "dropped-line",
              Quote(d.Text) +
                  L" is neither a comment, a [section] header nor a key = value "
                  L"line; the reader drops it and the option then " +
                  (settings ? L"reports " + refusal + L", though it applies the other lines"
                            : L"refuses the whole file (" + refusal + L")") +
                  L": add the missing \"=\" or start the line with \";\"");
    const size_t unlisted = trace.DroppedCount - trace.Dropped.size();
    r.Omitted["dropped-line"] += unlisted;
    (settings ? r.Warnings : r.Errors) += unlisted;
    const int32_t tableIdx =
        settings ? -1 : KviFirstNamedAll(entries, {L"THERM:TABLE"})[0];  // reported as table-cut
    for (size_t idx : trace.CutEntries)
        if (static_cast<int32_t>(idx) != tableIdx)
            r.Add(TSeverity::Error, trace.EntryLines[idx], "value-cut",
                  L"the value is longer than 9999 characters and the reader keeps only the first "
                  L"9999: shorten it");
    if (r.Lines > MANY_LINES)
        r.Add(TSeverity::Warning, 0, "many-lines",
              std::to_wstring(r.Lines) +
                  L" lines, where these files have a few dozen: check that this is "
                  L"the right file");

    if (settings) {
        TKviIniFile ini;
        std::vector<std::wstring> sList = entries.Strings();
        CheckSettings(r, ini, sList, trace.EntryLines);
    } else if (r.LoadResult != 1) {  // an empty file is refused before the banks and the table
        CheckConfiguration(r, entries, trace, family);
    }
    std::stable_sort(r.Findings.begin(), r.Findings.end(),
                     [](const TFinding& a, const TFinding& b) { return a.Line < b.Line; });
    return r;
}

// ---- Output ----------------------------------------------------------------------------------

const char* SeverityName(TSeverity s) {
    return s == TSeverity::Error ? "error" : s == TSeverity::Warning ? "warning" : "note";
}

const char* StatusName(int status) {
    switch (status) {
        case KVICHECK_CLEAN:
            return "clean";
        case KVICHECK_WARNINGS:
            return "warnings";
        case KVICHECK_ERRORS:
            return "errors";
        default:
            return "not read";
    }
}

void PrintSettings(std::ostream& out, const TReport& r) {
    const TSettings& s = r.Settings;
    auto from = [](size_t line) { return line ? " (line " + std::to_string(line) + ")" : ""; };
    out << "  SIMULATION: ";
    if (s.Simulation < 0)
        out << "not set: the host's simulation request applies";
    else
        out << s.Simulation << (s.Simulation ? ", simulation" : ", hardware");
    out << from(s.SimulationLine) << "\n  KVI SERIAL: ";
    if (s.Serial.empty()) {
        out << "none: the probe window starts empty\n";
    } else {
        out << Utf8(s.Serial) << from(s.SerialLine);
        if (s.SerialCfg == TSettings::TCfg::Found) out << ", " << Utf8(s.Serial) << ".cfg found";
        if (s.SerialCfg == TSettings::TCfg::Missing)
            out << ", " << Utf8(s.Serial) << ".cfg missing";
        out << "\n";
    }
    out << "  RECORD DAYS: " << s.RecordDays
        << (s.RecordDaysLine ? from(s.RecordDaysLine) : " (default)") << "\n";
    out << "  VALIDATION TOLERANCE: " << Utf8(Num(s.ValidationTolerance, 7)) << " K"
        << (s.ValidationToleranceLine ? from(s.ValidationToleranceLine) : " (default)") << "\n";
    out << "  FALLBACK COUNT: " << s.FallbackCount
        << (s.FallbackCountLine ? from(s.FallbackCountLine) : " (default)") << "\n";
}

void PrintConfiguration(std::ostream& out, const TReport& r) {
    out << "  table name (serial number): " << Utf8(r.Serial) << "\n";
    for (const TBank& b : r.Banks) {
        out << "  " << Utf8(b.Title) << " [" << Utf8(b.Section) << "]:\n";
        for (const TParam& p : b.Params) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "    %-9s %-14s", Utf8(p.Name).c_str(),
                          Utf8(Num(p.Value)).c_str());
            out << buf << (p.FromDefault ? "default" : "line " + std::to_string(p.Line)) << "\n";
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
        for (const TTablePoint& p : t.Values) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "    %5zu %13.7g %13.7g\n", p.Number,
                          static_cast<double>(p.Resistance), static_cast<double>(p.Temperature));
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

// Quiet: the findings alone, one per line, nothing for a clean file.
void PrintText(std::ostream& out, const TReport& r, bool quiet) {
    const std::string path = Utf8(r.Path);
    if (!quiet) {
        out << path << "\n";
        if (r.Analysed) {
            out << "  load: result " << r.LoadResult << ", " << Utf8(r.LoadMeaning) << " ("
                << r.Lines << " lines, " << r.Entries << " entries, " << r.Dropped << " dropped)\n";
            if (r.Kind == TFileKind::Settings)
                PrintSettings(out, r);
            else
                PrintConfiguration(out, r);
        }
    }
    for (const TFinding& f : r.Findings) {
        out << path;
        if (f.Line) out << ":" << f.Line;
        out << ": " << SeverityName(f.Severity) << ": " << Utf8(f.Message) << " [" << f.Code
            << "]\n";
    }
    for (const auto& [code, n] : r.Omitted)
        if (n) out << path << ": note: " << n << " more " << code << " findings not shown\n";
    if (quiet) return;
    out << path << ": " << StatusName(r.Status()) << " (" << r.Errors << " errors, " << r.Warnings
        << " warnings)\n\n";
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

void PrintJsonConfiguration(std::ostream& out, const TReport& r) {
    out << ",\"banks\":[";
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
        << ",\"temperatureLinearisation\":" << (t.TempLin < 0 ? "null" : std::to_string(t.TempLin))
        << ",\"downloads\":" << (t.Downloads ? "true" : "false") << ",\"values\":[";
    for (size_t k = 0; k < t.Values.size(); ++k)
        out << (k ? "," : "") << "{\"point\":" << t.Values[k].Number
            << ",\"resistance\":" << JsonNum(t.Values[k].Resistance)
            << ",\"temperature\":" << JsonNum(t.Values[k].Temperature) << "}";
    out << "]},\"mrThermLine\":" << JsonLine(r.MrThermLine);
}

void PrintJsonSettings(std::ostream& out, const TReport& r) {
    const TSettings& s = r.Settings;
    out << ",\"settings\":{\"simulation\":"
        << (s.Simulation < 0 ? "null" : std::to_string(s.Simulation))
        << ",\"simulationLine\":" << JsonLine(s.SimulationLine) << ",\"serial\":" << Json(s.Serial)
        << ",\"serialLine\":" << JsonLine(s.SerialLine) << ",\"serialConfiguration\":"
        << (s.SerialCfg == TSettings::TCfg::Found     ? "\"found\""
            : s.SerialCfg == TSettings::TCfg::Missing ? "\"missing\""
                                                      : "null")
        << ",\"recordDays\":" << s.RecordDays
        << ",\"recordDaysLine\":" << JsonLine(s.RecordDaysLine)
        << ",\"validationTolerance\":" << JsonNum(s.ValidationTolerance)
        << ",\"validationToleranceLine\":" << JsonLine(s.ValidationToleranceLine)
        << ",\"fallbackCount\":" << s.FallbackCount
        << ",\"fallbackCountLine\":" << JsonLine(s.FallbackCountLine) << "}";
}

void PrintJson(std::ostream& out, const TReport& r) {
    const bool settings = r.Kind == TFileKind::Settings;
    out << "{\"path\":" << Json(r.Path) << ",\"kind\":\""
        << (settings ? "settings" : "configuration")
        << "\",\"serial\":" << (settings ? "null" : Json(r.Serial)) << ",\"status\":" << r.Status()
        << ",\"errors\":" << r.Errors << ",\"warnings\":" << r.Warnings << ",\"load\":";
    if (!r.Analysed) {
        out << "null";
    } else {
        out << "{\"result\":" << r.LoadResult << ",\"meaning\":" << Json(r.LoadMeaning)
            << ",\"lines\":" << r.Lines << ",\"entries\":" << r.Entries
            << ",\"dropped\":" << r.Dropped << "}";
        if (settings)
            PrintJsonSettings(out, r);
        else
            PrintJsonConfiguration(out, r);
    }
    out << ",\"findings\":[";
    for (size_t k = 0; k < r.Findings.size(); ++k) {
        const TFinding& f = r.Findings[k];
        out << (k ? "," : "") << "{\"severity\":\"" << SeverityName(f.Severity)
            << "\",\"line\":" << JsonLine(f.Line) << ",\"code\":\"" << f.Code
            << "\",\"message\":" << Json(f.Message)
            << ",\"point\":" << (f.Point ? std::to_string(f.Point) : "null") << "}";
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

// ---- The calibration curve -------------------------------------------------------------------

TCalPlotData PlotData(const TReport& r) {
    TCalPlotData d;
    d.TableName = Utf8(r.Serial);
    d.Source = Utf8(r.Path);
    d.PointCount = r.Table.Points;
    d.ResLin = r.Table.ResLin;
    d.TempLin = r.Table.TempLin;
    // The table's unit item, such as "Ohm/K", names both units when it has that form.
    const std::wstring& units = r.Table.Units;
    const size_t slash = units.find(L'/');
    if (slash != std::wstring::npos && slash > 0 && slash + 1 < units.size() &&
        units.find(L'/', slash + 1) == std::wstring::npos) {
        d.ResUnit = Utf8(units.substr(0, slash));
        d.TempUnit = Utf8(units.substr(slash + 1));
    }
    for (const TTablePoint& p : r.Table.Values)
        d.Points.push_back({p.Number, p.Resistance, p.Temperature});
    // The table's findings, and any error that keeps the option from loading the file at all.
    auto shown = [](const std::string& code, TSeverity severity) {
        return code.rfind("table", 0) == 0 || severity == TSeverity::Error;
    };
    for (const TFinding& f : r.Findings)
        if (shown(f.Code, f.Severity)) d.Marks.push_back({f.Point, Utf8(f.Message)});
    for (const auto& [code, n] : r.Omitted)
        if (code.rfind("table", 0) == 0 || code == "dropped-line") d.MarksOmitted += n;
    return d;
}

bool WritePlot(const std::wstring& path, const std::string& svg) {
    plat::TOutFile file;
    if (!file.Open(path)) return false;
    try {
        file.Write(svg);
        file.Flush();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- Arguments -------------------------------------------------------------------------------

struct TArgument {
    std::vector<TSource> Sources;
    std::vector<TReport> Unreadable;  // reports for what cannot be walked
};

bool IsCheckedName(const std::wstring& name) {
    const std::wstring upper = AsciiUpper(name);
    return upper == L"KVI.INI" || (upper.size() > 4 && upper.substr(upper.size() - 4) == L".CFG");
}

// A directory stands for its KVI.ini and every .cfg in it, the settings first.
void Expand(const std::wstring& arg, const std::wstring& stdinName,
            const std::vector<uint8_t>* stdinBytes, TArgument& a) {
    if (arg == L"-") {
        a.Sources.push_back({L"-", stdinName, L"", stdinBytes});
        return;
    }
    if (PathInfo(arg).Kind != TPathKind::Directory) {
        a.Sources.push_back({arg, FileNameOf(arg), DirOf(arg), nullptr});
        return;
    }
    std::wstring dir = arg;
    // Joined the way the argument was written, so that the report shows one kind of separator.
    const bool backslashes =
        dir.find(L'\\') != std::wstring::npos && dir.find(L'/') == std::wstring::npos;
    if (dir.back() != L'/' && dir.back() != L'\\') dir += backslashes ? L'\\' : L'/';
    std::vector<std::wstring> names;
    for (const std::wstring& n : ListDirectory(arg))
        if (IsCheckedName(n) && PathInfo(dir + n).Kind == TPathKind::File) names.push_back(n);
    std::sort(names.begin(), names.end(), [](const std::wstring& x, const std::wstring& y) {
        const bool xs = AsciiUpper(x) == L"KVI.INI", ys = AsciiUpper(y) == L"KVI.INI";
        return xs != ys ? xs : x < y;
    });
    if (names.empty()) {
        TReport r;
        r.Path = arg;
        r.NotRead = true;
        r.Add(TSeverity::Error, 0, "nothing-to-check",
              L"the directory holds no .cfg file and no KVI.ini");
        a.Unreadable.push_back(std::move(r));
    }
    for (const std::wstring& n : names)
        a.Sources.push_back({dir + n, n, dir, nullptr});
}

}  // namespace

int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err,
                std::istream& in) {
    // Verbs first: each has its own arguments. Without one, the arguments are a check's, as
    // they always were.
    if (!args.empty() && args[0] == L"curve")
        return RunCurve({args.begin() + 1, args.end()}, out, err);
    if (!args.empty() && args[0] == L"record") {
        // "record DIR ..." is "--record DIR ...".
        std::vector<std::wstring> rest(args.begin() + 1, args.end());
        if (!rest.empty() && !rest[0].empty() && rest[0][0] != L'-')
            rest.insert(rest.begin(), L"--record");
        return RunRecordCommand(rest, out, err);
    }
    if (!args.empty() && args[0] == L"check")
        return RunKvicheck({args.begin() + 1, args.end()}, out, err, in);
    // The record's picture is a command of its own, with its own arguments.
    if (IsRecordCommand(args)) return RunRecordCommand(args, out, err);
    TKvicheckArgs opts;
    std::string problem;
    if (!ParseKvicheckArgs(args, opts, problem)) {
        err << "kvicheck: " << problem << "\n" << KvicheckUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    if (opts.Help) {
        out << KvicheckUsage();
        return KVICHECK_CLEAN;
    }
    if (opts.Version) {
        out << "kvicheck " << KVI_VERSION << "\n";
        return KVICHECK_CLEAN;
    }
    if (opts.Files.empty()) {
        err << "kvicheck: no file given\n" << KvicheckUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    const TKviFamily* family = &KviFamily(CALVARO_EXE);
    for (const TKviFamily& f : KviFamilies())
        if (opts.Family == f.CheckName) family = &f;

    std::vector<uint8_t> stdinBytes;
    if (std::count(opts.Files.begin(), opts.Files.end(), L"-") > 1) {
        err << "kvicheck: standard input (\"-\") can be read only once\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    if (std::find(opts.Files.begin(), opts.Files.end(), L"-") != opts.Files.end()) {
        // No further than a file may be long: one byte past the limit tells it is too long.
        constexpr size_t CHUNK = 1u << 16;
        while (in && stdinBytes.size() <= MAX_FILE_BYTES) {
            const size_t had = stdinBytes.size();
            stdinBytes.resize(had + CHUNK);
            in.read(reinterpret_cast<char*>(stdinBytes.data() + had), CHUNK);
            stdinBytes.resize(had + static_cast<size_t>(in.gcount()));
        }
        if (in.bad()) {
            err << "kvicheck: standard input cannot be read\n";
            return KVICHECK_BAD_ARGUMENT;
        }
    }
    const std::wstring stdinName = opts.StdinName.empty() ? L"0.cfg" : opts.StdinName;
    TArgument walk;
    for (const std::wstring& f : opts.Files)
        Expand(f, stdinName, &stdinBytes, walk);
    if (!opts.Plot.empty()) {
        const size_t configurations =
            std::count_if(walk.Sources.begin(), walk.Sources.end(),
                          [](const TSource& s) { return !IsSettingsName(s.Name); });
        if (configurations != 1) {
            err << "kvicheck: --plot draws the table of one .cfg file; " << configurations
                << " were given\n";
            return KVICHECK_BAD_ARGUMENT;
        }
    }

    int status = KVICHECK_CLEAN;
    const std::wstring sep(1, plat::DecimalSeparator());
    if (opts.Json)
        out << "{\"schemaVersion\":" << JSON_SCHEMA_VERSION
            << ",\"family\":" << Json(family->CheckName) << ",\"decimalSeparator\":" << Json(sep)
            << ",\"files\":[";
    else if (!opts.Quiet)
        out << "kvicheck: family " << Utf8(family->CheckName) << " (bank keys "
            << Utf8(family->ConfigPrefix)
            << "...); table numbers read with this computer's decimal separator \"" << Utf8(sep)
            << "\"\n\n";
    bool first = true;
    auto emit = [&](const TReport& r) {
        status = std::max(status, r.Status());
        if (opts.Json) {
            if (!first) out << ",";
            PrintJson(out, r);
        } else {
            PrintText(out, r, opts.Quiet);
        }
        first = false;
    };
    for (const TReport& r : walk.Unreadable)
        emit(r);
    for (const TSource& s : walk.Sources) {
        const TReport r = CheckFile(s, *family);
        emit(r);
        if (!opts.Plot.empty() && r.Kind == TFileKind::Configuration) {
            if (!WritePlot(opts.Plot, DrawCalibrationCurve(PlotData(r)))) {
                err << "kvicheck: cannot write the plot to \"" << Utf8(opts.Plot) << "\"\n";
                status = KVICHECK_BAD_ARGUMENT;
            }
        }
    }
    if (opts.Json) out << "],\"status\":" << status << "}\n";
    out.flush();
    return status;
}

int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    std::istringstream none;
    return RunKvicheck(args, out, err, none);
}
