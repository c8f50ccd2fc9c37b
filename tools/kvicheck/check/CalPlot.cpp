/*
 * Turns the data of one calibration table into a finished SVG text. The findings are wrapped into
 * caption lines first, because the page height must be known before the document is opened; then
 * come the titles, the axes, the curve, the red rings and last the captions. Only points with two
 * finite values reach the axes, the curve and the rings, so a finding about another point shows in
 * the captions alone. Nothing is kept from one call to the next.
 */
#include "CalPlot.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "picture/Svg.h"
#include "history/KviScale.h"

namespace {

constexpr double WIDTH = 960, CHART_LEFT = 110, CHART_TOP = 80, CHART_WIDTH = 800,
                 CHART_HEIGHT = 480, LINE_HEIGHT = 18;
// Counts findings, not lines: at MAX_FINDING_LINES each, the captions can grow to 80 lines below
// the chart.
constexpr size_t MAX_CAPTION_LINES = 20;
constexpr size_t MAX_CAPTION_CHARS = 115;  // what fits beside the chart at 12 px
constexpr size_t MAX_FINDING_LINES = 4;

std::string CodeText(int code) {
    return code < 0 ? "invalid" : std::to_string(code);
}

// Lines of at most MAX_CAPTION_CHARS characters, broken at spaces (or inside a word longer
// than a line), at most MAX_FINDING_LINES of them, the last ending in "..." when text is left.
std::vector<std::string> Wrap(const std::string& s) {
    // Empty text gives no line at all. Text can only be left after the loop when all four lines
    // are filled, so back() below has a line to work on.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < s.size() && lines.size() < MAX_FINDING_LINES) {
        // Counted in characters: UTF-8 continuation bytes take no room.
        size_t end = at, chars = 0, lastSpace = std::string::npos;
        while (end < s.size() && chars < MAX_CAPTION_CHARS) {
            if (s[end] == ' ') lastSpace = end;
            ++end;
            while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
                ++end;
            ++chars;
        }
        // The cut fell inside a word, so the line ends at the last space instead. If the last
        // space of the first 115 characters is at 110, the line is 110 characters long and the
        // next starts at 111. A space at the very start does not count, as it would give an empty
        // line.
        if (end < s.size() && s[end] != ' ' && lastSpace != std::string::npos && lastSpace > at)
            end = lastSpace;
        lines.push_back(s.substr(at, end - at));
        at = end;
        // Dropping the spaces at a break also means that text with nothing but spaces left over
        // gets no "...".
        while (at < s.size() && s[at] == ' ')
            ++at;
    }
    if (at < s.size()) lines.back() += "...";
    return lines;
}

}  // namespace

std::string DrawCalibrationCurve(const TCalPlotData& data) {
    // A NaN or an infinity has no place on an axis and would spoil the range that Fit takes from
    // the values.
    std::vector<TKviCalPoint> drawn;
    for (const TKviCalPoint& p : data.Points)
        if (std::isfinite(p.Resistance) && std::isfinite(p.Temperature)) drawn.push_back(p);

    auto pointName = [](size_t n) { return "point " + std::to_string(n); };
    std::vector<std::vector<std::string>> captions;
    // One entry is pushed for each mark, even when Wrap returns no line, so that captions[k]
    // belongs to Marks[k]; the drawing loop at the end relies on it.
    for (size_t k = 0; k < std::min(data.Marks.size(), MAX_CAPTION_LINES); ++k) {
        const TCalMark& m = data.Marks[k];
        // rfind from position 0 asks whether the text starts with the name. For point 3, "is
        // empty" becomes "point 3: is empty", while "point 3 breaks the order" stays as it is.
        captions.push_back(
            Wrap((m.Point && m.Text.rfind(pointName(m.Point), 0) != 0 ? pointName(m.Point) + ": "
                                                                      : std::string()) +
                 m.Text));
    }
    // Marks past the caption limit and findings never listed are added up: 25 marks with 7 omitted
    // give 20 captions and "and 12 more".
    const size_t more = data.Marks.size() - captions.size() + data.MarksOmitted;
    size_t captionLines = more ? 1 : 0;
    for (const auto& c : captions)
        captionLines += c.size();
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
    for (const TKviCalPoint& p : drawn) {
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
        std::vector<std::pair<double, double>> line;
        for (const TKviCalPoint& p : drawn)
            line.push_back(chart.Map(p.Temperature, p.Resistance));
        doc.Polyline(line, "curve", HISTORY_PROBE.Hex(), 1.5);
        for (size_t k = 0; k < drawn.size(); ++k)
            doc.Circle(line[k].first, line[k].second, 3, "point", HISTORY_PROBE.Hex(),
                       HISTORY_PROBE.Hex(),
                       "point " + std::to_string(drawn[k].Number) + ": " +
                           TickText(drawn[k].Resistance) + " " + data.ResUnit + " at " +
                           TickText(drawn[k].Temperature) + " " + data.TempUnit);
    }

    // A point with several findings gets one ring and one number. All marks are gone through here,
    // including those past the caption limit.
    std::set<size_t> marked;
    for (const TCalMark& m : data.Marks) {
        if (!m.Point || !marked.insert(m.Point).second) continue;
        const auto it = std::find_if(drawn.begin(), drawn.end(),
                                     [&](const TKviCalPoint& p) { return p.Number == m.Point; });
        if (it == drawn.end()) continue;  // not a number: named in the caption only
        const auto [x, y] = chart.Map(it->Temperature, it->Resistance);
        doc.Circle(x, y, 8, "mark", "none", "#d00000");
        doc.Text(x + 10, y - 8, std::to_string(m.Point), "mark-label", 12,
                 TSvgDocument::TAnchor::Start, false, "#d00000");
    }

    double y = CHART_TOP + CHART_HEIGHT + 70;
    doc.Text(
        CHART_LEFT, y,
        data.Marks.empty() ? "No finding about the table." : "Findings (marked points in red):",
        "caption-head", 13);
    for (size_t k = 0; k < captions.size(); ++k) {
        const bool point = data.Marks[k].Point != 0;
        for (size_t l = 0; l < captions[k].size(); ++l) {
            y += LINE_HEIGHT;
            // Continuation lines are indented under their finding.
            doc.Text(CHART_LEFT + (l ? 16 : 0), y, captions[k][l], "finding", 12,
                     TSvgDocument::TAnchor::Start, false, point ? "#d00000" : "#000");
        }
    }
    if (more) {
        y += LINE_HEIGHT;
        doc.Text(CHART_LEFT, y, "and " + std::to_string(more) + " more", "finding-more", 12);
    }
    return doc.Finish();
}
