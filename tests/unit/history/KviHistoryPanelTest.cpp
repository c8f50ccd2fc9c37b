// The history's panel: the band and the fall-backs from changes of control and gaps, the
// probe's line, stretches cut to the panel, and the one look of each kind.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "history/KviHistoryLook.h"
#include "history/KviHistoryPanel.h"

namespace {

using K = THistoryKind;

// Sets only the time range, which is what the panel's calls cut against; band, fall-backs and
// lines stay as a new panel has them.
THistoryPanel Over(THistoryTime from, THistoryTime to) {
    THistoryPanel p;
    p.from = from;
    p.to = to;
    return p;
}

// Each case feeds its changes to a fresh panel, then its gaps, and compares the whole band and the
// whole list of fall-backs, so an extra stretch fails as surely as a lost one.
TEST(KviHistoryPanelTest, TheBandFollowsTheChangesWithGapsCutIntoIt) {
    struct TCase {
        const char* what;
        std::vector<THistoryChange> changes;
        std::vector<std::pair<THistoryTime, THistoryTime>> gaps;
        std::vector<THistoryStretch> band;
        std::vector<THistoryStretch> fallBacks;
    };
    // A change holds until the next one or the panel's end, so neighbouring stretches share an
    // edge. The true in a change marks it as a fall-back: set at 40 and followed by a change at
    // 47, it gives 40 to 47 in both lists. Neighbours of one kind are not merged, as 0 to 50 and
    // 50 to 100 under the block show.
    const TCase cases[] = {
        {"opened before the axis: the first change holds from its start",
         {{0, K::ProbeControls}},
         {},
         {{0, 100, K::ProbeControls}},
         {}},
        {"opened within the axis: not installed before",
         {{20, K::BlockControls}, {30, K::ProbeControls}},
         {},
         {{0, 20, K::NotInstalled}, {20, 30, K::BlockControls}, {30, 100, K::ProbeControls}},
         {}},
        {"a fall-back and its return",
         {{0, K::ProbeControls}, {40, K::BlockControls, true}, {47, K::ProbeControls}},
         {},
         {{0, 40, K::ProbeControls}, {40, 47, K::BlockControls}, {47, 100, K::ProbeControls}},
         {{40, 47, K::FallBack}}},
        {"a fall-back still on at the end",
         {{0, K::ProbeControls}, {90, K::BlockControls, true}},
         {},
         {{0, 90, K::ProbeControls}, {90, 100, K::BlockControls}},
         {{90, 100, K::FallBack}}},
        {"changes at one time: only the last shows, and a change now still ends the band",
         {{0, K::BlockControls},
          {50, K::ProbeControls},
          {50, K::BlockControls, true},
          {100, K::ProbeControls}},
         {},
         {{0, 50, K::BlockControls}, {50, 100, K::BlockControls}, {100, 100, K::ProbeControls}},
         {{50, 100, K::FallBack}}},
        {"a gap inside a stretch splits it",
         {{0, K::ProbeControls}},
         {{30, 60}},
         {{0, 30, K::ProbeControls}, {30, 60, K::NoData}, {60, 100, K::ProbeControls}},
         {}},
        {"a gap over a change cuts both sides; one at the start and one to the end",
         {{0, K::BlockControls}, {50, K::ProbeControls}},
         {{40, 70}, {0, 10}, {95, 100}},
         {{0, 10, K::NoData},
          {10, 40, K::BlockControls},
          {40, 70, K::NoData},
          {70, 95, K::ProbeControls},
          {95, 100, K::NoData}},
         {}},
    };
    for (const auto& c : cases) {
        THistoryPanel p = Over(0, 100);
        // The changes go in before the gaps, because a gap is cut out of stretches already laid:
        // 40 to 70 takes the end of one and the start of the next. The gaps themselves may come in
        // any order.
        p.Controls(c.changes);
        for (const auto& [a, b] : c.gaps)
            p.CutGap(a, b);
        EXPECT_EQ(p.band, c.band) << c.what;
        EXPECT_EQ(p.fallBacks, c.fallBacks) << c.what;
    }
}

// The record's stretches and fall-backs reach beyond a close-up: each is cut to the panel, a
// fall-back that ends on its edge still shows (as its first moment), nothing outside does.
TEST(KviHistoryPanelTest, StretchesAndFallBacksAreCutToThePanel) {
    THistoryPanel p = Over(1000, 2000);
    // Ends before the panel starts at 1000, so it leaves nothing.
    p.Stretch(0, 500, K::NotInstalled);
    p.Stretch(500, 1200, K::ProbeControls);
    // A stretch without length adds nothing here, unlike a change at the panel's very end, which
    // Controls keeps as 100 to 100.
    p.Stretch(1200, 1200, K::BlockControls);
    p.Stretch(1200, 2500, K::NoData);
    // Starts on the panel's end, so no length would remain inside and it is dropped.
    p.Stretch(2000, 3000, K::ProbeControls);
    EXPECT_EQ(p.band, (std::vector<THistoryStretch>{{1000, 1200, K::ProbeControls},
                                                    {1200, 2000, K::NoData}}));
    p.FallBack(0, 999);
    // Touches the panel only at 1000 and is kept as 1000 to 1000; the one before it, ending at
    // 999, is not.
    p.FallBack(0, 1000);
    p.FallBack(1500, 1600);
    p.FallBack(1900, 4000);
    p.FallBack(2001, 4000);
    EXPECT_EQ(p.fallBacks, (std::vector<THistoryStretch>{{1000, 1000, K::FallBack},
                                                         {1500, 1600, K::FallBack},
                                                         {1900, 2000, K::FallBack}}));
}

TEST(KviHistoryPanelTest, TheProbeLineBreaksWhereItIsTold) {
    THistoryPanel p = Over(0, 100);
    p.Reading(1, 4.2, THistoryLine::Continues);  // the first starts a line anyway
    p.Reading(2, 4.3, THistoryLine::Continues);
    // A break applies before its own reading: 3 opens a new line, and the break at 4 leaves it
    // there as a line of one point.
    p.Reading(3, 4.4, THistoryLine::Breaks);
    p.Reading(4, 4.5, THistoryLine::Breaks);
    p.Reading(5, 4.6, THistoryLine::Continues);
    EXPECT_EQ(p.lines, (std::vector<std::vector<THistoryPoint>>{
                           {{1, 4.2}, {2, 4.3}}, {{3, 4.4}}, {{4, 4.5}, {5, 4.6}}}));
}

// Each thing in a legend has its look, and the window's few are the record's, by kind.
TEST(KviHistoryPanelTest, TheLegendsShareTheKindsAndTheirLooks) {
    const auto full = HistoryLegend(THistoryLegendSize::Full);
    const auto brief = HistoryLegend(THistoryLegendSize::Brief);
    // Filled by the loop over the full legend, which must run before the brief one is checked
    // against it.
    std::set<K> kinds;
    for (const auto& item : full) {
        EXPECT_FALSE(item.text.empty());
        // The insert reports false for a kind already in the set, so this catches a kind listed
        // twice even under different texts.
        EXPECT_TRUE(kinds.insert(item.kind).second) << item.text << " twice";
    }
    for (const auto& item : brief)
        EXPECT_TRUE(kinds.count(item.kind)) << item.text << " is not in the record's legend";
    // What tells a band's stretches apart without their colours.
    EXPECT_EQ(HistoryLook(K::ProbeControls).fill, THistoryFill::Solid);
    // These three share one fill, which sets them apart from the probe's solid stretch but not
    // from each other.
    for (K k : {K::BlockControls, K::NoData, K::NotInstalled})
        EXPECT_EQ(HistoryLook(k).fill, THistoryFill::Hatched);
    EXPECT_EQ(HistoryLook(K::FallBack).fill, THistoryFill::Wash);
    // The two looks are tied together: changing the colour of one kind means changing the other.
    EXPECT_EQ(HistoryLook(K::FallBack).colour, HistoryLook(K::FailedReading).colour);
}

}  // namespace
