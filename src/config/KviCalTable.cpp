// The probe's calibration table: its items read as the download reads them, and written back.
#include "config/KviCalTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/KviFileKeys.h"
#include "config/KviIniFile.h"
#include "config/KviNumberSyntax.h"

namespace {

// NUL is left out on purpose, because SplitCommaText has a branch of its own for it.
bool IsBlankOrControl(wchar_t c) {
    return c >= 1 && c <= L' ';
}

// An item counts as a number only when dVal reports error code 0, so callers test Number before
// they use Value.
TKviCalValue ReadNumber(const std::wstring& item) {
    TKviCalValue v;
    int32_t err = 0;
    dVal(item, v.Value, err);
    v.Number = err == 0;
    return v;
}

}  // namespace

// Each pass of the main loop takes one item and then the separator behind it, with p only moving
// forward. For example, a,"b ""c""",,d gives four items: a, then b "c", then an empty one, then d.
std::vector<std::wstring> SplitCommaText(const std::wstring& text) {
    std::vector<std::wstring> items;
    size_t p = 0;
    const size_t end = text.size();
    // Skipped before the loop, so a text of blanks alone gives no items instead of one empty item.
    while (p < end && IsBlankOrControl(text[p]))
        ++p;
    while (p < end) {
        std::wstring item;
        if (text[p] == L'"') {
            ++p;
            // Commas and blanks are plain characters in here. Without a closing quote the item
            // runs to the end of the text.
            while (p < end) {
                if (text[p] == L'"') {
                    if (p + 1 < end && text[p + 1] == L'"') {
                        item += L'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            // The scan may stop at once: for ",," p already stands on the second comma, and the
            // item pushed is empty.
            while (p < end && text[p] != L',' && !(text[p] <= L' '))
                ++p;
            item.assign(text, start, p - start);
        }
        items.push_back(item);
        while (p < end && IsBlankOrControl(text[p]))
            ++p;
        if (p < end && text[p] == L',') {
            // The step below moves p to the end and the main loop stops, so the empty item after a
            // final comma has to be added here.
            if (p + 1 == end) items.emplace_back();
            do {
                ++p;
            } while (p < end && IsBlankOrControl(text[p]));
        } else if (p < end && text[p] == 0) {
            ++p;  // a NUL character ends nothing and starts nothing
        }
    }
    return items;
}

// When the key is absent, value and line keep what the caller had in them.
bool KviCalTableOf(const std::vector<uint8_t>& bytes, std::wstring& value, size_t& line) {
    TKviIniFile ini;
    std::vector<std::wstring> sList;
    TKviLoadTrace trace;
    // Set before the load, which leaves this limit alone. With 0 no text of a dropped line is
    // stored, since only the entry lines are needed here.
    trace.KeepDropped = 0;
    ini.CalLoadFromBytes(bytes, sList, trace);
    const int32_t idx = ini.CalibrateIndex(sList, KEY_THERM_TABLE);
    if (idx < 0) return false;
    ini.CalibrateGet(sList, KEY_THERM_TABLE, value, std::wstring());
    // EntryLines runs parallel to sList, so the index found in one is valid in the other.
    line = trace.EntryLines[idx];
    return true;
}

TKviCalStop TKviCalRefusal::Stop() const {
    switch (Kind) {
        case TKviCalRefusalKind::ItemCount:
            return TKviCalStop::AfterChannel;
        case TKviCalRefusalKind::PointNotNumber:
            return TKviCalStop::AtPoint;
        default:
            return TKviCalStop::BeforeSending;
    }
}

TKviCalStop TKviCalTable::Stop() const {
    TKviCalStop stop = TKviCalStop::None;
    // The comparison relies on TKviCalStop being declared from earliest to latest. None is the
    // smallest value and would win each time, so it is tested apart.
    for (const TKviCalRefusal& r : Refusals)
        if (stop == TKviCalStop::None || r.Stop() < stop) stop = r.Stop();
    return stop;
}

bool TKviCalTable::Refuses(TKviCalRefusalKind kind) const {
    return std::any_of(Refusals.begin(), Refusals.end(),
                       [kind](const TKviCalRefusal& r) { return r.Kind == kind; });
}

// Number is carried over unchanged: if pair 2 of three does not read, the points returned are
// numbered 1 and 3.
std::vector<TKviCalPoint> TKviCalTable::Points() const {
    std::vector<TKviCalPoint> points;
    for (const TKviCalPair& p : Pairs)
        if (p.Resistance.Number && p.Temperature.Number)
            points.push_back({p.Number, p.Resistance.Sent(), p.Temperature.Sent()});
    return points;
}

std::vector<TKviCalRefusal> KviCalNameRefusals(const std::wstring& name) {
    std::vector<TKviCalRefusal> refusals;
    if (name.size() > CAL_MAX_NAME)
        refusals.push_back(
            {TKviCalRefusalKind::NameTooLong, 0, 0, static_cast<double>(name.size())});
    // The cast to unsigned keeps a negative value, possible where wchar_t is signed, from passing
    // as 255 or less. Only the first such character is reported.
    const auto wide = std::find_if(name.begin(), name.end(),
                                   [](wchar_t c) { return static_cast<uint32_t>(c) > 255; });
    if (wide != name.end())
        refusals.push_back({TKviCalRefusalKind::NameNotLatin1, 0, 0, static_cast<double>(*wide)});
    return refusals;
}

TKviCalTable KviReadCalTable(const std::vector<std::wstring>& items, const std::wstring& name) {
    TKviCalTable t;
    t.Refusals = KviCalNameRefusals(name);
    // Without refusals each character is at most 255, so the narrowing to one byte loses nothing.
    // Otherwise Name stays empty.
    if (t.Refusals.empty())
        for (wchar_t c : name)
            t.Name += static_cast<char>(c);

    for (const size_t item : {CAL_ITEM_RES_LIN, CAL_ITEM_TEMP_LIN}) {
        if (item >= items.size()) {
            t.Refusals.push_back({TKviCalRefusalKind::CodeMissing, item});
            continue;
        }
        const TKviCalValue code = ReadNumber(items[item]);
        if (!code.Number)
            t.Refusals.push_back({TKviCalRefusalKind::CodeNotNumber, item});
        else if (!(code.Value >= 0 && code.Value <= CAL_MAX_CODE))
            t.Refusals.push_back({TKviCalRefusalKind::CodeOutOfRange, item, 0, code.Value});
        else
            (item == CAL_ITEM_RES_LIN ? t.ResLin : t.TempLin) = static_cast<int>(code.Value);
    }

    // The size is unsigned, so subtracting from fewer than five items would wrap to a huge count.
    // Nine items give 4 values and 2 points; eight give 3 values, which is refused as ItemCount,
    // yet the one whole pair is still read.
    const size_t values = items.size() > CAL_LEADING_ITEMS ? items.size() - CAL_LEADING_ITEMS : 0;
    if (items.size() < CAL_LEADING_ITEMS || values % 2)
        t.Refusals.push_back({TKviCalRefusalKind::ItemCount});
    const size_t points = values / 2;
    if (points > CAL_MAX_POINTS)
        t.Refusals.push_back(
            {TKviCalRefusalKind::TooManyPoints, 0, 0, static_cast<double>(points)});

    // No bounds check is needed, because points counts whole pairs only: with nine items, k = 2
    // reads items 7 and 8. Refused pairs are stored too, so Pairs[k - 1] is point k.
    for (size_t k = 1; k <= points; ++k) {
        TKviCalPair p{k, ReadNumber(items[CalResItem(k)]), ReadNumber(items[CalTempItem(k)])};
        if (!p.Resistance.Number)
            t.Refusals.push_back({TKviCalRefusalKind::PointNotNumber, CalResItem(k), k});
        if (!p.Temperature.Number)
            t.Refusals.push_back({TKviCalRefusalKind::PointNotNumber, CalTempItem(k), k});
        t.Pairs.push_back(p);
    }
    return t;
}

std::string KviCalNumberText(double v) {
    char buf[40];
    const float f = static_cast<float>(v);
    // Nine significant digits identify any single float, so the last pass is always enough.
    // 16777216 fails with six digits (16777200) and seven (16777220) and is returned with eight.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        if (static_cast<float>(std::strtod(buf, nullptr)) == f) break;
    }
    return buf;
}

// Each number brings its own leading comma, so the text can be appended directly to the leading
// items. Point numbers are not written; KviReadCalTable numbers the pairs again by position.
std::string KviCalPairsText(const std::vector<TKviCalPoint>& points) {
    std::string out;
    for (const TKviCalPoint& p : points)
        out += ", " + KviCalNumberText(p.Resistance) + ", " + KviCalNumberText(p.Temperature);
    return out;
}
