#include "CurveFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace {

// The Chebyshev polynomials T0(x) .. T(p-1)(x) by their recurrence, as ChebTemperature sums them.
void ChebRow(double x, size_t p, double* row, size_t stride) {
    double prev = 1, cur = x;
    for (size_t i = 0; i < p; ++i) {
        double t = i == 0 ? 1 : i == 1 ? x : 2 * x * cur - prev;
        if (i >= 2) {
            prev = cur;
            cur = t;
        }
        row[i * stride] = t;
    }
}

double ScaledX(double z, double zl, double zu) {
    return ((z - zl) - (zu - z)) / (zu - zl);
}

// Least squares min |A c - b| by Householder QR: A is n x p, column-major, and is overwritten.
// The normal equations would square A's condition; the reflections keep it. False when a column
// is (nearly) a combination of the others: the points do not tell its coefficient.
bool LeastSquares(std::vector<double>& a, size_t n, size_t p, std::vector<double> b,
                  std::vector<double>& c) {
    if (n < p) return false;
    std::vector<double> norm0(p);
    for (size_t j = 0; j < p; ++j) {
        double s = 0;
        for (size_t i = 0; i < n; ++i)
            s += a[j * n + i] * a[j * n + i];
        norm0[j] = std::sqrt(s);
    }
    std::vector<double> diag(p);
    for (size_t j = 0; j < p; ++j) {
        double* col = &a[j * n];
        double s = 0;
        for (size_t i = j; i < n; ++i)
            s += col[i] * col[i];
        const double alpha = col[j] > 0 ? -std::sqrt(s) : std::sqrt(s);
        if (!(std::fabs(alpha) > 1e-10 * norm0[j])) return false;
        // v = x - alpha e1, kept in place of the column below the diagonal.
        col[j] -= alpha;
        const double vv = s - 2 * alpha * (col[j] + alpha) + alpha * alpha;  // |v|^2
        diag[j] = alpha;
        auto reflect = [&](double* y) {
            double d = 0;
            for (size_t i = j; i < n; ++i)
                d += col[i] * y[i];
            const double f = 2 * d / vv;
            for (size_t i = j; i < n; ++i)
                y[i] -= f * col[i];
        };
        for (size_t k = j + 1; k < p; ++k)
            reflect(&a[k * n]);
        reflect(b.data());
    }
    c.assign(p, 0);
    for (size_t j = p; j-- > 0;) {
        double s = b[j];
        for (size_t k = j + 1; k < p; ++k)
            s -= a[k * n + j] * c[k];
        c[j] = s / diag[j];
    }
    return true;
}

// Coefficients of order p - 1 for t against z over z[a..b), with x over zl..zu.
bool FitSeries(const std::vector<double>& z, const std::vector<double>& t, size_t a, size_t b,
               size_t p, double zl, double zu, std::vector<double>& c) {
    const size_t n = b - a;
    if (!(zu > zl)) return false;
    std::vector<double> m(n * p), rhs(t.begin() + a, t.begin() + b);
    for (size_t i = 0; i < n; ++i)
        ChebRow(ScaledX(z[a + i], zl, zu), p, &m[i], n);
    return LeastSquares(m, n, p, rhs, c);
}

double SeriesAt(const std::vector<double>& c, double x) {
    std::vector<double> row(c.size());
    ChebRow(x, c.size(), row.data(), 1);
    double s = 0;
    for (size_t i = 0; i < c.size(); ++i)
        s += c[i] * row[i];
    return s;
}

// The noise of the data is told from short windows of neighbours, each followed by a local cubic:
// over ten points a cubic follows the curve's own bend, which differences of neighbours would
// count as noise where the curve is steep and the points are sparse, and leaves the scatter. Each
// window gives s^2 = SSR / 6; their median, over the median of chi-squared with 6 degrees of
// freedom divided by 6, estimates the variance. The median, not the mean, so that a stray point
// or a stretch where a cubic cannot follow sways only the few windows it falls in.
constexpr size_t kWindow = 10, kWindowTerms = 4;
constexpr double kChi2Median6 = 0.89135;  // median of chi-squared(6) / 6

std::vector<double> WindowVariances(const std::vector<double>& z, const std::vector<double>& t) {
    std::vector<double> v;
    for (size_t a = 0; a + kWindow <= z.size(); ++a) {
        const size_t b = a + kWindow;
        std::vector<double> c;
        if (!FitSeries(z, t, a, b, kWindowTerms, z[a], z[b - 1], c)) {
            v.push_back(NAN);  // points on one Z: the window tells nothing
            continue;
        }
        double ssr = 0;
        for (size_t i = a; i < b; ++i) {
            const double r = SeriesAt(c, ScaledX(z[i], z[a], z[b - 1])) - t[i];
            ssr += r * r;
        }
        v.push_back(ssr / static_cast<double>(kWindow - kWindowTerms));
    }
    return v;
}

