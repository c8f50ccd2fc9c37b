// The readers of calibration files: a ".340" curve, a table of measured points, a Chebyshev fit.
// Each turns its file into the curve the file defines, sampled where the file defines more than
// its rows, so that the breakpoints are chosen from, and measured against, that curve.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Curve.h"
#include "core/KviText.h"

namespace {

// Samples of a ".340" curve: enough that the error between two samples changes little, and at
// least a few between any two rows.
constexpr size_t SAMPLES_340 = 6000, MIN_PER_ROW = 8, MAX_PER_ROW = 400;
// Lines of names above a table's first row that are read as its header.
constexpr size_t MAX_HEADER_LINES = 8;
// Above this no probe thermometer is calibrated: a "temperature" column that reaches it holds
// something else.
constexpr double PLAUSIBLE_KELVIN = 1500;
// How far past an earlier range's limit a later range's first value is taken: well above a
// single float's resolution, so that a table can hold both sides of a step between two fits.
constexpr double PAST_LIMIT = 1e-6;

std::string LineText(size_t line) {
    return "line " + std::to_string(line) + ": ";
}

// Carriage returns are cut at the end as well as blanks, so a caller can pass a line with its line
// ending still partly attached. Other control characters stay and will make a number fail to
// parse.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Changes ASCII letters alone and keeps the length. Bytes of multi-byte UTF-8 characters pass
// through untouched, and HeaderNames relies on positions in the lowered copy being those in the
// original.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// A whole token as a number; `comma` reads "," as the decimal point.
bool ParseNumber(std::string token, bool comma, double& v) {
    // With a decimal comma a point in the same token is refused, since "1.234,5" could only be
    // read by guessing at thousands separators. Otherwise "1,5" becomes "1.5", and "1,2,3" becomes
    // "1.2.3", which fails below because the parse stops at the second point.
    if (comma) {
        if (token.find('.') != std::string::npos) return false;
        std::replace(token.begin(), token.end(), ',', '.');
    }
    if (token.empty()) return false;
    const char* b = token.data();
    // std::from_chars does not take a leading plus sign, though calibration files may write one.
    if (*b == '+') ++b;
    const auto res = std::from_chars(b, token.data() + token.size(), v);
    // The parse has to reach the end of the token, so "12K" is no number. The finite test is
    // needed because from_chars also accepts "inf" and "nan".
    return res.ec == std::errc() && res.ptr == token.data() + token.size() && std::isfinite(v);
}

// A run of blanks counts as one separator, so this yields no empty cells, and a blank line yields
// an empty list. SplitOn differs on both counts.
std::vector<std::string> SplitBlanks(const std::string& s) {
    std::vector<std::string> out;
    size_t k = 0;
    while (k < s.size()) {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t'))
            ++k;
        size_t e = k;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t')
            ++e;
        if (e > k) out.push_back(s.substr(k, e - k));
        k = e;
    }
    return out;
}

// Adjacent separators give an empty cell, which holds the place of a missing value: "1,,3" has
// three cells. Even an empty string gives one cell, so callers can rely on a first element.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    for (auto& t : out)
        t = Trim(t);
    return out;
}

// "Key: value" of a header line; false when the line has no colon.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    // The first colon divides the line, so a value may contain more of them. The key is lowered
    // for matching, while the value keeps its case because it can be a model or serial that is
    // shown to the user.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    key = Lower(Trim(line.substr(0, colon)));
    value = Trim(line.substr(colon + 1));
    return true;
}

// The leading integer of a header value such as "4      (Log Ohms/Kelvin)".
bool LeadingInt(const std::string& value, long& v) {
    // The first blank-separated word must be an integer as a whole: "4 (Log Ohms/Kelvin)" gives 4,
    // but "4.5" is refused. `v` may have been written even on false, so callers must go by the
    // result.
    const auto tokens = SplitBlanks(value);
    if (tokens.empty()) return false;
    const auto res = std::from_chars(tokens[0].data(), tokens[0].data() + tokens[0].size(), v);
    return res.ec == std::errc() && res.ptr == tokens[0].data() + tokens[0].size();
}

// The leading number of a value such as "1197.4 (Ohms)".
bool LeadingNumber(const std::string& value, double& v) {
    auto tokens = SplitBlanks(value);
    if (tokens.empty()) return false;
    // Fortran's exponent letter, as some fitting programs write it.
    std::replace(tokens[0].begin(), tokens[0].end(), 'D', 'E');
    // from_chars knows just "e" and "E" as exponent letters. After the replacement "1.5D+02" reads
    // as 1.5E+02, that is 150.
    std::replace(tokens[0].begin(), tokens[0].end(), 'd', 'e');
    return ParseNumber(tokens[0], false, v);
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

bool ByT(const TCurvePoint& a, const TCurvePoint& b) {
    return a.T < b.T;
}

// ---- .340 -------------------------------------------------------------------------------------

enum class T340Key { Model, Serial, Format, Limit, Coefficient, Count, Unknown };

// Keys are matched by a part of their text, and the first match wins, so the order of the tests
// decides for a key that contains two of the words. The key must already be in lower case, as
// KeyValue leaves it.
T340Key KeyOf340(const std::string& key) {
    if (Contains(key, "model")) return T340Key::Model;
    if (Contains(key, "serial")) return T340Key::Serial;
    if (Contains(key, "format")) return T340Key::Format;
    if (Contains(key, "limit")) return T340Key::Limit;
    if (Contains(key, "coefficient")) return T340Key::Coefficient;
    if (Contains(key, "breakpoints")) return T340Key::Count;
    return T340Key::Unknown;
}

// The rows of a ".340", sorted by temperature, with the samples between them on the format's
// own straight lines: units (ohm or log10 ohm) linear in T, or in log10 T for format 5.
void Sample340(TCurve& curve, long format) {
    // The caller must supply at least two rows with distinct temperatures: one row would make
    // `intervals` zero and the division below invalid. Sorting happens in place, so curve.Rows
    // leaves its file order here.
    std::vector<TCurvePoint>& rows = curve.Rows;
    std::sort(rows.begin(), rows.end(), ByT);
    const size_t intervals = rows.size() - 1;
    // The quotient is rounded up and then bounded. With 101 rows there are 100 intervals of 60
    // steps. With 2 rows the single interval would get 6000 and is cut to 400, and with 1001 rows
    // it would get 6 and is raised to 8.
    const size_t per =
        std::clamp((SAMPLES_340 + intervals - 1) / intervals, MIN_PER_ROW, MAX_PER_ROW);
    auto units = [&](double r) { return format == 3 ? r : std::log10(r); };
    auto taxis = [&](double t) { return format == 5 ? std::log10(t) : t; };
    curve.Points.clear();
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
        // The row itself goes in unchanged, keeping its line number and exact values, so the
        // computed samples start at step 1. Passing it through log10 and pow would round it.
        curve.Points.push_back(rows[k]);
        const double u0 = units(rows[k].R), u1 = units(rows[k + 1].R);
        const double a0 = taxis(rows[k].T), a1 = taxis(rows[k + 1].T);
        for (size_t s = 1; s < per; ++s) {
            const double f = static_cast<double>(s) / static_cast<double>(per);
            // Both coordinates move by the same fraction on the format's axes. Between 1000 ohm at
            // 10 K and 100 ohm at 20 K the halfway sample is 10^2.5 = 316.2 ohm. It lies at 15 K
            // in format 4 and at 14.14 K in format 5.
            const double u = u0 + (u1 - u0) * f, a = a0 + (a1 - a0) * f;
            TCurvePoint p;
            p.R = format == 3 ? u : std::pow(10.0, u);
            p.T = format == 5 ? std::pow(10.0, a) : a;
            curve.Points.push_back(p);
        }
    }
    // The loop adds the lower end of an interval and its inner samples, so the last row is still
    // due.
    curve.Points.push_back(rows.back());
    curve.Between = format == 3   ? "ohm linear in kelvin between rows (data format 3)"
                    : format == 4 ? "log10 ohm linear in kelvin between rows (data format 4)"
                                  : "log10 ohm linear in log10 kelvin between rows (data format 5)";
}

