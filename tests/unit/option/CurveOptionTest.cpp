// A curve imported into the probe's file with kvicheck, then the probe set up by the option
// against the simulated controller: the controller holds the chosen breakpoints, as the single
// floats the table gives, and control goes to the probe.
#include <cmath>
#include <sstream>

#include "curve/Curve.h"
#include "Kvicheck.h"
#include "curve/CurveCommand.h"
#include "support/OptionFixture.h"

namespace {

class CurveOptionTest : public TOptionFixture {};

TEST_F(CurveOptionTest, ImportedTableIsWhatTheControllerReceives) {
    PutExample("CvCalvaro", "1234.cfg");
    // A falling curve of 2000 measured points, 1.5 K to 300 K.
    std::string text = "T R\n";
    std::vector<TCurvePoint> points;
    for (int k = 0; k < 2000; ++k) {
        const double t = 1.5 * std::pow(200.0, k / 1999.0), r = 10 * std::exp(std::sqrt(200 / t));
        char line[64];
        std::snprintf(line, sizeof line, "%.10g %.10g\n", t, r);
        text += line;
    }
    Put("CvCalvaro", "new.txt", text);
    std::ostringstream out, err;
    ASSERT_EQ(RunCurve({L"import", L"C:/CvCalvaro/KVI/new.txt", L"--into",
                        L"C:/CvCalvaro/KVI/1234.cfg", L"--force"},
                       out, err),
              KVICHECK_CLEAN)
        << out.str() << err.str();

    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"1234");
    EXPECT_EQ(Memo().back(), L"Temperature control active.");
    const sim::TSimTable table = sim::CalTable(3);
    EXPECT_TRUE(table.complete);
    ASSERT_EQ(table.count, 255);
    ASSERT_EQ(table.points.size(), 255u);
    // The points as the import chose them, in rising temperature.
    TCurve curve;
    std::string problem;
    ASSERT_TRUE(ReadCurve({text.begin(), text.end()}, TCurveForm::Auto, curve, problem));
    const std::vector<size_t> chosen =
        ChooseBreakpoints(curve.Points, 255, DefaultAxes(curve.Points));
    ASSERT_EQ(chosen.size(), 255u);
    for (int k = 1; k <= 255; ++k) {
        EXPECT_EQ(table.points.at(static_cast<uint8_t>(k)).first,
                  static_cast<float>(curve.Points[chosen[k - 1]].R))
            << k;
        EXPECT_EQ(table.points.at(static_cast<uint8_t>(k)).second,
                  static_cast<float>(curve.Points[chosen[k - 1]].T))
            << k;
    }
    OptionUninstall();
}

}  // namespace
