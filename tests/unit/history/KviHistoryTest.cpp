// The history's model: the temperature axis both pictures draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/KviHistory.h"

namespace {

std::vector<std::string> Labels(const THistoryAxis& axis) {
    std::vector<std::string> out;
    for (const auto& t : axis.ticks)
        out.push_back(t.label);
    return out;
}

TEST(KviHistoryTest, TheAxisHasRoundTicksAndItsEndsAsAsked) {
    struct TCase {
        double low, high;
        int intervals;
        THistoryEnds ends;
        double axisLow, axisHigh;
        std::vector<std::string> labels;
    };
    const TCase cases[] = {
        // The window: a steady probe's 1 K, widened to half kelvins.
        {3.7, 4.7, 3, THistoryEnds::Round, 3.5, 5.0, {"3.5", "4.0", "4.5", "5.0"}},
        // Readings on ticks keep them as the ends.
        {4.0, 5.0, 3, THistoryEnds::Round, 4.0, 5.0, {"4.0", "4.5", "5.0"}},
        {299.2, 301.9, 3, THistoryEnds::Round, 299, 302, {"299", "300", "301", "302"}},
        // The record picture: padded ends, ticks inside them with the digits the step needs.
        {4.195,
         4.245,
         5,
         THistoryEnds::AsGiven,
         4.195,
         4.245,
         {"4.20", "4.21", "4.22", "4.23", "4.24"}},
        {-0.004,
         0.016,
         5,
         THistoryEnds::AsGiven,
         -0.004,
         0.016,
         {"0.000", "0.005", "0.010", "0.015"}},
    };
    for (const auto& c : cases) {
        const THistoryAxis axis = HistoryAxis(c.low, c.high, c.intervals, c.ends);
        EXPECT_DOUBLE_EQ(axis.low, c.axisLow) << c.low;
        EXPECT_DOUBLE_EQ(axis.high, c.axisHigh) << c.low;
        EXPECT_EQ(Labels(axis), c.labels) << c.low;
        for (const auto& t : axis.ticks)
            EXPECT_TRUE(t.kelvin >= axis.low - 1e-9 && t.kelvin <= axis.high + 1e-9) << t.label;
    }
}

}  // namespace