// ---- Measured points --------------------------------------------------------------------------

bool IsComment(const std::string& line) {
    // Expects a trimmed line, since it looks at the first character. Empty lines count as comments
    // too. A heading that starts with "#" is therefore skipped and cannot name the columns.
    return line.empty() || line[0] == '#' || line[0] == '%' || line[0] == '!' ||
           line.rfind("//", 0) == 0;
}

struct TSplit {
    // One way to cut a line into cells. SplitOf picks one for the whole file, and the column
    // count, the header names and the rows are all taken through it, so that they agree on what a
    // column is.
    char Sep = ',';      // ',', ';' or ' ' (blanks)
    bool Comma = false;  // "," is the decimal point
    std::vector<std::string> Cells(const std::string& line) const {
        std::vector<std::string> cells = Sep == ' ' ? SplitBlanks(line) : SplitOn(line, Sep);
        // A separator at the end of a row leaves an empty cell: not a column.
        while (!cells.empty() && cells.back().empty())
            cells.pop_back();
        return cells;
    }
    // A row needs two or more cells that are all numbers, so an empty cell in the middle
    // disqualifies it. `values` is appended to and may hold the leading numbers of a line that
    // fails, so pass an empty vector and use it only on true.
    bool Numbers(const std::string& line, std::vector<double>* values = nullptr) const {
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() < 2) return false;
        for (const std::string& c : cells) {
            double v = 0;
            if (!ParseNumber(c, Comma, v)) return false;
            if (values) values->push_back(v);
        }
        return true;
    }
};

// The separator under which most lines are rows of numbers: a table's own lines decide, a
// header line or two cannot.
TSplit SplitOf(const std::vector<std::string>& lines) {
    // One decimal point outside the comments, even in a heading, is taken as proof that the comma
    // is not the decimal sign.
    bool anyDot = false;
    for (const std::string& l : lines)
        anyDot = anyDot || (!IsComment(Trim(l)) && l.find('.') != std::string::npos);
    // For "1,5;20,3" the comma split yields the cell "5;20", which is no number, so the line
    // counts for the semicolon with a decimal comma. "1,5 20,3" likewise fails on commas and
    // counts for blanks.
    const TSplit candidates[] = {{',', false}, {';', !anyDot}, {' ', !anyDot}, {';', false}};
    TSplit best = candidates[0];
    size_t bestRows = 0;
    for (const TSplit& c : candidates) {
        size_t rows = 0;
        for (const std::string& l : lines) {
            const std::string t = Trim(l);
            rows += !IsComment(t) && c.Numbers(t);
        }
        // The strict comparison gives a tie to the earlier candidate. If nothing parses under any
        // of them, the plain comma stays, and ParsePoints then reports that there is no row of
        // numbers.
        if (rows > bestRows) best = c, bestRows = rows;
    }
    return best;
}

// The text outside brackets of any kind: a heading's units.
std::string WithoutBrackets(const std::string& text) {
    // The copy stands between the opening and the closing test, so both brackets are dropped along
    // with what they enclose. The kinds are not matched against each other, and an unclosed
    // bracket drops the rest of the text.
    std::string out;
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (depth == 0) out += c;
        if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    }
    return out;
}

// What a column's heading names: 'T', 'R', '-' for a row count, '?' for anything else.
char RoleOfName(std::string name) {
    name = Lower(name);
    // Units in brackets, or after a slash ("T/K"), say nothing of the role.
    std::string bare = WithoutBrackets(name);
    // "T/K" is cut to "t", and "Temperature (K)" has already become "temperature". The trailing
    // marks go next, so that "No." is found as "no" among the row counts.
    if (const size_t slash = bare.find('/'); slash != std::string::npos) bare.resize(slash);
    bare = Trim(bare);
    while (!bare.empty() && (bare.back() == '.' || bare.back() == ':' || bare.back() == '_'))
        bare.pop_back();
    static const char* const temperature[] = {"t",      "temp",       "temperature",        "k",
                                              "kelvin", "temperatur", "temp\xc3\xa9rature", "t_k"};
    static const char* const sensor[] = {
        "r",          "res",   "resistance",   "ohm",    "ohms", "\xce\xa9",
        "widerstand", "units", "sensor units", "sensor", "r_ohm"};
    static const char* const count[] = {"no", "#", "n", "nr", "index", "idx", "point", "pt", "i"};
    for (const char* n : temperature)
        if (bare == n) return 'T';
    for (const char* n : sensor)
        if (bare == n) return 'R';
    for (const char* n : count)
        if (bare == n) return '-';
    // The prefixes come after the exact names and catch longer headings such as "temperature_1" or
    // "Resist. 2". A name such as "dT" matches nothing and is left as '?'.
    if (bare.rfind("temp", 0) == 0) return 'T';
    if (bare.rfind("resist", 0) == 0 || bare.rfind("widerst", 0) == 0) return 'R';
    return '?';
}

