/*
 * Lays out a record as one SVG page: a heading with a summary, a main panel over the whole period,
 * a legend, and close-ups of up to four fall-backs. RecordSvg first makes sure the rows are in
 * time order, because the searches and the derived intervals depend on it. It then works out
 * install intervals, fall-backs and control stretches once, in a view that every panel reads and
 * clips to its own time range. A panel's value range has to be found before the panel is set up,
 * since it fixes the vertical scale. SVG paints later shapes over earlier ones, so the order of
 * the drawing calls decides what stays visible.
 */
#include "RecordPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "Svg.h"

namespace {

// ---- Drawing helpers --------------------------------------------------------------------------

std::string Duration(int64_t s) {
    // Minutes run on up to two hours: 7199 gives "119 min 59 s" and 7200 gives "2 h 0 min", where
    // seconds are dropped.
    char b[32];
    if (s < 60)
        std::snprintf(b, sizeof b, "%d s", static_cast<int>(s));
    else if (s < 7200)
        std::snprintf(b, sizeof b, "%d min %d s", static_cast<int>(s / 60),
                      static_cast<int>(s % 60));
    else
        std::snprintf(b, sizeof b, "%d h %d min", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60));
    return b;
}

// A step of 1, 2 or 5 times a power of ten giving about `want` intervals over `span`.
double NiceStep(double span, int want) {
    // The span must be positive for the logarithm. A span of 12 with 5 wanted gives raw 2.4 and p
    // 1, and the first candidate not below 2.4 is 5.
    const double raw = span / want;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    // Reached only if rounding in the logarithm or the power leaves 10 * p just below `raw`.
    return 10 * p;
}

// Takes the shortest listed step that fits at most eight whole times: a day gives 10800, as 86400
// / 7200 is 12 and 86400 / 10800 is 8. The steps divide evenly into clock times or days, so labels
// fall on round values.
int64_t TimeStep(int64_t span) {
    for (int64_t s : {1,   2,    5,    10,   15,    30,    60,    120,   300,    600,
                      900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800})
        if (span / s <= 8) return s;
    // From nine weeks on the step is a whole number of weeks: twenty weeks give 20 / 8 + 1 = 3
    // weeks.
    return 604800 * ((span / 604800) / 8 + 1);
}

using TRows = std::span<const TRecordRow>;

// The rows of [t0, t1] of rows in time order.
TRows Within(TRows rows, int64_t t0, int64_t t1) {
    // Both ends are included, by the first row not before t0 and the first row after t1. The
    // second search starts at `first`, so the length cannot become negative even if t1 lies before
    // t0. The result points into the caller's rows and copies nothing.
    const auto first = std::lower_bound(rows.begin(), rows.end(), t0,
                                        [](const TRecordRow& r, int64_t t) { return r.Utc < t; });
    const auto last = std::upper_bound(first, rows.end(), t1,
                                       [](int64_t t, const TRecordRow& r) { return t < r.Utc; });
    return rows.subspan(static_cast<size_t>(first - rows.begin()),
                        static_cast<size_t>(last - first));
}

// Intervals during which the option was installed, from the install and uninstall lines; a
// record that starts without an install line starts installed.
std::vector<std::pair<int64_t, int64_t>> Installed(TRows rows) {
    // A reading at 100, an uninstall at 200, an install at 300 and a last line at 400 give {100,
    // 200} and {300, 400}.
    std::vector<std::pair<int64_t, int64_t>> out;
    bool in = false;
    int64_t from = 0;
    for (const auto& r : rows) {
        if (r.Kind == TRecordEventKind::Install) {
            // The old interval ends where the new one starts, so no gap is drawn between them.
            if (in) out.push_back({from, r.Utc});  // an Uninstall the record missed
            in = true;
            from = r.Utc;
        } else if (r.Kind == TRecordEventKind::Uninstall) {
            if (!in) from = rows.front().Utc;
            out.push_back({from, r.Utc});
            in = false;
        } else if (!in && out.empty()) {
            in = true;
            // Reached only while `out` is empty, that is before any interval has closed. An
            // ordinary line after an uninstall therefore does not count as a new installation.
            from = r.Utc;
        }
    }
    // An open interval ends at the last row, not at the end of the period, as the rows tell
    // nothing about the time after it.
    if (in && !rows.empty()) out.push_back({from, rows.back().Utc});
    return out;
}

