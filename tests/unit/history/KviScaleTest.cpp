// The one tick rule and the colour table of every picture.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "history/KviScale.h"

namespace {

TEST(KviScaleTest, TheStepIsTheSmallestRoundOneThatKeepsToTheIntervals) {
    struct TCase {
        double range;
        int intervals;
        double step;
    };
    const TCase cases[] = {
        {1.0, 3, 0.5},                          // a steady probe on the window's 1 K axis
        {0.9, 3, 0.5},          {3.0, 3, 1.0},  // exactly three steps: not the next one up
        {3.0000000001, 3, 1.0},  // a sum of readings a hair over still counts as three
        {3.01, 3, 2.0},         {250, 12, 50}, {240, 12, 20},  {6, 12, 0.5},
        {0.0021, 5, 0.0005},    {7e5, 5, 2e5}, {9.5, 1, 10.0},
    };
    for (const auto& c : cases) {
        const double step = TickStep(c.range, c.intervals);
        EXPECT_DOUBLE_EQ(step, c.step) << c.range << " in " << c.intervals;
        EXPECT_LE(c.range / step, c.intervals * (1 + 1e-9)) << c.range;
    }
}

TEST(KviScaleTest, TicksKeepTheirEndsAndNoNegativeZero) {
    // Forty steps of 0.1 sum to a hair off 4: the top tick is still there.
    const std::vector<double> ticks = TicksWithin(0.0, 4.0, 0.1);
    ASSERT_EQ(ticks.size(), 41u);
    for (size_t k = 0; k < ticks.size(); ++k)
        EXPECT_NEAR(ticks[k], static_cast<double>(k) * 0.1, 1e-12) << k;
    // A zero tick reached from below is 0, not the "-0" a label would show.
    EXPECT_EQ(TicksWithin(-0.04, 0.5, 0.1).size(), 6u);
    EXPECT_EQ(TicksWithin(-0.3, -0.1, 0.1).size(), 3u);
    EXPECT_EQ(TicksWithin(-0.3, 0.3, 0.1)[3], 0.0);  // three steps up from -0.3
    EXPECT_FALSE(std::signbit(TicksWithin(-0.04, 0.5, 0.1).front()));
    EXPECT_TRUE(TicksWithin(4.01, 4.09, 0.1).empty());

    for (const auto& [step, decimals] : std::vector<std::pair<double, int>>{
             {0.0005, 4}, {0.1, 1}, {0.2, 1}, {0.5, 1}, {1, 0}, {2, 0}, {50, 0}, {1e6, 0}})
        EXPECT_EQ(TickDecimals(step), decimals) << step;
}

TEST(KviScaleTest, ClockStepsAreRoundTimes) {
    struct TCase {
        int64_t seconds, intervals, step;
    };
    const TCase cases[] = {
        {120, 6, 30},
        {300, 6, 60},
        {900, 6, 300},
        {1800, 6, 300},
        {59, 8, 10},
        {86400, 8, 10800},
        {3 * 86400, 8, 43200},
        {60 * 86400, 8, 604800},  // beyond the list: whole weeks
        {200 * 86400, 8, 4 * 604800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockStep(c.seconds, c.intervals), c.step) << c.seconds;
}

TEST(KviScaleTest, ColoursAreWrittenAsSvgTakesThem) {
    EXPECT_EQ(HISTORY_PROBE.Hex(), "#1f5fbf");
    EXPECT_EQ(HISTORY_BLOCK_BAND.Hex(), "#f5c27a");
    EXPECT_EQ((THistoryColour{0, 10, 255}).Hex(), "#000aff");
}

// The window shows the record's wash as the colour it makes over the plot's white, rounded.
TEST(KviScaleTest, AWashOverWhiteIsTheBlendRounded) {
    struct TCase {
        THistoryColour colour;
        double opacity;
        THistoryColour shade;
    };
    const TCase cases[] = {
        {HISTORY_FAIL, HISTORY_FALL_WASH_OPACITY, {248, 227, 227}},  // the fall-back's shade
        {{0, 0, 0}, 0.5, {128, 128, 128}},                           // 127.5 rounds up
        {{0, 100, 200}, 0.2, {204, 224, 244}},
        {{10, 20, 30}, 1, {10, 20, 30}},
        {{10, 20, 30}, 0, {255, 255, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryOverWhite(c.colour, c.opacity), c.shade) << c.opacity;
}

}  // namespace