// The column names of a header line, as many as the rows have cells. Blank-separated headings
// may carry units in brackets after a blank ("Temperature (K)"), which are no column of their own.
std::vector<std::string> HeaderNames(const std::string& line, const TSplit& split) {
    // With a real separator a heading keeps its brackets, as RoleOfName removes them. Trailing
    // empty names are dropped as TSplit::Cells drops trailing empty cells, because ParsePoints
    // compares the two counts.
    if (split.Sep != ' ') {
        std::vector<std::string> names = SplitOn(line, split.Sep);
        while (!names.empty() && names.back().empty())
            names.pop_back();
        return names;
    }
    std::string joined = WithoutBrackets(line);
    std::string low = Lower(joined);
    // "Sensor Units" is two words for one column, so it is joined before the split and restored
    // after it: "No. Sensor Units Temperature (K)" gives three names. The lowered copy must be
    // changed along with the original, or the search would find the same place forever.
    for (size_t at; (at = low.find("sensor units")) != std::string::npos;) {
        joined.replace(at, 12, "Sensor_units");
        low.replace(at, 12, "sensor_units");
    }
    std::vector<std::string> names = SplitBlanks(joined);
    for (std::string& n : names)
        if (Lower(n) == "sensor_units") n = "sensor units";
    return names;
}

std::string RolesText(const TColumnRoles& roles) {
    std::string out;
    for (size_t k = 0; k < roles.size(); ++k) {
        // Columns are numbered from 1 for the reader: the roles -, T, R give "2 temperature (K), 3
        // resistance (ohm)".
        if (roles[k] == '-') continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(k + 1) + (roles[k] == 'T' ? " temperature (K)" : " resistance (ohm)");
    }
    return out;
}

bool RolesComplete(const TColumnRoles& roles) {
    return std::count(roles.begin(), roles.end(), 'T') == 1 &&
           std::count(roles.begin(), roles.end(), 'R') == 1;
}

// ---- Chebyshev fits ---------------------------------------------------------------------------

struct TRangeText {
    TChebRange Range;
    // A range is filled line by line, in whatever order its lines come, and judged once the whole
    // file is read. These flags, the order of -1 and the NAN limits all mean "not given yet",
    // because 0 is a legitimate value for a ZL.
    bool HasType = false, HasZL = false, HasZU = false;
    long Order = -1;
    // Marks which coefficients the file gave. A gap in the numbering is filled with 0 in Range.C,
    // which could not be told from a coefficient that is really 0.
    std::vector<bool> Has;
    double Lower = NAN, Upper = NAN;
    size_t LimitLine = 0;
};

// The range a key of a fit line belongs to, when it names one ("... for fit range 2",
// "... range3", "C(4) Equation 2"); 0 when it names none.
long RangeNumberOf(const std::string& key) {
    // "range" is looked for before "equation", and the number must follow it directly or after
    // blanks or "#". In "c(4) equation 2" this gives 2 and not the coefficient's index. The key
    // must be in lower case.
    size_t at = key.find("range");
    size_t skip = 5;
    if (at == std::string::npos) {
        at = key.find("equation");
        skip = 8;
    }
    if (at == std::string::npos) return 0;
    at += skip;
    while (at < key.size() && (key[at] == ' ' || key[at] == '#'))
        ++at;
    long n = 0;
    const auto res = std::from_chars(key.data() + at, key.data() + key.size(), n);
    return res.ec == std::errc() ? n : 0;
}

}  // namespace

bool ParseColumnRoles(const std::string& text, TColumnRoles& roles, std::string& error) {
    roles.clear();
    // Letters of either case are taken. An empty text splits into one empty cell and so is an
    // error, not an empty list of roles. After a failure `roles` may hold the cells read so far.
    for (const std::string& cell : SplitOn(text, ',')) {
        const std::string c = Lower(cell);
        if (c == "t")
            roles.push_back('T');
        else if (c == "r")
            roles.push_back('R');
        else if (c == "-")
            roles.push_back('-');
        else {
            error =
                "--columns names each column T (temperature), R (resistance) or - (ignored), "
                "as in R,T or -,T,R,-; \"" +
                cell + "\" is none of them";
            return false;
        }
    }
    if (!RolesComplete(roles)) {
        error = "--columns needs one T and one R";
        return false;
    }
    return true;
}

// Turns the file's bytes into UTF-8 lines, whatever its encoding, so that the parsers deal with
// one form. A byte order mark selects UTF-16. Otherwise UTF-8 is tried first and Latin-1 is the
// fallback. Empty lines are kept, because the parsers report index + 1 as the line number.
std::vector<std::string> CurveLines(const std::vector<uint8_t>& b) {
    std::string text;
    const bool le = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be) {
        std::wstring w;
        // Starts behind the byte order mark and takes two bytes at a time. An odd byte at the end
        // is left out.
        for (size_t k = 2; k + 1 < b.size(); k += 2) {
            char32_t u = le ? b[k] | b[k + 1] << 8 : b[k] << 8 | b[k + 1];
            if (u >= 0xD800 && u < 0xDC00 && k + 3 < b.size()) {
                const char32_t v = le ? b[k + 2] | b[k + 3] << 8 : b[k + 2] << 8 | b[k + 3];
                if (v >= 0xDC00 && v < 0xE000) {
                    // A surrogate pair joins into one character: D83D and DE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600. The extra step of `k` skips the second half, which
                    // would otherwise be added again.
                    u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                    k += 2;
                }
            }
            AppendCodePoint(w, u);
        }
        text = Utf8(w);
    } else {
        size_t start = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
        std::wstring w;
        AppendFromUtf8(b.data() + start, b.size() - start, w);
        if (w.find(L'\uFFFD') != std::wstring::npos) {
            // Not UTF-8: each byte is its Latin-1 character.
            w.clear();
            // A Latin-1 byte has the same value as its Unicode character, so no table is needed:
            // 0xE9 becomes U+00E9, which Utf8 writes as C3 A9, the spelling that RoleOfName looks
            // for in the French heading.
            for (size_t k = start; k < b.size(); ++k)
                w += static_cast<wchar_t>(b[k]);
        }
        text = Utf8(w);
    }
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // A newline at the very end of the file adds no empty line after it.
        at = end + 1;
    }
    return lines;
}