// Points of one series on the page, in time order.
using TPoints = std::vector<std::pair<double, double>>;

// A series with more points than the panel has pixel columns, thinned to the highest and the
// lowest point of each column (in their order), so that the picture does not grow with the
// record and its extremes still show; a smaller series as it is.
TPoints Thinned(const TPoints& points, double columns) {
    // At most `columns` points are returned unchanged. Above that, each occupied column keeps one
    // or two.
    if (static_cast<double>(points.size()) <= columns) return points;
    TPoints kept;
    for (size_t k = 0; k < points.size();) {
        // Columns are one unit of x wide, and the points of a column are neighbours only because
        // the series is in time order.
        const double column = std::floor(points[k].first);
        size_t low = k, high = k, end = k;
        for (; end < points.size() && std::floor(points[end].first) == column; ++end) {
            if (points[end].second < points[low].second) low = end;
            if (points[end].second > points[high].second) high = end;
        }
        // For y values 5, 9, 2 in one column, `low` is the third point and `high` the second, so
        // the second is kept first and the line does not run backwards in time. When all are
        // equal, both indices stay at the first point and only that is kept.
        kept.push_back(points[std::min(low, high)]);
        if (low != high) kept.push_back(points[std::max(low, high)]);
        k = end;
    }
    return kept;
}

// One time axis panel: x from time, y from temperature.
struct TPanel {
    double x0, y0, w, h;  // plot area
    int64_t t0, t1;
    double v0, v1;
    // Maps t0 to the left edge and t1 to the right edge without clipping, so callers cut times to
    // the panel first. The minimum of 1 avoids a division by zero when both times are equal.
    double X(int64_t t) const {
        return x0 +
               w * static_cast<double>(t - t0) / static_cast<double>(std::max<int64_t>(1, t1 - t0));
    }
    // Page y grows downwards, so the value is subtracted: v0 lands on the bottom edge and v1 on
    // the top. The two must differ, which the padding in ValueRange provides.
    double Y(double v) const { return y0 + h - h * (v - v0) / (v1 - v0); }
};

const char* const kProbeColour = "#1f5fbf";
const char* const kBlockColour = "#e07b00";
const char* const kFallColour = "#c62828";
const char* const kReturnColour = "#2e7d32";
const char* const kProbeBand = "#9cc3f0";
const char* const kBlockBand = "#f5c27a";

// Temperature range of the valid readings (probe and the validations' block) in [t0, t1].
void ValueRange(TRows rows, int64_t t0, int64_t t1, double& lo, double& hi) {
    // Starting with the ends reversed makes lo > hi mean that no reading was found.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const auto& r : Within(rows, t0, t1)) {
        if (r.ProbeValid && std::isfinite(r.Probe))
            lo = std::min(lo, r.Probe), hi = std::max(hi, r.Probe);
        if (r.HasBlock && r.Block > 0 && std::isfinite(r.Block))
            lo = std::min(lo, r.Block), hi = std::max(hi, r.Block);
    }
    if (lo > hi) lo = 0, hi = 1;
    // Keeps a flat series from giving a range of zero height: readings all at 300 get a pad of
    // 0.15 and the range 299.85 to 300.15. With no reading at all, 0 to 1 becomes -0.1 to 1.1.
    const double pad = std::max((hi - lo) * 0.1, std::max(0.001, std::fabs(hi) * 0.0005));
    lo -= pad;
    hi += pad;
}

// A stretch of time with one thermometer in control.
struct TControlStretch {
    int64_t From, To;
    bool Probe;
};

