/*
 * Builds SVG pictures as text and plots x-y charts on them. The drawing calls append finished
 * elements to one body string, so call order is paint order and a later shape covers an earlier
 * one, while patterns gather in a second string. Finish wraps both in the svg element and changes
 * nothing, so it can be called again after more drawing. A chart keeps a reference to its
 * document, which must outlive it; its axes turn data values into fractions, and the chart turns
 * these into page coordinates.
 */
#include "Svg.h"

#include "history/KviScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// One pass over the bytes, so an ampersand just written is not escaped again; text escaped
// beforehand would be escaped twice. The cast to unsigned matters where char is signed: UTF-8
// bytes above 0x7F would otherwise be negative and be taken for control characters. A carriage
// return becomes a space.
std::string SvgEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    out += ' ';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

TSvgDocument::TSvgDocument(double width, double height, int decimals)
    : width_(width), height_(height), decimals_(decimals) {}

// With two decimals 12.5 gives 12.50. snprintf cuts off what does not fit the 32 bytes instead of
// writing past them.
std::string TSvgDocument::Number(double v) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals_, v);
    return buf;
}

// The leading space lets the pairs follow a tag name or a closing quote directly. Names are
// written unescaped and are held as bare pointers, so they must be literals or outlive the call.
void TSvgDocument::Attributes(const TSvgAttrs& attrs) {
    for (const auto& [name, value] : attrs.attrs_) {
        body_ += ' ';
        body_ += name;
        body_ += "=\"" + SvgEscape(value) + '"';
    }
}

// A negative width or height is an error in SVG, so both are raised to 0: the element stays in the
// document but paints nothing.
void TSvgDocument::Rect(double x, double y, double w, double h, const TSvgAttrs& attrs) {
    body_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
             Number(std::max(w, 0.0)) + "\" height=\"" + Number(std::max(h, 0.0)) + '"';
    Attributes(attrs);
    body_ += "/>\n";
}

void TSvgDocument::Line(double x1, double y1, double x2, double y2, const TSvgAttrs& attrs) {
    body_ += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
             "\" y2=\"" + Number(y2) + '"';
    Attributes(attrs);
    body_ += "/>\n";
}

void TSvgDocument::Circle(double x, double y, double r, const TSvgAttrs& attrs) {
    body_ += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(r) + '"';
    Attributes(attrs);
    body_ += "/>\n";
}

void TSvgDocument::Polyline(const std::vector<std::pair<double, double>>& points,
                            const TSvgAttrs& attrs) {
    body_ += "<polyline";
    Attributes(attrs);
    body_ += " points=\"";
    // The separator goes before every point but the first: 0.00,1.00 2.00,3.00. Without points the
    // list is empty, which is valid and draws nothing.
    for (size_t k = 0; k < points.size(); ++k)
        body_ += (k ? " " : "") + Number(points[k].first) + "," + Number(points[k].second);
    body_ += "\"/>\n";
}

void TSvgDocument::Text(double x, double y, const std::string& text, const TSvgAttrs& attrs) {
    body_ += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + '"';
    Attributes(attrs);
    body_ += ">" + SvgEscape(text) + "</text>\n";
}

// The steps follow the start without a separator, so they must begin with a command letter: (1, 2)
// and "l6,6" give M1.00,2.00l6,6.
void TSvgDocument::Path(double x, double y, const std::string& steps, const TSvgAttrs& attrs) {
    body_ += "<path d=\"M" + Number(x) + "," + Number(y) + SvgEscape(steps) + '"';
    Attributes(attrs);
    body_ += "/>\n";
}

// Groups may nest, but no depth is kept: each call needs its EndGroup before Finish, or the
// document is not well-formed XML.
void TSvgDocument::BeginGroup(const TSvgAttrs& attrs) {
    body_ += "<g";
    Attributes(attrs);
    body_ += ">\n";
}

void TSvgDocument::EndGroup() {
    body_ += "</g>\n";
}

// Goes into defs_, so the pattern may be added before or after the shapes that use it. The stripe
// runs straight down the tile's left edge and the rotation slants the whole tiling. The size
// counts in drawing units, not as a share of the filled shape.
void TSvgDocument::HatchPattern(const std::string& id, double size, const std::string& background,
                                const std::string& stripe, double stripeWidth, int angle) {
    const std::string n = Number(size);
    defs_ += "<pattern id=\"" + SvgEscape(id) + "\" width=\"" + n + "\" height=\"" + n +
             "\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(" +
             std::to_string(angle) + ")\"><rect width=\"" + n + "\" height=\"" + n + "\" fill=\"" +
             SvgEscape(background) + "\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"" + n +
             "\" stroke=\"" + SvgEscape(stripe) + "\" stroke-width=\"" + Number(stripeWidth) +
             "\"/></pattern>\n";
}