// Reads header lines up to the first one without a colon, then column heads and rows, with one
// index running through both parts. The header's count and temperature coefficient are checked
// against the rows before Sample340 fills in the curve. Whether the resistance is monotonic is
// left to CheckCurve.
bool ParseCurve340(const std::vector<std::string>& lines, TCurve& curve, std::string& error) {
    curve = TCurve{};
    curve.Form = "340";
    curve.Columns = "columns: number, sensor units, temperature (K), as the .340 layout has them";
    long format = 0, coefficient = 0, count = -1;
    size_t k = 0, formatLine = 0, coefficientLine = 0;
    for (; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (line.empty()) continue;
        std::string key, value;
        // Leaves the header loop without advancing `k`, so that this same line is looked at again
        // as a column head or the first row.
        if (!KeyValue(line, key, value)) break;
        const T340Key which = KeyOf340(key);
        long v = 0;
        switch (which) {
            case T340Key::Model:
                curve.Model = value;
                break;
            case T340Key::Serial:
                curve.Serial = value;
                break;
            case T340Key::Limit:
                break;
            case T340Key::Format:
            case T340Key::Count:
                if (!LeadingInt(value, v)) {
                    error = LineText(k + 1) + "\"" + value + "\" is not a whole number";
                    return false;
                }
                // The line number doubles as the sign that a format was given, which works because
                // it is counted from 1. A count of -1 plays the same part for the number of
                // breakpoints.
                if (which == T340Key::Format) format = v, formatLine = k + 1;
                if (which == T340Key::Count) count = v;
                break;
            case T340Key::Coefficient:
                // "---" and the like: the rows tell.
                coefficient = LeadingInt(value, v) ? v : 0;
                coefficientLine = k + 1;
                break;
            case T340Key::Unknown:
                curve.Notes.push_back(LineText(k + 1) + "\"" + line + "\" ignored");
                break;
        }
    }
    if (!formatLine) {
        error = "the header has no \"Data Format:\" line";
        return false;
    }
    if (format == 1 || format == 2) {
        error = LineText(formatLine) + "data format " + std::to_string(format) +
                " is a diode's voltage curve; the probe thermometer is a resistance thermometer "
                "(formats 3, 4 and 5)";
        return false;
    }
    if (format < 3 || format > 5) {
        error = LineText(formatLine) + "data format " + std::to_string(format) +
                " is none of 3 (ohm), 4 (log10 ohm) and 5 (log10 ohm, log10 kelvin)";
        return false;
    }
    // Zero stands for "unknown" from here on and switches off the direction check below. The note
    // is written just when the header had such a line, as its absence needs no remark.
    if (coefficient != 1 && coefficient != 2) {
        if (coefficientLine)
            curve.Notes.push_back(LineText(coefficientLine) +
                                  "no temperature coefficient 1 or 2: the rows tell which");
        coefficient = 0;
    }
    if (count > 100000) {
        error = "the number of breakpoints is " + std::to_string(count) + ": at most 100000";
        return false;
    }
    // Column heads, if any, then the rows: "No. Units Temperature", or units and temperature.
    bool rows = false;
    for (; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        const auto cells = SplitBlanks(line);
        if (cells.empty() || IsComment(line)) continue;
        double v[3] = {};
        bool numbers = cells.size() == 2 || cells.size() == 3;
        for (size_t c = 0; numbers && c < cells.size(); ++c)
            numbers = ParseNumber(cells[c], false, v[c]);
        // Lines that are not numbers are passed over as headings until the first row has been
        // read. After that such a line is an error, so that a damaged row cannot vanish from the
        // table.
        if (!numbers && !rows) continue;  // column heads
        if (!numbers) {
            error =
                LineText(k + 1) + "\"" + line + "\" is not a row of number, units and temperature";
            return false;
        }
        rows = true;
        const double units = cells.size() == 3 ? v[1] : v[0];
        const double temp = cells.size() == 3 ? v[2] : v[1];
        // The numbers have to run 1, 2, 3 and so on, which reveals a row that was lost, repeated
        // or moved. Rows of two cells carry no number, and the header's count is then the
        // remaining check.
        if (cells.size() == 3 && v[0] != static_cast<double>(curve.Rows.size() + 1)) {
            error = LineText(k + 1) + "row number " + cells[0] + " where " +
                    std::to_string(curve.Rows.size() + 1) + " comes next";
            return false;
        }
        TCurvePoint p;
        p.Line = k + 1;
        // The file's units are undone here, so the rest of the program sees ohm and kelvin. In
        // format 4 the units 3 mean 1000 ohm, and in format 5 a temperature entry of 1.30103 means
        // 20 K.
        p.R = format == 3 ? units : std::pow(10.0, units);
        p.T = format == 5 ? std::pow(10.0, temp) : temp;
        // Logarithms can overflow on the way back: units of 400 give infinity, which is above 0
        // and needs its own test. Writing !(x > 0) refuses NaN as well.
        if (!(p.R > 0) || !(p.T > 0) || !std::isfinite(p.R) || !std::isfinite(p.T)) {
            error = LineText(k + 1) + "a resistance and a temperature above 0 are needed";
            return false;
        }
        curve.Rows.push_back(p);
    }
    if (count >= 0 && curve.Rows.size() != static_cast<size_t>(count)) {
        error = "the header gives " + std::to_string(count) + " breakpoints and the file has " +
                std::to_string(curve.Rows.size());
        return false;
    }
    if (curve.Rows.size() < 2) {
        error = "fewer than two rows of units and temperature";
        return false;
    }
    // A sorted copy, so that curve.Rows is still in file order at this point.
    std::vector<TCurvePoint> byT = curve.Rows;
    std::sort(byT.begin(), byT.end(), ByT);
    // The direction comes from the coldest and the warmest row alone. Coefficient 1 stands for
    // negative, a resistance that falls with rising temperature, so the two must agree. Ends of
    // equal resistance count as rising.
    const bool falling = byT.front().R > byT.back().R;
    if (coefficient && (coefficient == 1) != falling) {
        error = std::string("the header gives a ") + (coefficient == 1 ? "negative" : "positive") +
                " temperature coefficient, and the resistance " + (falling ? "falls" : "rises") +
                " as the temperature rises";
        return false;
    }
    // Duplicate temperatures are refused by the check, with their lines; sampling between
    // them would divide by nothing first.
    for (size_t j = 1; j < byT.size(); ++j)
        if (byT[j].T == byT[j - 1].T) {
            curve.Points = byT;
            return true;
        }
    Sample340(curve, format);
    return true;
}

