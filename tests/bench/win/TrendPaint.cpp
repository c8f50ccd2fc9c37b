// Benchmark under Wine (run by scripts/bench.sh under Xvfb, not by ctest): what the trend strip
// costs a monitoring tick with a full half hour in it, a fall-back included. Each tick the model
// takes the reading, the picture is laid out and compared with the last, and the chart repaints
// (into its bitmap, then to the screen) when the picture changed.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Widgets.h"
#include "platform/win32/WidgetsWin.h"
#include "ui/KviTrend.h"
#include "ui/KviTrendStrip.h"

namespace {

int64_t Counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

double CounterUs(int64_t count) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(count) * 1e6 / static_cast<double>(f.QuadPart);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One second of the fake clock.
struct TClock {
    uint32_t tick = 1000000;
    int seconds = 14 * 3600;
    TTrendTime Next() {
        tick += 1000;
        ++seconds;
        return {tick, {2026, 12, 14, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, 60}};
    }
};

}  // namespace

int main() {
    plat::TForm form(L"Trend strip", 445, TREND_STRIP_HEIGHT);
    plat::TChart chart(&form, 0, 0, 445, TREND_STRIP_HEIGHT);
    form.Show();
    Pump();
    HWND hwnd = chart.native ? chart.native->hwnd : nullptr;
    if (!hwnd) return 1;

    TClock clock;
    TTrendModel model(clock.Next());
    model.Setup(clock.Next(), true);
    int n = 0;
    auto reading = [&n] { return 4.2f + 0.05f * std::sin(static_cast<float>(n) / 200.0f); };
    // Half an hour with a fall-back of twenty seconds in the middle of it.
    for (; n < 1800; ++n) {
        const bool failed = n >= 900 && n < 920;
        const TTrendTime at = clock.Next();
        model.Reading(at, !failed, reading());
        if (n == 904) model.FallBack(at);
        if (n == 919) model.Return(at);
    }

    std::vector<double> tick, paint;
    int changed = 0;
    constexpr int kTicks = 3600;
    for (int i = 0; i < kTicks; ++i, ++n) {
        const int64_t t0 = Counter();
        model.Reading(clock.Next(), true, reading());
        const bool redraw =
            chart.SetPicture(TrendPicture(model.View(), chart.Width(), chart.Height()));
        const int64_t t1 = Counter();
        UpdateWindow(hwnd);
        const int64_t t2 = Counter();
        tick.push_back(CounterUs(t2 - t0));
        if (redraw) {
            ++changed;
            paint.push_back(CounterUs(t2 - t1));
        }
        Pump();
    }
    std::printf("BENCH trend.tick.us %.1f\n", Percentile(tick, 0.5));
    std::printf("BENCH trend.tick.p99.us %.1f\n", Percentile(tick, 0.99));
    std::printf("BENCH trend.paint.us %.1f\n", Percentile(paint, 0.5));
    std::printf("BENCH trend.changed.percent %.1f\n", 100.0 * changed / kTicks);
    return 0;
}
