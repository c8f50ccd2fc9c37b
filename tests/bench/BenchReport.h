#pragma once
// What the benchmarks print: one "BENCH name value" line per figure and run, which
// scripts/bench.sh collects over its runs into docs/performance.md.
#include <chrono>
#include <cstdio>

namespace bench {

inline void Report(const char* name, double value) {
    std::printf("BENCH %s %.6g\n", name, value);
    std::fflush(stdout);
}

using TClock = std::chrono::steady_clock;

inline double MsSince(TClock::time_point t) {
    return std::chrono::duration<double, std::milli>(TClock::now() - t).count();
}

// Milliseconds that `f` takes.
template <class F>
double TimeMs(F&& f) {
    const auto t0 = TClock::now();
    f();
    return MsSince(t0);
}

// How long the stand-in's own spin of `latencyUs` takes `count` times with nothing else: on a
// machine that preempts spins, the floor that any run at that latency stands on.
inline double BareSpinsMs(int count, int latencyUs) {
    return TimeMs([&] {
        for (int i = 0; i < count; ++i) {
            const auto until = TClock::now() + std::chrono::microseconds(latencyUs);
            while (TClock::now() < until) {
            }
        }
    });
}

}  // namespace bench