// Finds the separator, then the header above the first row of numbers, then which column is which,
// and last reads the rows strictly. The roles come from the first source that has them: the
// caller's list, the header, or the position of the columns.
bool ParsePoints(const std::vector<std::string>& lines, const TColumnRoles& given, TCurve& curve,
                 std::string& error) {
    curve = TCurve{};
    curve.Form = "points";
    curve.Between = "the measured rows themselves";
    const TSplit split = SplitOf(lines);
    // Header lines: what stands above the first row of numbers.
    std::vector<size_t> header;
    size_t first = lines.size(), columns = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (IsComment(line)) continue;
        if (split.Numbers(line)) {
            first = k;
            // The first row fixes the number of columns. The header, the given roles and the later
            // rows are all held to it.
            columns = split.Cells(line).size();
            break;
        }
        header.push_back(k);
    }
    if (first == lines.size()) {
        error =
            "no row of numbers: a table of measured points has a temperature and a "
            "resistance on each line";
        return false;
    }
    // A long stretch of text above the numbers suggests that this is no table at all. The message
    // quotes the last of those lines, the one closest to the numbers.
    if (header.size() > MAX_HEADER_LINES) {
        error = LineText(header.back() + 1) + "\"" + Trim(lines[header.back()]) +
                "\" is not a row of numbers";
        return false;
    }

    TColumnRoles roles;
    if (!given.empty()) {
        if (given.size() != columns) {
            error = "--columns names " + std::to_string(given.size()) + " columns and " +
                    LineText(first + 1) + "has " + std::to_string(columns);
            return false;
        }
        roles = given;
        curve.Columns = "columns: " + RolesText(roles) + ", as --columns gives";
    }
    // The header line nearest the rows that names a temperature and a resistance column.
    for (size_t h = header.size(); roles.empty() && h-- > 0;) {
        const std::vector<std::string> names = HeaderNames(Trim(lines[header[h]]), split);
        // A title or a line of units usually splits into another number of names than the rows
        // have cells, and it is passed over in favour of the next line up.
        if (names.size() != columns) continue;
        TColumnRoles r;
        for (const std::string& n : names) {
            const char role = RoleOfName(n);
            // A second temperature or resistance column (an error, a second unit) is not read.
            r.push_back(role == '?' || std::count(r.begin(), r.end(), role) ? '-' : role);
        }
        // A line that names just one of the two quantities settles nothing, and the search goes on
        // upwards.
        if (RolesComplete(r)) {
            roles = r;
            curve.Columns = "columns: " + RolesText(roles) + ", as the header on line " +
                            std::to_string(header[h] + 1) + " names them";
        }
    }
    if (roles.empty()) {
        // No header that names them: temperature first, after a column that counts the rows.
        bool counts = columns == 3;
        // Tests whether the first of three columns is a row count: whole numbers that go up by one
        // from wherever they start. 5, 6, 7 passes, and 1, 2, 4 fails at the 4. Lines that are no
        // rows are skipped here, as the reading loop below refuses them with a better message.
        double expect = 0;
        for (size_t k = first; counts && k < lines.size(); ++k) {
            std::vector<double> v;
            const std::string line = Trim(lines[k]);
            if (IsComment(line) || !split.Numbers(line, &v)) continue;
            if (expect == 0) expect = v[0];
            counts = v[0] == expect && v[0] == std::floor(v[0]);
            expect += 1;
        }
        if (columns == 2)
            roles = {'T', 'R'};
        else if (counts)
            roles = {'-', 'T', 'R'};
        else {
            // The example has as many entries as the table has columns, so it can be typed as it
            // stands: four columns give "T,R,-,-".
            std::string example = "T,R";
            for (size_t c = 2; c < columns; ++c)
                example += ",-";
            error = LineText(first + 1) + std::to_string(columns) +
                    " columns and no header that names them: name them with --columns (for "
                    "example --columns " +
                    example + ")";
            return false;
        }
        // The words "no header" in this text do double duty: the temperature check after the rows
        // searches for them to learn that the order was assumed. A new wording must keep them or
        // change that check too.
        curve.Columns = "columns: " + RolesText(roles) +
                        (columns == 2 ? ", temperature first as no header names them (--columns "
                                        "R,T reads them the other way)"
                                      : ", after a column that counts the rows; temperature "
                                        "first as no header names them (--columns sets others)");
    }
    const size_t tCol = std::find(roles.begin(), roles.end(), 'T') - roles.begin();
    const size_t rCol = std::find(roles.begin(), roles.end(), 'R') - roles.begin();

    size_t zeros = 0, zeroFrom = 0, zeroTo = 0;
    for (size_t k = first; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (IsComment(line)) continue;
        std::vector<double> v;
        if (!split.Numbers(line, &v)) {
            error = LineText(k + 1) + "\"" + line +
                    "\" is not a row of numbers like the ones above it (a temperature in K and "
                    "a resistance in ohm)";
            return false;
        }
        if (v.size() != columns) {
            error = LineText(k + 1) + std::to_string(v.size()) + " columns where line " +
                    std::to_string(first + 1) + " has " + std::to_string(columns);
            return false;
        }
        const double t = v[tCol], r = v[rCol];
        // This has to come before the test for values above 0, which would refuse the whole file
        // for its unused entries. A row with just one of the two values at 0 still fails there.
        if (t == 0 && r == 0) {
            // Empty breakpoints of an instrument's curve memory.
            if (!zeros++) zeroFrom = k + 1;
            zeroTo = k + 1;
            continue;
        }
        if (!(t > 0) || !(r > 0)) {
            error = LineText(k + 1) + "a temperature and a resistance above 0 are needed";
            return false;
        }
        // The line number stays with the point, so that CheckCurve can name the row in its
        // messages.
        curve.Rows.push_back({t, r, k + 1});
    }
    if (zeros)
        curve.Notes.push_back("lines " + std::to_string(zeroFrom) + " to " +
                              std::to_string(zeroTo) + ": " + std::to_string(zeros) +
                              " rows of 0 and 0 (empty breakpoints) skipped");
    if (curve.Rows.size() < 2) {
        error = "fewer than two points";
        return false;
    }
    if (given.empty() && curve.Columns.find("no header") != std::string::npos) {
        // Instruments list the sensor value first; read the other way, their ohms become
        // kelvins no cryostat reaches.
        const auto hottest = std::max_element(curve.Rows.begin(), curve.Rows.end(), ByT);
        // Applies just where the order was assumed, since a header or --columns states it. A table
        // that begins "2000 4.2" would read as 2000 K, above the bound of 1500, and the user is
        // told how to swap the columns.
        if (hottest->T > PLAUSIBLE_KELVIN) {
            error = LineText(hottest->Line) + "a temperature of " + Num(hottest->T) +
                    " K in the column read as temperature: if the sensor value comes first, "
                    "give --columns " +
                    std::string(columns == 2 ? "R,T" : "-,R,T");
            return false;
        }
    }
    curve.Points = curve.Rows;
    return true;
}

