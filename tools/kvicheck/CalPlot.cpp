/*
 * Draws a calibration table as an SVG chart and returns the document text. Points with finite
 * coordinates pass through the chart's mapping to become a curve with dots, and marks then ring
 * points of that same set, matched by number. The findings follow as text below the chart. The
 * page height is fixed when the document is created, so the caption lines are counted first, by
 * the rule the caption code later follows.
 */
#include "CalPlot.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Svg.h"

namespace {

constexpr double WIDTH = 960, CHART_LEFT = 110, CHART_TOP = 80, CHART_WIDTH = 800,
                 CHART_HEIGHT = 480, LINE_HEIGHT = 18;
constexpr size_t MAX_CAPTION_LINES = 20;
// Counted in bytes of UTF-8, so text with accents is cut after fewer visible characters.
constexpr size_t MAX_CAPTION_CHARS = 150;

// Negative codes stand for a code that could not be used, so the subtitle shows a word instead of
// the number.
std::string CodeText(int code) {
    return code < 0 ? "invalid" : std::to_string(code);
}

// Cut at a character boundary of UTF-8.
std::string Shorten(const std::string& s) {
    if (s.size() <= MAX_CAPTION_CHARS) return s;
    size_t cut = MAX_CAPTION_CHARS;
    // s[cut] is the first byte to be dropped. If it continues a character, the cut moves back to
    // that character's lead byte: a two-byte character at 149 and 150 gives a cut of 149 and goes
    // entirely.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut) + "...";
}

}  // namespace

std::string DrawCalibrationCurve(const TCalPlotData& data) {
    std::vector<TCalPoint> drawn;
    for (const TCalPoint& p : data.Points)
        if (std::isfinite(p.Resistance) && std::isfinite(p.Temperature)) drawn.push_back(p);

    // The extra line is for "and N more". With 25 marks this is 21 lines, and the height becomes
    // 80 + 480 + 70 + 18 * 22 = 1026, the heading taking the remaining line.
    const size_t captionLines = std::min(data.Marks.size(), MAX_CAPTION_LINES) +
                                (data.Marks.size() > MAX_CAPTION_LINES ? 1 : 0);
    const double height = CHART_TOP + CHART_HEIGHT + 70 + LINE_HEIGHT * (captionLines + 1);
    TSvgDocument doc(WIDTH, height);

    const std::string points =
        data.PointCount == 1 ? "1 point" : std::to_string(data.PointCount) + " points";
    doc.Text(CHART_LEFT, 30, "Calibration table \"" + data.TableName + "\": " + points, "title",
             18);
    doc.Text(CHART_LEFT, 52,
             data.Source + " - resistance linearisation code " + CodeText(data.ResLin) +
                 ", temperature linearisation code " + CodeText(data.TempLin),
             "subtitle", 12);

    std::vector<double> xs, ys;
    for (const TCalPoint& p : drawn) {
        xs.push_back(p.Temperature);
        ys.push_back(p.Resistance);
    }
    // A thermometer's curve spans decades on both axes; logarithmic axes show all of it.
    TSvgChart chart(doc, CHART_LEFT, CHART_TOP, CHART_WIDTH, CHART_HEIGHT,
                    TChartAxis::Fit(xs, "Temperature (" + data.TempUnit + ")", true),
                    TChartAxis::Fit(ys, "Sensor reading, resistance (" + data.ResUnit + ")", true));
    chart.DrawAxes();

    if (drawn.empty()) {
        doc.Text(CHART_LEFT + CHART_WIDTH / 2, CHART_TOP + CHART_HEIGHT / 2, "No point to draw",
                 "empty", 16, TSvgDocument::TAnchor::Middle, false, "#c00");
    } else {
        // Kept parallel to drawn, so that line[k] is the mapped position of drawn[k] for the dots
        // below.
        std::vector<std::pair<double, double>> line;
        for (const TCalPoint& p : drawn)
            line.push_back(chart.Map(p.Temperature, p.Resistance));
        doc.Polyline(line, "curve", "#1f5fa8", 1.5);
        for (size_t k = 0; k < drawn.size(); ++k)
            doc.Circle(line[k].first, line[k].second, 3, "point", "#1f5fa8", "#1f5fa8",
                       "point " + std::to_string(drawn[k].Number) + ": " +
                           TickText(drawn[k].Resistance) + " " + data.ResUnit + " at " +
                           TickText(drawn[k].Temperature) + " " + data.TempUnit);
    }

    std::set<size_t> marked;
    for (const TCalMark& m : data.Marks) {
        // Point 0 means the finding concerns no single point. Several findings on one point get
        // one ring and one label.
        if (!m.Point || !marked.insert(m.Point).second) continue;
        // Searched by number, not by index, because leaving out non-finite points shifts the
        // positions in drawn.
        const auto it = std::find_if(drawn.begin(), drawn.end(),
                                     [&](const TCalPoint& p) { return p.Number == m.Point; });
        if (it == drawn.end()) continue;  // not a number: named in the caption only
        const auto [x, y] = chart.Map(it->Temperature, it->Resistance);
        doc.Circle(x, y, 8, "mark", "none", "#d00000");
        doc.Text(x + 10, y - 8, std::to_string(m.Point), "mark-label", 12,
                 TSvgDocument::TAnchor::Start, false, "#d00000");
    }

    auto pointName = [](size_t n) { return "point " + std::to_string(n); };
    double y = CHART_TOP + CHART_HEIGHT + 70;
    doc.Text(CHART_LEFT, y,
             data.Marks.empty() ? "No finding about the table."
                                : "Findings about the table (marked points in red):",
             "caption-head", 13);
    for (size_t k = 0; k < std::min(data.Marks.size(), MAX_CAPTION_LINES); ++k) {
        y += LINE_HEIGHT;
        const TCalMark& m = data.Marks[k];
        // The point's name is put in front unless the text already begins with it, which avoids
        // "point 7: point 7 ...".
        doc.Text(CHART_LEFT, y,
                 (m.Point && m.Text.rfind(pointName(m.Point), 0) != 0 ? pointName(m.Point) + ": "
                                                                      : std::string()) +
                     Shorten(m.Text),
                 "finding", 12, TSvgDocument::TAnchor::Start, false, m.Point ? "#d00000" : "#000");
    }
    if (data.Marks.size() > MAX_CAPTION_LINES) {
        y += LINE_HEIGHT;
        doc.Text(CHART_LEFT, y,
                 "and " + std::to_string(data.Marks.size() - MAX_CAPTION_LINES) + " more",
                 "finding-more", 12);
    }
    return doc.Finish();
}
