/*
 * Reads a sensor's curve from file bytes and chooses the points of it that a table with
 * straight-line interpolation should hold. ReadCurve decodes the bytes to lines, hands them to one
 * of three parsers and has CheckCurve sort the result by temperature and insist on strictly
 * monotonic resistance. The fitting code relies on that order, as it divides by differences of
 * resistance between points. A choice of breakpoints is passed around as ascending indices into
 * the full curve, and its error is measured in kelvin at the source points, whichever axes the
 * interpolation uses. The last functions write the curve or the chosen points as text.
 */
#include "Curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "config/KviCalTable.h"
#include "core/KviText.h"

namespace {

std::string LineText(size_t line) {
    return "line " + std::to_string(line) + ": ";
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    // A carriage return is dropped at the end only; in front it stays part of the text.
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Only ASCII letters change, so the result does not depend on the locale and the bytes of UTF-8
// characters stay whole.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A whole token as a number; `comma` reads "," as the decimal point.
bool ParseNumber(std::string token, bool comma, double& v) {
    if (comma) {
        // With a decimal comma a dot has no meaning left, so "1.234,5" is refused instead of being
        // read as some other number.
        if (token.find('.') != std::string::npos) return false;
        std::replace(token.begin(), token.end(), ',', '.');
    }
    if (token.empty()) return false;
    const char* b = token.data();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over.
    if (*b == '+') ++b;
    const auto res = std::from_chars(b, token.data() + token.size(), v);
    // The number must fill the token, so "12abc" fails. from_chars also reads "inf" and "nan",
    // which the finite test turns away.
    return res.ec == std::errc() && res.ptr == token.data() + token.size() && std::isfinite(v);
}

// Runs of blanks count as one separator and never give an empty token; a blank line gives an empty
// list.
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

std::vector<std::string> SplitOn(const std::string& s, char sep) {
    // Starts with one open field, so empty fields are kept: "1;;2" gives three and an empty string
    // gives one. A wrong number of cells therefore shows up in the caller's count.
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
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    // Splits at the first colon, so a value may contain more of them. The key comes back in lower
    // case and the parsers compare it with lower-case names.
    key = Lower(Trim(line.substr(0, colon)));
    value = Trim(line.substr(colon + 1));
    return true;
}

// The leading integer of a header value such as "4      (Log Ohms/Kelvin)".
bool LeadingInt(const std::string& value, long& v) {
    const auto tokens = SplitBlanks(value);
    if (tokens.empty()) return false;
    const auto res = std::from_chars(tokens[0].data(), tokens[0].data() + tokens[0].size(), v);
    // The first blank-separated token must be an integer to its end: "4 (Log" gives 4, while "4.5"
    // and "4(Log" fail.
    return res.ec == std::errc() && res.ptr == tokens[0].data() + tokens[0].size();
}

// Natural logarithm, so v must be above 0 when log is set; the parsers refuse other values.
double AxisOf(double v, bool log) {
    return log ? std::log(v) : v;
}

// Where the interpolation happens: x from the resistance, y from the temperature.
struct TAxisPoints {
    // T keeps the plain kelvin values beside Y, because bounds and errors are in kelvin even when
    // Y is logarithmic.
    std::vector<double> X, Y, T;
    bool Log = false;
};

TAxisPoints OnAxes(const std::vector<TCurvePoint>& points, TAxes axes) {
    TAxisPoints a;
    a.Log = axes == TAxes::LogLog;
    for (const TCurvePoint& p : points) {
        a.X.push_back(AxisOf(p.R, a.Log));
        a.Y.push_back(AxisOf(p.T, a.Log));
        a.T.push_back(p.T);
    }
    return a;
}

// The straight line through points i and j on the axes, taken at x and turned back to kelvin. X[i]
// and X[j] must differ.
double Interpolated(const TAxisPoints& a, size_t i, size_t j, double x) {
    const double y = a.Y[i] + (a.Y[j] - a.Y[i]) * (x - a.X[i]) / (a.X[j] - a.X[i]);
    return a.Log ? std::exp(y) : y;
}

// The band a bound allows around each source point, on the y axis: there the test of a
// segment is a comparison, with no exponential to take.
struct TBand {
    std::vector<double> Lo, Hi;
};

TBand BandOf(const TAxisPoints& a, double bound) {
    TBand b;
    b.Lo.resize(a.T.size());
    b.Hi.resize(a.T.size());
    for (size_t k = 0; k < a.T.size(); ++k) {
        const double lo = a.T[k] - bound, hi = a.T[k] + bound;
        // With logarithmic axes a lower limit of 0 or less has no logarithm. At 4 K with a bound
        // of 5 K it would be -1 K, and since exp(y) stays above 0 no value can break it: minus
        // infinity lets them all through.
        b.Lo[k] = !a.Log ? lo : lo > 0 ? std::log(lo) : -std::numeric_limits<double>::infinity();
        b.Hi[k] = a.Log ? std::log(hi) : hi;
    }
    return b;
}

// Whether every source point strictly between i and j lies within its band on the segment.
bool SegmentWithin(const TAxisPoints& a, const TBand& band, size_t i, size_t j) {
    // The slope is the same for the whole segment, so it is computed once. Neighbouring points
    // have nothing between them and pass without a test.
    const double slope = (a.Y[j] - a.Y[i]) / (a.X[j] - a.X[i]);
    for (size_t k = i + 1; k < j; ++k) {
        const double y = a.Y[i] + slope * (a.X[k] - a.X[i]);
        if (y < band.Lo[k] || y > band.Hi[k]) return false;
    }
    return true;
}

// The greedy sweep: from each chosen point, the farthest point that keeps the segment within
// the bound (found by doubling the step, then halving it). Empty when more than `limit`
// points would be needed.
std::vector<size_t> Greedy(const TAxisPoints& a, double bound, size_t limit) {
    const size_t n = a.X.size();
    const TBand band = BandOf(a, bound);
    // The first point is always chosen, and the loop ends only once the last index has been added,
    // so the table covers the full range.
    std::vector<size_t> chosen{0};
    size_t i = 0;
    while (i + 1 < n) {
        // Another point is still needed here, so reaching the limit means failure. Success always
        // returns at least index 0, which lets callers read an empty list as "too many".
        if (chosen.size() >= limit) return {};
        // The next neighbour is accepted untested, as no source point lies between. This
        // guarantees progress even with a bound of 0.
        size_t good = i + 1, step = 1;
        size_t bad = n;  // the first end found too far
        while (true) {
            // Tries the ends i + 2, i + 4, i + 8 and so on, stopping at the last point. If 8 steps
            // pass and 16 fail, good is i + 8 and bad is i + 16, and the halving goes on with i +
            // 12.
            const size_t j = std::min(i + 2 * step, n - 1);
            if (j <= good) break;
            if (!SegmentWithin(a, band, i, j)) {
                bad = j;
                break;
            }
            good = j;
            if (j == n - 1) break;
            step *= 2;
        }
        // Good has always passed and bad has always failed, and they close in until adjacent. When
        // the doubling reached the last point, bad is still n and nothing needs halving.
        while (bad != n && bad - good > 1) {
            const size_t mid = good + (bad - good) / 2;
            if (SegmentWithin(a, band, i, mid))
                good = mid;
            else
                bad = mid;
        }
        chosen.push_back(good);
        i = good;
    }
    return chosen;
}

// The error at each source point, the chosen points at (cx, cy) on the axes.
std::vector<double> ErrorsOf(const TAxisPoints& a, const std::vector<size_t>& chosen,
                             const std::vector<double>& cx, const std::vector<double>& cy) {
    const size_t n = a.X.size();
    std::vector<double> errors(n, 0);
    size_t seg = 0;
    // With fewer than two chosen points there is no segment, and the errors stay 0.
    for (size_t k = 0; k < n && chosen.size() >= 2; ++k) {
        // Both indices only move forward, so chosen must ascend. With chosen points 0, 5 and 9,
        // source point 5 still uses the first segment and point 6 moves to the second. The last
        // segment also serves points beyond its end.
        while (seg + 2 < chosen.size() && chosen[seg + 1] < k)
            ++seg;
        const double y =
            cy[seg] + (cy[seg + 1] - cy[seg]) * (a.X[k] - cx[seg]) / (cx[seg + 1] - cx[seg]);
        // Compared after leaving the logarithm, so the error is in kelvin on both kinds of axes.
        errors[k] = std::fabs((a.Log ? std::exp(y) : y) - a.T[k]);
    }
    return errors;
}

TFitError ErrorOf(const TAxisPoints& a, const std::vector<size_t>& chosen,
                  const std::vector<double>& cx, const std::vector<double>& cy) {
    TFitError e;
    double sum = 0;
    const std::vector<double> errors = ErrorsOf(a, chosen, cx, cy);
    const size_t n = errors.size();
    for (size_t k = 0; k < n; ++k) {
        const double err = errors[k];
        sum += err * err;
        // The strict comparison keeps the first index when several points share the largest error.
        if (err > e.Max) {
            e.Max = err;
            e.MaxAt = k;
        }
    }
    // The mean is over all source points, including the chosen ones, whose error is about 0 and
    // lowers it.
    e.Rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0;
    return e;
}

}  // namespace

// Decodes UTF-16 by its byte order mark, otherwise UTF-8 with or without a mark, otherwise
// Latin-1, and returns the lines as UTF-8. Blank lines are kept, so index + 1 is the line number
// that the parsers put into their messages.
std::vector<std::string> CurveLines(const std::vector<uint8_t>& b) {
    std::string text;
    const bool le = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be) {
        std::wstring w;
        // Takes two bytes at a time; a single byte left at the end is ignored.
        for (size_t k = 2; k + 1 < b.size(); k += 2) {
            char32_t u = le ? b[k] | b[k + 1] << 8 : b[k] << 8 | b[k + 1];
            if (u >= 0xD800 && u < 0xDC00 && k + 3 < b.size()) {
                const char32_t v = le ? b[k + 2] | b[k + 3] << 8 : b[k + 2] << 8 | b[k + 3];
                if (v >= 0xDC00 && v < 0xE000) {
                    // Joins a surrogate pair: D83D and DE00 give 10000 + F400 + 200 = 1F600, all
                    // in hexadecimal. The second unit is skipped here, on top of the loop's own
                    // step.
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
            for (size_t k = start; k < b.size(); ++k)
                w += static_cast<wchar_t>(b[k]);
        }
        text = Utf8(w);
    }
    std::vector<std::string> lines;
    size_t at = 0;
    // A final newline adds no empty line after it. Lines are split at "\n", and the "\r" of a
    // Windows line end is removed.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// Header lines may come in any order and end at the first non-blank line without a colon. Column
// heads and numbered rows follow. Values are stored as ohm and kelvin whatever the format, and on
// failure curve may hold part of the rows.
bool ParseCurve340(const std::vector<std::string>& lines, TCurve& curve, std::string& error) {
    curve = TCurve{"340", "", "", {}};
    long format = 0, coefficient = 0, count = -1;
    size_t k = 0, formatLine = 0;
    bool seen[6] = {};
    const char* const keys[6] = {
        "sensor model",   "serial number",           "data format",
        "setpoint limit", "temperature coefficient", "number of breakpoints"};
    for (; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (line.empty()) continue;
        std::string key, value;
        // k stays on this line, which the check for column heads looks at next.
        if (!KeyValue(line, key, value)) break;
        int which = -1;
        for (int h = 0; h < 6; ++h)
            if (key == keys[h]) which = h;
        if (which < 0) {
            error = LineText(k + 1) + "\"" + key + "\" is not a header of a .340 curve";
            return false;
        }
        seen[which] = true;
        long v = 0;
        // Model and serial number are free text. The setpoint limit must be present, but its value
        // is not used and so is not checked.
        if (which >= 2 && which != 3 && !LeadingInt(value, v)) {
            error = LineText(k + 1) + "\"" + value + "\" is not a whole number";
            return false;
        }
        if (which == 0) curve.Model = value;
        if (which == 1) curve.Serial = value;
        // The line is remembered because the format is judged only after the whole header is read.
        if (which == 2) format = v, formatLine = k + 1;
        if (which == 4) coefficient = v;
        if (which == 5) count = v;
    }
    for (int h = 0; h < 6; ++h)
        if (!seen[h]) {
            error = "the header has no \"" + std::string(keys[h]) + ":\" line";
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
    if (coefficient != 1 && coefficient != 2) {
        error = "the temperature coefficient is " + std::to_string(coefficient) +
                ": 1 (negative) or 2 (positive)";
        return false;
    }
    if (count < 2 || count > 100000) {
        error = "the number of breakpoints is " + std::to_string(count) + ": 2 or more";
        return false;
    }
    // The column heads, then the numbered rows.
    if (k >= lines.size() || Lower(lines[k]).find("units") == std::string::npos) {
        error = LineText(k + 1) + "expected the column heads \"No. Units Temperature (K)\"";
        return false;
    }
    for (++k; k < lines.size(); ++k) {
        const auto cells = SplitBlanks(lines[k]);
        if (cells.empty()) continue;
        double no = 0, units = 0, temp = 0;
        if (cells.size() != 3 || !ParseNumber(cells[0], false, no) ||
            !ParseNumber(cells[1], false, units) || !ParseNumber(cells[2], false, temp)) {
            error = LineText(k + 1) + "\"" + Trim(lines[k]) +
                    "\" is not a row of number, units and temperature";
            return false;
        }
        // Rows must count 1, 2, 3 without a gap, so a lost or repeated row is reported where it
        // happens and not just as a wrong total.
        if (no != static_cast<double>(curve.Points.size() + 1)) {
            error = LineText(k + 1) + "row number " + cells[0] + " where " +
                    std::to_string(curve.Points.size() + 1) + " comes next";
            return false;
        }
        TCurvePoint p;
        p.Line = k + 1;
        // Logarithmic columns are powers of ten: in format 4, units of 3 become 1000 ohm. Only
        // format 5 has the temperature as a logarithm too.
        p.R = format == 3 ? units : std::pow(10.0, units);
        p.T = format == 5 ? std::pow(10.0, temp) : temp;
        // An exponent such as 400 overflows to infinity, and a very negative one becomes 0. Both
        // are refused here, since logarithms are taken later.
        if (!(p.R > 0) || !(p.T > 0) || !std::isfinite(p.R) || !std::isfinite(p.T)) {
            error = LineText(k + 1) + "a resistance and a temperature above 0 are needed";
            return false;
        }
        curve.Points.push_back(p);
    }
    if (curve.Points.size() != static_cast<size_t>(count)) {
        error = "the header gives " + std::to_string(count) + " breakpoints and the file has " +
                std::to_string(curve.Points.size());
        return false;
    }
    // The stated coefficient must match the data.
    const bool falling = (curve.Points.front().R > curve.Points.back().R) ==
                         (curve.Points.front().T < curve.Points.back().T);
    // Falling compares only the first and last rows and holds for either row order: 1000 to 10 ohm
    // while 4 to 300 K is falling, and so is the reverse listing. Points in between are left to
    // CheckCurve.
    if ((coefficient == 1) != falling) {
        error = std::string("the header gives a ") + (coefficient == 1 ? "negative" : "positive") +
                " temperature coefficient, and the resistance " + (falling ? "falls" : "rises") +
                " as the temperature rises";
        return false;
    }
    return true;
}

// Reads two columns, temperature first, in two passes. The first pass settles separator and
// decimal sign for the whole file, because a single line can be ambiguous; the second reads the
// numbers.
bool ParsePoints(const std::vector<std::string>& lines, TCurve& curve, std::string& error) {
    curve = TCurve{"points", "", "", {}};
    // The separator: ";" anywhere makes "," a decimal comma; two blank-separated fields on every
    // line make "," one too; else "," separates.
    bool semicolon = false, blanks = true, anyDot = false;
    // Index of the first line with content; lines.size() means none was found yet.
    size_t first = lines.size();
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (line.empty() || line[0] == '#') continue;
        if (first == lines.size()) first = k;
        semicolon = semicolon || line.find(';') != std::string::npos;
        anyDot = anyDot || line.find('.') != std::string::npos;
        // The first content line has no say, because it may hold column names with several words.
        if (k != first && SplitBlanks(line).size() != 2) blanks = false;
    }
    const char sep = semicolon ? ';' : (blanks ? ' ' : ',');
    // A dot anywhere in the content shows that the dot is the decimal sign. Without one,
    // "4,2;1000" is read as 4.2 K and 1000 ohm.
    const bool comma = sep != ',' && !anyDot;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells = sep == ' ' ? SplitBlanks(line) : SplitOn(line, sep);
        // In a comma-separated file, a line without a comma may still hold two values parted by
        // blanks.
        if (sep == ',' && cells.size() == 1) cells = SplitBlanks(line);
        double t = 0, r = 0;
        const bool ok =
            cells.size() == 2 && ParseNumber(cells[0], comma, t) && ParseNumber(cells[1], comma, r);
        // Only the first content line may fail to parse. If it does parse, it is taken as data
        // like the others.
        if (!ok && k == first) continue;  // a header line
        if (!ok) {
            error = LineText(k + 1) + "\"" + line +
                    "\" is not a temperature (K) and a resistance (ohm)";
            return false;
        }
        if (!(t > 0) || !(r > 0)) {
            error = LineText(k + 1) + "a temperature and a resistance above 0 are needed";
            return false;
        }
        curve.Points.push_back({t, r, k + 1});
    }
    if (curve.Points.size() < 2) {
        error = "fewer than two points";
        return false;
    }
    return true;
}

// Collects the fit ranges, checks that each is complete, computes perRange points in each and
// joins them into one curve. perRange must be 2 or more, as the spacing divides by perRange - 1.
bool ParseChebyshev(const std::vector<std::string>& lines, TCurve& curve, std::string& error,
                    size_t perRange) {
    curve = TCurve{"cof", "", "", {}};
    struct TRange {
        size_t Line = 0;
        bool Log = false, HasType = false;
        // Values that no valid line can give, -1 here and NAN for the limits, mark what has not
        // been read.
        long Order = -1;
        double ZL = NAN, ZU = NAN;
        // C and Has grow together; Has tells a coefficient given as 0 from one that never came.
        std::vector<double> C;
        std::vector<bool> Has;
    };
    std::vector<TRange> ranges;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string line = Trim(lines[k]);
        if (line.empty() || line[0] == '#') continue;
        std::string key, value;
        if (!KeyValue(line, key, value)) {
            error = LineText(k + 1) + "\"" + line + "\" is not a \"name: value\" line of a fit";
            return false;
        }
        // The stated number of ranges is not used; the "FIT RANGE" lines themselves are counted.
        if (key.rfind("number of fit ranges", 0) == 0) continue;
        if (key.rfind("fit range", 0) == 0) {
            ranges.emplace_back();
            ranges.back().Line = k + 1;
            continue;
        }
        if (ranges.empty()) {
            error = LineText(k + 1) + "\"" + key + "\" before the first \"FIT RANGE:\" line";
            return false;
        }
        TRange& r = ranges.back();
        double v = 0;
        // Parsed ahead of the key tests because several of them need it. Keys with text values,
        // such as the fit type, ignore the outcome.
        const bool number = ParseNumber(value, false, v);
        if (key.rfind("fit type", 0) == 0) {
            const std::string type = Lower(value);
            if (type != "log" && type != "lin" && type != "linear") {
                error = LineText(k + 1) + "fit type \"" + value + "\": LOG or LIN";
                return false;
            }
            r.Log = type == "log";
            r.HasType = true;
        } else if (key.rfind("order", 0) == 0) {
            long order = 0;
            if (!LeadingInt(value, order) || order < 0 || order > 50) {
                error = LineText(k + 1) + "the order of the fit is \"" + value + "\": 0 to 50";
                return false;
            }
            r.Order = order;
        } else if (key.rfind("zlower", 0) == 0 || key == "zl") {
            if (!number) {
                error = LineText(k + 1) + "ZL \"" + value + "\" is not a number";
                return false;
            }
            r.ZL = v;
        } else if (key.rfind("zupper", 0) == 0 || key == "zu") {
            if (!number) {
                error = LineText(k + 1) + "ZU \"" + value + "\" is not a number";
                return false;
            }
            r.ZU = v;
        } else if (key.rfind("c(", 0) == 0) {
            const size_t close = key.find(')');
            long i = -1;
            // The digits must reach from "c(" exactly to ")". With "C()" or an index too large for
            // a long, i stays -1 and is refused.
            if (close == std::string::npos ||
                std::from_chars(key.data() + 2, key.data() + close, i).ptr != key.data() + close ||
                i < 0 || i > 50 || !number) {
                error = LineText(k + 1) + "\"" + line + "\" is not a coefficient C(i): number";
                return false;
            }
            // Coefficients may come in any order. Slots skipped by the resize are 0 and not marked
            // in Has, so a gap is found later.
            if (r.C.size() <= static_cast<size_t>(i)) {
                r.C.resize(i + 1, 0);
                r.Has.resize(i + 1, false);
            }
            r.C[i] = v;
            r.Has[i] = true;
        }
        // Temperature limits and other notes of the service are not needed.
    }
    if (ranges.empty()) {
        error = "no \"FIT RANGE:\" line";
        return false;
    }
    std::vector<std::vector<TCurvePoint>> evaluated;
    for (size_t n = 0; n < ranges.size(); ++n) {
        const TRange& r = ranges[n];
        const std::string where = "the fit range of line " + std::to_string(r.Line);
        if (!r.HasType || r.Order < 0 || std::isnan(r.ZL) || std::isnan(r.ZU)) {
            error = where + " lacks its fit type, order, ZL or ZU";
            return false;
        }
        if (!(r.ZU > r.ZL)) {
            error = where + " has ZU not above ZL";
            return false;
        }
        const size_t want = static_cast<size_t>(r.Order) + 1;
        size_t have = 0;
        for (bool h : r.Has)
            have += h;
        // Both tests are needed. For order 2, C(0) and C(2) alone give the right size but only two
        // coefficients, and an added C(3) makes the size 4.
        if (r.C.size() != want || have != want) {
            error = where + " is of order " + std::to_string(r.Order) + " and has " +
                    std::to_string(have) + " of its " + std::to_string(want) +
                    " coefficients C(0)..C(" + std::to_string(r.Order) + ")";
            return false;
        }
        std::vector<TCurvePoint> pts;
        for (size_t s = 0; s < perRange; ++s) {
            // Equal steps in Z with both ends included, so with a LOG fit the resistances are
            // evenly spaced in logarithm.
            const double z =
                r.ZL + (r.ZU - r.ZL) * static_cast<double>(s) / static_cast<double>(perRange - 1);
            // Maps ZL to -1 and ZU to 1: for limits 1 and 3, Z = 2.5 gives (1.5 - 0.5) / 2 = 0.5.
            // The clamp catches rounding past the ends, where acos would return NaN.
            const double x = std::clamp(((z - r.ZL) - (r.ZU - z)) / (r.ZU - r.ZL), -1.0, 1.0);
            const double theta = std::acos(x);
            double t = 0;
            // The Chebyshev polynomial of degree i at x is cos(i * acos(x)). At x = 0.5, degree 2
            // gives cos(120 degrees) = -0.5, the same as 2x² - 1.
            for (size_t i = 0; i < r.C.size(); ++i)
                t += r.C[i] * std::cos(static_cast<double>(i) * theta);
            const double res = r.Log ? std::pow(10.0, z) : z;
            if (!(t > 0) || !(res > 0)) {
                error = where + " gives a temperature or resistance of 0 or below at Z = " +
                        std::to_string(z);
                return false;
            }
            pts.push_back({t, res, 0});
        }
        // Z rises with the resistance, so for a sensor whose resistance falls with temperature the
        // points were made from warm to cold.
        std::sort(pts.begin(), pts.end(),
                  [](const TCurvePoint& a, const TCurvePoint& b) { return a.T < b.T; });
        evaluated.push_back(std::move(pts));
    }
    // Ranges meet or overlap at their ends: each adds what lies beyond the ones below it, in
    // temperature and in resistance (two fits differ a little where they meet).
    std::sort(evaluated.begin(), evaluated.end(),
              [](const auto& a, const auto& b) { return a.front().T < b.front().T; });
    // The coldest range decides the direction for the whole curve, from its two ends.
    const bool falling = evaluated.front().back().R < evaluated.front().front().R;
    for (const auto& pts : evaluated)
        for (const TCurvePoint& p : pts) {
            const TCurvePoint* last = curve.Points.empty() ? nullptr : &curve.Points.back();
            // If a falling curve has reached 20 K and 100 ohm, points of the next range at 20 K or
            // below, or at 100 ohm or above, are left out. The lower range therefore wins in an
            // overlap.
            if (!last || (p.T > last->T && (falling ? p.R < last->R : p.R > last->R)))
                curve.Points.push_back(p);
        }
    return true;
}

// Brings the points into order of temperature and refuses equal temperatures and a resistance that
// does not move strictly one way. The curve is sorted in place even when the check fails.
bool CheckCurve(TCurve& curve, std::string& error) {
    auto& p = curve.Points;
    if (p.size() < 2) {
        error = "fewer than two points";
        return false;
    }
    // A stable sort keeps file order among equal temperatures, so the message names the earlier
    // line first.
    std::stable_sort(p.begin(), p.end(),
                     [](const TCurvePoint& a, const TCurvePoint& b) { return a.T < b.T; });
    auto where = [](const TCurvePoint& q) {
        return q.Line ? "line " + std::to_string(q.Line) : std::string("a computed point");
    };
    for (size_t k = 1; k < p.size(); ++k)
        if (p[k].T == p[k - 1].T) {
            error = "the temperature " + TableNumber(p[k].T) + " K comes twice (" +
                    where(p[k - 1]) + " and " + where(p[k]) + ")";
            return false;
        }
    size_t up = 0, down = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        up += p[k].R > p[k - 1].R;
        down += p[k].R < p[k - 1].R;
    }
    // The majority of steps sets the direction, so one stray point is reported as the exception
    // and not the rest of the curve. A tie counts as falling.
    const bool rising = up > down;
    std::string rows;
    size_t bad = 0;
    // Written as a negation so that equal resistances also count as turning back; they would give
    // a segment of zero width on the resistance axis.
    for (size_t k = 1; k < p.size(); ++k)
        if (rising ? !(p[k].R > p[k - 1].R) : !(p[k].R < p[k - 1].R)) {
            // All such points are counted, but only the first ten are named.
            if (++bad <= 10) rows += (rows.empty() ? "" : ", ") + where(p[k]);
        }
    if (bad) {
        error = "the resistance is not monotonic: in order of temperature it mostly " +
                std::string(rising ? "rises" : "falls") + ", and " + std::to_string(bad) +
                " points turn back (" + rows + (bad > 10 ? ", ..." : "") + ")";
        return false;
    }
    return true;
}

