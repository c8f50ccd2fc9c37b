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

double AxisOf(double v, bool log) {
    return log ? std::log(v) : v;
}

// Where the interpolation happens: x from the resistance, y from the temperature.
struct TAxisPoints {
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
        b.Lo[k] = !a.Log ? lo : lo > 0 ? std::log(lo) : -std::numeric_limits<double>::infinity();
        b.Hi[k] = a.Log ? std::log(hi) : hi;
    }
    return b;
}

// Whether every source point strictly between i and j lies within its band on the segment.
bool SegmentWithin(const TAxisPoints& a, const TBand& band, size_t i, size_t j) {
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
    std::vector<size_t> chosen{0};
    size_t i = 0;
    while (i + 1 < n) {
        if (chosen.size() >= limit) return {};
        size_t good = i + 1, step = 1;
        size_t bad = n;  // the first end found too far
        while (true) {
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

// The fewest breakpoints for a bound: a shortest path from the first source point to the last
// over every segment that keeps the points between its ends within the bound, which is exact
// where the sweep above is not (a segment that fits does not make a shorter one from the same
// start fit when the source is noisy). From each start the slopes that keep the points passed so
// far within their bands narrow to an interval; a segment fits when its own slope lies in it,
// and once the interval is empty no longer segment from that start can fit. Empty when more
// than `limit` points would be needed.
std::vector<size_t> Fewest(const TAxisPoints& a, double bound, size_t limit) {
    const size_t n = a.X.size();
    const TBand band = BandOf(a, bound);
    constexpr size_t NONE = std::numeric_limits<size_t>::max();
    std::vector<size_t> used(n, NONE), prev(n, 0);
    used[0] = 1;
    const double inf = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (used[i] >= limit) continue;  // also NONE: not reached
        double lo = -inf, hi = inf;
        for (size_t j = i + 1; j < n; ++j) {
            const double dx = a.X[j] - a.X[i];
            const double slope = (a.Y[j] - a.Y[i]) / dx;
            if (slope >= lo && slope <= hi && used[i] + 1 < used[j]) {
                used[j] = used[i] + 1;
                prev[j] = i;
            }
            double s1 = (band.Lo[j] - a.Y[i]) / dx, s2 = (band.Hi[j] - a.Y[i]) / dx;
            if (dx < 0) std::swap(s1, s2);
            lo = std::max(lo, s1);
            hi = std::min(hi, s2);
            if (!(lo <= hi)) break;
        }
    }
    if (used[n - 1] > limit) return {};
    std::vector<size_t> chosen{n - 1};
    while (chosen.back() != 0)
        chosen.push_back(prev[chosen.back()]);
    std::reverse(chosen.begin(), chosen.end());
    return chosen;
}

// The bound's breakpoints by the exact search where the source is small enough, else the sweep.
std::vector<size_t> ForBound(const TAxisPoints& a, double bound, size_t limit) {
    return a.X.size() <= EXACT_SEARCH_LIMIT ? Fewest(a, bound, limit) : Greedy(a, bound, limit);
}

// The error at each source point, the chosen points at (cx, cy) on the axes.
std::vector<double> ErrorsOf(const TAxisPoints& a, const std::vector<size_t>& chosen,
                             const std::vector<double>& cx, const std::vector<double>& cy) {
    const size_t n = a.X.size();
    std::vector<double> errors(n, 0);
    size_t seg = 0;
    for (size_t k = 0; k < n && chosen.size() >= 2; ++k) {
        while (seg + 2 < chosen.size() && chosen[seg + 1] < k)
            ++seg;
        const double y =
            cy[seg] + (cy[seg + 1] - cy[seg]) * (a.X[k] - cx[seg]) / (cx[seg + 1] - cx[seg]);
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
        if (err > e.Max) {
            e.Max = err;
            e.MaxAt = k;
        }
    }
    e.Rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0;
    return e;
}

}  // namespace

TAxes DefaultAxes(const std::vector<TCurvePoint>& points) {
    return points.size() >= 2 && points.back().R < points.front().R ? TAxes::LogLog : TAxes::Linear;
}

const char* AxesName(TAxes axes) {
    return axes == TAxes::LogLog ? "log R against log T" : "R against T";
}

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
        const double exact = Interpolated(a, i, j, a.X[k]);
        const double y =
            cy[seg] + (cy[seg + 1] - cy[seg]) * (a.X[k] - cx[seg]) / (cx[seg + 1] - cx[seg]);
        roundingOnly = std::max(roundingOnly, std::fabs((a.Log ? std::exp(y) : y) - exact));
    }
    return e;
}

