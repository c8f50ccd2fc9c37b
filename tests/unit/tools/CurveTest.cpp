// kvicheck curve: calibration curves in the three forms a service delivers, the breakpoints
// chosen for the least interpolation error, the probe table written and read back as the option
// reads it, and the export that imports back to the same table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

#include "curve/Curve.h"
#include "curve/CurveCommand.h"
#include "Kvicheck.h"
#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "config/KviCalTable.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "core/KviText.h"
#include "platform/headless/HeadlessControl.h"

namespace {

// A platinum thermometer by the Callendar-Van Dusen equation, R0 = 100 ohm.
double Platinum(double kelvin) {
    const double A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12, t = kelvin - 273.15;
    return 100 * (1 + A * t + B * t * t + (t < 0 ? C * (t - 100) * t * t * t : 0));
}

// A resistance that falls over several decades from 1.5 K to 300 K: R = R0 exp(sqrt(T0 / T)).
constexpr double R0 = 10, T0 = 200;
double Falling(double kelvin) {
    return R0 * std::exp(std::sqrt(T0 / kelvin));
}
double FallingT(double ohm) {
    const double l = std::log(ohm / R0);
    return T0 / (l * l);
}

// `n` temperatures equally spaced in log T.
std::vector<double> LogSpaced(double lo, double hi, size_t n) {
    std::vector<double> t;
    for (size_t k = 0; k < n; ++k)
        t.push_back(lo * std::pow(hi / lo, static_cast<double>(k) / static_cast<double>(n - 1)));
    return t;
}

std::string Num(double v, int digits = 10) {
    char b[40];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

std::string Curve340(const std::vector<double>& temps, int format = 4, int count = -1) {
    std::string s = "Sensor Model:   RX-TEST\r\nSerial Number:  S42\r\nData Format:    " +
                    std::to_string(format) +
                    "      (Log Ohms/Kelvin)\r\nSetPoint Limit: 300.0      (Kelvin)\r\n"
                    "Temperature coefficient:  1 (Negative)\r\nNumber of Breakpoints:   " +
                    std::to_string(count < 0 ? temps.size() : count) +
                    "\r\n\r\nNo.   Units      Temperature (K)\r\n\r\n";
    // Rows in rising units: falling temperature.
    for (size_t k = 0; k < temps.size(); ++k) {
        const double t = temps[temps.size() - 1 - k];
        s +=
            std::to_string(k + 1) + "  " + Num(std::log10(Falling(t)), 12) + "  " + Num(t) + "\r\n";
    }
    return s;
}

std::string MeasuredPoints(const std::vector<double>& temps, double (*r)(double)) {
    std::string s = "T/K\tR/Ohm\n";
    for (double t : temps)
        s += Num(t) + "\t" + Num(r(t)) + "\n";
    return s;
}

// A Chebyshev fit of the falling curve, computed here: T against Z = log10 R in three ranges,
// each interpolated at its Chebyshev nodes.
// With `margin`, each range's ZL..ZU reaches that far (in log10 ohm) beyond its edges, and
// limit lines give the edges, as calibration services write them.
std::string ChebyshevFit(int order = 14, bool truncate = false, double margin = 0) {
    const double edges[4] = {1.5, 8, 50, 300};
    std::string s = "Number of fit ranges: 3\n";
    for (int r = 0; r < 3; ++r) {
        const double zl = std::log10(Falling(edges[r + 1])) - margin,
                     zu = std::log10(Falling(edges[r])) + margin;
        const int n = order + 1;
        std::vector<double> c(n, 0);
        for (int k = 0; k < n; ++k) {
            const double theta = std::numbers::pi * (k + 0.5) / n, x = std::cos(theta);
            const double z = ((zu - zl) * x + zu + zl) / 2;
            const double t = FallingT(std::pow(10.0, z));
            for (int j = 0; j < n; ++j)
                c[j] += 2.0 / n * t * std::cos(j * theta);
        }
        c[0] /= 2;
        s += "FIT RANGE: " + std::to_string(r + 1) + "\nFit type for range" +
             std::to_string(r + 1) + ": LOG\nOrder of fit range" + std::to_string(r + 1) + ": " +
             std::to_string(order) + "\nZlower for fit range" + std::to_string(r + 1) + ": " +
             Num(zl, 17) + "\nZupper for fit range" + std::to_string(r + 1) + ": " + Num(zu, 17) +
             "\n";
        if (margin > 0)
            s += "Lower Resist. limit for fit range" + std::to_string(r + 1) + ": " +
                 Num(Falling(edges[r + 1]), 17) + "\nUpper Resist. limit for fit range" +
                 std::to_string(r + 1) + ": " + Num(Falling(edges[r]), 17) + "\n";
        for (int j = 0; j < n - (truncate && r == 2 ? 2 : 0); ++j)
            s += "C(" + std::to_string(j) + ") Equation " + std::to_string(r + 1) + ": " +
                 Num(c[j], 17) + "\n";
    }
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TCurve Read(const std::string& text) {
    TCurve curve;
    std::string error;
    EXPECT_TRUE(ReadCurve(Bytes(text), TCurveForm::Auto, curve, error)) << error;
    return curve;
}

// Each form read as what it is, every point on the curve it stands for.
TEST(CurveImport, TheThreeFormsReadTheCurveTheyHold) {
    const TCurve c340 = Read(Curve340(LogSpaced(1.5, 300, 200)));
    EXPECT_EQ(c340.Form, "340");
    EXPECT_EQ(c340.Model, "RX-TEST");
    EXPECT_EQ(c340.Serial, "S42");
    const TCurve points = Read(MeasuredPoints(LogSpaced(73, 800, 1500), Platinum));
    EXPECT_EQ(points.Form, "points");
    const TCurve fit = Read(ChebyshevFit());
    EXPECT_EQ(fit.Form, "cof");
    ASSERT_EQ(c340.Rows.size(), 200u);
    ASSERT_EQ(points.Points.size(), 1500u);
    ASSERT_GT(fit.Points.size(), 5000u);
    // In rising temperature, whatever the file's order.
    EXPECT_NEAR(c340.Points.front().T, 1.5, 1e-9);
    EXPECT_NEAR(c340.Points.back().T, 300, 1e-6);
    for (const TCurvePoint& p : c340.Rows)
        EXPECT_NEAR(p.R / Falling(p.T), 1, 1e-8);
    // Between its rows a format-4 curve is log10 R linear in T, which the table's choice and
    // its errors must follow, not the rows alone.
    ASSERT_GT(c340.Points.size(), 10 * c340.Rows.size());
    for (size_t k = 1; k + 1 < c340.Points.size(); ++k) {
        const TCurvePoint &a = c340.Points[k - 1], &b = c340.Points[k], &c = c340.Points[k + 1];
        if (b.Line) continue;  // a row: the line bends there
        const double expect =
            std::log10(a.R) + (std::log10(c.R) - std::log10(a.R)) * (b.T - a.T) / (c.T - a.T);
        ASSERT_NEAR(std::log10(b.R), expect, 1e-9) << "sample " << k;
    }
    for (const TCurvePoint& p : points.Points)
        EXPECT_NEAR(p.R / Platinum(p.T), 1, 1e-9);
    double worst = 0;
    for (const TCurvePoint& p : fit.Points)
        worst = std::max(worst, std::fabs(p.T - FallingT(p.R)));
    EXPECT_LT(worst, 1e-3) << "the fit evaluated against the curve it was made from";
    EXPECT_NEAR(fit.Points.front().T, 1.5, 1e-3);
    EXPECT_NEAR(fit.Points.back().T, 300, 1e-1);

    // Measured points in other dresses: semicolons with decimal commas, commas, UTF-16 and
    // Latin-1 text, CR LF.
    const std::string dressed[] = {
        "Temperatur (K);Widerstand (\xC3\x9C)\r\n4,2;1234,5\r\n10,5;987,25\r\n77,35;300\r\n",
        "T,R\n4.2,1234.5\n10.5,987.25\n77.35,300\n",
        "# measured\n4.2 1234.5\n10.5   987.25\n77.35\t300\n",
        "Temp\xE9rature R\n4.2 1234.5\n10.5 987.25\n77.35 300\n",
    };
    for (const std::string& text : dressed) {
        const TCurve c = Read(text);
        ASSERT_EQ(c.Points.size(), 3u) << text;
        EXPECT_DOUBLE_EQ(c.Points[1].T, 10.5) << text;
        EXPECT_DOUBLE_EQ(c.Points[1].R, 987.25) << text;
    }
    std::string utf16 = "\xFF\xFE";
    for (char c : dressed[0])
        utf16 += {c, '\0'};
    const TCurve wide = Read(utf16);
    EXPECT_EQ(wide.Points.size(), 3u);
}

// Broken sources are refused, the line or rows named.
TEST(CurveImport, BrokenSourcesAreRefusedWithTheirLine) {
    std::string wrongOrder = MeasuredPoints(LogSpaced(73, 800, 20), Platinum);
    wrongOrder += "500\t150\n";  // line 22, below its neighbours' resistance
    std::string twice = MeasuredPoints(LogSpaced(73, 800, 20), Platinum) + "73\t20.1\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {wrongOrder,
         "not monotonic: in order of temperature it mostly rises, and 1 point turns "
         "back (line 22)"},
        {twice, "the temperature 73 K comes twice (line 2 and line 22)"},
        {Curve340(LogSpaced(1.5, 300, 30), 4, 31),
         "the header gives 31 breakpoints and the file "
         "has 30"},
        {Curve340(LogSpaced(1.5, 300, 30), 2), "line 3: data format 2 is a diode's voltage curve"},
        {ChebyshevFit(14, true), "is of order 14 and has 13 of its 15 coefficients"},
        {"4.2 100\n5.0 x\n", "line 2: \"5.0 x\" is not a row of numbers"},
        {"Sensor Model: A\nColour: red\n", "the header has no \"Data Format:\" line"},
    };
    for (const Case& c : cases) {
        TCurve curve;
        std::string error;
        EXPECT_FALSE(ReadCurve(Bytes(c.text), TCurveForm::Auto, curve, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Tables as labs keep them: the columns are read as a header names them, or as --columns
// says, and what is no data (comments, a count, a trailing separator, empty breakpoints) is
// passed over; where nothing names three or more columns, the import asks for --columns.
TEST(CurveImport, TableLayoutsAreReadAsTheirHeadersSay) {
    struct Case {
        const char* what;
        std::string text;
        std::string columns;  // --columns, or empty
        std::string says;     // in the report's columns line, or in the error
        bool ok;
    };
    const Case cases[] = {
        {"sensor value first, named",
         "Resistance (Ohm),Temperature "
         "(K)\r\n1234.5,4.2\r\n987.25,10.5\r\n300,77.35\r\n0,0\r\n0,0\r\n",
         "", "1 resistance (ohm), 2 temperature (K), as the header on line 1 names them", true},
        {"four columns, an index, comments",
         "# run 12\n% bridge B\nn,T_K,R_Ohm,I_nA\n1,4.2,1234.5,10\n# a "
         "pause\n2,10.5,987.25,10\n3,77.35,300,30\n",
         "", "2 temperature (K), 3 resistance (ohm), as the header on line 3", true},
        {"a two-line header, blank-separated units",
         "Calibration of X12\nTemperature (K)   Resistance (ohms)\n\n4.2   1234.5\n10.5   "
         "987.25\n77.35   300\n",
         "", "as the header on line 2 names them", true},
        {"a count first, no header", "1\t4.2\t1234.5\n2\t10.5\t987.25\n3\t77.35\t300\n", "",
         "after a column that counts the rows", true},
        {"a trailing separator", "T;R;\n4,2;1234,5;\n10,5;987,25;\n77,35;300;\n", "",
         "1 temperature (K), 2 resistance (ohm), as the header", true},
        {"no header, sensor first, --columns", "1234.5 4.2\n987.25 10.5\n300 77.35\n", "R,T",
         "as --columns gives", true},
        {"four unnamed columns", "7,4.2,1234.5,1\n8,10.5,987.25,1\n9,77.35,300,1\n", "",
         "line 1: 4 columns and no header that names them: name them with --columns (for example "
         "--columns T,R,-,-)",
         false},
        {"no header, sensor first", "15233.9 1.4\n3854.6 10.5\n300 77.35\n", "",
         "line 1: a temperature of 15233.9 K in the column read as temperature: if the sensor "
         "value "
         "comes first, give --columns R,T",
         false},
        {"--columns of the wrong width", "4.2 1234.5\n10.5 987.25\n77.35 300\n", "-,T,R",
         "--columns names 3 columns and line 1: has 2", false},
    };
    for (const Case& c : cases) {
        TColumnRoles roles;
        std::string error;
        if (!c.columns.empty()) {
            ASSERT_TRUE(ParseColumnRoles(c.columns, roles, error)) << error;
        }
        TCurve curve;
        const bool ok = ReadCurve(Bytes(c.text), TCurveForm::Auto, roles, curve, error);
        ASSERT_EQ(ok, c.ok) << c.what << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
            continue;
        }
        EXPECT_NE(curve.Columns.find(c.says), std::string::npos) << c.what << ": " << curve.Columns;
        ASSERT_EQ(curve.Points.size(), 3u) << c.what;
        EXPECT_DOUBLE_EQ(curve.Points[0].T, 4.2) << c.what;
        EXPECT_DOUBLE_EQ(curve.Points[0].R, 1234.5) << c.what;
        EXPECT_DOUBLE_EQ(curve.Points[2].R, 300) << c.what;
    }
    // A .340 header of another generation: unknown lines and a coefficient of "---" are noted,
    // and the rows decide.
    std::string old340 = Curve340(LogSpaced(1.5, 300, 30));
    old340.replace(old340.find("Temperature coefficient:  1 (Negative)"), 38,
                   "Temperature coefficient: ---\r\nInterpolation Method: Lagrangian");
    const TCurve c = Read(old340);
    EXPECT_EQ(c.Rows.size(), 30u);
    EXPECT_EQ(c.Notes.size(), 2u);
}

// A range of a fit holds between its limit lines only, though its ZL..ZU reach beyond them:
// the curve is the union of the ranges within their limits, and spans exactly the limits.
TEST(CurveImport, FitRangesHoldOnlyWithinTheirLimits) {
    const TCurve fit = Read(ChebyshevFit(14, false, 0.05));
    ASSERT_EQ(fit.Ranges.size(), 3u);
    double worst = 0;
    for (const TCurvePoint& p : fit.Points)
        worst = std::max(worst, std::fabs(p.T - FallingT(p.R)));
    EXPECT_LT(worst, 1e-3);
    EXPECT_NEAR(fit.Points.front().T, 1.5, 1e-6);
    EXPECT_NEAR(fit.Points.back().T, 300, 1e-4);
    EXPECT_NEAR(fit.Points.front().R, Falling(1.5), Falling(1.5) * 1e-12);

    // The same fit with voltage limits is a diode's.
    std::string diode = ChebyshevFit(14, false, 0.05);
    for (size_t at; (at = diode.find("Resist.")) != std::string::npos;)
        diode.replace(at, 7, "Voltage");
    TCurve curve;
    std::string error;
    EXPECT_FALSE(ReadCurve(Bytes(diode), TCurveForm::Auto, curve, error));
    EXPECT_NE(error.find("line 7: the fit's limits are voltages: a diode's fit"), std::string::npos)
        << error;
}

// The chosen breakpoints against every choice of as many source points, on small smooth and
// noisy sources: none has a smaller largest error.
TEST(CurveImport, ChosenPointsAreAsGoodAsAnyChoice) {
    uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
    };
    for (const double scatter : {0.0, 2e-3, 2e-2}) {
        std::vector<TCurvePoint> p;
        for (double t : LogSpaced(1.5, 300, 15))
            p.push_back({t * (1 + scatter * noise()), Falling(t), 0});
        std::sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.T < b.T; });
        for (size_t count = 3; count <= 7; ++count) {
            double best = std::numeric_limits<double>::infinity();
            // Every set of inner points, as a bit mask over points 1 .. n-2.
            const size_t inner = p.size() - 2;
            for (uint32_t mask = 0; mask < (1u << inner); ++mask) {
                if (static_cast<size_t>(__builtin_popcount(mask)) != count - 2) continue;
                std::vector<size_t> pick{0};
                for (size_t k = 0; k < inner; ++k)
                    if (mask >> k & 1) pick.push_back(k + 1);
                pick.push_back(p.size() - 1);
                best = std::min(best, FitError(p, pick, TAxes::LogLog).Max);
            }
            const std::vector<size_t> chosen = ChooseBreakpoints(p, count, TAxes::LogLog);
            EXPECT_LE(chosen.size(), count);
            EXPECT_LE(FitError(p, chosen, TAxes::LogLog).Max, best * (1 + 2e-4) + 1e-12)
                << "scatter " << scatter << ", " << count << " points";
        }
    }
    // Rows far off the curve, where the longest segment from the start (to 14.5 K) leaves no
    // second segment that reaches the end, while a shorter one (to 6.8 K) does: the best three
    // points are off by 21.9 K at most, a sweep that makes each segment as long as it can gets
    // 41.5 K.
    const double t[] = {1.5,        3.19749467, 6.81598146, 14.5293763,
                        30.9717355, 117.602399, 224.43899,  300};
    const double r[] = {1034667.29, 27210.9788, 2251.79923, 408.599503,
                        126.94404,  57.0016799, 32.9400008, 22.6255924};
    std::vector<TCurvePoint> rough;
    for (size_t k = 0; k < 8; ++k)
        rough.push_back({t[k], r[k], 0});
    // Temperatures too close for their logarithms to differ: still both ends, in order.
    std::vector<TCurvePoint> flat;
    for (size_t k = 0; k < 40; ++k)
        flat.push_back(
            {72.5898 + 1e-15 * static_cast<double>(k), 19.0 + static_cast<double>(k), 0});
    const std::vector<size_t> few = ChooseBreakpoints(flat, 12, TAxes::Linear);
    ASSERT_GE(few.size(), 2u);
    EXPECT_EQ(few.front(), 0u);
    EXPECT_EQ(few.back(), flat.size() - 1);
    EXPECT_TRUE(std::is_sorted(few.begin(), few.end()));
    EXPECT_NEAR(FitError(rough, ChooseBreakpoints(rough, 3, TAxes::LogLog), TAxes::LogLog).Max,
                21.929, 0.01);
}

// The chosen breakpoints against equal steps of log T at the same count, on the dense falling
// source: the largest error at most a quarter (the operator guide quotes the figure).
TEST(CurveImport, ChosenBreakpointsBeatEqualSpacingInLogT) {
    std::vector<TCurvePoint> p;
    for (double t : LogSpaced(1.5, 300, 20000))
        p.push_back({t, Falling(t), 0});
    const TAxes axes = DefaultAxes(p);
    EXPECT_EQ(axes, TAxes::LogLog);
    const std::vector<size_t> chosen = ChooseBreakpoints(p, 255, axes);
    ASSERT_LE(chosen.size(), 255u);
    EXPECT_EQ(chosen.front(), 0u);
    EXPECT_EQ(chosen.back(), p.size() - 1);
    const double best = FitError(p, chosen, axes).Max;
    const double equal = FitError(p, EqualLogTBreakpoints(p, 255), axes).Max;
    std::printf("falling curve, 255 points: chosen %.4g mK, equal in log T %.4g mK (ratio %.3f)\n",
                best * 1000, equal * 1000, best / equal);
    EXPECT_LE(best, equal / 4);

    // A bound gives the fewest points that meet it, and no fewer than the best count needs.
    const std::vector<size_t> forBound = BreakpointsForError(p, best * 1.0001, axes);
    EXPECT_LE(forBound.size(), 255u);
    EXPECT_LE(FitError(p, forBound, axes).Max, best * 1.0001);
    const std::vector<size_t> fewer = ChooseBreakpoints(p, forBound.size() - 1, axes);
    EXPECT_GT(FitError(p, fewer, axes).Max, best * 1.0001);

    // Platinum rises: R against T, and its curve needs few points for a tight bound.
    std::vector<TCurvePoint> pt;
    for (double t : LogSpaced(73, 800, 5000))
        pt.push_back({t, Platinum(t), 0});
    EXPECT_EQ(DefaultAxes(pt), TAxes::Linear);
    const std::vector<size_t> ptChosen = ChooseBreakpoints(pt, 40, TAxes::Linear);
    EXPECT_LT(FitError(pt, ptChosen, TAxes::Linear).Max, 0.02);
    EXPECT_LT(FitError(pt, ptChosen, TAxes::Linear).Max,
              FitError(pt, EqualLogTBreakpoints(pt, 40), TAxes::Linear).Max / 2);

    // The controller's single floats: rounding moves little, and is reported.
    double rounding = 0;
    const TFitError asFloats = FitErrorAsFloats(p, chosen, axes, rounding);
    EXPECT_GT(rounding, 0);
    EXPECT_LT(rounding, 1e-4);
    EXPECT_NEAR(asFloats.Max, best, rounding * 1.01);
}

// Numbers in the table are the shortest text of the controller's single float.
TEST(CurveImport, TableNumbersAreTheShortestForTheSingleFloat) {
    EXPECT_EQ(TableNumber(4.2), "4.2");
    EXPECT_EQ(TableNumber(1234.56789), "1234.5679");  // "1234.568" is another float
    EXPECT_EQ(TableNumber(0.1 + 0.2), "0.3");
    for (double v : {1.0 / 3, 6061.583, 1e-7 * 7, 123456789.0})
        EXPECT_EQ(static_cast<float>(std::strtod(TableNumber(v).c_str(), nullptr)),
                  static_cast<float>(v))
            << v;
}

// Files under a drive root of their own.
class CurveCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        root_ = std::filesystem::temp_directory_path() /
                ("kvicheck-curve-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "C" / "KVI");
        plat::headless::SetDriveRoot(root_.string());
    }
    void TearDown() override {
        plat::headless::Reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::wstring Put(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ / "C" / "KVI" / name, std::ios::binary) << bytes;
        return L"C:/KVI/" + FromUtf8(name);
    }
    std::string Get(const std::string& name) {
        std::ifstream in(root_ / "C" / "KVI" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Run(const std::vector<std::wstring>& args) {
        std::ostringstream out, err;
        const int rc = RunCurve(args, out, err);
        out_ = out.str();
        err_ = err.str();
        return rc;
    }
    static std::string Example() {
        std::ifstream in(std::string(KVI_SOURCE_DIR) + "/examples/1234.cfg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The table the option loads from the data directory for a serial number.
    static std::vector<std::wstring> LoadedTable(const std::wstring& serial) {
        TKviIniFile ini;
        TKVICalData KVICalData;
        EXPECT_EQ(ini.LoadCfgFile(L"C:/KVI/", serial, CALVARO_EXE, KVICalData), 0);
        return SplitCommaText(KVICalData.ThermTable);
    }
    std::filesystem::path root_;
    std::string out_, err_;
};

// From each form, one command writes a probe file that differs from the old one only in its
// table, which the option loads as the 255 chosen points; the old file is not overwritten.
TEST_F(CurveCommandTest, ImportWritesTheTableIntoACopyOfTheProbeFile) {
    const std::wstring probe = Put("1234.cfg", Example());
    const std::pair<std::string, std::string> sources[] = {
        {"falling.340", Curve340(LogSpaced(1.5, 300, 3000))},
        {"falling.txt", MeasuredPoints(LogSpaced(1.5, 300, 3000), Falling)},
        {"falling.cof", ChebyshevFit()},
    };
    for (const auto& [name, text] : sources) {
        const std::wstring source = Put(name, text);
        ASSERT_EQ(Run({L"import", source, L"--into", probe, L"--out", L"C:/KVI/77.cfg", L"--plot",
                       L"C:/KVI/77.svg"}),
                  KVICHECK_CLEAN)
            << name << "\n"
            << out_ << err_;
        EXPECT_NE(out_.find("breakpoints: 255, largest error "), std::string::npos) << out_;
        EXPECT_NE(out_.find("interpolation assumed: piecewise linear, log R against log T"),
                  std::string::npos);
        EXPECT_NE(out_.find("check: clean"), std::string::npos) << out_;

        // Every line but the table's as it was.
        const std::string before = Example(), after = Get("77.cfg");
        std::istringstream a(before), b(after);
        size_t differing = 0, lines = 0;
        for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++lines)
            if (x != y) {
                ++differing;
                EXPECT_EQ(y.rfind("TABLE = \"KT-1050\", \"X1234\", 1, 1, \"Ohm/K\", ", 0), 0u);
            }
        EXPECT_EQ(differing, 1u);
        EXPECT_EQ(std::count(before.begin(), before.end(), '\n'),
                  std::count(after.begin(), after.end(), '\n'));

        const std::vector<std::wstring> items = LoadedTable(L"77");
        ASSERT_EQ(items.size(), 5u + 2 * 255);
        EXPECT_NEAR(std::stod(Utf8(items[6])), 1.5, 2e-3);  // rising temperature
        EXPECT_NEAR(std::stod(Utf8(items.back())), 300, 0.5);
        const std::string svg = Get("77.svg");
        EXPECT_NE(svg.find("class=\"largest\""), std::string::npos);
        size_t circles = 0;
        for (size_t at = svg.find("class=\"breakpoint\""); at != std::string::npos;
             at = svg.find("class=\"breakpoint\"", at + 1))
            ++circles;
        EXPECT_EQ(circles, 255u);
        std::filesystem::remove(root_ / "C" / "KVI" / "77.cfg");
    }
    // The old file stays unless asked; the probe file as it was.
    EXPECT_EQ(Run({L"import", Put("p.txt", MeasuredPoints(LogSpaced(2, 300, 400), Falling)),
                   L"--into", probe, L"--points", L"30"}),
              KVICHECK_BAD_ARGUMENT);
    EXPECT_NE(err_.find("exists: give --force to replace it"), std::string::npos) << err_;
    EXPECT_EQ(Get("1234.cfg"), Example());
    EXPECT_EQ(Run({L"import", L"C:/KVI/p.txt", L"--into", probe, L"--points", L"30", L"--force"}),
              KVICHECK_CLEAN)
        << err_;
    EXPECT_EQ(LoadedTable(L"1234").size(), 5u + 2 * 30);
}

// Without a probe file the table's value is printed; a bound picks the fewest points.
TEST_F(CurveCommandTest, ImportPrintsTheTableAndMeetsABound) {
    const std::wstring source = Put("pt.txt", MeasuredPoints(LogSpaced(73, 800, 2000), Platinum));
    ASSERT_EQ(Run({L"import", source, L"--max-error", L"5"}), KVICHECK_CLEAN) << err_;
    EXPECT_NE(out_.find("interpolation assumed: piecewise linear, R against T"), std::string::npos);
    const size_t at = out_.find("TABLE = \"unknown\", \"\", 1, 1, \"Ohm/K\", ");
    ASSERT_NE(at, std::string::npos) << out_;
    std::vector<TCurvePoint> p;
    for (double t : LogSpaced(73, 800, 2000))
        p.push_back({t, Platinum(t), 0});
    const size_t fewest = BreakpointsForError(p, 0.005, TAxes::Linear).size();
    const std::string line = out_.substr(at, out_.find('\n', at) - at);
    EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), ',')), 4 + 2 * fewest);
    EXPECT_NE(out_.find("breakpoints: " + std::to_string(fewest) + ", largest error"),
              std::string::npos);

    // A bound that needs more than the table holds is refused.
    EXPECT_EQ(Run({L"import", source, L"--max-error", L"0.00001"}), KVICHECK_ERRORS);
    EXPECT_NE(err_.find("the table holds 255"), std::string::npos) << err_;
    EXPECT_EQ(Run({L"import", source, L"--points", L"300"}), KVICHECK_BAD_ARGUMENT);
}

