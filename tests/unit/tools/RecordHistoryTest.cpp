// The record's rows as a panel of the history: what the record picture draws, before layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/RecordHistory.h"

namespace {

using K = THistoryKind;

// 14:00 at +01:00 on 13 December 2026.
constexpr int64_t kT0 = 1797166800;

struct TNight {
    TRecord record;
    TRecordTimeline timeline;
    std::vector<TFallBack> fallBacks;
    THistoryPanel Panel(int64_t from, int64_t to, TRecordPanel kind,
                        TRecordTimes times = {}) const {
        return RecordPanel(record.Rows, record.Texts, timeline, fallBacks, times, kT0 + from,
                           kT0 + to, kind);
    }
};

// Seconds after 14:00: installed at 0, a validation, set up at 12, readings a second apart,
// a fall-back at 20 (two failed readings before it) back at 30, a switch that failed at 40,
// uninstalled at 50, installed again at 100 and set up at 101, readings to 110.
TNight Night() {
    std::string text;
    auto line = [&text](int s, const std::string& rest) {
        char at[40];
        std::snprintf(at, sizeof at, "2026-12-13T14:%02d:%02d+01:00", s / 60, s % 60);
        text += std::string(at) + "," + rest + "\n";
    };
    line(0, ",,,block,install,hardware");
    line(6, "4.210,0,4.180,block,validation,step 0");
    line(11, "4.210,,4.180,block,validation passed,5 pairs");
    line(12, ",,,probe,setup ok,1234");
    for (int s = 13; s < 50; ++s) {
        const bool failed = s == 18 || s == 19;
        const char* event = s == 20   ? "fall-back"
                            : s == 30 ? "return"
                            : s == 40 ? "switch failed"
                                      : "";
        line(s, std::string(failed ? "-9999.000,1" : "4.200,0") + ",," +
                    (s >= 20 && s < 30 ? "block" : "probe") + "," + event + ",");
    }
    line(50, ",,,block,uninstall,");
    line(100, ",,,block,install,hardware");
    line(101, ",,,probe,setup ok,1234");
    for (int s = 102; s <= 110; ++s)
        line(s, "4.300,0,,probe,,");
    TNight n;
    ParseRecordText(text, n.record);
    EXPECT_EQ(n.record.BadLines, 0);
    TRecordOffsets offsets(60);
    for (const TRecordRow& r : n.record.Rows) {
        offsets.Add(r.Utc, r.Offset);
        n.timeline.Add(r);
    }
    n.timeline.Finish(kT0, kT0 + 110, n.record.Files, offsets);
    n.fallBacks = FallBacks(n.record.Rows, n.record.Texts);
    return n;
}

constexpr THistoryTime Ms(int s) {
    return (kT0 + s) * THistoryTime{1000};
}

TEST(RecordHistory, TheBandAndTheFallBacksAreTheTimelinesCutToThePanel) {
    const TNight n = Night();
    const THistoryPanel whole = n.Panel(0, 110, TRecordPanel::Whole);
    std::vector<K> kinds;
    for (const THistoryStretch& s : whole.band)
        kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::BlockControls, K::ProbeControls, K::BlockControls,
                                     K::ProbeControls, K::NotInstalled, K::BlockControls,
                                     K::ProbeControls}));
    EXPECT_EQ(whole.band.front().from, Ms(0));
    EXPECT_EQ(whole.band.back().to, Ms(110));
    EXPECT_EQ(whole.fallBacks, (std::vector<THistoryStretch>{{Ms(20), Ms(30), K::FallBack}}));

    // A close-up from inside the fall-back: both cut at its start.
    const THistoryPanel close = n.Panel(25, 45, TRecordPanel::CloseUp);
    EXPECT_EQ(close.band.front(), (THistoryStretch{Ms(25), Ms(30), K::BlockControls}));
    EXPECT_EQ(close.fallBacks, (std::vector<THistoryStretch>{{Ms(25), Ms(30), K::FallBack}}));
}

TEST(RecordHistory, TheProbeLineBreaksAtFailuresAndAtGaps) {
    const TNight n = Night();
    const THistoryPanel whole = n.Panel(0, 110, TRecordPanel::Whole);
    // From the validation up to the failures, after them, and after the option was away.
    ASSERT_EQ(whole.lines.size(), 3u);
    EXPECT_EQ(whole.lines[0].front().at, Ms(6));
    EXPECT_EQ(whole.lines[0].back().at, Ms(17));
    EXPECT_EQ(whole.lines[1].front().at, Ms(20));
    EXPECT_EQ(whole.lines[1].back().at, Ms(49));
    EXPECT_EQ(whole.lines[2].front(), (THistoryPoint{Ms(102), 4.3}));
    EXPECT_EQ(whole.lines[2].size(), 9u);
    EXPECT_EQ(whole.failures, (std::vector<THistoryTime>{Ms(18), Ms(19)}));
    EXPECT_EQ(whole.blockReadings,
              (std::vector<THistoryPoint>{{Ms(6), 4.18}}));  // the verdict is no reading
    EXPECT_EQ(whole.checkedReadings, (std::vector<THistoryPoint>{{Ms(6), 4.21}}));
    // Each plain reading as a point only in a close-up.
    EXPECT_TRUE(whole.readings.empty());
    EXPECT_EQ(n.Panel(100, 110, TRecordPanel::CloseUp).readings.size(), 9u);
}

TEST(RecordHistory, MarksAreInTimeOrderWithTheirLabels) {
    const TNight n = Night();
    struct TCase {
        TRecordPanel kind;
        TRecordTimes times;
        std::vector<std::string> labels;
    };
    const TCase cases[] = {
        {TRecordPanel::Whole,
         {},
         {"setup ok", "fall-back 14:00:20, 10 s on block", "return 14:00:30",
          "switch failed 14:00:40", "setup ok"}},
        // A close-up has no room for how long.
        {TRecordPanel::CloseUp,
         {},
         {"setup ok", "fall-back 14:00:20", "return 14:00:30", "switch failed 14:00:40",
          "setup ok"}},
        {TRecordPanel::Whole,
         {true, true},
         {"setup ok 2026-12-13", "fall-back 2026-12-13 14:00:20+01:00, 10 s on block",
          "return 2026-12-13 14:00:30+01:00", "switch failed 2026-12-13 14:00:40+01:00",
          "setup ok 2026-12-13"}},
    };
    for (const auto& c : cases) {
        const THistoryPanel p = n.Panel(0, 110, c.kind, c.times);
        std::vector<std::string> labels;
        for (const THistoryMark& m : p.marks)
            labels.push_back(m.label);
        EXPECT_EQ(labels, c.labels);
    }
    const THistoryPanel p = n.Panel(0, 110, TRecordPanel::Whole);
    ASSERT_EQ(p.marks.size(), 5u);
    EXPECT_EQ(p.marks[1].kind, K::FallBack);
    EXPECT_EQ(p.marks[1].at, Ms(20));
    EXPECT_EQ(p.marks[1].when, "14:00:20");
    EXPECT_EQ(p.marks[1].length, 10000);
    EXPECT_EQ(p.marks[2].kind, K::Return);
    EXPECT_EQ(p.marks[3].kind, K::SwitchFailed);
    EXPECT_EQ(p.marks[4].kind, K::Setup);
    // Only the marks within the panel.
    EXPECT_EQ(n.Panel(25, 35, TRecordPanel::CloseUp).marks.size(), 1u);
}

}  // namespace
