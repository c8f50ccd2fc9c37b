// One file checked as the option reads it: its name, its bytes, its entries with the option's
// own reader and look-ups, the banks and the calibration table as the controller would take them.
#include "KvicheckCheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "config/KviCalData.h"
#include "config/KviCalTable.h"
#include "config/KviFileKeys.h"
#include "config/KviIniFile.h"
#include "config/KviNumberSyntax.h"
#include "config/KviReader.h"
#include "core/KviErrors.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "platform/Platform.h"

namespace {

// Above this a file only gets a warning; it is still checked in full.
constexpr size_t MANY_LINES = 10000;

// Indexed by bank number, in step with BANK_SECTIONS and the report's Banks.
const wchar_t* const BANK_TITLES[2] = {L"bank 0, fast-settle", L"bank 1, no-overshoot"};

// Pads to at least four digits, so 0xE9 gives U+00E9 and 0x20AC gives U+20AC. Eight digits, the
// most a 32-bit value needs, still fit the buffer.
std::wstring Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return std::wstring(buf, buf + std::strlen(buf));
}

// ---- The file name: the serial number and the controller's table name ---------------------

// `exists`: only a file that is there is worth advice to rename it.
void CheckName(TReport& r, const std::wstring& name, bool exists) {
    // The length is tested first, as the subtraction would wrap around for a shorter name.
    // "1234.CFG" gives the serial 1234, and ".cfg" alone gives an empty one, which is reported
    // below.
    if (name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == L".CFG") {
        r.Serial = name.substr(0, name.size() - 4);
    } else {
        // Without the ending the whole name stands in as the serial number, so the checks below
        // still have something to judge.
        r.Serial = name;
        if (exists)
            r.Add(TSeverity::Warning, 0, "file-name",
                  L"the option opens only files named <serial number>.cfg: rename the file to " +
                      Quote(name + L".cfg") + L" and type " + Quote(name) +
                      L" as the serial number");
    }
    // Nothing further can be said about an empty serial number, so the remaining name checks are
    // skipped.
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
    // The serial number is the table's name on the controller.
    for (const TKviCalRefusal& f : KviCalNameRefusals(r.Serial)) {
        // Each refusal becomes its own finding. Whatever is not a length refusal is treated as a
        // character refusal, with the character's code in Value; a new kind of name refusal would
        // need its own branch here.
        if (f.Kind == TKviCalRefusalKind::NameTooLong) {
            r.Add(TSeverity::Error, 0, "table-name-long",
                  L"the serial number is " + std::to_wstring(r.Serial.size()) +
                      L" characters long; the controller's table name holds at most 255: use a "
                      L"shorter serial number");
        } else {
            r.Add(TSeverity::Error, 0, "table-name-char",
                  L"the serial number holds the character " + Hex(static_cast<uint32_t>(f.Value)) +
                      L", which the controller's table name cannot hold (one byte per "
                      L"character, codes 0 to 255): use letters, digits and Latin-1 characters "
                      L"only");
        }
    }
}

// ---- Bytes that are no probe configuration ---------------------------------------------------

// The offset of the first NUL character, or -1. A text file holds none; a UTF-16 file
// without its byte-order mark is read as ANSI and holds many.
int64_t FirstNul(const std::vector<uint8_t>& b) {
    // Either byte-order mark, little-endian or big-endian, makes this UTF-16. Which of the two
    // does not matter below, since a NUL is two zero bytes in both.
    const bool utf16 =
        b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    // In UTF-16 the scan starts after the mark and moves a whole unit at a time, because an
    // ordinary letter holds a single zero byte: "A" is 41 00 or 00 41. Adding 1 to k in the
    // condition keeps b[k + 1] inside the buffer, so an odd last byte is left out. The result is a
    // byte offset that counts the mark.
    for (size_t k = utf16 ? 2 : 0; k + (utf16 ? 1 : 0) < b.size(); k += utf16 ? 2 : 1)
        if (b[k] == 0 && (!utf16 || b[k + 1] == 0)) return static_cast<int64_t>(k);
    return -1;
}

// ---- The banks, read with the option's look-ups ---------------------------------------------