// A value out of its range is refused at its option, with the range, and the usage follows;
// nothing is read or written. "--" lets a file name begin with "-".
TEST_F(CurveCommandTest, ACommandLineRefusedNamesTheOptionAndItsRange) {
    const std::wstring source = Put("pt.txt", MeasuredPoints(LogSpaced(73, 800, 2000), Platinum));
    struct Case {
        std::vector<std::wstring> args;
        std::string message;
    };
    const Case cases[] = {
        {{L"--points", L"1"}, "--points takes 2 to 255"},
        {{L"--points", L"256"}, "--points takes 2 to 255"},
        {{L"--points=30x"}, "--points takes 2 to 255"},
        {{L"--max-error", L"0"}, "--max-error takes a number of mK above 0"},
        {{L"--max-error", L"inf"}, "--max-error takes a number of mK above 0"},
        {{L"--fit", L"21"}, "--fit takes the order of the fit, 1 to 20"},
        {{L"--axes", L"cubic"}, "--axes takes log"},
        {{L"--codes", L"4,1"}, "--codes takes the two linearisation codes"},
        {{L"--form", L"txt"}, "--form takes 340, points or cof"},
        {{L"--columns", L"T,T"}, "--columns"},
        {{L"--force=yes"}, "--force takes no value"},
        {{L"--into"}, "--into needs a value: PROBE.cfg"},
        {{L"--pionts", L"30"}, "unknown option \"--pionts\""},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> args = {L"import", source, L"--out", L"C:/KVI/new.cfg"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args), KVICHECK_BAD_ARGUMENT) << c.message;
        EXPECT_EQ(err_.rfind("kvicheck: " + c.message, 0), 0u) << err_;
        EXPECT_NE(err_.find("usage: kvicheck curve import"), std::string::npos) << c.message;
        EXPECT_EQ(out_, "") << c.message;
    }
    EXPECT_TRUE(Get("new.cfg").empty());

    EXPECT_EQ(Run({L"import", L"-pt.txt"}), KVICHECK_BAD_ARGUMENT);
    EXPECT_NE(err_.find("unknown option \"-pt.txt\""), std::string::npos) << err_;
    EXPECT_EQ(Run({L"import", L"--points", L"10", L"--", L"-pt.txt"}), KVICHECK_BAD_ARGUMENT);
    EXPECT_EQ(err_, "kvicheck: -pt.txt: no such file\n");
}

