#include "RecordPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "RecordHistory.h"
#include "RecordTimeline.h"
#include "picture/Svg.h"
#include "core/KviNumbers.h"
#include "history/KviHistory.h"
#include "history/KviHistoryLook.h"

namespace {

// ---- Drawing helpers --------------------------------------------------------------------------

using TRows = std::span<const TRecordRow>;

// Points of one series on the page, in time order.
using TPoints = std::vector<std::pair<double, double>>;

// A series with more points than the panel has pixel columns, thinned to the highest and the
// lowest point of each column (in their order), so that the picture does not grow with the
// record and its extremes still show; a smaller series as it is.
TPoints Thinned(const TPoints& points, double columns) {
    if (static_cast<double>(points.size()) <= columns) return points;
    TPoints kept;
    for (size_t k = 0; k < points.size();) {
        const double column = std::floor(points[k].first);
        size_t low = k, high = k, end = k;
        for (; end < points.size() && std::floor(points[end].first) == column; ++end) {
            if (points[end].second < points[low].second) low = end;
            if (points[end].second > points[high].second) high = end;
        }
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
    double X(int64_t t) const { return At(t * 1000); }
    // Of a time of the history's panel, in milliseconds.
    double At(THistoryTime ms) const {
        return x0 + w * static_cast<double>(ms - t0 * 1000) /
                        static_cast<double>(std::max<int64_t>(1, t1 - t0) * 1000);
    }
    // A value far off the axis stays a number, a few heights away.
    double Y(double v) const {
        return std::clamp(y0 + h - h * (v - v0) / (v1 - v0), y0 - 3 * h, y0 + 4 * h);
    }
};

using K = THistoryKind;

std::string Colour(K kind) {
    return HistoryLook(kind).colour.Hex();
}
// A kind's fill of an area: its colour, or its hatch's pattern (the document's defs).
std::string Fill(K kind) {
    if (HistoryLook(kind).fill != THistoryFill::Hatched) return Colour(kind);
    return kind == K::NotInstalled ? "url(#hatch)"
           : kind == K::NoData     ? "url(#no-data)"
                                   : "url(#block)";
}
// The patterns of Fill, each stretch's hatch at its own angle.
void HatchPatterns(TSvgDocument& svg) {
    const THistoryLook none = HistoryLook(K::NotInstalled), gap = HistoryLook(K::NoData),
                       block = HistoryLook(K::BlockControls);
    svg.HatchPattern("hatch", 6, none.colour.Hex(), none.ink.Hex(), 2);
    svg.HatchPattern("no-data", 6, gap.colour.Hex(), gap.ink.Hex(), 2, -45);
    // Thin: the band is 14 px high and its colour should still read as the block's.
    svg.HatchPattern("block", 6, block.colour.Hex(), block.ink.Hex(), 1);
}
const std::string kFallColour = Colour(K::FallBack);
const std::string kFallOpacity = FixedText(HistoryLook(K::FallBack).opacity, 2);

// No thermometer reads more: a value past it, in a file someone edited, does not stretch the
// axis (whose steps would no longer be numbers).
constexpr double MAX_KELVIN = 1e9;

// Temperature range of the valid readings (probe and the validations' block) in [t0, t1].
void ValueRange(TRows rows, int64_t t0, int64_t t1, double& lo, double& hi) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const auto& r : RecordRowsIn(rows, t0, t1)) {
        if (r.ProbeValid && r.Probe < MAX_KELVIN)
            lo = std::min(lo, r.Probe), hi = std::max(hi, r.Probe);
        if (r.HasBlock && r.Block > 0 && r.Block < MAX_KELVIN)
            lo = std::min(lo, r.Block), hi = std::max(hi, r.Block);
    }
    if (lo > hi) lo = 0, hi = 1;
    const double pad = std::max((hi - lo) * 0.1, std::max(0.001, std::fabs(hi) * 0.0005));
    lo -= pad;
    hi += pad;
}

// The period's rows and what the panels read from them.
struct TRecordView {
    TRows Rows;  // of the period, in time order
    const TRecordTexts& Texts;
    const TRecordTimeline& Timeline;
    const TRecordOffsets& Offsets;
    std::vector<TFallBack> FallBacks;  // that reach into the period
    TRecordTimes Times;                // how its events' times are written
};

