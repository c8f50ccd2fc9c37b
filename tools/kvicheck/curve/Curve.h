#pragma once
// A thermometer's calibration curve from the files a calibration service delivers (a ".340"
// curve, measured points, a Chebyshev fit), the breakpoints of a probe table chosen from it for
// the least interpolation error, and the table's value and ".340" text written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CurveCheb.h"

struct TCurvePoint {
    double T = 0, R = 0;  // kelvin, ohm
    size_t Line = 0;      // where the source has it; 0 for computed points
};

struct TCurve {
    std::string Form;           // "340", "points" or "cof"
    std::string Model, Serial;  // a ".340" header's, else empty
    // The source's curve in rising temperature, as the breakpoints are chosen from it and every
    // error is measured against it: a table's rows, or samples of what the file defines between
    // its rows (a ".340"'s straight lines in its own units, a fit's series within its limits).
    std::vector<TCurvePoint> Points;
    std::vector<TCurvePoint> Rows;   // the file's own rows; empty for a fit
    std::vector<TChebRange> Ranges;  // a fit's ranges, in the file's order
    std::string Columns;             // which column was read as which, and why
    std::string Between;             // what the source is between its rows or within its ranges
    std::vector<std::string> Notes;  // what the reader skipped or assumed, with the lines
};

enum class TCurveForm { Auto, Curve340, Points, Chebyshev };

// What each column of a table of measured points holds: 'T', 'R' or '-' (ignored), as
// `--columns R,T` names them; empty to take them from the header or the default order.
using TColumnRoles = std::vector<char>;
// "R,T", "-,T,R,-": false with `error` when the list is not one T, one R and any number of -.
bool ParseColumnRoles(const std::string& text, TColumnRoles& roles, std::string& error);

// The text of a curve file as UTF-8 lines, line ends removed: UTF-16 with its byte-order mark,
// UTF-8 (with or without one), and anything else as Latin-1.
std::vector<std::string> CurveLines(const std::vector<uint8_t>& bytes);

// Each false with `error` naming the line ("line 12: ...").
bool ParseCurve340(const std::vector<std::string>& lines, TCurve& curve, std::string& error);
bool ParsePoints(const std::vector<std::string>& lines, const TColumnRoles& roles, TCurve& curve,
                 std::string& error);
// Each fit range evaluated at `perRange` values of its fit variable within its limits.
bool ParseChebyshev(const std::vector<std::string>& lines, TCurve& curve, std::string& error,
                    size_t perRange = 4000);

// The form a file's lines have: a ".340" header, a fit range, else measured points.
TCurveForm CurveFormOf(const std::vector<std::string>& lines);

// The form from the content (a ".340" header, a fit range, else measured points), then parsed
// and checked: the points in rising temperature, no temperature twice, and the resistance
// strictly rising or strictly falling throughout (the rows that break it named).
bool ReadCurve(const std::vector<uint8_t>& bytes, TCurveForm form, const TColumnRoles& roles,
               TCurve& curve, std::string& error);
inline bool ReadCurve(const std::vector<uint8_t>& bytes, TCurveForm form, TCurve& curve,
                      std::string& error) {
    return ReadCurve(bytes, form, {}, curve, error);
}
bool CheckCurve(TCurve& curve, std::string& error);

// The axes of the piecewise-linear interpolation between breakpoints: log R against log T for a
// resistance that falls as temperature rises, R against T for one that rises.
enum class TAxes { LogLog, Linear };
TAxes DefaultAxes(const std::vector<TCurvePoint>& points);
const char* AxesName(TAxes axes);

// The interpolation error of a choice of breakpoints (indices into the source, rising) over
// every source point: the temperature at each source resistance, interpolated between the
// chosen points on `axes`, against the source's temperature.
struct TFitError {
    double Max = 0;    // K
    double Rms = 0;    // K
    size_t MaxAt = 0;  // the source point of the largest error
};
TFitError FitError(const std::vector<TCurvePoint>& points, const std::vector<size_t>& chosen,
                   TAxes axes);
// The error at each source point.
std::vector<double> PointErrors(const std::vector<TCurvePoint>& points,
                                const std::vector<size_t>& chosen, TAxes axes);
// The same with the chosen points as the controller receives them, rounded to single floats;
// `roundingOnly` is the largest difference that rounding alone makes to an interpolated value.
TFitError FitErrorAsFloats(const std::vector<TCurvePoint>& points,
                           const std::vector<size_t>& chosen, TAxes axes, double& roundingOnly);

// At most `maxPoints` breakpoints (2 or more; both ends always kept), chosen among the source's
// points, with the smallest largest error: a bisection on the error bound down to a part in ten
// thousand, each bound tried by a search for the fewest points that meet it. Up to
// EXACT_SEARCH_LIMIT source points that search is exact (a shortest path over every segment that
// meets the bound), so no choice of as many source points has a largest error below the result's
// by more than that part; above it a greedy sweep (each segment as long as the bound allows)
// stands in, which can need more points than the fewest.
constexpr size_t EXACT_SEARCH_LIMIT = 20000;
std::vector<size_t> ChooseBreakpoints(const std::vector<TCurvePoint>& points, size_t maxPoints,
                                      TAxes axes);
// The fewest breakpoints whose largest error is at most `maxErrorK`.
std::vector<size_t> BreakpointsForError(const std::vector<TCurvePoint>& points, double maxErrorK,
                                        TAxes axes);
// `count` points as near as the source allows to equal steps of log T, for comparison.
std::vector<size_t> EqualLogTBreakpoints(const std::vector<TCurvePoint>& points, size_t count);

// A number as the table holds it: the shortest text that gives the same single float.
std::string TableNumber(double v);
// The pairs of a probe table, ", R, T" each, in rising temperature.
std::string TablePairs(const std::vector<TCurvePoint>& points, const std::vector<size_t>& chosen);

// A ".340" curve of table points in the format that interpolates as the table does: 5 (log10
// ohm against log10 kelvin) for a resistance that falls, 3 (ohm against kelvin) for one that
// rises; rows in rising sensor units.
std::string Curve340Text(const std::string& model, const std::string& serial,
                         const std::vector<TCurvePoint>& points);