bool ReadCurve(const std::vector<uint8_t>& bytes, TCurveForm form, TCurve& curve,
               std::string& error) {
    const std::vector<std::string> lines = CurveLines(bytes);
    if (form == TCurveForm::Auto) {
        // Plain points are the fallback, as they have no keyword. The first line that begins with
        // a known header name decides, wherever it stands in the file.
        form = TCurveForm::Points;
        for (const std::string& l : lines) {
            const std::string low = Lower(Trim(l));
            if (low.rfind("sensor model", 0) == 0 || low.rfind("data format", 0) == 0) {
                form = TCurveForm::Curve340;
                break;
            }
            if (low.rfind("fit range", 0) == 0 || low.rfind("number of fit ranges", 0) == 0) {
                form = TCurveForm::Chebyshev;
                break;
            }
        }
    }
    const bool ok = form == TCurveForm::Curve340 ? ParseCurve340(lines, curve, error)
                    : form == TCurveForm::Points ? ParsePoints(lines, curve, error)
                                                 : ParseChebyshev(lines, curve, error);
    // The check runs only after a successful parse, so the parser's own message is not
    // overwritten.
    return ok && CheckCurve(curve, error);
}

// Looks at the two ends only and expects order of temperature. Falling resistance gets logarithmic
// axes.
TAxes DefaultAxes(const std::vector<TCurvePoint>& points) {
    return points.size() >= 2 && points.back().R < points.front().R ? TAxes::LogLog : TAxes::Linear;
}

