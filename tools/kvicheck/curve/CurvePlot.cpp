/*
 * Builds one SVG document of two or three stacked charts and returns its text from Finish. The top
 * chart holds the curve and its breakpoints, and the next holds the interpolation error in mK. A
 * third holds the residuals when rows and residuals of equal, non-zero count are given. The errors
 * and their maximum are computed with the same `chosen` and `axes`, so the marked peak lies on the
 * drawn line. The curve must hold points, since its last one is read unconditionally.
 */
#include "CurvePlot.h"

#include <algorithm>
#include <cstdio>

#include "picture/Svg.h"
#include "history/KviScale.h"

namespace {
// The charts stack downwards, each top derived from the one above: the error chart starts at 80 +
// 380 + 80 = 540 and the residuals at 540 + 260 + 80 = 880. The page is then 870 high without a
// fit and 1210 with one.
constexpr double WIDTH = 960, LEFT = 110, CHART_WIDTH = 800, TOP = 80, CURVE_HEIGHT = 380,
                 ERROR_TOP = TOP + CURVE_HEIGHT + 80, ERROR_HEIGHT = 260,
                 RESIDUAL_TOP = ERROR_TOP + ERROR_HEIGHT + 80;
// The curve is the probe's: drawn in the probe's colour of the record picture and the window.
const std::string kLine = HISTORY_PROBE.Hex();
// More source points than this are drawn thinned: the line looks the same.
constexpr size_t MAX_DRAWN = 4000;
}  // namespace

std::string DrawCurveImport(const TCurve& curve, const std::vector<size_t>& chosen, TAxes axes,
                            const std::string& source, const std::vector<TCurvePoint>* fittedRows,
                            const std::vector<double>* residuals) {
    // Residuals are matched to rows by index, so unequal counts would pair them wrongly, and an
    // empty list would break the front() and back() calls of the third chart. In either case the
    // picture falls back to two charts.
    const bool fit =
        fittedRows && residuals && residuals->size() == fittedRows->size() && !fittedRows->empty();
    const auto& p = curve.Points;
    const std::vector<double> errors = PointErrors(p, chosen, axes);
    const TFitError e = FitError(p, chosen, axes);
    TSvgDocument doc(WIDTH, (fit ? RESIDUAL_TOP + ERROR_HEIGHT : ERROR_TOP + ERROR_HEIGHT) + 70);
    char buf[200];
    std::snprintf(buf, sizeof buf, "Curve import: %zu breakpoints of %zu source points",
                  chosen.size(), p.size());
    doc.Text(LEFT, 30, buf, "title", 18);
    std::snprintf(buf, sizeof buf, "largest interpolation error %.3g mK at %.6g K (%s)",
                  e.Max * 1000, p[e.MaxAt].T, AxesName(axes));
    doc.Text(LEFT, 52, source + " - " + buf, "subtitle", 12);

    // Whole division: 7999 points still give a stride of 1, and 8000 give 2, which draws 4000.
    const size_t stride = std::max<size_t>(1, p.size() / MAX_DRAWN);
    std::vector<double> ts, rs, es;
    for (size_t k = 0; k < p.size(); ++k) {
        ts.push_back(p[k].T);
        rs.push_back(p[k].R);
        es.push_back(errors[k] * 1000);
    }
    TSvgChart top(doc, LEFT, TOP, CHART_WIDTH, CURVE_HEIGHT,
                  TChartAxis::Fit(ts, "Temperature (K)", true),
                  TChartAxis::Fit(rs, "Resistance (Ohm)", true));
    top.DrawAxes();
    std::vector<std::pair<double, double>> line;
    for (size_t k = 0; k < p.size(); k += stride)
        line.push_back(top.Map(p[k].T, p[k].R));
    // A stride above 1 can step over the last point, which would end the line short of the curve.
    line.push_back(top.Map(p.back().T, p.back().R));
    doc.Polyline(line, "source", kLine, 1.5);
    if (fit)
        for (const TCurvePoint& r : *fittedRows) {
            const auto [x, y] = top.Map(r.T, r.R);
            doc.Circle(x, y, 1.5, "row", "none", "#555555");
        }
    for (size_t c : chosen) {
        const auto [x, y] = top.Map(p[c].T, p[c].R);
        std::snprintf(buf, sizeof buf, "%.7g Ohm at %.7g K", p[c].R, p[c].T);
        doc.Circle(x, y, 2.5, "breakpoint", "#d00000", "#d00000", buf);
    }

    TChartAxis errAxis = TChartAxis::Fit(es, "Interpolation error (mK)", false);
    // A zero base makes the height of the line read as the size of the error.
    errAxis.Min = 0;
    TSvgChart bottom(doc, LEFT, ERROR_TOP, CHART_WIDTH, ERROR_HEIGHT,
                     TChartAxis::Fit(ts, "Temperature (K)", true), errAxis);
    bottom.DrawAxes();
    std::vector<std::pair<double, double>> err;
    for (size_t k = 0; k < p.size(); k += stride) {
        // The largest error of the points each drawn point stands for.
        double worst = 0;
        for (size_t j = k; j < std::min(p.size(), k + stride); ++j)
            worst = std::max(worst, es[j]);
        // Plotting the group's maximum keeps a narrow peak that plain thinning could skip. It is
        // placed at the group's first temperature, while the circle below uses the peak's own.
        err.push_back(bottom.Map(p[k].T, worst));
    }
    doc.Polyline(err, "error", kLine, 1);
    const auto [mx, my] = bottom.Map(p[e.MaxAt].T, e.Max * 1000);
    doc.Circle(mx, my, 6, "largest", "none", "#d00000");
    std::snprintf(buf, sizeof buf, "%.3g mK at %.6g K", e.Max * 1000, p[e.MaxAt].T);
    // Right of x = 110 + 0.7 * 800 = 670 the label goes to the left of its circle, so that it does
    // not run off the page.
    doc.Text(
        mx + (mx > LEFT + CHART_WIDTH * 0.7 ? -10 : 10), my - 8, buf, "largest-label", 12,
        mx > LEFT + CHART_WIDTH * 0.7 ? TSvgDocument::TAnchor::End : TSvgDocument::TAnchor::Start,
        false, "#d00000");
    if (fit) {
        // The fit minus each measured row: scatter about zero is the rows' noise, a bend is a
        // fit that does not follow them.
        std::vector<double> rt, rm;
        for (size_t k = 0; k < fittedRows->size(); ++k) {
            rt.push_back((*fittedRows)[k].T);
            rm.push_back((*residuals)[k] * 1000);
        }
        TSvgChart third(doc, LEFT, RESIDUAL_TOP, CHART_WIDTH, ERROR_HEIGHT,
                        TChartAxis::Fit(rt, "Temperature (K)", true),
                        TChartAxis::Fit(rm, "Fit minus measured row (mK)", false));
        third.DrawAxes();
        std::vector<std::pair<double, double>> zero{third.Map(rt.front(), 0),
                                                    third.Map(rt.back(), 0)};
        doc.Polyline(zero, "zero", "#888888", 1);
        // Residual points are drawn without thinning, because a single stray row is what a reader
        // looks for here.
        for (size_t k = 0; k < rt.size(); ++k) {
            const auto [x, y] = third.Map(rt[k], rm[k]);
            std::snprintf(buf, sizeof buf, "%.4g mK at %.6g K (line %zu)", rm[k], rt[k],
                          (*fittedRows)[k].Line);
            doc.Circle(x, y, 2, "residual", kLine, kLine, buf);
        }
    }
    return doc.Finish();
}
