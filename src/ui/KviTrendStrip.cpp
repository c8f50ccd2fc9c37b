#include "ui/KviTrendStrip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/KviText.h"
#include "history/KviHistoryLook.h"

namespace {

using plat::TAlign;
using plat::TFill;
using plat::TPicture;
using plat::TPixelPoint;
using plat::TRgb;
using plat::TShape;

using K = THistoryKind;

constexpr TRgb Rgb(THistoryColour c) {
    return {c.r, c.g, c.b};
}

// A kind's look as the strip fills a rectangle with it.
struct TPaint {
    TRgb colour;
    TFill fill = TFill::Solid;
    TRgb ink{};
};
constexpr TPaint Paint(K kind) {
    const THistoryLook look = HistoryLook(kind);
    switch (look.fill) {
        case THistoryFill::Solid:
            break;
        // The block's stripes and the crosses where no thermometer controls tell them apart in
        // grey.
        case THistoryFill::Hatched:
            return {Rgb(look.colour), kind == K::BlockControls ? TFill::Diagonal : TFill::Cross,
                    Rgb(look.ink)};
        // GDI draws without transparency: the wash as it looks over the white plot.
        case THistoryFill::Wash:
            return {Rgb(HistoryOverWhite(look.colour, look.opacity))};
    }
    return {Rgb(look.colour)};
}
constexpr TRgb Colour(K kind) {
    return Paint(kind).colour;
}

// The window's own.
constexpr TRgb kFace{240, 240, 240};
constexpr TRgb kText{0, 0, 0};
constexpr TRgb kDim{90, 90, 90};
constexpr TRgb kFrame{136, 136, 136};
constexpr TRgb kGrid{228, 228, 228};
constexpr TRgb kWhite{255, 255, 255};

constexpr int kTextHeight = 14;  // a line of the window's font
constexpr int kMinFallWidth = 4;

TShape Rect(int x0, int y0, int x1, int y1, TPaint paint) {
    TShape s;
    s.kind = TShape::TKind::Rect;
    s.points = {{x0, y0}, {x1, y1}};
    s.colour = paint.colour;
    s.fill = paint.fill;
    s.ink = paint.ink;
    return s;
}

TShape Frame(int x0, int y0, int x1, int y1, TRgb colour) {
    TShape s = Rect(x0, y0, x1, y1, {colour});
    s.kind = TShape::TKind::Frame;
    return s;
}

TShape Line(std::vector<TPixelPoint> points, TRgb colour, int width = 1) {
    TShape s;
    s.kind = TShape::TKind::Polyline;
    s.points = std::move(points);
    s.colour = colour;
    s.width = width;
    return s;
}

TShape Text(int x, int y, std::wstring text, TRgb colour, TAlign align = TAlign::Left) {
    TShape s;
    s.kind = TShape::TKind::Text;
    s.points = {{x, y}};
    s.text = std::move(text);
    s.colour = colour;
    s.align = align;
    return s;
}

// Where things go, in pixels of the strip.
struct TLayout {
    int left, right;  // the plot's edges
    int top, bottom;  // the plot's
    int bandTop, bandBottom;
    int timeTop;
    double low, high;
    int64_t span;
    int64_t now;

    // Pixel columns are fixed stretches of the tick counter, so the picture moves a whole
    // pixel at a time and stays the same in between.
    int64_t Column(int64_t tick) const {
        return static_cast<int64_t>(
            std::floor(static_cast<double>(tick) * (right - left) / static_cast<double>(span)));
    }
    int X(THistoryTime at) const {
        const int64_t t = now - (span - at);
        return right - static_cast<int>(Column(now) - Column(t));
    }
    int Y(double kelvin) const {
        const double f = (kelvin - low) / (high - low);
        return bottom - static_cast<int>(std::lround(f * (bottom - top)));
    }
};

void Legend(TPicture& p, int right) {
    int x = right - 180;
    for (const auto& item : HistoryLegend(THistoryLegendSize::Brief)) {
        p.shapes.push_back(Rect(x, 5, x + 10, 15, Paint(item.kind)));
        p.shapes.push_back(Frame(x, 5, x + 10, 15, kFrame));
        p.shapes.push_back(Text(x + 13, 3, FromUtf8(item.text), kDim));
        x += item.kind == K::FallBack ? 70 : 55;
    }
}

}  // namespace

