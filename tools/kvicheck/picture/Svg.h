#pragma once
// A small SVG writer and an x-y chart on it, for the pictures kvicheck draws. Texts are UTF-8.
// Every element carries a class so that tests can read a picture's structure back.
#include <string>
#include <utility>
#include <vector>

// Attributes of an element, written in the order they are set; values are escaped when written.
class TSvgAttrs {
  public:
    TSvgAttrs& Set(const char* name, std::string value) {
        attrs_.emplace_back(name, std::move(value));
        return *this;
    }

  private:
    friend class TSvgDocument;
    std::vector<std::pair<const char*, std::string>> attrs_;
};

class TSvgDocument {
  public:
    // Coordinates are written with `decimals` digits after the point.
    TSvgDocument(double width, double height, int decimals = 2);

    // Elements with attributes of the caller's choice, written after the element's position
    // (a polyline's points, being long, come last).
    void Rect(double x, double y, double w, double h, const TSvgAttrs& attrs);
    void Line(double x1, double y1, double x2, double y2, const TSvgAttrs& attrs);
    void Circle(double x, double y, double r, const TSvgAttrs& attrs);
    void Polyline(const std::vector<std::pair<double, double>>& points, const TSvgAttrs& attrs);
    void Text(double x, double y, const std::string& text, const TSvgAttrs& attrs);
    // A path from (x, y) on, in relative steps such as "l6,6m0,-6l-6,6".
    void Path(double x, double y, const std::string& steps, const TSvgAttrs& attrs);
    // What is drawn up to EndGroup, as one group.
    void BeginGroup(const TSvgAttrs& attrs);
    void EndGroup();
    // Diagonal stripes on a background, `size` apart, at `angle` degrees, for fill="url(#id)".
    void HatchPattern(const std::string& id, double size, const std::string& background,
                      const std::string& stripe, double stripeWidth, int angle = 45);
    // For a picture whose height is known only once it is drawn.
    void SetHeight(double height) { height_ = height; }
    // A coordinate as the document writes it.
    std::string Number(double v) const;

    void Line(double x1, double y1, double x2, double y2, const std::string& cls,
              const std::string& stroke, double width = 1);
    void Polyline(const std::vector<std::pair<double, double>>& points, const std::string& cls,
                  const std::string& stroke, double width = 1);
    // A circle with an optional tooltip.
    void Circle(double x, double y, double r, const std::string& cls, const std::string& fill,
                const std::string& stroke, const std::string& title = {});
    enum class TAnchor { Start, Middle, End };
    void Text(double x, double y, const std::string& text, const std::string& cls, double size = 12,
              TAnchor anchor = TAnchor::Start, bool vertical = false,
              const std::string& fill = "#000");
    void Rect(double x, double y, double w, double h, const std::string& cls,
              const std::string& fill, const std::string& stroke);

    // The whole document, closed.
    std::string Finish() const;

  private:
    void Attributes(const TSvgAttrs& attrs);

    double width_, height_;
    int decimals_;
    std::string defs_, body_;
};

// Text made safe for an SVG element or attribute.
std::string SvgEscape(const std::string& text);

// One axis of a chart: linear, or logarithmic when asked and every value is above 0.
struct TChartAxis {
    std::string Label;
    double Min = 0, Max = 1;
    bool Log = false;

    // An axis that holds `values`, logarithmic if `preferLog` and every value is positive and
    // they span more than a factor of ten.
    static TChartAxis Fit(const std::vector<double>& values, const std::string& label,
                          bool preferLog);
    // 0 at Min, 1 at Max.
    double Fraction(double v) const;
    // Values worth a tick and a label, inside [Min, Max].
    std::vector<double> Ticks() const;
};

// A chart: the plot area, both axes with ticks, grid and labels, a title and caption lines.
class TSvgChart {
  public:
    TSvgChart(TSvgDocument& doc, double left, double top, double width, double height, TChartAxis x,
              TChartAxis y);
    // Draws the frame, grid, ticks and axis labels.
    void DrawAxes();
    // Where a data point lands on the page.
    std::pair<double, double> Map(double x, double y) const;

  private:
    TSvgDocument& doc_;
    double left_, top_, width_, height_;
    TChartAxis x_, y_;
};

// A number as a tick label: short, without trailing zeros.
std::string TickText(double v);