// Export writes the probe's table as a .340 curve; importing it gives back the same table.
TEST_F(CurveCommandTest, ExportImportsBackToTheSameTable) {
    const std::wstring probe = Put("1234.cfg", Example());
    ASSERT_EQ(Run({L"export", probe, L"C:/KVI/1234.340"}), KVICHECK_CLEAN) << err_;
    const std::string curve = Get("1234.340");
    // Log R against log T between the rows, as the table is read.
    EXPECT_NE(curve.find("Data Format:    5"), std::string::npos) << curve;
    EXPECT_NE(curve.find("Number of Breakpoints:   38"), std::string::npos);
    EXPECT_EQ(Run({L"export", probe, L"C:/KVI/1234.340"}), KVICHECK_BAD_ARGUMENT);

    const std::vector<std::wstring> before = LoadedTable(L"1234");
    ASSERT_EQ(Run({L"import", L"C:/KVI/1234.340", L"--into", probe, L"--out", L"C:/KVI/99.cfg"}),
              KVICHECK_CLEAN)
        << err_ << out_;
    const std::vector<std::wstring> after = LoadedTable(L"99");
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 5; k < before.size(); ++k)
        EXPECT_EQ(static_cast<float>(std::stod(Utf8(after[k]))),
                  static_cast<float>(std::stod(Utf8(before[k]))))
            << k;
}