// The bank keys of `family` and the two table keys, in the order ReadBanks and
// CheckConfiguration take them.
std::vector<std::wstring> LookedUpNames(const TKviFamily& family) {
    // The order is a contract: all parameters of bank 0, all of bank 1, then the two table keys.
    // ReadBanks counts through the front part, and CheckConfiguration takes the last two by their
    // distance from the end, so a new key must not be added behind them without changing that.
    std::vector<std::wstring> names;
    for (const wchar_t* section : BANK_SECTIONS)
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
            names.push_back(std::wstring(family.ConfigPrefix) + section + L":" +
                            TPidParams::ParamName(k));
    names.push_back(KEY_THERM_TABLE);
    names.push_back(KEY_MR_THERM);
    return names;
}

// `found` holds the first entry of each of LookedUpNames(family), as the option's loader finds
// them in its one walk of the list.
void ReadBanks(TReport& r, TKviEntries& entries, const std::vector<int32_t>& found,
               const std::vector<size_t>& lines, const TKviFamily& family) {
    // Runs on across both banks and is not reset, so parameter k of bank 1 is found at PARAM_COUNT
    // + k, where LookedUpNames put it.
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
            // Both steps must succeed, otherwise the default stands and FromDefault is set. The
            // decimal point is fixed as "." for the banks, whereas the calibration table is read
            // with this computer's separator.
            const bool parsed =
                KviTakeValue(entries, idx, p.Key.size(), value) && KviParseReal(value, L'.', v);
            p.Value = parsed ? v : def;
            p.FromDefault = !parsed;
            // A single absent key takes its default without a finding; only a bank with no key at
            // all is reported, after the loop.
            if (idx < 0) continue;
            // The key counts as present even if its value turns out empty or unreadable, so such a
            // bank gets the finding about the value and not "bank-missing" as well.
            any = true;
            p.Line = lines[idx];
            // An empty value is told apart first because its advice differs: fill it in or delete
            // the line, where a wrong one is to be corrected.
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
        if (!any && family.HandsOver)
            r.Add(TSeverity::Warning, 0, "bank-missing",
                  L"no key of [" + bank.Section + L"]: the option loads " + BANK_TITLES[b] +
                      L", wholly from its defaults. Add the section if the probe needs its own " +
                      L"values for the " + family.CheckName + L" family");
    }
}

// ---- The calibration table as the controller download reads it --------------------------------

// The points, in table order, outside the longest run that keeps the order strictly (rising
// for `rising`, falling otherwise). Among runs of equal length the earlier point of a swapped
// pair is kept, so that the point that turns back is the one named.
std::vector<bool> OutOfOrder(const std::vector<float>& v, bool rising) {
    // Longest strictly rising run of the values read from the end backwards (falling forwards
    // for `rising` false is rising backwards for the negated values).
    const size_t n = v.size();
    // tails[i] is the point that ends the best run of i + 1 points found so far, the one with the
    // smallest key; prev links each point to the one taken before it in its run, with SIZE_MAX as
    // the end. This finds the longest run in n log n steps instead of comparing every pair of
    // points.
    std::vector<size_t> tails, prev(n, SIZE_MAX);
    // Read backwards, a rising table falls, so its values are negated; the search below then looks
    // for a rising run of keys in both cases.
    auto key = [&](size_t k) { return rising ? -v[k] : v[k]; };
    for (size_t step = 0; step < n; ++step) {
        const size_t k = n - 1 - step;
        // lower_bound makes the run strict: a key equal to a tail replaces it and does not extend
        // the run. Rising 1, 3, 2, 4 is read as keys -4, -2, -3, -1: 3 takes the place of 2 as
        // second tail, 1 then extends the run, and only the 2 stays out of it. For 1, 2, 2, 3 the
        // second 2 is the one left out.
        const auto at = std::lower_bound(tails.begin(), tails.end(), k,
                                         [&](size_t t, size_t x) { return key(t) < key(x); });
        if (at != tails.begin()) prev[k] = *(at - 1);
        if (at == tails.end())
            tails.push_back(k);
        else
            *at = k;
    }
    std::vector<bool> out(n, true);
    // The last tail ends the longest run in reading order, which makes it the run's first point in
    // the table. Following prev from there clears the flag of each point in the run. With no
    // values there is no tail and the loop does not start.
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = prev[k])
        out[k] = false;
    return out;
}