// Ticks at round local times over [t0, t1], each stretch of one offset on its own grid, so that
// the hours of a day of 23 or 25 hours are labelled as the clocks showed them.
std::vector<std::pair<int64_t, int>> TimeTicks(const TPanel& p, const TRecordOffsets& offsets,
                                               int64_t step) {
    std::vector<std::pair<int64_t, int>> ticks;
    const auto parts = offsets.Within(p.t0, p.t1);
    for (size_t k = 0; k < parts.size(); ++k) {
        const int64_t a = parts[k].first, b = k + 1 < parts.size() ? parts[k + 1].first : p.t1 + 1;
        const int64_t off = int64_t{parts[k].second} * 60;
        const int64_t local = a + off;
        int64_t t = (local >= 0 ? (local + step - 1) / step : -((-local) / step)) * step - off;
        for (; t < b && t <= p.t1; t += step)
            ticks.emplace_back(t, parts[k].second);
    }
    return ticks;
}

// Each pixel column's lowest and highest reading of a line, in their order, at half pixels.
std::vector<std::pair<double, double>> Columns(const TPanel& p,
                                               const std::vector<THistoryPoint>& line) {
    std::vector<std::pair<double, double>> run;
    double col = -1, cmin = 0, cmax = 0;
    bool have = false;
    auto flushCol = [&] {
        if (!have) return;
        run.push_back({col, p.Y(cmin)});
        if (cmax != cmin) run.push_back({col, p.Y(cmax)});
        have = false;
    };
    for (const THistoryPoint& pt : line) {
        const double x = std::floor(p.At(pt.at) * 2) / 2;
        if (!have || x != col) {
            flushCol();
            col = x;
            cmin = cmax = pt.kelvin;
            have = true;
        } else {
            cmin = std::min(cmin, pt.kelvin);
            cmax = std::max(cmax, pt.kelvin);
        }
    }
    flushCol();
    return run;
}