TPicture TrendPicture(const TTrendView& v, int width, int height) {
    const THistoryPanel& h = v.history;
    TPicture p;
    p.background = kFace;
    if (!v.chart) {
        const std::wstring text = v.message.empty() ? L"No probe reading yet" : v.message;
        p.shapes.push_back(
            Text(width / 2, height / 2 - kTextHeight / 2, text, kDim, TAlign::Centre));
        return p;
    }

    const TLayout l{.left = 40,
                    .right = width - 8,
                    .top = 20,
                    .bottom = height - 38,
                    .bandTop = height - 35,
                    .bandBottom = height - 21,
                    .timeTop = height - 18,
                    .low = v.low,
                    .high = v.high,
                    .span = v.span,
                    .now = v.now};

    std::wstring head = L"Probe " + (v.latest.empty() ? std::wstring(L"not read") : v.latest);
    if (!v.age.empty()) head += L", " + v.age;
    p.shapes.push_back(Text(8, 3, head, kText));
    Legend(p, width - 8);

    p.shapes.push_back(Rect(l.left, l.top, l.right, l.bottom, {kWhite}));
    // A fall-back of a few seconds in a half hour still shows.
    auto wide = [&l](int x0, int x1) {
        return std::min(std::max(x1, x0 + kMinFallWidth), l.right);
    };
    for (const auto& s : h.fallBacks)
        p.shapes.push_back(
            Rect(l.X(s.from), l.top, wide(l.X(s.from), l.X(s.to)), l.bottom, Paint(K::FallBack)));
    for (const auto& t : v.valueTicks) {
        const int y = l.Y(t.kelvin);
        if (y > l.top && y < l.bottom) p.shapes.push_back(Line({{l.left, y}, {l.right, y}}, kGrid));
        p.shapes.push_back(Text(l.left - 4, y - kTextHeight / 2, t.label, kDim, TAlign::Right));
    }
    for (const auto& t : v.timeTicks) {
        const int x = l.X(t.at);
        p.shapes.push_back(Line({{x, l.top}, {x, l.bottom}}, kGrid));
        p.shapes.push_back(Line({{x, l.bandBottom}, {x, l.bandBottom + 3}}, kFrame));
        // A label at either end of the axis stays inside the strip.
        const int half = static_cast<int>(t.label.size()) * 3 + 2;
        if (x + half > width)
            p.shapes.push_back(Text(width - 2, l.timeTop, t.label, kDim, TAlign::Right));
        else
            p.shapes.push_back(Text(x, l.timeTop, t.label, kDim, TAlign::Centre));
    }
    p.shapes.push_back(Frame(l.left, l.top, l.right, l.bottom, kFrame));

    for (const auto& line : h.lines) {
        // Each pixel column as its first, lowest, highest and last reading: the line looks the
        // same with a few vertices a column instead of every reading.
        std::vector<TPixelPoint> points;
        auto add = [&points](TPixelPoint q) {
            if (points.empty() || !(points.back() == q)) points.push_back(q);
        };
        for (size_t i = 0; i < line.size();) {
            const int x = l.X(line[i].at);
            // The leftmost column fills and empties as readings age out of the half hour.
            if (x <= l.left) {
                ++i;
                continue;
            }
            const int first = l.Y(line[i].kelvin);
            int low = first, high = first, last = first;
            for (++i; i < line.size() && l.X(line[i].at) == x; ++i) {
                last = l.Y(line[i].kelvin);
                low = std::max(low, last);  // pixels grow downwards
                high = std::min(high, last);
            }
            add({x, first});
            add({x, low});
            add({x, high});
            add({x, last});
        }
        if (points.empty()) continue;
        // A single reading is a short dash, so it shows.
        if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});
        p.shapes.push_back(Line(std::move(points), Colour(K::ProbeReading), 2));
    }
    for (const auto& pt : h.blockReadings) {
        const int x = l.X(pt.at), y = l.Y(pt.kelvin);
        p.shapes.push_back(Rect(x - 2, y - 2, x + 2, y + 2, Paint(K::BlockReading)));
    }
    int lastMark = -1000;
    for (THistoryTime at : h.failures) {
        const int x = l.X(at);
        if (x == lastMark) continue;  // one cross a pixel
        lastMark = x;
        p.shapes.push_back(
            Line({{x - 3, l.bottom - 7}, {x + 4, l.bottom}}, Colour(K::FailedReading)));
        p.shapes.push_back(
            Line({{x - 3, l.bottom}, {x + 4, l.bottom - 7}}, Colour(K::FailedReading)));
    }

    for (const auto& s : h.band) {
        const int x0 = l.X(s.from), x1 = l.X(s.to);
        if (x1 <= x0) continue;
        p.shapes.push_back(Rect(x0, l.bandTop, x1, l.bandBottom, Paint(s.kind)));
        // Named where there is room, for those who cannot tell the colours apart.
        const wchar_t* label = s.kind == K::ProbeControls   ? L"probe"
                               : s.kind == K::BlockControls ? L"block"
                                                            : nullptr;
        if (label && x1 - x0 >= 40)
            p.shapes.push_back(Text((x0 + x1) / 2, l.bandTop, label, kText, TAlign::Centre));
    }
    for (const auto& s : h.fallBacks) {
        const int x0 = l.X(s.from), x1 = l.X(s.to);
        if (x1 - x0 < kMinFallWidth)
            p.shapes.push_back(
                Rect(x0, l.bandTop, wide(x0, x1), l.bandBottom, Paint(K::BlockControls)));
    }
    p.shapes.push_back(Frame(l.left, l.bandTop, l.right, l.bandBottom, kFrame));

    if (!v.message.empty())
        p.shapes.push_back(Text(l.left + 6, l.top + 3, v.message, Rgb(HISTORY_FAIL)));
    return p;
}