// The order of each column comes from the whole table (the way most steps go), and the points
// named are those that break it, not their innocent neighbours.
void CheckOrder(TReport& r, size_t line) {
    const std::vector<TKviCalPoint>& pts = r.Table.Values;
    const wchar_t* const what[2] = {L"resistance", L"temperature"};
    for (int c = 0; c < 2; ++c) {
        // Compared as single floats, so 100.000001 and 100.000002 count as a repeat: both round to
        // 100.
        std::vector<float> v;
        for (const TKviCalPoint& p : pts)
            v.push_back(c ? p.Temperature : p.Resistance);
        // One point has no order to break.
        if (v.size() < 2) continue;
        size_t up = 0, down = 0;
        for (size_t k = 1; k < v.size(); ++k) {
            // Each comparison adds 0 or 1; a step between equal values counts for neither
            // direction.
            up += v[k] > v[k - 1];
            down += v[k] < v[k - 1];
        }
        // If as many steps rise as fall, the two ends decide: 1, 3, 2 has one step each way and
        // ends above its start, so it is rising and the 2 is named. Equal ends count as rising.
        const bool rising = up != down ? up > down : v.back() >= v.front();
        const std::vector<bool> out = OutOfOrder(v, rising);
        for (size_t k = 0; k < v.size(); ++k) {
            if (!out[k]) continue;
            // The nearest points on either side that keep the order.
            size_t before = k, after = k;
            // Neighbours that are themselves out of order are stepped over, since naming them
            // would mislead. With positions 4 and 5 out of order, both are compared with 3 and 6.
            // `before` and `after` stop at the edges of that stretch, so the points to name are
            // before - 1 and after + 1.
            while (before > 0 && out[before - 1])
                --before;
            while (after + 1 < v.size() && out[after + 1])
                ++after;
            const bool hasBefore = before > 0, hasAfter = after + 1 < v.size();
            auto named = [&](size_t i) {
                return L"point " + std::to_wstring(pts[i].Number) + L"'s " + Num(v[i], 7);
            };
            // A repeat is tested first, because "does not lie between" would be true of an equal
            // value but would hide the cause. The longest run holds at least one point, so a point
            // outside it has a kept one on at least one side, and the last branch always has one
            // to name.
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

// Reports what the option and the controller would make of the table's text. A text that is empty
// or too short ends the check early with one error; otherwise the refusals for the whole table
// come first, then each point's values, then the order of the columns. A `line` of 0 means the key
// is not in the file.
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
    // This has to come before the items are used by index: the units and both linearisation codes
    // lie among the five leading items.
    if (items.size() < CAL_MIN_ITEMS) {
        r.Add(TSeverity::Error, line, "table-short",
              L"THERM:TABLE has " + std::to_wstring(items.size()) +
                  L" items; the option needs at least 7 (five leading items and one resistance, "
                  L"temperature pair) and reports \"No thermometer table was detected for the "
                  L"Kelvane Insert.\"");
        return;
    }
    // Set only once there are enough items to read, so a missing or short table does not count as
    // present in the later test for an unexplained refusal.
    t.Present = true;
    t.Units = items[CAL_ITEM_UNITS];
    const TKviCalTable table = KviReadCalTable(items, r.Serial);
    t.ResLin = table.ResLin;
    t.TempLin = table.TempLin;
    t.Points = table.Pairs.size();
    // True only if nothing stops the download. This is asked separately from the list of refusals,
    // and CheckConfiguration compares the two results.
    t.Downloads = table.Stop() == TKviCalStop::None;
    const wchar_t sep = plat::DecimalSeparator();
    const std::wstring sepText = std::wstring(L"\"") + sep + L"\"";
    // Item indexes start at 0 and the messages count from 1, so index 3 is shown as item 4.
    auto code = [](const TKviCalRefusal& f) {
        return L"item " + std::to_wstring(f.Item + 1) + L" (" +
               (f.Item == CAL_ITEM_RES_LIN ? L"resistance" : L"temperature") +
               L" linearisation code) ";
    };
    for (const TKviCalRefusal& f : table.Refusals) {
        switch (f.Kind) {
            case TKviCalRefusalKind::CodeNotNumber:
                r.Add(TSeverity::Error, line, "table-code",
                      code(f) + Quote(items[f.Item]) + L" is not a number: write 0, 1, 2 or 3");
                break;
            case TKviCalRefusalKind::CodeOutOfRange:
                r.Add(TSeverity::Error, line, "table-code",
                      code(f) + L"is " + Num(f.Value) + L", outside 0 to 3, so nothing is " +
                          L"downloaded: write 0, 1, 2 or 3");
                break;
            // Five leading items and two per point make a valid count odd: 9 items hold two
            // points, while 10 leave one value without its partner.
            case TKviCalRefusalKind::ItemCount:
                r.Add(TSeverity::Error, line, "table-odd",
                      L"THERM:TABLE has " + std::to_wstring(items.size()) +
                          L" items: after the five leading items the values must come in "
                          L"resistance, temperature pairs, and one value is missing or extra "
                          L"(the download stops before the first point)");
                break;
            case TKviCalRefusalKind::TooManyPoints:
                r.Add(TSeverity::Error, line, "table-too-many",
                      L"THERM:TABLE has " + std::to_wstring(t.Points) +
                          L" points; the controller takes at most 255: thin the table out");
                break;
            case TKviCalRefusalKind::NameTooLong:
            case TKviCalRefusalKind::NameNotLatin1:   // with the file name
            case TKviCalRefusalKind::CodeMissing:     // not with the items checked above
            case TKviCalRefusalKind::PointNotNumber:  // with the point's other findings below
                break;
        }
    }

    // Both values of a pair are checked even if the first is bad, so one run names everything to
    // correct in a point.
    for (const TKviCalPair& p : table.Pairs) {
        const size_t k = p.Number;
        for (int c = 0; c < 2; ++c) {
            const TKviCalValue& v = c ? p.Temperature : p.Resistance;
            const size_t item = c ? CalTempItem(k) : CalResItem(k);
            const std::wstring where = L"item " + std::to_wstring(item + 1) + L" (" +
                                       (c ? L"temperature" : L"resistance") + L" of point " +
                                       std::to_wstring(k) + L") ";
            if (!v.Number) {
                r.Add(TSeverity::Error, line, "table-number",
                      where + Quote(items[item]) + L" is not a number with this computer's " +
                          L"decimal separator " + sepText + L"; the download stops at this " +
                          L"point (the points before it are sent): correct it",
                      k);
                // Skips only this value: without a number, the tests below have nothing to judge.
                continue;
            }
            // An empty item gets here as a number, not as a refusal, which is why it is a warning
            // about a 0 being sent and not an error.
            if (items[item].empty())
                r.Add(TSeverity::Warning, line, "table-empty-item",
                      where +
                          L"is empty and reaches the controller as 0: fill it in or remove "
                          L"the extra comma",
                      k);
            // Written as "not above 0" so that a value that is not a number in the floating-point
            // sense is caught along with 0 and negative ones. Empty items are left out because
            // they already have their own warning.
            if (c == 0 && !items[item].empty() && !(v.Value > 0))
                r.Add(TSeverity::Warning, line, "table-resistance",
                      where + L"is " + Num(v.Value) +
                          L": a thermometer's resistance is above 0, so this point is wrong: "
                          L"correct it",
                      k);
            // Tests the value in the form that is sent: 1e39 is an ordinary double but exceeds the
            // largest single float, about 3.4e38.
            if (std::isinf(v.Sent()))
                r.Add(TSeverity::Warning, line, "table-float",
                      where + Num(v.Value) + L" does not fit the controller's single float and " +
                          L"arrives as infinity: correct it",
                      k);
        }
    }
    // CheckOrder takes its points from the report, so they must be stored before the call.
    t.Values = table.Points();
    CheckOrder(r, line);
}

// ---- One file --------------------------------------------------------------------------------

void CheckConfiguration(TReport& r, TKviEntries& entries, const TKviLoadTrace& trace,
                        const TKviFamily& family) {
    // Checks the content of a configuration that has entries: the banks, then the table, then the
    // entries that nothing reads. All keys are looked up together, and found[i] is the index of
    // the entry for names[i], negative if there is none. The same index leads to the entry's line
    // through trace.EntryLines.
    const std::vector<std::wstring> names = LookedUpNames(family);
    const std::vector<int32_t> found = KviFirstNamedAll(entries, names);
    ReadBanks(r, entries, found, trace.EntryLines, family);
    if (!family.HandsOver)
        r.Add(TSeverity::Note, 0, "family-no-download",
              L"on the " + std::wstring(family.CheckName) +
                  L" family the option loads this file but downloads neither the banks nor the "
                  L"table to the controller; the findings about them matter on a Calvaro system");

    // The two table keys are the last names in the list, THERM:TABLE before the other.
    const int32_t tableIdx = found[names.size() - 2];
    const int32_t mrIdx = found[names.size() - 1];
    std::wstring_view value;
    // Kept as a string of its own, because `value` is used again for the next key.
    const std::wstring table(KviTakeValue(entries, tableIdx, names[names.size() - 2].size(), value)
                                 ? value
                                 : std::wstring_view());
    KviTakeValue(entries, mrIdx, names[names.size() - 1].size(), value);
    // Presence follows from the index alone, so the key counts as present even with an empty
    // value.
    r.HasMrTherm = mrIdx >= 0;
    r.MrThermLine = mrIdx >= 0 ? trace.EntryLines[mrIdx] : 0;
    const size_t tableLine = tableIdx >= 0 ? trace.EntryLines[tableIdx] : 0;
    // The index is tested before the cast, as -1 would turn into a huge unsigned number.
    const bool tableCut =
        tableIdx >= 0 && std::find(trace.CutEntries.begin(), trace.CutEntries.end(),
                                   static_cast<size_t>(tableIdx)) != trace.CutEntries.end();
    if (tableCut) {
        // Its items end wherever the cut fell; what they would say about the table misleads.
        r.Add(TSeverity::Error, tableLine, "table-cut",
              L"THERM:TABLE is longer than the 9999 characters the reader keeps, so the table is "
              L"cut in the middle of its points and not checked further: shorten the numbers "
              L"or thin the table out");
        // CheckTable, which normally records the line, is not called on this path.
        r.Table.Line = tableLine;
    } else {
        CheckTable(r, table, tableLine);
        const bool tableErrors =
            std::any_of(r.Findings.begin(), r.Findings.end(), [](const TFinding& f) {
                // rfind with position 0 looks only at the start of the code, so it is a prefix
                // test. It matches "table-odd" and also "table-name-long" from CheckName, since a
                // bad name is itself a named reason for the refusal.
                return f.Severity == TSeverity::Error && f.Code.rfind("table", 0) == 0;
            });
        // A safety net: if the download is refused but no check put the reason into words, the
        // report would otherwise look free of table errors.
        if (r.Table.Present && !r.Table.Downloads && !tableErrors)
            r.Add(TSeverity::Error, tableLine, "table-refused",
                  L"the controller download refuses this table for a reason not named above");
    }

    std::unordered_set<std::wstring> otherFamilies;
    // The keys of all families are known, not just those of the chosen one, while otherFamilies
    // holds the rest in upper case. CheckUnread gets both sets, and the number it returns goes
    // into one note.
    std::vector<std::wstring> known = {KEY_THERM_TABLE, KEY_MR_THERM};
    for (const TKviFamily& f : KviFamilies())
        for (const wchar_t* section : BANK_SECTIONS)
            for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
                const std::wstring key =
                    std::wstring(f.ConfigPrefix) + section + L":" + TPidParams::ParamName(k);
                known.push_back(key);
                // Families are compared by address, so `family` must be the element of
                // KviFamilies() itself. With a copy, its own bank keys would land among those of
                // the other families.
                if (&f != &family) otherFamilies.insert(AsciiUpper(key));
            }
    const size_t others = CheckUnread(r, entries, trace.EntryLines, known, otherFamilies);
    if (others)
        r.Add(TSeverity::Note, 0, "other-families",
              std::to_wstring(others) +
                  L" bank entries belong to other families and are read "
                  L"only there");
}

}  // namespace