// Works in stages: the lines are gathered into ranges, the ranges are checked and put into
// curve.Ranges, each is sampled, and samples that turn back are dropped. `perRange` must be at
// least 2 for both limits of a range to be sampled.
bool ParseChebyshev(const std::vector<std::string>& lines, TCurve& curve, std::string& error,
                    size_t perRange) {
    curve = TCurve{};
    curve.Form = "cof";
    curve.Columns = "columns: none; a Chebyshev fit of temperature against its fit variable";
    std::vector<TRangeText> ranges;
    // A "FIT RANGE:" line begins a range, and the lines after it are that range's whatever
    // number their labels carry (files label a second range's coefficients "Equation 1").
    // Only a file without such lines is split by the labels' numbers.
    bool headings = false;
    for (const std::string& l : lines)
        headings = headings || Lower(Trim(l)).rfind("fit range", 0) == 0;
    // A run of consecutive labels that name another range than the one being read. Collecting runs
    // gives one note for, say, ten coefficient lines instead of ten notes.
    struct TMislabelled {
        size_t From, To;
        long Label;
        size_t Range;
    };
    std::vector<TMislabelled> mislabelled;
    // Gives the range that a line belongs to, or null when none has begun. In a file without
    // headings, a label one above the current count begins the next range. The pointer goes into
    // `ranges` and is good until the next range is added.
    auto rangeFor = [&](long number, size_t line) -> TRangeText* {
        if (!headings && number > 0 && static_cast<size_t>(number) == ranges.size() + 1) {
            ranges.emplace_back();
            ranges.back().Range.Line = line;
        }
        if (ranges.empty()) return nullptr;
        if (number > 0 && static_cast<size_t>(number) != ranges.size()) {
            if (mislabelled.empty() || mislabelled.back().Label != number ||
                mislabelled.back().Range != ranges.size())
                mislabelled.push_back({line, line, number, ranges.size()});
            mislabelled.back().To = line;
        }
        return &ranges.back();
    };
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (IsComment(line)) continue;
        std::string key, value;
        // Text without a colon is dropped silently before the first range, where titles stand, and
        // noted after it, where it might have been meant as part of the fit.
        if (!KeyValue(line, key, value)) {
            if (!ranges.empty())
                curve.Notes.push_back(LineText(k + 1) + "\"" + line + "\" ignored");
            continue;
        }
        if (key.rfind("number of fit ranges", 0) == 0) continue;
        if (key.rfind("fit range", 0) == 0) {
            long n = 0;
            // The number may stand after the colon, as in "FIT RANGE: 2", or before it, as in "FIT
            // RANGE 2:". With neither, the range is taken as the next one. A number out of
            // sequence is refused, since a range may be missing.
            if (!LeadingInt(value, n)) n = RangeNumberOf(key);
            if (n <= 0) n = static_cast<long>(ranges.size()) + 1;
            if (static_cast<size_t>(n) != ranges.size() + 1) {
                error = LineText(k + 1) + "fit range " + std::to_string(n) + " where " +
                        std::to_string(ranges.size() + 1) + " comes next";
                return false;
            }
            ranges.emplace_back();
            ranges.back().Range.Line = k + 1;
            continue;
        }
        const bool coefficientLine = key.rfind("c(", 0) == 0;
        const bool known = coefficientLine || Contains(key, "fit type") ||
                           key.rfind("order", 0) == 0 || key.rfind("zl", 0) == 0 ||
                           key.rfind("zu", 0) == 0 || Contains(key, "limit");
        if (!known) {
            // The service's notes: sensor, date, residuals.
            curve.Notes.push_back(LineText(k + 1) + "\"" + line + "\" ignored");
            continue;
        }
        // Comes after the test for known keys on purpose: a number in some remark could otherwise
        // begin a range or be recorded as a wrong label.
        TRangeText* r = rangeFor(RangeNumberOf(key), k + 1);
        if (!r) {
            error = LineText(k + 1) + "\"" + key + "\" before the first \"FIT RANGE:\" line";
            return false;
        }
        double v = 0;
        // Parsed once for all the branches below, and judged in those that need a number. For a
        // fit type such as "LOG" it is simply false.
        const bool number = LeadingNumber(value, v);
        if (Contains(key, "fit type")) {
            const std::string type = Lower(SplitBlanks(value).empty() ? "" : SplitBlanks(value)[0]);
            if (type != "log" && type != "lin" && type != "linear") {
                error = LineText(k + 1) + "fit type \"" + value + "\": LOG or LIN";
                return false;
            }
            r->Range.Log = type == "log";
            r->HasType = true;
        } else if (key.rfind("order", 0) == 0) {
            long order = 0;
            // The bound of 50, repeated for the coefficient index below, also limits how far one
            // line can make the coefficient list grow.
            if (!LeadingInt(value, order) || order < 0 || order > 50) {
                error = LineText(k + 1) + "the order of the fit is \"" + value + "\": 0 to 50";
                return false;
            }
            r->Order = order;
        } else if (key.rfind("zl", 0) == 0 || key.rfind("zu", 0) == 0) {
            if (!number) {
                error = LineText(k + 1) + "\"" + value + "\" is not a number";
                return false;
            }
            (key.rfind("zl", 0) == 0 ? r->Range.ZL : r->Range.ZU) = v;
            (key.rfind("zl", 0) == 0 ? r->HasZL : r->HasZU) = true;
        } else if (Contains(key, "limit")) {
            // The unit may stand in the key or behind the value, so both are searched. This runs
            // before the number is judged, so that a diode's fit gets the message that explains
            // it.
            if (Contains(key, "volt") || Contains(Lower(value), "volt")) {
                error = LineText(k + 1) +
                        "the fit's limits are voltages: a diode's fit; the "
                        "probe thermometer is a resistance thermometer";
                return false;
            }
            if (Contains(key, "temp")) continue;  // kelvin limits: the sensor's decide
            if (!number || !(v > 0)) {
                error = LineText(k + 1) + "the limit \"" + value + "\" is not a resistance above 0";
                return false;
            }
            (Contains(key, "lower") ? r->Lower : r->Upper) = v;
            r->LimitLine = k + 1;
        } else {
            // The index is what stands between "c(" and the bracket, so parsing starts at
            // character 2 and must end exactly at the bracket: "c(12) equation 2" gives 12.
            const size_t close = key.find(')');
            long i = -1;
            if (close == std::string::npos ||
                std::from_chars(key.data() + 2, key.data() + close, i).ptr != key.data() + close ||
                i < 0 || i > 50 || !number) {
                error = LineText(k + 1) + "\"" + line + "\" is not a coefficient C(i): number";
                return false;
            }
            std::vector<double>& c = r->Range.C;
            // Coefficients may come in any order, so the list grows to the highest index seen, and
            // both vectors grow together.
            if (c.size() <= static_cast<size_t>(i)) {
                c.resize(i + 1, 0);
                r->Has.resize(i + 1, false);
            }
            c[i] = v;
            r->Has[i] = true;
        }
    }
    for (const TMislabelled& m : mislabelled)
        curve.Notes.push_back((m.From == m.To ? LineText(m.From)
                                              : "lines " + std::to_string(m.From) + " to " +
                                                    std::to_string(m.To) + ": ") +
                              "labelled for range " + std::to_string(m.Label) + ", read as range " +
                              std::to_string(m.Range) + "'s, which they follow");
    if (ranges.empty()) {
        error = "no \"FIT RANGE:\" line";
        return false;
    }
    for (TRangeText& r : ranges) {
        const std::string where = "the fit range of line " + std::to_string(r.Range.Line);
        if (!r.HasType || r.Order < 0 || !r.HasZL || !r.HasZU) {
            error = where + " lacks its fit type, order, ZL or ZU";
            return false;
        }
        if (!(r.Range.ZU > r.Range.ZL)) {
            error = where + " has ZU not above ZL";
            return false;
        }
        const size_t want = static_cast<size_t>(r.Order) + 1;
        const size_t have = std::count(r.Has.begin(), r.Has.end(), true);
        // Both tests are needed. For an order of 2, the coefficients C(0), C(1) and C(3) are three
        // in number, as wanted, but the list has four places. C(0) and C(2) have the right length
        // but are one short.
        if (r.Range.C.size() != want || have != want) {
            error = where + " is of order " + std::to_string(r.Order) + " and has " +
                    std::to_string(have) + " of its " + std::to_string(want) +
                    " coefficients C(0)..C(" + std::to_string(r.Order) + ")";
            return false;
        }
        // Where the series is defined, in ohm; the limits hold inside it.
        const double zlo = r.Range.Log ? std::pow(10.0, r.Range.ZL) : r.Range.ZL;
        const double zhi = r.Range.Log ? std::pow(10.0, r.Range.ZU) : r.Range.ZU;
        // A limit that the file leaves out becomes the end of the series itself. For a LOG fit
        // with ZL 2 and ZU 4 that is 100 and 10000 ohm.
        r.Range.Lower = std::isnan(r.Lower) ? zlo : r.Lower;
        r.Range.Upper = std::isnan(r.Upper) ? zhi : r.Upper;
        if (!(r.Range.Upper > r.Range.Lower)) {
            error = LineText(r.LimitLine) + "the upper limit of " + where +
                    " is not above its lower limit";
            return false;
        }
        // The relative margin of 1e-9 lets a limit differ from 10^ZL by rounding without a note.
        if (r.Range.Lower < zlo * (1 - 1e-9) || r.Range.Upper > zhi * (1 + 1e-9)) {
            curve.Notes.push_back(where + ": its limits " + Num(r.Range.Lower) + " to " +
                                  Num(r.Range.Upper) + " ohm reach beyond ZL..ZU (" + Num(zlo) +
                                  " to " + Num(zhi) + " ohm); read within ZL..ZU");
            // Limits are pulled in because a Chebyshev series is meant for its own interval.
            // Beyond it the polynomials grow quickly, and the temperatures would mean nothing.
            r.Range.Lower = std::max(r.Range.Lower, zlo);
            r.Range.Upper = std::min(r.Range.Upper, zhi);
        }
        if (!(zlo > 0) && !r.Range.Log) {
            // A linear fit may start at 0 ohm; the table cannot.
            r.Range.Lower = std::max(r.Range.Lower, std::numeric_limits<double>::min());
        }
        curve.Ranges.push_back(r.Range);
    }
    // Each range within its limits; where limits overlap, the range listed first holds.
    std::vector<TCurvePoint> pts;
    for (size_t n = 0; n < curve.Ranges.size(); ++n) {
        const TChebRange& r = curve.Ranges[n];
        const std::string where = "the fit range of line " + std::to_string(r.Line);
        const double z0 = r.Log ? std::log10(r.Lower) : r.Lower;
        const double z1 = r.Log ? std::log10(r.Upper) : r.Upper;
        std::vector<double> at;
        for (size_t s = 0; s < perRange; ++s) {
            const double z =
                z0 + (z1 - z0) * static_cast<double>(s) / static_cast<double>(perRange - 1);
            // The samples are evenly spaced in the fit variable: limits of 100 and 10000 ohm with
            // five samples give 100, 316, 1000, 3162 and 10000 in a LOG fit. The two ends take the
            // limits themselves, because log10 followed by pow can land just outside them.
            at.push_back(s == 0              ? r.Lower
                         : s + 1 == perRange ? r.Upper
                         : r.Log             ? std::pow(10.0, z)
                                             : z);
        }
        // Where an earlier range gives way to this one, this one's first value, just past the
        // limit: two fits rarely agree there, and the step is part of the curve.
        for (size_t m = 0; m < n; ++m)
            for (const double limit : {curve.Ranges[m].Lower, curve.Ranges[m].Upper}) {
                // Past an upper limit is above it and past a lower one is below it. A limit of 100
                // ohm gives 100.0001 or 99.9999.
                const double past = limit == curve.Ranges[m].Upper ? limit * (1 + PAST_LIMIT)
                                                                   : limit * (1 - PAST_LIMIT);
                if (!(past > r.Lower && past < r.Upper)) continue;
                at.push_back(past);
                const double step =
                    ChebTemperature(r, past) - ChebTemperature(curve.Ranges[m], limit);
                // Steps under a microkelvin are not worth a note. The value is this range's
                // temperature minus the earlier range's, so its sign tells the direction.
                if (std::fabs(step) >= 1e-6)
                    curve.Notes.push_back("the fit ranges of lines " +
                                          std::to_string(curve.Ranges[m].Line) + " and " +
                                          std::to_string(r.Line) + " meet at " + Num(limit) +
                                          " ohm with a step of " + Num(step * 1000) + " mK");
            }
        for (const double ohm : at) {
            bool earlier = false;
            // The comparison includes both limits, so a shared limit is sampled from the earlier
            // range alone. Without this, one resistance would appear with two temperatures.
            for (size_t m = 0; m < n && !earlier; ++m)
                earlier = ohm >= curve.Ranges[m].Lower && ohm <= curve.Ranges[m].Upper;
            if (earlier) continue;
            if (!(ohm > 0) || !std::isfinite(ohm)) {
                error = where + " reaches a resistance of " + Num(ohm) +
                        " ohm: its limits or ZL..ZU are no resistances";
                return false;
            }
            const double t = ChebTemperature(r, ohm);
            if (!(t > 0) || !std::isfinite(t)) {
                error = where + " gives a temperature of " + Num(t) + " K at " + Num(ohm) +
                        " ohm, within its limits";
                return false;
            }
            pts.push_back({t, ohm, 0});
        }
    }
    // Ordered by resistance, the variable that the fits are functions of, so that neighbouring
    // samples of different ranges can be compared. The first range has no earlier one to yield to,
    // so there are samples here.
    std::sort(pts.begin(), pts.end(),
              [](const TCurvePoint& a, const TCurvePoint& b) { return a.R < b.R; });
    // Limits that leave a gap: the table would cross it in a straight line.
    for (size_t n = 0; n < curve.Ranges.size(); ++n) {
        const double top = curve.Ranges[n].Upper;
        // An upper end is covered if it is the end of the whole curve or if another range carries
        // on from it. With ranges of 10 to 100 and 200 to 1000 ohm, the end at 100 is not covered,
        // and the note names 100 to 200 ohm.
        bool covered = top >= pts.back().R;
        for (const TChebRange& other : curve.Ranges)
            covered = covered || (other.Lower <= top && other.Upper > top);
        if (!covered) {
            double next = pts.back().R;
            for (const TChebRange& other : curve.Ranges)
                if (other.Lower > top) next = std::min(next, other.Lower);
            curve.Notes.push_back("no fit range holds from " + Num(top) + " to " + Num(next) +
                                  " ohm: the table crosses that gap in a straight line");
        }
    }
    // Two ranges that meet may differ a little in temperature; samples that would turn back
    // there are left out, and the step is told.
    const bool falling = ChebTemperature(curve.Ranges.front(), pts.front().R) >
                             ChebTemperature(curve.Ranges.front(), pts.back().R) ||
                         pts.front().T > pts.back().T;
    std::vector<TCurvePoint> kept;
    size_t dropped = 0;
    double step = 0, stepAt = 0;
    for (const TCurvePoint& q : pts) {
        // The comparison is with the last sample kept, not with the one just before, so a whole
        // stretch behind a step goes. Falling temperatures 10, 9.9, 9.95, 9.92, 9.8 keep 10, 9.9
        // and 9.8, and the note reports two samples and 50 mK. Equal temperatures are dropped too,
        // which leaves a strictly monotonic curve.
        if (!kept.empty() && (falling ? !(q.T < kept.back().T) : !(q.T > kept.back().T))) {
            if (std::fabs(q.T - kept.back().T) > step)
                step = std::fabs(q.T - kept.back().T), stepAt = q.R;
            ++dropped;
            continue;
        }
        kept.push_back(q);
    }
    if (dropped)
        curve.Notes.push_back(std::to_string(dropped) +
                              " samples where ranges meet turn back, by up to " + Num(step * 1000) +
                              " mK near " + Num(stepAt) + " ohm: left out");
    curve.Points = std::move(kept);
    // Back to rising temperature, the order in which the other two readers and CheckCurve leave
    // their points or expect them to end up.
    std::sort(curve.Points.begin(), curve.Points.end(), ByT);
    char between[160];
    std::snprintf(between, sizeof between,
                  "the fit's %zu range%s, each within its limits (where limits overlap, the range "
                  "listed first)",
                  curve.Ranges.size(), curve.Ranges.size() == 1 ? "" : "s");
    curve.Between = between;
    return true;
}