const char* AxesName(TAxes axes) {
    return axes == TAxes::LogLog ? "log R against log T" : "R against T";
}

// The chosen points keep full double precision here, so the result is the error of the choice
// alone. FitErrorAsFloats adds the rounding of the stored table.
TFitError FitError(const std::vector<TCurvePoint>& points, const std::vector<size_t>& chosen,
                   TAxes axes) {
    const TAxisPoints a = OnAxes(points, axes);
    std::vector<double> cx, cy;
    for (size_t c : chosen) {
        cx.push_back(a.X[c]);
        cy.push_back(a.Y[c]);
    }
    return ErrorOf(a, chosen, cx, cy);
}

// Gives the same errors as FitError, one for each source point instead of the summary.
std::vector<double> PointErrors(const std::vector<TCurvePoint>& points,
                                const std::vector<size_t>& chosen, TAxes axes) {
    const TAxisPoints a = OnAxes(points, axes);
    std::vector<double> cx, cy;
    for (size_t c : chosen) {
        cx.push_back(a.X[c]);
        cy.push_back(a.Y[c]);
    }
    return ErrorsOf(a, chosen, cx, cy);
}

// Measures the table as it is after rounding to single precision. Rounding comes before the
// logarithm, since R and T themselves are rounded. Neighbouring chosen resistances must still
// differ as floats: 1000.00001 and 1000.00002 both become 1000 and leave no width to divide by.
TFitError FitErrorAsFloats(const std::vector<TCurvePoint>& points,
                           const std::vector<size_t>& chosen, TAxes axes, double& roundingOnly) {
    const TAxisPoints a = OnAxes(points, axes);
    std::vector<double> cx, cy;
    for (size_t c : chosen) {
        cx.push_back(AxisOf(static_cast<float>(points[c].R), a.Log));
        cy.push_back(AxisOf(static_cast<float>(points[c].T), a.Log));
    }
    const TFitError e = ErrorOf(a, chosen, cx, cy);
    // The interpolated values with and without the rounding, point by point.
    roundingOnly = 0;
    size_t seg = 0;
    for (size_t k = 0; k < points.size() && chosen.size() >= 2; ++k) {
        while (seg + 2 < chosen.size() && chosen[seg + 1] < k)
            ++seg;
        const size_t i = chosen[seg], j = chosen[seg + 1];
        // The same segment without rounding. The difference between the two values shows how much
        // of the error more table points could not remove.
        const double exact = Interpolated(a, i, j, a.X[k]);
        const double y =
            cy[seg] + (cy[seg + 1] - cy[seg]) * (a.X[k] - cx[seg]) / (cx[seg + 1] - cx[seg]);
        roundingOnly = std::max(roundingOnly, std::fabs((a.Log ? std::exp(y) : y) - exact));
    }
    return e;
}