constexpr double NEGLIGIBLE_ERROR_K = 1e-9;

std::vector<size_t> ChooseBreakpoints(const std::vector<TCurvePoint>& points, size_t maxPoints,
                                      TAxes axes) {
    const size_t n = points.size();
    if (maxPoints < 2) maxPoints = 2;
    std::vector<size_t> all(n);
    for (size_t k = 0; k < n; ++k)
        all[k] = k;
    if (n <= maxPoints) return all;
    const TAxisPoints a = OnAxes(points, axes);
    // Equal steps in log T meet their own largest error with as many points: a bound to
    // start from that is already near.
    std::vector<size_t> best = EqualLogTBreakpoints(points, maxPoints);
    double lo = 0, hi = FitError(points, best, axes).Max;
    // The bound halves its interval each round, down to a part in ten thousand, or to where it
    // is below anything a thermometer tells (a source whose rows all fit reaches that).
    for (int round = 0; round < 60 && hi - lo > hi * 1e-4 && hi > NEGLIGIBLE_ERROR_K; ++round) {
        const double mid = lo + (hi - lo) / 2;
        std::vector<size_t> tried = ForBound(a, mid, maxPoints);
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
    if (points.size() < 2) return {};
    return ForBound(OnAxes(points, axes), maxErrorK, std::numeric_limits<size_t>::max());
}

std::vector<size_t> EqualLogTBreakpoints(const std::vector<TCurvePoint>& points, size_t count) {
    const size_t n = points.size();
    if (n <= count) return ChooseBreakpoints(points, n, TAxes::Linear);
    const double l0 = std::log(points.front().T), l1 = std::log(points.back().T);
    // Both ends always, even where the temperatures are too close for their logarithms to
    // differ.
    std::vector<size_t> chosen{0};
    size_t k = 0;
    for (size_t s = 1; s + 1 < count; ++s) {
        const double target =
            l0 + (l1 - l0) * static_cast<double>(s) / static_cast<double>(count - 1);
        while (k + 1 < n && std::log(points[k + 1].T) <= target)
            ++k;
        size_t pick = k;
        if (k + 1 < n && std::log(points[k + 1].T) - target < target - std::log(points[k].T))
            pick = k + 1;
        if (pick > chosen.back() && pick < n - 1) chosen.push_back(pick);
    }
    chosen.push_back(n - 1);
    return chosen;
}

std::string TableNumber(double v) {
    return KviCalNumberText(v);
}

std::string TablePairs(const std::vector<TCurvePoint>& points, const std::vector<size_t>& chosen) {
    std::vector<TKviCalPoint> table;
    for (size_t c : chosen)
        table.push_back(
            {table.size() + 1, static_cast<float>(points[c].R), static_cast<float>(points[c].T)});
    return KviCalPairsText(table);
}

std::string Curve340Text(const std::string& model, const std::string& serial,
                         const std::vector<TCurvePoint>& points) {
    std::vector<TCurvePoint> p = points;
    std::sort(p.begin(), p.end(),
              [](const TCurvePoint& a, const TCurvePoint& b) { return a.T < b.T; });
    // The table is read as straight lines of log R against log T for a falling resistance and
    // of R against T for a rising one (DefaultAxes): formats 5 and 3 say exactly that, so the
    // curve holds between the rows what the table does.
    const bool falling = p.size() >= 2 && p.back().R < p.front().R;
    const bool logs = falling;
    std::sort(p.begin(), p.end(),
              [](const TCurvePoint& a, const TCurvePoint& b) { return a.R < b.R; });
    char buf[160];
    std::string out = "Sensor Model:   " + model + "\r\nSerial Number:  " + serial + "\r\n";
    out += logs ? "Data Format:    5      (Log Ohms/Log Kelvin)\r\n"
                : "Data Format:    3      (Ohms/Kelvin)\r\n";
    double top = 0;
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
            std::snprintf(buf, sizeof buf, "%3zu  %.12g  %.12g\r\n", k + 1, std::log10(p[k].R),
                          std::log10(p[k].T));
        else
            std::snprintf(buf, sizeof buf, "%3zu  %s  %s\r\n", k + 1, TableNumber(p[k].R).c_str(),
                          TableNumber(p[k].T).c_str());
        out += buf;
    }
    return out;
}
