// The clock and the wait, on the fake clock: slice lengths, the 0-ms path, the range limit,
// the counter's wrap, and events handled inside a wait.
#include <gtest/gtest.h>

#include "can/kviUtils.h"
#include "core/KviErrors.h"
#include "platform/Widgets.h"
#include "platform/headless/HeadlessControl.h"

namespace hl = plat::headless;

namespace {

class KviUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override { hl::Reset(); }
};

TEST_F(KviUtilsTest, CvGetTimeCountsFromBaseTimeAcrossTheWrap) {
    const struct {
        double base;
        uint32_t tick;
        double expected;
    } cases[] = {
        {0, 5, 5},
        {0, 0xFFFFFFFF, 4294967295.0},
        {0, 0, 4294967296.0},  // exactly on the origin counts as wrapped
        {100, 150, 50},
        {100, 50, 4294967296.0 - 50},
        {100, 100, 4294967296.0},
    };
    for (const auto& c : cases) {
        hl::SetNow(c.tick);
        EXPECT_EQ(CvGetTime(c.base), c.expected) << c.base << " " << c.tick;
    }
}

TEST_F(KviUtilsTest, SlicesAreAtMostAHundredMillisecondsAndTheWaitEndsOnTheClock) {
    const struct {
        double ms;
        uint32_t slice;
        int slices;
    } cases[] = {
        {1000, 100, 10}, {2000, 100, 20}, {250, 83, 4},  {150, 75, 2},
        {50, 50, 1},     {1, 1, 1},       {99.9, 99, 2}, {100.5, 50, 3},
    };
    for (const auto& c : cases) {
        hl::Reset();
        const uint32_t start = hl::Now();
        Sleeper(c.ms);
        const auto& k = hl::Counters();
        EXPECT_EQ(k.sleepLengths, std::vector<uint32_t>(c.slices, c.slice)) << c.ms;
        EXPECT_EQ(k.dispatches, c.slices) << c.ms;
        EXPECT_GE(hl::Now() - start, c.ms) << c.ms;
        EXPECT_LT(hl::Now() - start, c.ms + c.slice) << c.ms;
    }
}

TEST_F(KviUtilsTest, NoWaitBelowOneMillisecondOnlyAZeroSleepAndOneDispatch) {
    for (double ms : {0.0, -5.0, 0.5, -1e12}) {
        hl::Reset();
        Sleeper(ms);
        const auto& k = hl::Counters();
        EXPECT_EQ(k.sleepLengths, std::vector<uint32_t>{0}) << ms;
        EXPECT_EQ(k.dispatches, 1) << ms;
    }
}

TEST_F(KviUtilsTest, WaitsOfTwoToTheThirtyFirstMillisecondsAreRangeErrors) {
    for (double ms : {2147483648.0, 1e300}) {
        hl::Reset();
        EXPECT_THROW(Sleeper(ms), TRangeError) << ms;
        EXPECT_EQ(hl::Counters().sleeps, 0);
        EXPECT_EQ(hl::Counters().dispatches, 0);
    }
}

TEST_F(KviUtilsTest, AWaitAcrossTheCounterWrapEndsOnTime) {
    for (uint32_t start : {0xFFFFFFFFu - 150, 0xFFFFFFFFu, 0u}) {
        hl::Reset();
        hl::SetNow(start);
        Sleeper(1000);
        EXPECT_EQ(static_cast<uint32_t>(hl::Now() - start), 1000u) << start;
        EXPECT_EQ(hl::Counters().sleeps, 10) << start;
    }
}

TEST_F(KviUtilsTest, TimersAndPostedMessagesRunInsideTheWait) {
    std::vector<uint32_t> ticks, posted;
    plat::TTimer timer(nullptr, 300);
    timer.OnTimer = [&] { ticks.push_back(hl::Now()); };
    timer.SetEnabled(true);
    const uint32_t start = hl::Now();
    hl::PostAt(start + 450, [&] { posted.push_back(hl::Now()); });
    Sleeper(1000);
    timer.SetEnabled(false);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{start + 300, start + 600, start + 900}));
    EXPECT_EQ(posted, std::vector<uint32_t>{start + 500});  // at the end of the slice it fell in
}

// On Windows a message ends a slice's sleep early. The wait must still keep its slice ends
// and finish on time, not start a whole new slice after each message and run over.
TEST_F(KviUtilsTest, AMessageThatEndsASliceEarlyDoesNotPushTheWaitsEndOut) {
    hl::SetWakeEarly(true);
    std::vector<uint32_t> ticks;
    plat::TTimer timer(nullptr, 430);
    timer.OnTimer = [&] { ticks.push_back(hl::Now()); };
    const uint32_t start = hl::Now();
    timer.SetEnabled(true);
    Sleeper(1000);
    timer.SetEnabled(false);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{start + 430, start + 860}));  // handled at once
    EXPECT_EQ(hl::Now() - start, 1000u);
    const auto& lengths = hl::Counters().sleepLengths;
    // Asked lengths: the sleeps asked at 400 and 800 are woken by the timer at 430 and 860.
    EXPECT_EQ(lengths,
              (std::vector<uint32_t>{100, 100, 100, 100, 100, 70, 100, 100, 100, 100, 40, 100}));
}

}  // namespace
