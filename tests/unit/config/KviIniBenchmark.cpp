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

    using TClock = std::chrono::steady_clock;
    auto since = [](TClock::time_point t) {
        return std::chrono::duration<double, std::milli>(TClock::now() - t).count();
    };
    auto start = TClock::now();
    std::vector<std::wstring> list;
    ini_.CalLoadFromFile(L"C:/CvCalvaro/KVI/big.cfg", list);
    const double loadOnly = since(start);
    list = {};

    start = TClock::now();
    int32_t result = ini_.LoadCfgFile(L"C:/CvCalvaro/KVI/");
    const double whole = since(start);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(KVICalData.NO.InitIE, 7);
    EXPECT_EQ(KVICalData.ThermTable, L"1,2,3,4,5,6,7");
    std::printf("million-line file (%zu bytes): load alone %.1f ms; load and 34 look-ups %.1f ms\n",
                text.size(), loadOnly, whole);
}

}  // namespace
}  // namespace kvitest