// Searches for the smallest error bound that Greedy can meet with maxPoints points. The result may
// have fewer points than allowed, and it keeps both ends of the curve.
std::vector<size_t> ChooseBreakpoints(const std::vector<TCurvePoint>& points, size_t maxPoints,
                                      TAxes axes) {
    const size_t n = points.size();
    // A segment needs two ends, so a smaller limit is raised to 2. EqualLogTBreakpoints also needs
    // at least 2.
    if (maxPoints < 2) maxPoints = 2;
    std::vector<size_t> all(n);
    for (size_t k = 0; k < n; ++k)
        all[k] = k;
    // With room for the whole curve there is nothing to choose. EqualLogTBreakpoints relies on
    // this return when it calls back with n as the limit, which keeps the two from calling each
    // other endlessly.
    if (n <= maxPoints) return all;
    const TAxisPoints a = OnAxes(points, axes);
    // Equal steps in log T meet their own largest error with as many points: a bound to
    // start from that is already near.
    std::vector<size_t> best = EqualLogTBreakpoints(points, maxPoints);
    // Best always belongs to the bound hi, and lo is a bound not known to be reachable. From hi =
    // 0.8 the first try is 0.4; if that needs too many points, lo becomes 0.4 and 0.6 is next. A
    // start of 0 ends the search at once.
    double lo = 0, hi = FitError(points, best, axes).Max;
    // The bound halves its interval each round, down to a part in ten thousand.
    for (int round = 0; round < 60 && hi - lo > hi * 1e-4; ++round) {
        const double mid = lo + (hi - lo) / 2;
        std::vector<size_t> tried = Greedy(a, mid, maxPoints);
        if (tried.empty()) {
            lo = mid;
        } else {
            hi = mid;
            best = std::move(tried);
        }
    }
    return best;
}