// Axes, grid, the stretches not installed and without data, the control band below the plot,
// the probe line, the failed readings, the validations' readings and the fall-back shading of
// one panel.
void DrawPanel(TSvgDocument& svg, const TPanel& p, const TRecordView& view,
               const THistoryPanel& history, const std::string& id) {
    svg.BeginGroup(TSvgAttrs().Set("class", "panel").Set("id", id));
    svg.Rect(p.x0, p.y0, p.w, p.h, TSvgAttrs().Set("fill", "#ffffff").Set("stroke", "#888"));

    // Not installed and no data: a hatch of each over the whole height, the band included.
    for (const THistoryStretch& st : history.band) {
        if (st.kind != K::NotInstalled && st.kind != K::NoData) continue;
        svg.Rect(p.At(st.from), p.y0, std::max(p.At(st.to) - p.At(st.from), 0.6), p.h + 26,
                 TSvgAttrs()
                     .Set("class", st.kind == K::NoData ? "no-data" : "not-installed")
                     .Set("fill", Fill(st.kind))
                     .Set("stroke", "none"));
    }

    // Fall-back periods: a red wash, at least two pixels wide so a short one shows.
    for (const THistoryStretch& e : history.fallBacks) {
        const double a = p.At(e.from), b = p.At(e.to);
        svg.Rect(std::min(a, b - 2), p.y0, std::max(b - a, 2.0), p.h,
                 TSvgAttrs()
                     .Set("class", "fall-back-period")
                     .Set("fill", kFallColour)
                     .Set("fill-opacity", kFallOpacity));
    }
    // Grid and value axis.
    for (const auto& t : HistoryAxis(p.v0, p.v1, 5, THistoryEnds::AsGiven).ticks) {
        const double y = p.Y(t.kelvin);
        svg.Line(p.x0, y, p.x0 + p.w, y, TSvgAttrs().Set("stroke", "#e4e4e4"));
        svg.Text(p.x0 - 6, y + 4, t.label,
                 TSvgAttrs().Set("class", "y-label").Set("text-anchor", "end"));
    }
    // Time axis: ticks at round local times; a day or more apart, the dates alone. The first
    // tick after the clocks changed says so.
    // A clock's label takes about 60 px.
    const int64_t span = p.t1 - p.t0,
                  step = ClockStep(span, std::clamp<int64_t>(static_cast<int64_t>(p.w / 60), 2, 8));
    std::string lastDate;
    std::optional<int> lastOffset;
    for (const auto& [t, offset] : TimeTicks(p, view.Offsets, step)) {
        const bool changed = lastOffset && *lastOffset != offset;
        lastOffset = offset;
        const double x = p.X(t);
        svg.Line(x, p.y0, x, p.y0 + p.h, TSvgAttrs().Set("stroke", "#eeeeee"));
        const std::string date = RecordDate(t, offset);
        if (step >= 86400) {
            svg.Text(x, p.y0 + p.h + 40, date,
                     TSvgAttrs().Set("class", "x-label").Set("text-anchor", "middle"));
            continue;
        }
        svg.Text(x, p.y0 + p.h + 40,
                 RecordClock(t, offset, step < 60) + (changed ? RecordOffsetText(offset) : ""),
                 TSvgAttrs().Set("class", "x-label").Set("text-anchor", "middle"));
        if (date != lastDate && span > 6 * 3600) {
            svg.Text(x, p.y0 + p.h + 53, date,
                     TSvgAttrs()
                         .Set("class", "x-date")
                         .Set("text-anchor", "middle")
                         .Set("fill", "#666"));
            lastDate = date;
        }
    }

    // Control band, right under the plot: the thermometer in control while the option was
    // installed and the record has its lines.
    const double by = p.y0 + p.h + 6, bh = 14;
    for (const THistoryStretch& st : history.band) {
        if (st.kind != K::ProbeControls && st.kind != K::BlockControls) continue;
        const bool probe = st.kind == K::ProbeControls;
        svg.Rect(p.At(st.from), by, std::max(p.At(st.to) - p.At(st.from), 0.6), bh,
                 TSvgAttrs()
                     .Set("class", probe ? "control-probe" : "control-block")
                     .Set("fill", Fill(st.kind)));
    }
    svg.Rect(p.x0, by, p.w, bh, TSvgAttrs().Set("fill", "none").Set("stroke", "#888"));

    // The probe's valid readings as a line, broken where a reading failed or the record has a gap;
    // thinned to each pixel column's lowest and highest value.
    const std::string probeColour = Colour(K::ProbeReading);
    for (const auto& line : history.lines) {
        const auto run = Columns(p, line);
        if (run.size() == 1) {
            svg.Circle(run[0].first, run[0].second, 1.5,
                       TSvgAttrs().Set("class", "probe").Set("fill", probeColour));
            continue;
        }
        svg.Polyline(run, TSvgAttrs()
                              .Set("class", "probe")
                              .Set("fill", "none")
                              .Set("stroke", probeColour)
                              .Set("stroke-width", "1.5"));
    }
    // The other series are points, as many as there are readings: thinned too when they
    // outnumber the panel's pixel columns.
    auto points = [&p](const std::vector<THistoryPoint>& from) {
        TPoints out;
        for (const THistoryPoint& pt : from)
            out.push_back({p.At(pt.at), p.Y(pt.kelvin)});
        return Thinned(out, p.w);
    };
    TPoints failed;
    for (THistoryTime at : history.failures)
        failed.push_back({p.At(at), p.y0 + p.h - 6});
    for (const auto& [x, y] : points(history.readings))
        svg.Circle(x, y, 2, TSvgAttrs().Set("class", "probe-reading").Set("fill", probeColour));

    // Failed probe readings: red crosses along the bottom.
    for (const auto& [x, y] : Thinned(failed, p.w))
        svg.Path(x - 3, y - 3, "l6,6m0,-6l-6,6",
                 TSvgAttrs()
                     .Set("class", "probe-failed")
                     .Set("stroke", Colour(K::FailedReading))
                     .Set("stroke-width", "1.3"));

    // Validation readings: both thermometers as dots.
    for (const auto& [x, y] : points(history.blockReadings))
        svg.Circle(
            x, y, 3,
            TSvgAttrs().Set("class", "validation-block").Set("fill", Colour(K::BlockReading)));
    for (const auto& [x, y] : points(history.checkedReadings))
        svg.Circle(x, y, 3,
                   TSvgAttrs()
                       .Set("class", "validation-probe")
                       .Set("fill", "none")
                       .Set("stroke", probeColour));
    svg.EndGroup();
}

// The SVG class of a mark's line and label.
const char* MarkClass(K kind) {
    switch (kind) {
        case K::FallBack:
            return "fall-back";
        case K::Return:
            return "return";
        case K::SwitchFailed:
            return "switch-failed";
        default:
            return "setup";
    }
}

// Labels are placed in this order: the longest fall-backs first, returns last.
int LabelRank(K kind) {
    return kind == K::FallBack ? 0 : kind == K::Return ? 2 : 1;
}