// The last gate for all three forms. On true, curve.Points is in rising temperature, holds at
// least two points, has no temperature twice, and its resistance strictly rises or strictly falls.
// The points are sorted in place.
bool CheckCurve(TCurve& curve, std::string& error) {
    auto& p = curve.Points;
    if (p.size() < 2) {
        error = "fewer than two points";
        return false;
    }
    std::stable_sort(p.begin(), p.end(), ByT);
    auto where = [&](const TCurvePoint& q) {
        if (q.Line) return "line " + std::to_string(q.Line);
        return curve.Form == "cof" ? "the fit at " + Num(q.R) + " ohm"
                                   : std::string("a computed point");
    };
    // After the sort equal temperatures are neighbours, so comparing adjacent points finds them
    // all.
    for (size_t k = 1; k < p.size(); ++k)
        if (p[k].T == p[k - 1].T) {
            error = "the temperature " + Num(p[k].T) + " K comes twice (" + where(p[k - 1]) +
                    " and " + where(p[k]) + ")";
            return false;
        }
    size_t up = 0, down = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        up += p[k].R > p[k - 1].R;
        down += p[k].R < p[k - 1].R;
    }
    // The direction is that of the greater number of steps, so one stray point at an end does not
    // turn it round. Steps of equal resistance count for neither side, and a tie is taken as
    // falling.
    const bool rising = up > down;
    std::string rows;
    size_t bad = 0;
    for (size_t k = 1; k < p.size(); ++k)
        if (rising ? !(p[k].R > p[k - 1].R) : !(p[k].R < p[k - 1].R)) {
            // The point after a wrong step is the one named: for 100, 90, 95, 80 ohm the curve
            // falls in two steps of three, and the 95 is reported. An equal resistance is also
            // wrong, as it would have two temperatures. Ten points are listed at the most, while
            // the count goes on.
            if (++bad <= 10) rows += (rows.empty() ? "" : ", ") + where(p[k]);
        }
    if (bad) {
        error = "the resistance is not monotonic: in order of temperature it mostly " +
                std::string(rising ? "rises" : "falls") + ", and " +
                (bad == 1 ? std::string("1 point turns") : std::to_string(bad) + " points turn") +
                " back (" + rows + (bad > 10 ? ", ..." : "") + ")";
        // The advice fits a measured table alone; the other two forms already define a curve of
        // their own.
        if (curve.Form == "points")
            error +=
                "; for a measured table with noise, --fit N (for example --fit 8) imports a "
                "least-squares fit through the points instead";
        return false;
    }
    return true;
}