std::vector<size_t> BreakpointsForError(const std::vector<TCurvePoint>& points, double maxErrorK,
                                        TAxes axes) {
    // One point makes no segment, so the result is empty. Otherwise the greedy sweep runs without
    // a practical limit on the number of points.
    if (points.size() < 2) return {};
    return Greedy(OnAxes(points, axes), maxErrorK, std::numeric_limits<size_t>::max());
}

// Picks the source points nearest to equal steps in log T. It expects order of temperature and,
// when there are more points than count, a count of 2 or more because of the division by count -
// 1.
std::vector<size_t> EqualLogTBreakpoints(const std::vector<TCurvePoint>& points, size_t count) {
    const size_t n = points.size();
    if (n <= count) return ChooseBreakpoints(points, n, TAxes::Linear);
    const double l0 = std::log(points.front().T), l1 = std::log(points.back().T);
    std::vector<size_t> chosen;
    size_t k = 0;
    for (size_t s = 0; s < count; ++s) {
        // From 4 K to 400 K with a count of 3, the targets are the logarithms of 4, 40 and 400 K.
        const double target =
            l0 + (l1 - l0) * static_cast<double>(s) / static_cast<double>(count - 1);
        // Moves to the last point at or below the target. Targets rise, so k never has to go back.
        while (k + 1 < n && std::log(points[k + 1].T) <= target)
            ++k;
        size_t pick = k;
        // The next point is taken if it is nearer on the logarithmic scale.
        if (k + 1 < n && std::log(points[k + 1].T) - target < target - std::log(points[k].T))
            pick = k + 1;
        // In a sparse stretch two targets can pick the same point. It is kept once, so indices
        // ascend strictly and the result may be shorter than count.
        if (chosen.empty() || pick > chosen.back()) chosen.push_back(pick);
    }
    // Makes sure the table ends at the warmest point, even if rounding left the last target short
    // of it.
    if (chosen.back() != n - 1) chosen.push_back(n - 1);
    return chosen;
}