// In this and the other overloads with a class, the class and colours are written unescaped, so
// they must be plain attribute text without quotes or markup.
void TSvgDocument::Line(double x1, double y1, double x2, double y2, const std::string& cls,
                        const std::string& stroke, double width) {
    body_ += "<line class=\"" + cls + "\" x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) +
             "\" x2=\"" + Number(x2) + "\" y2=\"" + Number(y2) + "\" stroke=\"" + stroke +
             "\" stroke-width=\"" + Number(width) + "\"/>\n";
}

void TSvgDocument::Polyline(const std::vector<std::pair<double, double>>& points,
                            const std::string& cls, const std::string& stroke, double width) {
    body_ += "<polyline class=\"" + cls + "\" fill=\"none\" stroke=\"" + stroke +
             "\" stroke-width=\"" + Number(width) + "\" points=\"";
    for (size_t k = 0; k < points.size(); ++k)
        body_ += (k ? " " : "") + Number(points[k].first) + "," + Number(points[k].second);
    body_ += "\"/>\n";
}

void TSvgDocument::Circle(double x, double y, double r, const std::string& cls,
                          const std::string& fill, const std::string& stroke,
                          const std::string& title) {
    body_ += "<circle class=\"" + cls + "\" cx=\"" + Number(x) + "\" cy=\"" + Number(y) +
             "\" r=\"" + Number(r) + "\" fill=\"" + fill + "\" stroke=\"" + stroke +
             "\" stroke-width=\"1.5\"";
    // SVG viewers show a title child as the tooltip, so the element can close itself only when
    // there is none.
    if (title.empty()) {
        body_ += "/>\n";
    } else {
        body_ += "><title>" + SvgEscape(title) + "</title></circle>\n";
    }
}

void TSvgDocument::Text(double x, double y, const std::string& text, const std::string& cls,
                        double size, TAnchor anchor, bool vertical, const std::string& fill) {
    const char* a = anchor == TAnchor::Start    ? "start"
                    : anchor == TAnchor::Middle ? "middle"
                                                : "end";
    body_ += "<text class=\"" + cls + "\" x=\"" + Number(x) + "\" y=\"" + Number(y) +
             "\" font-family=\"sans-serif\" font-size=\"" + Number(size) + "\" text-anchor=\"" + a +
             "\" fill=\"" + fill + "\"";
    // Turns the text about its own anchor point, so (x, y) stays put and the text reads upwards;
    // Middle then centres it vertically on y.
    if (vertical) body_ += " transform=\"rotate(-90 " + Number(x) + " " + Number(y) + ")\"";
    body_ += ">" + SvgEscape(text) + "</text>\n";
}

void TSvgDocument::Rect(double x, double y, double w, double h, const std::string& cls,
                        const std::string& fill, const std::string& stroke) {
    body_ += "<rect class=\"" + cls + "\" x=\"" + Number(x) + "\" y=\"" + Number(y) +
             "\" width=\"" + Number(w) + "\" height=\"" + Number(h) + "\" fill=\"" + fill +
             "\" stroke=\"" + stroke + "\"/>\n";
}

// The size is read here, so SetHeight works at any time before. The white background comes ahead
// of the body, or it would cover the drawing.
std::string TSvgDocument::Finish() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           Number(width_) + "\" height=\"" + Number(height_) + "\" viewBox=\"0 0 " +
           Number(width_) + " " + Number(height_) + "\">\n" +
           (defs_.empty() ? "" : "<defs>\n" + defs_ + "</defs>\n") +
           "<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" + body_ +
           "</svg>\n";
}

// ---- Axes -----------------------------------------------------------------------------------

TChartAxis TChartAxis::Fit(const std::vector<double>& values, const std::string& label,
                           bool preferLog) {
    TChartAxis a;
    a.Label = label;
    std::vector<double> finite;
    for (double v : values)
        if (std::isfinite(v)) finite.push_back(v);
    // Without a finite value the axis keeps its defaults, linear from 0 to 1, which Fraction and
    // Ticks can work with.
    if (finite.empty()) return a;
    const auto [lo, hi] = std::minmax_element(finite.begin(), finite.end());
    a.Min = *lo;
    a.Max = *hi;
    // The test for a positive minimum comes first and guards the division. The span must exceed
    // ten: 1 to 10 stays linear, 1 to 11 does not.
    a.Log = preferLog && a.Min > 0 && a.Max / a.Min > 10;
    if (a.Log) {
        // Widened to whole decades, which Ticks relies on when it starts at Min: 3 to 400 becomes
        // 1 to 1000.
        a.Min = std::pow(10.0, std::floor(std::log10(a.Min)));
        a.Max = std::pow(10.0, std::ceil(std::log10(a.Max)));
        return a;
    }
    // Equal ends would make Fraction divide by zero and the step below take the logarithm of 0. A
    // lone 50 gets the axis 45 to 55, a lone 0 gets -1 to 1.
    if (a.Min == a.Max) {
        const double pad = a.Min == 0 ? 1 : std::fabs(a.Min) * 0.1;
        a.Min -= pad;
        a.Max += pad;
    }
    // Round outwards to the tick step so the curve does not touch the frame.
    const double step = std::pow(10.0, std::floor(std::log10((a.Max - a.Min) / 2)));
    // For 2 to 47 half the span is 22.5, so the step is 10 and the axis runs from 0 to 50.
    a.Min = std::floor(a.Min / step) * step;
    a.Max = std::ceil(a.Max / step) * step;
    return a;
}

