#pragma once
// The probe's calibration table, the value of THERM:TABLE: its items, how the controller
// download reads them (and what it refuses), and the pairs text written back. The option
// downloads the table, kvicheck checks, imports and exports it; both read it here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The items: model and serial (the download uses neither), the resistance and temperature
// linearisation codes, the units, then resistance, temperature per point.
constexpr size_t CAL_ITEM_MODEL = 0;
constexpr size_t CAL_ITEM_SERIAL = 1;
constexpr size_t CAL_ITEM_RES_LIN = 2;
constexpr size_t CAL_ITEM_TEMP_LIN = 3;
constexpr size_t CAL_ITEM_UNITS = 4;
constexpr size_t CAL_LEADING_ITEMS = 5;
// The option takes a table only with a pair after the leading items.
constexpr size_t CAL_MIN_ITEMS = CAL_LEADING_ITEMS + 2;
// Point numbers and the point count are single bytes on the controller, and the table name
// (the probe's serial number) fills at most its buffer.
constexpr size_t CAL_MAX_POINTS = 255;
constexpr size_t CAL_MAX_NAME = 255;
constexpr double CAL_MAX_CODE = 3;

// The items of point k, counted from 1.
constexpr size_t CalResItem(size_t k) {
    return CAL_LEADING_ITEMS + 2 * (k - 1);
}
constexpr size_t CalTempItem(size_t k) {
    return CalResItem(k) + 1;
}

// Splits comma-separated text: commas separate items; outside double quotes, blanks and
// control characters end an item too and are skipped around separators; a quoted item runs to
// its closing quote, with a doubled quote standing for one; ",," gives an empty item and a
// comma at the very end a final empty one.
std::vector<std::wstring> SplitCommaText(const std::wstring& text);

// The THERM:TABLE value of probe file bytes and its line, as the option's reader finds it;
// false when the file has none.
bool KviCalTableOf(const std::vector<uint8_t>& bytes, std::wstring& value, size_t& line);

// An item read as the download reads a number: with the user's decimal separator, an empty
// item as 0.
struct TKviCalValue {
    bool Number = false;  // false: the download refuses it
    double Value = 0;
    // What the controller receives: a single float.
    float Sent() const { return static_cast<float>(Value); }
};

// One whole pair of the table, read or not.
struct TKviCalPair {
    size_t Number = 0;  // from 1
    TKviCalValue Resistance, Temperature;
};

// A point as the controller holds it.
struct TKviCalPoint {
    size_t Number = 0;
    float Resistance = 0, Temperature = 0;
};

// Where the download stops for a refusal: before it sends anything; after it has chosen the
// channel; at a point, after its number (and for a temperature after its resistance).
enum class TKviCalStop { None, BeforeSending, AfterChannel, AtPoint };

enum class TKviCalRefusalKind {
    NameTooLong,     // Value: the characters
    NameNotLatin1,   // Value: the first character above U+00FF
    CodeMissing,     // fewer than four items; Item: the code's
    CodeNotNumber,   // Item: the code's
    CodeOutOfRange,  // Item: the code's; Value: the code as read
    ItemCount,       // not the leading items and whole pairs
    TooManyPoints,   // Value: the points
    PointNotNumber,  // Item and Point: the value refused
};

struct TKviCalRefusal {
    TKviCalRefusalKind Kind = TKviCalRefusalKind::ItemCount;
    size_t Item = 0;
    size_t Point = 0;
    double Value = 0;

    TKviCalStop Stop() const;
};

struct TKviCalTable {
    int ResLin = -1, TempLin = -1;   // -1: refused
    std::vector<TKviCalPair> Pairs;  // every whole pair, from the first
    std::string Name;                // the table name, one byte per character, when it fits
    // In the order of what they concern: the name, the codes, the items, the points.
    std::vector<TKviCalRefusal> Refusals;

    // The earliest stop of the refusals; None for a table the controller takes.
    TKviCalStop Stop() const;
    bool Refuses(TKviCalRefusalKind kind) const;
    // The points whose resistance and temperature both read.
    std::vector<TKviCalPoint> Points() const;
};

// The table's items as the download reads them, stored under `name`.
TKviCalTable KviReadCalTable(const std::vector<std::wstring>& items,
                             const std::wstring& name = std::wstring());
// What the download refuses in a table name.
std::vector<TKviCalRefusal> KviCalNameRefusals(const std::wstring& name);

// A number as the table holds it: the shortest text (with "." as the decimal point) that gives
// the same single float.
std::string KviCalNumberText(double v);
// The pairs that follow the leading items: ", R, T" each, in the order given.
std::string KviCalPairsText(const std::vector<TKviCalPoint>& points);