// Vertical marks for the switches and the setups in a panel, and their labels in up to six rows;
// a label that would overlap another in every row is left off. Returns the marks left without
// a label, in time order.
std::vector<THistoryMark> DrawMarks(TSvgDocument& svg, const TPanel& p,
                                    const THistoryPanel& history) {
    constexpr size_t ROWS = 6;
    // DejaVu Sans at 11 px: digits 7 px wide, letters less; labels are mostly digits.
    constexpr double LABEL_CHAR_PX = 6.8, PAD = 4;
    std::vector<THistoryMark> marks = history.marks;
    std::stable_sort(marks.begin(), marks.end(), [](const THistoryMark& a, const THistoryMark& b) {
        const int ra = LabelRank(a.kind), rb = LabelRank(b.kind);
        return ra != rb ? ra < rb : a.length > b.length;
    });
    // The lines first, so that none crosses a label.
    for (const THistoryMark& m : marks) {
        const double x = p.At(m.at);
        svg.Line(x, p.y0, x, p.y0 + p.h,
                 TSvgAttrs()
                     .Set("class", MarkClass(m.kind))
                     .Set("stroke", Colour(m.kind))
                     .Set("stroke-width", "1.2")
                     .Set("stroke-dasharray", m.kind == K::Setup ? "2,3" : "5,3"));
    }
    std::vector<std::vector<std::pair<double, double>>> taken(ROWS);
    std::vector<THistoryMark> unlabelled;
    for (const THistoryMark& m : marks) {
        const double x = p.At(m.at);
        const double width = LABEL_CHAR_PX * static_cast<double>(m.label.size());
        const bool left = x + width > p.x0 + p.w;
        const double a = left ? x - width - 3 : x, b = left ? x : x + width + 3;
        size_t row = 0;
        for (; row < ROWS; ++row) {
            const bool free = std::none_of(
                taken[row].begin(), taken[row].end(),
                [&](const auto& t) { return a < t.second + PAD && b > t.first - PAD; });
            if (free) break;
        }
        if (row == ROWS) {
            unlabelled.push_back(m);
            continue;
        }
        taken[row].emplace_back(a, b);
        const double y = p.y0 + 13 + 13 * static_cast<double>(row);
        // A pale backing, so that the label reads over the readings.
        svg.Rect(
            a, y - 10, b - a, 13,
            TSvgAttrs().Set("class", "label-back").Set("fill", "#fff").Set("fill-opacity", "0.85"));
        TSvgAttrs attrs;
        attrs.Set("class", std::string("label ") + MarkClass(m.kind)).Set("fill", Colour(m.kind));
        if (left) attrs.Set("text-anchor", "end");
        svg.Text(left ? x - 3 : x + 3, y, m.label, attrs);
    }
    std::stable_sort(unlabelled.begin(), unlabelled.end(),
                     [](const THistoryMark& a, const THistoryMark& b) { return a.at < b.at; });
    return unlabelled;
}

// Text in lines of at most `width` characters, broken after "; ".
std::vector<std::string> Wrapped(const std::vector<std::string>& items, size_t width) {
    std::vector<std::string> lines(1);
    for (size_t k = 0; k < items.size(); ++k) {
        const std::string item = items[k] + (k + 1 < items.size() ? ";" : "");
        if (!lines.back().empty() && lines.back().size() + 1 + item.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + item;
    }
    return lines;
}

}  // namespace

