// Benchmark under Wine (run by scripts/bench.sh, not by ctest): how long a message posted to a
// window of this thread waits while the thread is inside Sleeper, the option's only wait, for
// the waits of one setup (ten 1 s validation steps, one 2 s switch) and nothing else. A helper
// thread posts every 5 ms; the window procedure stamps each message's arrival.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "can/kviUtils.h"

namespace {

constexpr UINT WM_PROBE = WM_APP + 1;
constexpr size_t CAPACITY = 8192;  // 40 s of messages at one every 5 ms

std::vector<std::atomic<int64_t>> posted(CAPACITY), handled(CAPACITY);

int64_t Counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

double CounterMs(int64_t count) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(count) * 1000.0 / static_cast<double>(f.QuadPart);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PROBE && wp < CAPACITY) {
        handled[wp] = Counter();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KviSleeperLatency";
    if (!RegisterClassW(&wc)) return 1;
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    if (!window) return 1;

    std::atomic<bool> stop{false};
    std::atomic<size_t> count{0};
    std::thread poster([&] {
        const double start = CounterMs(Counter());
        for (size_t n = 0; n < CAPACITY && !stop; ++n) {
            const double wait = start + static_cast<double>(n) * 5 - CounterMs(Counter());
            if (wait >= 1) Sleep(static_cast<DWORD>(wait));
            handled[n] = -1;
            posted[n] = Counter();
            count = n + 1;
            PostMessageW(window, WM_PROBE, n, 0);
        }
    });

    const int64_t from = Counter();
    for (int step = 0; step < 10; ++step)
        Sleeper(1000);
    Sleeper(2000);
    const int64_t to = Counter();
    stop = true;
    poster.join();

    std::vector<double> delays;
    size_t lost = 0;
    for (size_t n = 0; n < count; ++n) {
        if (posted[n] < from || posted[n] > to) continue;
        if (handled[n] < 0)
            ++lost;
        else
            delays.push_back(CounterMs(handled[n] - posted[n]));
    }
    if (delays.empty()) return 1;
    std::sort(delays.begin(), delays.end());
    auto rank = [&](double q) {
        size_t k = static_cast<size_t>(q * static_cast<double>(delays.size()) + 0.999999);
        return delays[std::max<size_t>(k, 1) - 1];
    };
    std::printf("BENCH sleeper.wall.ms %.3f\n", CounterMs(to - from));
    std::printf("BENCH sleeper.count %zu\n", delays.size());
    std::printf("BENCH sleeper.lost %zu\n", lost);
    std::printf("BENCH sleeper.p50.ms %.3f\n", rank(0.50));
    std::printf("BENCH sleeper.p99.ms %.3f\n", rank(0.99));
    std::printf("BENCH sleeper.max.ms %.3f\n", delays.back());
    DestroyWindow(window);
    return 0;
}