// One stretch per thermometer in control, ended by an uninstall.
std::vector<TControlStretch> ControlStretches(TRows rows) {
    // Control 3 from 100, control 5 from 160 and an uninstall at 200 give the stretches 100 to 160
    // and 160 to 200.
    std::vector<TControlStretch> out;
    uint32_t control = 0;  // "": none
    bool probe = false;
    int64_t since = 0;
    for (const auto& r : rows) {
        if (r.Kind == TRecordEventKind::Uninstall) {
            if (control) out.push_back({since, r.Utc, probe});
            control = 0;
        } else if (r.Control != control) {
            // A stretch closes where the next one opens. If the new value is 0 nothing is really
            // opened, since each later push is guarded by `control`.
            if (control) out.push_back({since, r.Utc, probe});
            control = r.Control;
            probe = r.ProbeControls;
            since = r.Utc;
        }
    }
    // The last stretch has no closing line and is ended at the last row.
    if (control && !rows.empty()) out.push_back({since, rows.back().Utc, probe});
    return out;
}

// The period's rows and what the panels read from them.
struct TRecordView {
    // Rows and Texts are borrowed, so the view must not outlive the record or the sorted copy the
    // rows point into.
    TRows Rows;  // in time order
    const TRecordTexts& Texts;
    // Derived from the whole period, not from one panel: a close-up must know what was installed
    // or in control before its own first row.
    std::vector<std::pair<int64_t, int64_t>> Installed;
    std::vector<TFallBack> FallBacks;
    std::vector<TControlStretch> Control;
    int Offset;
};