// The separator stays on the result, so directory and name can simply be joined: "a/1.cfg" gives
// "a/", "C:1.cfg" gives "C:", and a bare name gives an empty string.
std::wstring DirOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// Any .ini name in any case counts as settings, so other.ini is checked as settings and CheckFile
// advises renaming it. Everything else, "notes.txt" included, is treated as a probe configuration.
bool IsSettingsName(const std::wstring& name) {
    return name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == L".INI";
}

// Goes from the outside in: name, existence and size, bytes, entries, then the content for its
// kind. Each stage that makes the next one pointless returns early with the findings so far, and
// Analysed is set only once the entries have been parsed. Problems with the file become findings
// in the report, so the caller can go on to the next file.
TReport CheckFile(const TSource& src, const TKviFamily& family) {
    TReport r;
    r.Path = src.Path;
    r.Dir = src.Dir;
    // The pointer decides, not the content: empty standard input is still standard input.
    r.FromStdin = src.Bytes != nullptr;
    r.Kind = IsSettingsName(src.Name) ? TFileKind::Settings : TFileKind::Configuration;
    // What is not there, or is no file, has no name worth advice.
    const plat::TPathInfo info = src.Bytes
                                     ? plat::TPathInfo{plat::TPathKind::File, src.Bytes->size()}
                                     : plat::PathInfo(src.Path);
    if (r.Kind == TFileKind::Configuration) {
        // Runs before any early return, so the report has its serial number and name findings even
        // if the file cannot be read.
        CheckName(r, src.Name, info.Kind == plat::TPathKind::File);
    } else if (info.Kind == plat::TPathKind::File) {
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
        // A copy, because the buffer belongs to the caller and `bytes` is emptied further down.
        bytes = *src.Bytes;
    } else {
        const wchar_t* what = r.Kind == TFileKind::Settings ? L"KVI.ini" : L"<serial>.cfg file";
        // Tested before size and reading, since opening a device or a pipe could block or never
        // end.
        if (info.Kind != plat::TPathKind::File) {
            r.NotRead = true;
            r.Add(TSeverity::Error, 0,
                  info.Kind == plat::TPathKind::Missing ? "no-file" : "not-regular",
                  info.Kind == plat::TPathKind::Missing
                      ? std::wstring(L"no such file: check the path")
                      : std::wstring(L"this is not a regular file (a device or a pipe): give "
                                     L"the path of a ") +
                            what);
            return r;
        }
        // The size is judged from the path information, so an oversized file is not loaded into
        // memory first.
        if (info.Size > MAX_FILE_BYTES) {
            r.Add(TSeverity::Error, 0, "too-large",
                  L"the file is " + std::to_wstring(info.Size) +
                      L" bytes long, far more than any probe configuration: check that this is "
                      L"the right file; it was not checked");
            return r;
        }
        // The file can be locked or vanish after its path was looked at, so a failure here is an
        // expected result and is reported like the others.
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

    // Done before parsing, as a binary file would otherwise produce a flood of findings about
    // dropped lines.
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
    // Limits how many dropped lines are kept with their text; DroppedCount still counts them all.
    trace.KeepDropped = MAX_LISTED;
    r.LoadResult = KviParseEntries(bytes, entries, &trace);
    // Swapping with an empty temporary releases the memory, which clear() need not do.
    std::vector<uint8_t>().swap(bytes);  // the entries hold the text now
    // A file of nothing but comments parses without complaint yet holds no entry, so it is given
    // the result for an empty file. A file with dropped lines keeps its own result, even if no
    // entry is left.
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
    // Result 1 is reported for both kinds, but as a warning for settings and as an error for a
    // configuration, which cannot do without its content.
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
    // Lines beyond the limit get no finding of their own, so they are added to the totals by hand:
    // with 30 dropped and 20 kept, 10 go to Omitted and to the warnings or errors. Without this
    // the counts would fall short of what the file holds.
    const size_t unlisted = trace.DroppedCount - trace.Dropped.size();
    r.Omitted["dropped-line"] += unlisted;
    (settings ? r.Warnings : r.Errors) += unlisted;
    // A cut table gets its own finding in CheckConfiguration, so its entry is looked up here to be
    // left out below. For settings the -1 matches no entry, and each cut value is reported.
    const int32_t tableIdx =
        settings ? -1 : KviFirstNamedAll(entries, {KEY_THERM_TABLE})[0];  // reported as table-cut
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

    // Settings are checked even if the file turned out empty, unlike a configuration.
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