// The noise (K) of the windows wholly within [a, b); NaN when there is none.
double NoiseOf(const std::vector<double>& variances, size_t a, size_t b) {
    std::vector<double> v;
    for (size_t w = a; w + kWindow <= b && w < variances.size(); ++w)
        if (!std::isnan(variances[w])) v.push_back(variances[w]);
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return std::sqrt(v[v.size() / 2] / kChi2Median6);
}

// A range while it is worked on, over the points in order of Z: fitted to [A, B), holding from
// the point Lo to the point Hi. Neighbours share their limit point and overlap by kOverlap
// points beyond it on each side, so that neither fit ends where the other takes over.
constexpr size_t kOverlap = 4;
constexpr double kSplitExcess = 1.3;
struct TSpan {
    size_t A = 0, B = 0, Lo = 0, Hi = 0;
    std::vector<double> C;
    double Excess = 0;  // the residual over the noise, of the worse half (see FitSpan)
    bool Final = false;
};

// The range's excess is judged on each half of its points, the worse counting: a misfit
// bunched at one end (a pole of T(Z) just past the range) hides in the RMS of the whole range.
// Each half's RMS residual, scaled by sqrt(n / (n - terms)) for what the fit takes up, against
// the noise of that half's own windows (the noise of a bridge varies along a curve); 0 when the
// noise is unknown, so that no range is split on a guess.
bool FitSpan(TSpan& s, const std::vector<double>& z, const std::vector<double>& t, size_t p,
             const std::vector<double>& variances) {
    if (!FitSeries(z, t, s.A, s.B, p, z[s.A], z[s.B - 1], s.C)) return false;
    const size_t n = s.B - s.A, m = s.A + n / 2;
    const double dof = std::sqrt(static_cast<double>(n) / static_cast<double>(n - p));
    const double whole = NoiseOf(variances, s.A, s.B);
    s.Excess = 0;
    if (std::isnan(whole)) return true;
    for (const auto& [a, b] : {std::pair{s.A, m}, std::pair{m, s.B}}) {
        double ssr = 0;
        for (size_t i = a; i < b; ++i) {
            const double r = SeriesAt(s.C, ScaledX(z[i], z[s.A], z[s.B - 1])) - t[i];
            ssr += r * r;
        }
        const double rms = std::sqrt(ssr / static_cast<double>(b - a)) * dof;
        double noise = NoiseOf(variances, a, b);
        if (std::isnan(noise)) noise = whole;
        s.Excess =
            std::max(s.Excess, noise > 0 ? rms / noise : std::numeric_limits<double>::infinity());
    }
    return true;
}

}  // namespace