// Axes, grid, the not-installed gaps, the control band below the plot, the probe line, the
// failed readings, the validations' readings and the fall-back shading of one panel.
void DrawPanel(TSvgDocument& svg, const TPanel& p, const TRecordView& view, bool detailed,
               const std::string& id) {
    // Only the rows are cut down here. The intervals of the view stay whole and are clipped one by
    // one as they are drawn.
    const TRows rows = Within(view.Rows, p.t0, p.t1);
    const auto& installed = view.Installed;
    const auto& episodes = view.FallBacks;
    const int offset = view.Offset;
    svg.BeginGroup(TSvgAttrs().Set("class", "panel").Set("id", id));
    svg.Rect(p.x0, p.y0, p.w, p.h, TSvgAttrs().Set("fill", "#ffffff").Set("stroke", "#888"));

    // Not installed: grey hatch over the whole height.
    int64_t cursor = p.t0;
    // Draws the part of [a, b] that lies in the panel, or nothing if none is left. The extra 26 of
    // height carry the hatch down over the control band.
    auto gap = [&](int64_t a, int64_t b) {
        a = std::max(a, p.t0);
        b = std::min(b, p.t1);
        if (b <= a) return;
        svg.Rect(p.X(a), p.y0, p.X(b) - p.X(a), p.h + 26,
                 TSvgAttrs()
                     .Set("class", "not-installed")
                     .Set("fill", "url(#hatch)")
                     .Set("stroke", "none"));
    };
    // Hatches what lies between the intervals: with a panel of 0 to 100 and intervals 20 to 50 and
    // 50 to 80, the calls are 0 to 20, an empty 50 to 50, and 80 to 100. The maximum keeps the
    // cursor from moving back on intervals that start before the panel.
    for (const auto& [a, b] : installed) {
        gap(cursor, a);
        cursor = std::max(cursor, b);
    }
    gap(cursor, p.t1);

    // Fall-back periods: a red wash, at least two pixels wide so a short one shows.
    for (const auto& e : episodes) {
        if (e.End < p.t0 || e.Start > p.t1) continue;
        const double a = p.X(std::max(e.Start, p.t0)), b = p.X(std::min(e.End, p.t1));
        // A short period is widened to the left, keeping its right edge: from 100 to 100.5 it
        // becomes a box at 98.5, 2 wide.
        svg.Rect(std::min(a, b - 2), p.y0, std::max(b - a, 2.0), p.h,
                 TSvgAttrs()
                     .Set("class", "fall-back-period")
                     .Set("fill", kFallColour)
                     .Set("fill-opacity", "0.13"));
    }

    // Grid and value axis.
    const double vstep = NiceStep(p.v1 - p.v0, 5);
    // As many decimals as the step needs to tell neighbouring labels apart: 0.05 gives 2, while 5
    // or 20 give 0. The added 0.01 keeps the cast from cutting to the number below.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(vstep)) + 0.01));
    // Starts at the first multiple of the step inside the range: 299.85 to 300.15 with a step of
    // 0.1 gives 299.9, 300.0 and 300.1. The small tolerance keeps a top label that repeated
    // addition has pushed slightly over v1.
    for (double v = std::ceil(p.v0 / vstep) * vstep; v <= p.v1 + 1e-9; v += vstep) {
        const double y = p.Y(v);
        svg.Line(p.x0, y, p.x0 + p.w, y, TSvgAttrs().Set("stroke", "#e4e4e4"));
        char b[32];
        std::snprintf(b, sizeof b, "%.*f", decimals, v);
        svg.Text(p.x0 - 6, y + 4, b, TSvgAttrs().Set("class", "y-label").Set("text-anchor", "end"));
    }
    // Time axis: ticks at round local times.
    const int64_t span = p.t1 - p.t0, step = TimeStep(span);
    // `offset` is in minutes and the axis in seconds.
    const int64_t off = int64_t{offset} * 60;
    std::string lastDate;
    // Rounds up in local time and converts back. With an offset of 60, a step of 10800 and t0 at
    // 1000, the first tick is at 10800 - 3600 = 7200, which is 03:00 local; rounding in UTC would
    // put ticks at odd local hours.
    for (int64_t t = ((p.t0 + off + step - 1) / step) * step - off; t <= p.t1; t += step) {
        const double x = p.X(t);
        svg.Line(x, p.y0, x, p.y0 + p.h, TSvgAttrs().Set("stroke", "#eeeeee"));
        svg.Text(x, p.y0 + p.h + 40, RecordClock(t, offset, step < 60),
                 TSvgAttrs().Set("class", "x-label").Set("text-anchor", "middle"));
        const std::string date = RecordDate(t, offset);
        // The date is written only where it differs from the last one written, and not at all for
        // periods of six hours or less.
        if (date != lastDate && span > 6 * 3600) {
            svg.Text(x, p.y0 + p.h + 53, date,
                     TSvgAttrs()
                         .Set("class", "x-date")
                         .Set("text-anchor", "middle")
                         .Set("fill", "#666"));
            lastDate = date;
        }
    }

    // Control band, right under the plot: one stretch per thermometer in control, ended by an
    // uninstall.
    const double by = p.y0 + p.h + 6, bh = 14;
    for (const TControlStretch& c : view.Control) {
        const int64_t a = std::max(c.From, p.t0), b = std::min(c.To, p.t1);
        if (b <= a) continue;
        // Very short stretches keep a width of 0.6, so that a brief change of control still leaves
        // a trace.
        svg.Rect(p.X(a), by, std::max(p.X(b) - p.X(a), 0.6), bh,
                 TSvgAttrs()
                     .Set("class", c.Probe ? "control-probe" : "control-block")
                     .Set("fill", c.Probe ? kProbeBand : kBlockBand));
    }
    svg.Rect(p.x0, by, p.w, bh, TSvgAttrs().Set("fill", "none").Set("stroke", "#888"));

    // The probe's valid readings as a line, broken where a reading failed or the ticks stop;
    // thinned to each pixel column's lowest and highest value.
    std::vector<std::vector<std::pair<double, double>>> runs(1);
    int64_t lastT = 0;
    double col = -1, cmin = 0, cmax = 0;
    bool have = false;
    // Writes the column collected so far into the current run, as its lowest value and, if
    // different, its highest. It must run before the column changes, before a break and once after
    // the loop, or the pending column is lost.
    auto flushCol = [&] {
        if (!have) return;
        runs.back().push_back({col, p.Y(cmin)});
        if (cmax != cmin) runs.back().push_back({col, p.Y(cmax)});
        have = false;
    };
    for (const auto& r : rows) {
        if (!r.HasProbe) continue;
        // A failed reading, more than 10 seconds since the previous probe row, or an install
        // breaks the line. lastT is 0 until the first probe row, which therefore does not count as
        // following a pause.
        const bool broken =
            !r.ProbeValid || (lastT && r.Utc - lastT > 10) || r.Kind == TRecordEventKind::Install;
        if (broken) {
            flushCol();
            // A new run is opened only if the current one has points, so a series of failures does
            // not leave a row of empty runs.
            if (!runs.back().empty()) runs.emplace_back();
        }
        // Set for failed readings too, so the pause is measured between attempts and not between
        // valid values.
        lastT = r.Utc;
        if (!r.ProbeValid) continue;
        // Columns here are half a pixel wide: 100.7 goes to 100.5. The results come from the same
        // rounding, so comparing them exactly with `col` works.
        const double x = std::floor(p.X(r.Utc) * 2) / 2;
        if (!have || x != col) {
            flushCol();
            col = x;
            cmin = cmax = r.Probe;
            have = true;
        } else {
            cmin = std::min(cmin, r.Probe);
            cmax = std::max(cmax, r.Probe);
        }
    }
    flushCol();
    for (const auto& run : runs) {
        if (run.empty()) continue;
        // A line through a single point would not show, so an isolated reading is drawn as a dot.
        if (run.size() == 1) {
            svg.Circle(run[0].first, run[0].second, 1.5,
                       TSvgAttrs().Set("class", "probe").Set("fill", kProbeColour));
            continue;
        }
        svg.Polyline(run, TSvgAttrs()
                              .Set("class", "probe")
                              .Set("fill", "none")
                              .Set("stroke", kProbeColour)
                              .Set("stroke-width", "1.5"));
    }
    // The other series are points, as many as there are readings: thinned too when they
    // outnumber the panel's pixel columns.
    TPoints readings, failed, block, probe;
    // One pass sorts the rows into four series, and one row can feed several: a validation may add
    // both a block point and a probe point.
    for (const auto& r : rows) {
        if (detailed && r.ProbeValid && r.Kind == TRecordEventKind::None)
            readings.push_back({p.X(r.Utc), p.Y(r.Probe)});
        // These points share one height, so Thinned leaves a single cross per column when there
        // are too many.
        if (r.HasProbe && !r.ProbeValid) failed.push_back({p.X(r.Utc), p.y0 + p.h - 6});
        if (r.Kind != TRecordEventKind::Validation) continue;
        if (r.HasBlock && r.Block > 0) block.push_back({p.X(r.Utc), p.Y(r.Block)});
        if (r.ProbeValid) probe.push_back({p.X(r.Utc), p.Y(r.Probe)});
    }
    for (const auto& [x, y] : Thinned(readings, p.w))
        svg.Circle(x, y, 2, TSvgAttrs().Set("class", "probe-reading").Set("fill", kProbeColour));

    // Failed probe readings: red crosses along the bottom.
    for (const auto& [x, y] : Thinned(failed, p.w))
        svg.Path(x - 3, y - 3, "l6,6m0,-6l-6,6",
                 TSvgAttrs()
                     .Set("class", "probe-failed")
                     .Set("stroke", kFallColour)
                     .Set("stroke-width", "1.3"));

    // Validation readings: both thermometers as dots.
    for (const auto& [x, y] : Thinned(block, p.w))
        svg.Circle(x, y, 3, TSvgAttrs().Set("class", "validation-block").Set("fill", kBlockColour));
    // Hollow circles, drawn after the filled block dots, so that both stay visible when the two
    // thermometers agree.
    for (const auto& [x, y] : Thinned(probe, p.w))
        svg.Circle(x, y, 3,
                   TSvgAttrs()
                       .Set("class", "validation-probe")
                       .Set("fill", "none")
                       .Set("stroke", kProbeColour));
    svg.EndGroup();
}

