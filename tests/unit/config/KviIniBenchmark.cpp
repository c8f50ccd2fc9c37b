// Not a timed test: run by hand to see how long a million-line file takes to load and answer
// a probe's 34 look-ups.
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='*MillionLine*'
#include <chrono>
#include <cstdio>

#include "ConfigTestSupport.h"

namespace kvitest {
namespace {

using KviIniBenchmark = ConfigTest;

TEST_F(KviIniBenchmark, DISABLED_MillionLineProbeFile) {
    std::string text = "[NOISE]\n";
    text.reserve(40u << 20);
    for (int k = 0; k < 1000000 - 40; ++k)
        text += "Key" + std::to_string(k) + " = " + std::to_string(k * 0.5) + "\n";
    text += "[CA_NOOSHOOT_PID]\nInitIE = 7\n[THERM]\nTABLE = 1,2,3,4,5,6,7\n";
    WriteFile(L"C:/CvCalvaro/KVI/big.cfg", text);
    ParentProcess = CALVARO_EXE;
    KviConfig = L"big";

    auto start = std::chrono::steady_clock::now();
    int32_t result = ini_.LoadCfgFile(L"C:/CvCalvaro/KVI/");
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(KVICalData.NO.InitIE, 7);
    EXPECT_EQ(KVICalData.ThermTable, L"1,2,3,4,5,6,7");
    std::printf("million-line load and 34 look-ups: %.1f ms (%zu bytes)\n", ms.count(),
                text.size());
}

}  // namespace
}  // namespace kvitest