// A measured table whose resistance turns back is refused with the way forward; --fit takes a
// smooth curve through it, reports its residuals, and a saved fit imports to the same table.
TEST_F(CurveCommandTest, NoisyTableIsFittedOnRequest) {
    uint32_t seed = 7;
    std::string text = "T (K)\tR (Ohm)\n";
    for (double t : LogSpaced(2, 300, 600)) {
        seed = seed * 1664525u + 1013904223u;
        const double n = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
        text += Num(t) + "\t" + Num(Falling(t) * (1 + 1e-2 * n)) + "\n";
    }
    const std::wstring source = Put("noisy.txt", text);
    EXPECT_EQ(Run({L"import", source}), KVICHECK_ERRORS);
    EXPECT_NE(err_.find("points turn back"), std::string::npos) << err_;
    EXPECT_NE(err_.find("--fit N"), std::string::npos) << err_;

    ASSERT_EQ(Run({L"import", source, L"--fit", L"10", L"--save-fit", L"C:/KVI/n.cof", L"--out",
                   L"C:/KVI/fit.cfg", L"--plot", L"C:/KVI/fit.svg"}),
              KVICHECK_CLEAN)
        << err_ << out_;
    EXPECT_NE(out_.find("source: a least-squares Chebyshev fit of order 10"), std::string::npos)
        << out_;
    EXPECT_NE(out_.find("fit residuals (fit minus row): RMS "), std::string::npos);
    EXPECT_NE(out_.find("largest fit residual per decade of temperature:\n  1 K to 10 K: "),
              std::string::npos);
    EXPECT_NE(Get("fit.svg").find("class=\"residual\""), std::string::npos);
    const std::string fitted = Get("fit.cfg");

    ASSERT_EQ(Run({L"import", L"C:/KVI/n.cof", L"--out", L"C:/KVI/cof.cfg"}), KVICHECK_CLEAN)
        << err_;
    EXPECT_EQ(Get("cof.cfg"), fitted);
    // A fit is for measured points only.
    EXPECT_EQ(Run({L"import", L"C:/KVI/n.cof", L"--fit", L"5"}), KVICHECK_ERRORS);
    EXPECT_NE(err_.find("--fit is for a table of measured points"), std::string::npos) << err_;
}

