// Benchmark, not a test: a 255-point table download against the stand-in holding each SDO
// transfer for the 1 Mbit/s bus's own time. Run with --gtest_also_run_disabled_tests
// --gtest_filter='*Benchmark*'; the figures go to docs/performance.md.
#include <chrono>
#include <cstdio>

#include "CalvaroFixture.h"

namespace {

using CalvaroBenchmark = CalvaroTest;

TEST_F(CalvaroBenchmark, DISABLED_TableDownloadOf255Points) {
    std::vector<std::wstring> table = {L"", L"", L"1", L"1", L""};
    for (int k = 1; k <= 255; ++k) {
        table.push_back(std::to_wstring(1000 + k) + L".5");
        table.push_back(std::to_wstring(k) + L".25");
    }
    KviConfig = L"A123";
    for (int latencyUs : {0, 250}) {
        sim::LoadScenario("latency-us " + std::to_string(latencyUs));
        const int runs = 5;
        double best = 1e300;
        for (int r = 0; r < runs; ++r) {
            sim::ClearTrace();
            const auto t0 = std::chrono::steady_clock::now();
            ASSERT_EQ(CalvaroSendCalTable(3, table), 0);
            const auto t1 = std::chrono::steady_clock::now();
            ASSERT_EQ(sim::Trace().size(), 770u);
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        // The same 770 waits without the option, as the stand-in holds them: on a loaded
        // machine preemption stretches both alike.
        double bare = 1e300;
        for (int r = 0; r < runs; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 770; ++i) {
                auto until =
                    std::chrono::steady_clock::now() + std::chrono::microseconds(latencyUs);
                while (std::chrono::steady_clock::now() < until) {
                }
            }
            const auto t1 = std::chrono::steady_clock::now();
            bare = std::min(bare, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        const double bus = 770 * latencyUs / 1000.0;
        if (latencyUs == 0) {
            std::printf("no latency: best of %d downloads %.3f ms, %.2f us per transfer\n", runs,
                        best, best * 1000 / 770);
            continue;
        }
        std::printf(
            "latency %d us: best of %d downloads %.2f ms; 770 x latency %.2f ms (%+.1f%%); the "
            "same waits alone %.2f ms, the download %+.1f%% over them\n",
            latencyUs, runs, best, bus, 100 * (best - bus) / bus, bare, 100 * (best - bare) / bare);
    }
}

}  // namespace