bool FitChebyshev(const std::vector<TCurvePoint>& points, int order, TChebFit& fit,
                  std::string& error) {
    fit = TChebFit{};
    if (order < 1 || order > MAX_FIT_ORDER) {
        error = "the order of the fit is " + std::to_string(order) + ": 1 to " +
                std::to_string(MAX_FIT_ORDER);
        return false;
    }
    const size_t p = static_cast<size_t>(order) + 1, n = points.size();
    if (n <= p) {
        error = "a fit of order " + std::to_string(order) + " needs more than " +
                std::to_string(p) + " points, and there are " + std::to_string(n);
        return false;
    }
    for (const TCurvePoint& q : points)
        if (!std::isfinite(q.T) || !std::isfinite(q.R)) {
            error = "a point of the source is not a number (line " + std::to_string(q.Line) + ")";
            return false;
        }
    // The direction from the coldest and the warmest points: noise turns neighbours back, not
    // the ends of a calibration.
    const auto [cold, warm] =
        std::minmax_element(points.begin(), points.end(),
                            [](const TCurvePoint& a, const TCurvePoint& b) { return a.T < b.T; });
    const bool log = warm->R < cold->R;
    if (log)
        for (const TCurvePoint& q : points)
            if (!(q.R > 0)) {
                error = "line " + std::to_string(q.Line) +
                        ": a resistance of 0 or below on a falling curve, fitted in log R";
                return false;
            }

    // The points in order of Z, which is the order of R.
    std::vector<size_t> ord(n);
    std::iota(ord.begin(), ord.end(), size_t{0});
    std::stable_sort(ord.begin(), ord.end(),
                     [&](size_t a, size_t b) { return points[a].R < points[b].R; });
    std::vector<double> z(n), t(n), r(n);
    for (size_t k = 0; k < n; ++k) {
        r[k] = points[ord[k]].R;
        z[k] = log ? std::log10(r[k]) : r[k];
        t[k] = points[ord[k]].T;
    }
    const std::vector<double> variances = WindowVariances(z, t);

    std::vector<TSpan> spans(1);
    spans[0].B = n;
    spans[0].Hi = n - 1;
    if (!FitSpan(spans[0], z, t, p, variances)) {
        error = "the points do not determine a fit of order " + std::to_string(order) +
                ": too few distinct resistances";
        return false;
    }
    // Split while a range leaves clearly more scatter than its points have, the worst first, at
    // its middle point. Clearly: 1.3 times. Over a hundred points a half's RMS and its noise are
    // each good to some 7 per cent, so 1.3 is about three standard deviations; 1.5 would leave
    // a misfit as large as the noise itself (sqrt(1.5^2 - 1) = 1.1 times) standing.
    // Each half keeps twice as many points as terms, so that its scatter still tells its noise.
    while (spans.size() < MAX_FIT_RANGES) {
        TSpan* worst = nullptr;
        for (TSpan& s : spans)
            if (!s.Final && s.Excess > kSplitExcess && (!worst || s.Excess > worst->Excess))
                worst = &s;
        if (!worst) break;
        const size_t m = worst->A + (worst->B - worst->A) / 2;
        TSpan low = *worst, high = *worst;
        low.B = std::min(worst->B, m + 1 + kOverlap);
        low.Hi = m;
        high.A = m >= worst->A + kOverlap ? m - kOverlap : worst->A;
        high.Lo = m;
        if (!(worst->Lo < m && m < worst->Hi) || low.B - low.A < 2 * p || high.B - high.A < 2 * p ||
            !FitSpan(low, z, t, p, variances) || !FitSpan(high, z, t, p, variances)) {
            worst->Final = true;
            continue;
        }
        const size_t at = static_cast<size_t>(worst - spans.data());
        spans[at] = high;
        spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(at), low);
    }

    // Rising temperature: falling Z for a falling resistance.
    if (log) std::reverse(spans.begin(), spans.end());
    for (const TSpan& s : spans) {
        TChebRange range;
        range.Log = log;
        range.ZL = z[s.A];
        range.ZU = z[s.B - 1];
        range.Lower = r[s.Lo];
        range.Upper = r[s.Hi];
        range.C = s.C;
        fit.Ranges.push_back(range);
    }
    const double allNoise = NoiseOf(variances, 0, n);
    fit.Noise = std::isnan(allNoise) ? 0 : allNoise;

    // The residuals as the file's reader sees the fit: the first range listed that holds R.
    double ss = 0;
    for (size_t k = 0; k < n; ++k) {
        const TCurvePoint& q = points[k];
        const TChebRange* holds = &fit.Ranges.back();
        for (const TChebRange& range : fit.Ranges)
            if (q.R >= range.Lower && q.R <= range.Upper) {
                holds = &range;
                break;
            }
        const double res = ChebTemperature(*holds, q.R) - q.T;
        fit.Residuals.push_back(res);
        ss += res * res;
        if (std::fabs(res) > fit.Max || k == 0) {
            fit.Max = std::fabs(res);
            fit.MaxAt = k;
        }
        if (q.T > 0) {
            const double from = std::pow(10.0, std::floor(std::log10(q.T)));
            auto d = std::find_if(fit.Decades.begin(), fit.Decades.end(),
                                  [&](const TDecadeResidual& x) { return x.From == from; });
            if (d == fit.Decades.end()) {
                fit.Decades.push_back({from, std::fabs(res), k});
            } else if (std::fabs(res) > d->Max) {
                d->Max = std::fabs(res);
                d->At = k;
            }
        }
    }
    fit.Rms = std::sqrt(ss / static_cast<double>(n));
    std::sort(fit.Decades.begin(), fit.Decades.end(),
              [](const TDecadeResidual& a, const TDecadeResidual& b) { return a.From < b.From; });
    return true;
}

std::string CofText(const TChebFit& fit) {
    auto num = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.17g", v);
        return std::string(b);
    };
    std::string s = "Number of fit ranges: " + std::to_string(fit.Ranges.size()) + "\r\n";
    for (size_t k = 0; k < fit.Ranges.size(); ++k) {
        const TChebRange& r = fit.Ranges[k];
        const std::string n = std::to_string(k + 1);
        s += "FIT RANGE: " + n + "\r\n";
        s += "Fit type for range" + n + ": " + (r.Log ? "LOG" : "LIN") + "\r\n";
        s += "Order of fit range" + n + ": " + std::to_string(r.C.size() - 1) + "\r\n";
        s += "Zlower for fit range" + n + ": " + num(r.ZL) + "\r\n";
        s += "Zupper for fit range" + n + ": " + num(r.ZU) + "\r\n";
        s += "Lower Resist. limit for fit range" + n + ": " + num(r.Lower) + "\r\n";
        s += "Upper Resist. limit for fit range" + n + ": " + num(r.Upper) + "\r\n";
        for (size_t i = 0; i < r.C.size(); ++i)
            s += "C(" + std::to_string(i) + ") Equation " + n + ": " + num(r.C[i]) + "\r\n";
    }
    return s;
}