std::string RecordSvg(const TRecord& record, int64_t from, int64_t to, const std::string& title) {
    // Rows in time order, as a reading gives them; rows put together otherwise are sorted here.
    std::vector<TRecordRow> sorted;
    TRows all = record.Rows;
    if (!std::is_sorted(record.Rows.begin(), record.Rows.end(),
                        [](const TRecordRow& a, const TRecordRow& b) { return a.Utc < b.Utc; })) {
        sorted = record.Rows;
        SortRecordRows(sorted);
        all = sorted;
    }
    TRecordOffsets offsets(all.empty() ? 0 : all.back().Offset);
    TRecordTimeline timeline;
    for (const TRecordRow& r : all) {
        offsets.Add(r.Utc, r.Offset);
        timeline.Add(r);
    }
    if (!all.empty())
        timeline.Finish(std::min(from, all.front().Utc), std::max(to, all.back().Utc), record.Files,
                        offsets);
    const TRows rows = RecordRowsIn(all, from, to);
    std::vector<TFallBack> episodes;
    for (const TFallBack& f : FallBacks(all, record.Texts))
        if (f.End >= from && f.Start <= to) episodes.push_back(f);
    const TRecordView view{
        rows,     record.Texts,
        timeline, offsets,
        episodes, TRecordTimes{to - from > 86400, offsets.Within(from, to).size() > 1}};
    auto panel = [&view](const TPanel& p, TRecordPanel kind) {
        return RecordPanel(view.Rows, view.Texts, view.Timeline, view.FallBacks, view.Times, p.t0,
                           p.t1, kind);
    };

    // Close-ups: the four longest fall-backs that start in the period, in time order.
    std::vector<TFallBack> close;
    for (const TFallBack& f : episodes)
        if (f.Start >= from) close.push_back(f);
    const size_t started = close.size();
    std::stable_sort(close.begin(), close.end(), [](const TFallBack& a, const TFallBack& b) {
        return a.End - a.Start > b.End - b.Start;
    });
    if (close.size() > 4) close.resize(4);
    std::sort(close.begin(), close.end(),
              [](const TFallBack& a, const TFallBack& b) { return a.Start < b.Start; });

    const double W = 1200, left = 70, right = 30, top = 92, mainH = 330;
    const double closeTop = top + mainH + 135, closeH = 190;
    const double listTop = close.empty() ? top + mainH + 100 : closeTop + closeH + 80;
    // Tenths of a pixel are enough for a picture this size.
    TSvgDocument svg(W, 0, 1);
    HatchPatterns(svg);
    svg.BeginGroup(
        TSvgAttrs().Set("font-family", "DejaVu Sans, Arial, sans-serif").Set("font-size", "11"));
    svg.Text(left, 24, title,
             TSvgAttrs().Set("class", "title").Set("font-size", "15").Set("font-weight", "bold"));
    std::string range =
        RecordDate(from, offsets.At(from)) + " " + RecordClock(from, offsets.At(from), false) +
        " to " + RecordDate(to, offsets.At(to)) + " " + RecordClock(to, offsets.At(to), false);
    const auto changes = offsets.Within(from, to);
    range += " (local time, UTC" + RecordOffsetText(changes.front().second);
    for (size_t k = 1; k < changes.size(); ++k)
        range += ", from " + RecordDate(changes[k].first, changes[k].second) + " " +
                 RecordClock(changes[k].first, changes[k].second, false) + " UTC" +
                 RecordOffsetText(changes[k].second);
    svg.Text(left, 42, range + ")", TSvgAttrs().Set("class", "range"));

    // The summary an engineer reads first.
    std::string summary;
    if (rows.empty()) {
        summary = "No record in this period.";
    } else if (started == 0) {
        summary = "No fall-back: the block thermometer never took over from the probe.";
    } else {
        summary =
            std::to_string(started) + (started == 1 ? " fall-back to the block thermometer: "
                                                    : " fall-backs to the block thermometer: ");
        // As many as the line has room for, at 13 px.
        const size_t room = static_cast<size_t>((W - left - right) / 7.6);
        size_t shown = 0;
        for (const TFallBack& e : episodes) {
            if (e.Start < from) continue;
            const std::string item =
                (shown ? "; " : "") + view.Times.When(e.Start, e.StartOffset) +
                (e.EndedBy.empty() ? " (still on block at the end)"
                                   : " for " + RecordDuration(e.End - e.Start));
            if (shown == 6 || summary.size() + item.size() + 5 > room) break;
            summary += item;
            ++shown;
        }
        if (shown < started) summary += "; ...";
    }
    svg.Text(left, 62, summary,
             TSvgAttrs()
                 .Set("class", "summary")
                 .Set("font-size", "13")
                 .Set("fill", started == 0 ? "#222" : kFallColour));

    double lo, hi;
    ValueRange(rows, from, to, lo, hi);
    const TPanel main{left, top, W - left - right, mainH, from, to, lo, hi};
    const THistoryPanel mainHistory = panel(main, TRecordPanel::Whole);
    DrawPanel(svg, main, view, mainHistory, "main");
    const std::vector<THistoryMark> unlabelled = DrawMarks(svg, main, mainHistory);
    const std::string middle = svg.Number(top + mainH / 2);
    svg.Text(
        18, top + mainH / 2, "probe temperature (K)",
        TSvgAttrs().Set("transform", "rotate(-90 18 " + middle + ")").Set("text-anchor", "middle"));
    svg.Text(left - 6, top + mainH + 17, "control",
             TSvgAttrs().Set("text-anchor", "end").Set("fill", "#444"));

    // Legend: a swatch drawn at the key's own origin, and its text.
    double lx = left;
    const double ly = top + mainH + 72;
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
    auto box = [&](const std::string& fill, const char* opacity = nullptr) {
        TSvgAttrs attrs;
        attrs.Set("fill", fill);
        if (opacity) attrs.Set("fill-opacity", opacity);
        svg.Rect(0, -5, 16, 10, attrs);
    };
    for (const THistoryLegendItem& item : HistoryLegend(THistoryLegendSize::Full)) {
        const std::string colour = Colour(item.kind);
        key(item.text, [&] {
            switch (item.kind) {
                case K::ProbeReading:
                    svg.Line(0, 0, 16, 0,
                             TSvgAttrs().Set("stroke", colour).Set("stroke-width", "2"));
                    break;
                case K::FailedReading:
                    svg.Path(5, -3, "l6,6m0,-6l-6,6", TSvgAttrs().Set("stroke", colour));
                    break;
                case K::BlockReading:
                    svg.Circle(8, 0, 3, TSvgAttrs().Set("fill", colour));
                    break;
                case K::FallBack:
                    box(colour, kFallOpacity.c_str());
                    break;
                default:
                    box(Fill(item.kind));
            }
        });
    }

    // Close-ups: a minute before the fall-back to a minute after control came back.
    if (!close.empty()) {
        svg.Text(left, closeTop - 26, "Around each fall-back (the longest four), every reading:",
                 TSvgAttrs().Set("font-size", "12").Set("font-weight", "bold"));
        const double gapW = 40;
        const double cw = (W - left - right - gapW * static_cast<double>(close.size() - 1)) /
                          static_cast<double>(close.size());
        for (size_t k = 0; k < close.size(); ++k) {
            const int64_t t0 = close[k].Start - 60, t1 = close[k].End + 60;
            double clo, chi;
            ValueRange(rows, t0, t1, clo, chi);
            const TPanel p{left + static_cast<double>(k) * (cw + gapW),
                           closeTop,
                           cw,
                           closeH,
                           t0,
                           t1,
                           clo,
                           chi};
            // Its day, and how long, above it: the close-up's axis shows the time only.
            svg.Text(p.x0, closeTop - 6,
                     RecordDate(close[k].Start, close[k].StartOffset) + " " +
                         RecordClock(close[k].Start, close[k].StartOffset, true) +
                         RecordOffsetText(close[k].StartOffset) + ", " +
                         (close[k].EndedBy.empty()
                              ? "still on block"
                              : RecordDuration(close[k].End - close[k].Start) + " on block"),
                     TSvgAttrs().Set("class", "close-up-title").Set("fill", kFallColour));
            const THistoryPanel history = panel(p, TRecordPanel::CloseUp);
            DrawPanel(svg, p, view, history, "close-up-" + std::to_string(k + 1));
            DrawMarks(svg, p, history);
        }
    }

    // What the main plot has no room to label, listed.
    double bottom = listTop;
    std::vector<std::string> falls, others;
    for (const THistoryMark& m : unlabelled) {
        if (m.kind == K::FallBack) {
            std::string item = m.when;
            if (const TFallBack* e = RecordFallBackAt(view.FallBacks, m.at / 1000))
                item += e->EndedBy.empty() ? " (still on block)"
                                           : " for " + RecordDuration(e->End - e->Start);
            falls.push_back(item);
        } else if (m.kind != K::Return) {
            others.push_back(m.label);
        }
    }
    const size_t width = static_cast<size_t>((W - left - right) / 6.2);
    auto list = [&](const std::string& head, const std::vector<std::string>& items) {
        if (items.empty()) return;
        svg.Text(left, bottom, head,
                 TSvgAttrs().Set("class", "unlabelled-head").Set("font-weight", "bold"));
        bottom += 15;
        for (const std::string& line : Wrapped(items, width)) {
            svg.Text(left, bottom, line, TSvgAttrs().Set("class", "unlabelled"));
            bottom += 15;
        }
        bottom += 6;
    };
    list("Fall-backs not labelled above (too close to the others), in time order:", falls);
    list("Setups and failed switches not labelled above:", others);
    svg.EndGroup();
    svg.SetHeight(bottom + 20);
    return svg.Finish();
}