// Vertical marks with labels for the switches and the setups in a panel. Labels that would
// overlap move down a row.
void DrawMarks(TSvgDocument& svg, const TPanel& p, const TRecordView& view, bool withDuration) {
    const int offset = view.Offset;
    // The right end of the last label in each of six rows. The large negative start makes every
    // row free for its first label.
    std::vector<double> rowEnds(6, -1e9);
    // Takes the topmost row whose last label ended more than 4 pixels before x. After a label from
    // 100 to 220, one at 150 goes to row 1 and one at 300 returns to row 0. If no row is free, the
    // last one is used anyway.
    auto place = [&](double x, double width) {
        for (size_t k = 0; k < rowEnds.size(); ++k)
            if (x > rowEnds[k] + 4) {
                rowEnds[k] = x + width;
                return static_cast<int>(k);
            }
        return static_cast<int>(rowEnds.size()) - 1;
    };
    for (const auto& r : Within(view.Rows, p.t0, p.t1)) {
        std::string label;
        // Left unset here because each branch that goes on to draw sets both, and the remaining
        // kinds leave through `continue`.
        const char *colour, *cls;
        if (r.Kind == TRecordEventKind::FallBack) {
            label = "fall-back " + RecordClock(r.Utc, offset, true);
            colour = kFallColour;
            cls = "fall-back";
            // The row itself has no duration, so the fall-back that starts at the same time is
            // looked up in the view.
            if (withDuration)
                for (const auto& e : view.FallBacks)
                    if (e.Start == r.Utc)
                        label += e.EndedBy.empty() ? ", still on block"
                                                   : ", " + Duration(e.End - e.Start) + " on block";
        } else if (r.Kind == TRecordEventKind::Return) {
            label = "return " + RecordClock(r.Utc, offset, true);
            colour = kReturnColour;
            cls = "return";
        } else if (r.Kind == TRecordEventKind::SwitchFailed) {
            label = "switch failed " + RecordClock(r.Utc, offset, true);
            colour = "#7b1fa2";
            cls = "switch-failed";
        } else if (IsSetupEvent(r.Kind)) {
            label = view.Texts[r.Event];
            colour = "#555555";
            cls = "setup";
        } else {
            continue;
        }
        const double x = p.X(r.Utc);
        const bool setup = IsSetupEvent(r.Kind);
        svg.Line(x, p.y0, x, p.y0 + p.h,
                 TSvgAttrs()
                     .Set("class", cls)
                     .Set("stroke", colour)
                     .Set("stroke-width", "1.2")
                     .Set("stroke-dasharray", setup ? "2,3" : "5,3"));
        // An estimate of 6.2 pixels per character, as no text is measured here; it suits the
        // page's font size of 11.
        const double width = 6.2 * static_cast<double>(label.size());
        // A label that would pass the right edge is put to the left of its mark: in the main
        // panel, which ends at 1170, a mark at 1100 with 20 characters would reach 1224. `place`
        // then gets the left end of the text in either case.
        const bool left = x + width > p.x0 + p.w;
        const int row = place(left ? x - width : x, width);
        TSvgAttrs attrs;
        attrs.Set("class", std::string("label ") + cls).Set("fill", colour);
        if (left) attrs.Set("text-anchor", "end");
        svg.Text(left ? x - 3 : x + 3, p.y0 + 13 + 13 * row, label, attrs);
    }
}

}  // namespace

