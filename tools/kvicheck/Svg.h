#pragma once
// A small SVG writer and an x-y chart on it, for the pictures kvicheck draws. Texts are UTF-8.
// Every element carries a class so that tests can read a picture's structure back.
#include <string>
#include <utility>
#include <vector>

class TSvgDocument {
  public:
    TSvgDocument(double width, double height);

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
    double width_, height_;
    std::string body_;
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