// The table line is replaced in the file's own encoding, the bytes around it untouched.
TEST(CurveImport, ReplacedTableKeepsEveryOtherByte) {
    const std::string text =
        "; probe\r\n[CA_FSETTLE_PID]\r\nNearKp = 3.2\r\n[THERM]\r\nTABLE = \"M, x\", s, 1, 1, "
        "Ohm/K, 9, 1, 8, 2 ; old\r\nMR THERM = 1\r\n";
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(ReplaceTablePairs(Bytes(text), ", 5, 3, 4, 4", out, error)) << error;
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "; probe\r\n[CA_FSETTLE_PID]\r\nNearKp = 3.2\r\n[THERM]\r\nTABLE = \"M, x\", s, 1, "
              "1, Ohm/K, 5, 3, 4, 4 ; old\r\nMR THERM = 1\r\n");

    std::string wide = "\xFF\xFE";
    for (char c : text)
        wide += {c, '\0'};
    ASSERT_TRUE(ReplaceTablePairs(Bytes(wide), ", 5, 3, 4, 4", out, error)) << error;
    std::string narrow;
    for (size_t k = 2; k < out.size(); k += 2) {
        EXPECT_EQ(out[k + 1], 0);
        narrow += static_cast<char>(out[k]);
    }
    EXPECT_NE(narrow.find("Ohm/K, 5, 3, 4, 4 ; old\r\nMR THERM"), std::string::npos) << narrow;

    EXPECT_FALSE(ReplaceTablePairs(Bytes("[THERM]\nTABLE = a, b, 1\n"), ", 1, 2", out, error));
    EXPECT_NE(error.find("line 2: the table has no five leading items"), std::string::npos);
    EXPECT_FALSE(ReplaceTablePairs(Bytes("[X]\nA = 1\n"), ", 1, 2", out, error));
}

}  // namespace
