// kvicheck curve --fit: a least-squares Chebyshev fit of noisy measured points comes down to
// their noise and no further, splits into ranges only where one range cannot follow, and its
// ".cof" text reads back to the same temperatures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "curve/CurveCheb.h"
#include "curve/CurveFit.h"

namespace {

// A resistance that falls over several decades from 1.5 K to 300 K.
double Falling(double kelvin) {
    return 10 * std::exp(std::sqrt(200 / kelvin));
}
// A platinum thermometer by the Callendar-Van Dusen equation, R0 = 100 ohm.
double Platinum(double kelvin) {
    const double A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12, t = kelvin - 273.15;
    return 100 * (1 + A * t + B * t * t + (t < 0 ? C * (t - 100) * t * t * t : 0));
}

// Deterministic Gaussian noise: splitmix64 into Box-Muller.
struct TNoise {
    uint64_t State;
    double Uniform() {
        uint64_t z = (State += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    double Gauss() {
        const double u = Uniform(), v = Uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
    }
};

// Points log-spaced in T, each temperature off the curve by noise of `sigma` K.
struct TMeasured {
    std::vector<TCurvePoint> Points;
    std::vector<double> TrueT;
};
TMeasured Measure(double (*r)(double), double lo, double hi, size_t n, double sigma,
                  uint64_t seed = 1) {
    TMeasured m;
    TNoise noise{seed};
    for (size_t k = 0; k < n; ++k) {
        const double t =
            lo * std::pow(hi / lo, static_cast<double>(k) / static_cast<double>(n - 1));
        m.Points.push_back({t + sigma * noise.Gauss(), r(t), k + 1});
        m.TrueT.push_back(t);
    }
    return m;
}

// The ".cof" layout as CofText writes it, read strictly: any line out of its place fails.
bool ParseCof(const std::string& text, std::vector<TChebRange>& ranges) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;  // every line ends in CR LF
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    size_t k = 0;
    auto value = [&](const std::string& key, std::string& v) {
        if (k >= lines.size() || lines[k].rfind(key + ": ", 0) != 0) return false;
        v = lines[k++].substr(key.size() + 2);
        return true;
    };
    auto number = [&](const std::string& key, double& d) {
        std::string v;
        if (!value(key, v)) return false;
        char* end = nullptr;
        d = std::strtod(v.c_str(), &end);
        return *end == 0 && !v.empty();
    };
    std::string v;
    if (!value("Number of fit ranges", v)) return false;
    const int count = std::stoi(v);
    ranges.assign(count, {});
    for (int r = 0; r < count; ++r) {
        const std::string n = std::to_string(r + 1);
        TChebRange& range = ranges[r];
        if (!value("FIT RANGE", v) || v != n) return false;
        if (!value("Fit type for range" + n, v) || (v != "LOG" && v != "LIN")) return false;
        range.Log = v == "LOG";
        if (!value("Order of fit range" + n, v)) return false;
        range.C.resize(std::stoi(v) + 1);
        if (!number("Zlower for fit range" + n, range.ZL) ||
            !number("Zupper for fit range" + n, range.ZU) ||
            !number("Lower Resist. limit for fit range" + n, range.Lower) ||
            !number("Upper Resist. limit for fit range" + n, range.Upper))
            return false;
        for (size_t i = 0; i < range.C.size(); ++i)
            if (!number("C(" + std::to_string(i) + ") Equation " + n, range.C[i])) return false;
    }
    return k == lines.size();
}

// The temperature as a reader of the file takes it: the first range listed that holds R.
double ReadTemperature(const std::vector<TChebRange>& ranges, double ohm) {
    for (const TChebRange& r : ranges)
        if (ohm >= r.Lower && ohm <= r.Upper) return ChebTemperature(r, ohm);
    ADD_FAILURE() << ohm << " ohm is in no range";
    return NAN;
}

}  // namespace

// Noisy points of known scatter: the fit leaves about that scatter, is much nearer the curve
// than the points are, splits only when one range cannot follow, touches at its limits, and
// reads back from its file to the same temperatures.
TEST(CurveFit, FitComesDownToTheNoiseAndReadsBack) {
    struct Case {
        const char* Name;
        double (*R)(double);
        double Lo, Hi;
        size_t Points;
        double Sigma;
        int Order;
        bool Log;
        size_t MinRanges, MaxRanges;
    };
    const Case cases[] = {
        // Four decades of R: T(log R) has a pole just past the warm end, which one range of
        // this order cannot follow.
        {"falling 1.5-300 K, order 10", Falling, 1.5, 300, 500, 0.005, 10, true, 2, MAX_FIT_RANGES},
        {"falling 1.5-300 K, order 12", Falling, 1.5, 300, 500, 0.002, 12, true, 2, MAX_FIT_RANGES},
        {"falling 1.5-20 K", Falling, 1.5, 20, 300, 0.005, 10, true, 1, 1},
        {"platinum 50-500 K", Platinum, 50, 500, 300, 0.005, 8, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMeasured m = Measure(c.R, c.Lo, c.Hi, c.Points, c.Sigma);
        TChebFit fit;
        std::string error;
        ASSERT_TRUE(FitChebyshev(m.Points, c.Order, fit, error)) << error;
        EXPECT_GE(fit.Ranges.size(), c.MinRanges);
        EXPECT_LE(fit.Ranges.size(), c.MaxRanges);
        EXPECT_NEAR(fit.Noise / c.Sigma, 1, 0.2);
        EXPECT_NEAR(fit.Rms / c.Sigma, 1, 0.15);

        const std::string cof = CofText(fit);
        std::vector<TChebRange> read;
        ASSERT_TRUE(ParseCof(cof, read)) << cof;
        ASSERT_EQ(read.size(), fit.Ranges.size());
        for (size_t r = 0; r < read.size(); ++r) {
            const TChebRange& f = fit.Ranges[r];
            EXPECT_EQ(read[r].Log, c.Log);
            EXPECT_EQ(read[r].C.size(), static_cast<size_t>(c.Order) + 1);
            for (int s = 0; s <= 20; ++s) {
                const double ohm = f.Lower + (f.Upper - f.Lower) * s / 20;
                EXPECT_NEAR(ChebTemperature(read[r], ohm), ChebTemperature(f, ohm), 1e-9);
            }
            if (r + 1 < read.size()) {
                // Neighbours touch, in rising temperature, and agree where they meet.
                const TChebRange& g = fit.Ranges[r + 1];
                const double shared = c.Log ? f.Lower : f.Upper;
                EXPECT_EQ(shared, c.Log ? g.Upper : g.Lower);
                EXPECT_NEAR(ChebTemperature(f, shared), ChebTemperature(g, shared), 2 * c.Sigma);
                EXPECT_LT(ChebTemperature(f, (f.Lower + f.Upper) / 2),
                          ChebTemperature(g, (g.Lower + g.Upper) / 2));
            }
        }

        // Against the curve without its noise, through the file: far better than the noise.
        // The residual is the fit minus the noisy point, so adding the point's noise back
        // gives the same difference.
        ASSERT_EQ(fit.Residuals.size(), m.Points.size());
        double ss = 0;
        for (size_t k = 0; k < m.Points.size(); ++k) {
            const double d = ReadTemperature(read, m.Points[k].R) - m.TrueT[k];
            EXPECT_NEAR(fit.Residuals[k] + (m.Points[k].T - m.TrueT[k]), d, 1e-9);
            ss += d * d;
        }
        const double rmsTrue = std::sqrt(ss / static_cast<double>(m.Points.size()));
        EXPECT_LT(rmsTrue, 0.4 * c.Sigma);
    }
}

// Whatever the draw of the noise, a range is split while it misfits: no stretch of the curve
// is left off by more than a few times the noise where a split would have followed it.
TEST(CurveFit, NoDrawOfTheNoiseLeavesAMisfitStanding) {
    const double sigma = 0.005;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const TMeasured m = Measure(Falling, 1.5, 300, 400, sigma, seed);
        TChebFit fit;
        std::string error;
        ASSERT_TRUE(FitChebyshev(m.Points, 10, fit, error)) << error;
        double ss = 0, worst = 0;
        for (size_t k = 0; k < m.Points.size(); ++k) {
            const double d = fit.Residuals[k] + (m.Points[k].T - m.TrueT[k]);
            ss += d * d;
            worst = std::max(worst, std::fabs(d));
        }
        EXPECT_LT(std::sqrt(ss / static_cast<double>(m.Points.size())), 0.4 * sigma);
        EXPECT_LT(worst, 3 * sigma);
    }
}

// A misread row stands out as the largest residual, in its decade too, and does not sway the
// noise estimate, which is a median over short windows.
TEST(CurveFit, StrayPointIsTheLargestResidualAndLeavesTheNoise) {
    TMeasured m = Measure(Falling, 1.5, 20, 300, 0.005);
    const size_t stray = 200;  // near 8 K
    m.Points[stray].T += 0.2;
    TChebFit fit;
    std::string error;
    ASSERT_TRUE(FitChebyshev(m.Points, 10, fit, error)) << error;
    EXPECT_NEAR(fit.Noise / 0.005, 1, 0.2);
    EXPECT_EQ(fit.MaxAt, stray);
    EXPECT_LT(fit.Residuals[stray], -0.15);  // the fit is below the point
    ASSERT_EQ(fit.Decades.size(), 2u);
    EXPECT_EQ(fit.Decades[0].From, 1);
    EXPECT_EQ(fit.Decades[1].From, 10);
    EXPECT_EQ(fit.Decades[0].At, stray);
    EXPECT_EQ(fit.Decades[0].Max, fit.Max);
    // The other decade's own largest, from its own points.
    const TDecadeResidual& d = fit.Decades[1];
    EXPECT_GE(m.Points[d.At].T, 10);
    EXPECT_EQ(d.Max, std::fabs(fit.Residuals[d.At]));
    for (size_t k = 0; k < m.Points.size(); ++k) {
        if (m.Points[k].T >= 10) {
            EXPECT_LE(std::fabs(fit.Residuals[k]), d.Max);
        }
    }
}

// Orders out of bounds, or more than the points can support, are refused with a message; one
// point more than terms is enough.
TEST(CurveFit, OrdersThePointsCannotSupportAreRefused) {
    struct Case {
        const char* Name;
        size_t Points;
        int Order;
        void (*Change)(std::vector<TCurvePoint>&);
        const char* Message;  // empty: fitted
    };
    const Case cases[] = {
        {"order 0", 50, 0, nullptr, "1 to 20"},
        {"order 21", 50, 21, nullptr, "1 to 20"},
        {"as many terms as points", 10, 9, nullptr, "more than 10 points, and there are 10"},
        {"one point more than terms", 10, 8, nullptr, ""},
        {"two resistances only", 20, 3,
         [](std::vector<TCurvePoint>& p) {
             for (size_t k = 0; k < p.size(); ++k)
                 p[k].R = k < p.size() / 2 ? 2000 : 1000;
         },
         "too few distinct resistances"},
        {"a resistance of 0", 20, 3, [](std::vector<TCurvePoint>& p) { p[10].R = 0; },
         "line 11: a resistance of 0 or below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TCurvePoint> points = Measure(Falling, 1.5, 20, c.Points, 0.005).Points;
        if (c.Change) c.Change(points);
        TChebFit fit;
        std::string error;
        const bool ok = FitChebyshev(points, c.Order, fit, error);
        EXPECT_EQ(ok, *c.Message == 0) << error;
        EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        if (ok) {
            EXPECT_EQ(fit.Ranges.size(), 1u);
        }
    }
}