std::string RecordSvg(const TRecord& record, int64_t from, int64_t to, int offset,
                      const std::string& title) {
    // Rows in time order, as a reading gives them; rows put together otherwise are sorted here.
    std::vector<TRecordRow> sorted;
    // Replaced below if the record is not in order. `sorted` is declared outside that branch
    // because `rows` points into it until the page is finished.
    TRows rows = RecordRowsIn(record.Rows, from, to);
    if (!std::is_sorted(record.Rows.begin(), record.Rows.end(),
                        [](const TRecordRow& a, const TRecordRow& b) { return a.Utc < b.Utc; })) {
        sorted = record.Rows;
        SortRecordRows(sorted);
        rows = RecordRowsIn(sorted, from, to);
    }
    const TRecordView view{
        rows,  record.Texts, Installed(rows), FallBacks(rows, record.Texts), ControlStretches(rows),
        offset};
    const auto& episodes = view.FallBacks;

    // Close-ups: the four longest fall-backs, in time order.
    std::vector<TFallBack> close = episodes;
    // Stable, so that of equally long fall-backs the earlier ones keep their place when the list
    // is cut to four. Lengths 30, 90, 10, 60, 45 lose the 10, and the next sort puts the rest back
    // in time order.
    std::stable_sort(close.begin(), close.end(), [](const TFallBack& a, const TFallBack& b) {
        return a.End - a.Start > b.End - b.Start;
    });
    if (close.size() > 4) close.resize(4);
    std::sort(close.begin(), close.end(),
              [](const TFallBack& a, const TFallBack& b) { return a.Start < b.Start; });

    // The main plot ends at 422 and close-ups start at 557. The page is 512 high without them and
    // 827 with them.
    const double W = 1200, left = 70, right = 30, top = 92, mainH = 330;
    const double closeTop = top + mainH + 135, closeH = 190;
    const double H = close.empty() ? top + mainH + 90 : closeTop + closeH + 80;
    // Tenths of a pixel are enough for a picture this size.
    TSvgDocument svg(W, H, 1);
    // The id given here is the one the fills refer to as url(#hatch), in the panels and in the
    // legend.
    svg.HatchPattern("hatch", 6, "#f2f2f2", "#c8c8c8", 2);
    svg.BeginGroup(
        TSvgAttrs().Set("font-family", "DejaVu Sans, Arial, sans-serif").Set("font-size", "11"));
    svg.Rect(0, 0, W, H, TSvgAttrs().Set("fill", "#fafafa"));
    svg.Text(left, 24, title,
             TSvgAttrs().Set("class", "title").Set("font-size", "15").Set("font-weight", "bold"));
    svg.Text(left, 42,
             RecordDate(from, offset) + " " + RecordClock(from, offset, false) + " to " +
                 RecordDate(to, offset) + " " + RecordClock(to, offset, false) +
                 " (local time, UTC" + RecordOffsetText(offset) + ")",
             TSvgAttrs().Set("class", "range"));

    // The summary an engineer reads first.
    std::string summary;
    if (rows.empty()) {
        summary = "No record in this period.";
    } else if (episodes.empty()) {
        summary = "No fall-back: the block thermometer never took over from the probe.";
    } else {
        summary = std::to_string(episodes.size()) +
                  (episodes.size() == 1 ? " fall-back to the block thermometer: "
                                        : " fall-backs to the block thermometer: ");
        // Six fall-backs are described at most, and a seventh or later one shows only as the
        // closing dots. The count in front still covers all of them.
        for (size_t k = 0; k < episodes.size() && k < 6; ++k) {
            const auto& e = episodes[k];
            summary += (k ? "; " : "") + RecordClock(e.Start, offset, true) +
                       (e.EndedBy.empty() ? " (still on block at the end)"
                                          : " for " + Duration(e.End - e.Start));
        }
        if (episodes.size() > 6) summary += "; ...";
    }
    svg.Text(left, 62, summary,
             TSvgAttrs()
                 .Set("class", "summary")
                 .Set("font-size", "13")
                 .Set("fill", episodes.empty() ? "#222" : kFallColour));

    double lo, hi;
    ValueRange(rows, from, to, lo, hi);
    // The plot is 1100 wide, and its scale comes from the readings of the whole period.
    const TPanel main{left, top, W - left - right, mainH, from, to, lo, hi};
    // Drawn without a dot per reading, which only the close-ups have. The marks follow the panel
    // so that they lie on top of its lines.
    DrawPanel(svg, main, view, false, "main");
    DrawMarks(svg, main, view, true);
    // The rotation turns about the text's own position, x 18 and half the plot's height, so the
    // label stays in place. The number is formatted as the document formats its coordinates.
    const std::string middle = svg.Number(top + mainH / 2);
    svg.Text(
        18, top + mainH / 2, "probe temperature (K)",
        TSvgAttrs().Set("transform", "rotate(-90 18 " + middle + ")").Set("text-anchor", "middle"));
    svg.Text(left - 6, top + mainH + 17, "control",
             TSvgAttrs().Set("text-anchor", "end").Set("fill", "#444"));

    // Legend: a swatch drawn at the key's own origin, and its text.
    double lx = left;
    const double ly = top + mainH + 72;
    // Each call moves `lx` on for the next key: "probe reading" has 13 characters, so the second
    // key starts 30 + 81.9 = 111.9 further right. The swatch is drawn inside the moved group and
    // uses coordinates relative to it.
    auto key = [&](const std::string& text, const std::function<void()>& swatch) {
        svg.BeginGroup(
            TSvgAttrs()
                .Set("class", "legend")
                .Set("transform", "translate(" + svg.Number(lx) + "," + svg.Number(ly) + ")"));
        swatch();
        svg.Text(22, 4, text, TSvgAttrs());
        svg.EndGroup();
        lx += 30 + 6.3 * static_cast<double>(text.size());
    };
    auto box = [&](const char* fill, const char* opacity = nullptr) {
        TSvgAttrs attrs;
        attrs.Set("fill", fill);
        if (opacity) attrs.Set("fill-opacity", opacity);
        svg.Rect(0, -5, 16, 10, attrs);
    };
    key("probe reading", [&] {
        svg.Line(0, 0, 16, 0, TSvgAttrs().Set("stroke", kProbeColour).Set("stroke-width", "2"));
    });
    key("probe reading failed",
        [&] { svg.Path(5, -3, "l6,6m0,-6l-6,6", TSvgAttrs().Set("stroke", kFallColour)); });
    key("block (validation)", [&] { svg.Circle(8, 0, 3, TSvgAttrs().Set("fill", kBlockColour)); });
    key("probe controls", [&] { box(kProbeBand); });
    key("block controls", [&] { box(kBlockBand); });
    key("fell back", [&] { box(kFallColour, "0.2"); });
    key("option not installed", [&] { box("url(#hatch)"); });

    // Close-ups: a minute before the fall-back to a minute after control came back.
    if (!close.empty()) {
        svg.Text(left, closeTop - 22, "Around each fall-back (the longest four), every reading:",
                 TSvgAttrs().Set("font-size", "12").Set("font-weight", "bold"));
        const double gapW = 40;
        // The close-ups share the full width less the gaps: one gets 1100, two get 530 each and
        // four get 245 each.
        const double cw = (W - left - right - gapW * static_cast<double>(close.size() - 1)) /
                          static_cast<double>(close.size());
        for (size_t k = 0; k < close.size(); ++k) {
            // The rows are still those of the period, so a minute reaching beyond it adds no
            // readings.
            const int64_t t0 = close[k].Start - 60, t1 = close[k].End + 60;
            double clo, chi;
            // Each close-up has its own value scale, so that small changes around a fall-back are
            // not flattened by the range of the whole period.
            ValueRange(rows, t0, t1, clo, chi);
            const TPanel p{left + static_cast<double>(k) * (cw + gapW),
                           closeTop,
                           cw,
                           closeH,
                           t0,
                           t1,
                           clo,
                           chi};
            // Numbered from 1 in time order, which gives each panel group its own id.
            DrawPanel(svg, p, view, true, "close-up-" + std::to_string(k + 1));
            DrawMarks(svg, p, view, false);
        }
    }
    // Closes the group that sets the font for the whole page, so nothing may be drawn after it.
    svg.EndGroup();
    return svg.Finish();
}