std::string TableNumber(double v) {
    return KviCalNumberText(v);
}

std::string TablePairs(const std::vector<TCurvePoint>& points, const std::vector<size_t>& chosen) {
    // The table gets its own numbering from 1, whatever the indices in the curve, and holds single
    // floats as FitErrorAsFloats assumes.
    std::vector<TKviCalPoint> table;
    for (size_t c : chosen)
        table.push_back(
            {table.size() + 1, static_cast<float>(points[c].R), static_cast<float>(points[c].T)});
    return KviCalPairsText(table);
}

// Writes a curve that ParseCurve340 reads back: no colon in the column heads, rows numbered from 1
// and a coefficient taken from the data. There must be at least one point, since the first one
// starts the search for the range.
std::string Curve340Text(const std::string& model, const std::string& serial,
                         const std::vector<TCurvePoint>& points) {
    std::vector<TCurvePoint> p = points;
    // Order of temperature is needed only to see whether the resistance falls. The rows themselves
    // are sorted by resistance further down.
    std::sort(p.begin(), p.end(),
              [](const TCurvePoint& a, const TCurvePoint& b) { return a.T < b.T; });
    const bool falling = p.size() >= 2 && p.back().R < p.front().R;
    double lo = p.front().R, hi = p.front().R;
    for (const TCurvePoint& q : p) {
        lo = std::min(lo, q.R);
        hi = std::max(hi, q.R);
    }
    // Format 4 is used for a falling curve that spans a factor of 10 or more: 50 to 2000 ohm is a
    // factor of 40 and gets logarithms. Testing lo first keeps the division and log10 valid.
    const bool logs = falling && lo > 0 && hi / lo >= 10;
    std::sort(p.begin(), p.end(),
              [](const TCurvePoint& a, const TCurvePoint& b) { return a.R < b.R; });
    char buf[160];
    std::string out = "Sensor Model:   " + model + "\r\nSerial Number:  " + serial + "\r\n";
    out += logs ? "Data Format:    4      (Log Ohms/Kelvin)\r\n"
                : "Data Format:    3      (Ohms/Kelvin)\r\n";
    double top = 0;
    // The highest temperature has to be searched for, because the points are now in order of
    // resistance and a falling curve has it in the first row.
    for (const TCurvePoint& q : p)
        top = std::max(top, q.T);
    std::snprintf(buf, sizeof buf, "SetPoint Limit: %.1f      (Kelvin)\r\n", top);
    out += buf;
    out += falling ? "Temperature coefficient:  1 (Negative)\r\n"
                   : "Temperature coefficient:  2 (Positive)\r\n";
    out += "Number of Breakpoints:   " + std::to_string(p.size()) + "\r\n\r\n";
    out += "No.   Units      Temperature (K)\r\n\r\n";
    for (size_t k = 0; k < p.size(); ++k) {
        // Enough digits that the same single floats come back.
        if (logs)
            std::snprintf(buf, sizeof buf, "%3zu  %.12g  %s\r\n", k + 1, std::log10(p[k].R),
                          TableNumber(p[k].T).c_str());
        else
            std::snprintf(buf, sizeof buf, "%3zu  %s  %s\r\n", k + 1, TableNumber(p[k].R).c_str(),
                          TableNumber(p[k].T).c_str());
        out += buf;
    }
    return out;
}