// Not clamped: a value off the axis gives less than 0 or more than 1. A logarithmic axis needs v
// above 0; on 1 to 1000, 10 lies at a third.
double TChartAxis::Fraction(double v) const {
    if (Log) return (std::log10(v) - std::log10(Min)) / (std::log10(Max) - std::log10(Min));
    return (v - Min) / (Max - Min);
}

std::vector<double> TChartAxis::Ticks() const {
    std::vector<double> ticks;
    if (Log) {
        const int decades = static_cast<int>(std::lround(std::log10(Max / Min)));
        // Few decades: label 1, 2 and 5 of each; many: the decades alone.
        const std::vector<double> steps =
            decades <= 3 ? std::vector<double>{1, 2, 5} : std::vector<double>{1};
        // The slack of 1.0001 keeps rounding in the repeated multiplication from losing the top
        // decade. From 1 to 1000 this gives ten ticks, 1, 2, 5 up to 500 and 1000; the inner test
        // drops 2000 and 5000.
        for (double d = Min; d <= Max * 1.0001; d *= 10)
            for (double s : steps)
                if (d * s <= Max * 1.0001) ticks.push_back(d * s);
        return ticks;
    }
    // A chart is wide enough for a dozen labels.
    return TicksWithin(Min, Max, TickStep(Max - Min, 12));
}

// Six significant digits hide binary rounding, so 0.30000000000000004 reads 0.3, while 1234567
// turns into 1.23457e+06.
std::string TickText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// ---- The chart ------------------------------------------------------------------------------

TSvgChart::TSvgChart(TSvgDocument& doc, double left, double top, double width, double height,
                     TChartAxis x, TChartAxis y)
    : doc_(doc),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      x_(std::move(x)),
      y_(std::move(y)) {}

// SVG's y grows downwards, hence 1 minus the fraction: with top 20 and height 100, a fraction of
// 0.25 lands at 95.
std::pair<double, double> TSvgChart::Map(double x, double y) const {
    return {left_ + x_.Fraction(x) * width_, top_ + (1 - y_.Fraction(y)) * height_};
}

// Call it before drawing the data, or the grid lies over the curve. Labels reach 60 units left of
// the plot area and 40 below it, so the caller's margins must hold them.
void TSvgChart::DrawAxes() {
    const double bottom = top_ + height_, right = left_ + width_;
    for (double t : x_.Ticks()) {
        const double px = left_ + x_.Fraction(t) * width_;
        doc_.Line(px, top_, px, bottom, "grid", "#ddd");
        doc_.Line(px, bottom, px, bottom + 5, "tick", "#000");
        doc_.Text(px, bottom + 18, TickText(t), "tick-label x", 11, TSvgDocument::TAnchor::Middle);
    }
    for (double t : y_.Ticks()) {
        const double py = top_ + (1 - y_.Fraction(t)) * height_;
        doc_.Line(left_, py, right, py, "grid", "#ddd");
        doc_.Line(left_ - 5, py, left_, py, "tick", "#000");
        doc_.Text(left_ - 8, py + 4, TickText(t), "tick-label y", 11, TSvgDocument::TAnchor::End);
    }
    // After the grid, so that the frame covers the ends of its lines; without a fill it hides
    // nothing inside.
    doc_.Rect(left_, top_, width_, height_, "frame", "none", "#000");
    doc_.Text(left_ + width_ / 2, bottom + 40, x_.Label + (x_.Log ? ", logarithmic" : ""),
              "axis-label x", 13, TSvgDocument::TAnchor::Middle);
    doc_.Text(left_ - 60, top_ + height_ / 2, y_.Label + (y_.Log ? ", logarithmic" : ""),
              "axis-label y", 13, TSvgDocument::TAnchor::Middle, true);
}