// The first line with a known beginning decides, and the content is looked at, not a file name.
// Whatever has no such line is taken as a table of points, whose parser then gives the error if it
// is none.
TCurveForm CurveFormOf(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        const std::string low = Lower(Trim(l));
        if (low.rfind("sensor model", 0) == 0 || low.rfind("data format", 0) == 0)
            return TCurveForm::Curve340;
        if (low.rfind("fit range", 0) == 0 || low.rfind("number of fit ranges", 0) == 0)
            return TCurveForm::Chebyshev;
    }
    return TCurveForm::Points;
}

// Decodes the bytes, settles the form, runs that form's parser and then the common check. After
// false, `curve` may be partly filled and just `error` is of use.
bool ReadCurve(const std::vector<uint8_t>& bytes, TCurveForm form, const TColumnRoles& roles,
               TCurve& curve, std::string& error) {
    const std::vector<std::string> lines = CurveLines(bytes);
    if (form == TCurveForm::Auto) form = CurveFormOf(lines);
    // Tested after an automatic form has been settled, so that column roles given for a detected
    // .340 or fit are refused, not silently ignored.
    if (!roles.empty() && form != TCurveForm::Points) {
        error = "--columns is for a table of measured points; this is a " +
                std::string(form == TCurveForm::Curve340 ? ".340 curve" : "Chebyshev fit");
        return false;
    }
    const bool ok = form == TCurveForm::Curve340 ? ParseCurve340(lines, curve, error)
                    : form == TCurveForm::Points ? ParsePoints(lines, roles, curve, error)
                                                 : ParseChebyshev(lines, curve, error);
    // The check runs just after a successful parse, so a parser's message is not overwritten by a
    // later one about too few points.
    return ok && CheckCurve(curve, error);
}
