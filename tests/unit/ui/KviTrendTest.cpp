// The trend strip's model and picture: what the strip shows for the runs an operator sees.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/headless/HeadlessControl.h"
#include "ui/KviTrend.h"
#include "ui/KviTrendStrip.h"

namespace {

using TControl = THistoryKind;

// A fake clock: the tick counter and the local time move together, one call a step.
class TClock {
  public:
    TClock(int hour, int minute, int second, int offset = 60)
        : local_{2026, 12, 13, hour, minute, second, offset} {}
    TTrendTime Now() const { return {tick_, local_}; }
    TTrendTime Advance(uint32_t ms) {
        tick_ += ms;
        int64_t s = local_.Hour * 3600 + local_.Minute * 60 + local_.Second + ms / 1000;
        local_.Hour = static_cast<int>(s / 3600 % 24);
        local_.Minute = static_cast<int>(s / 60 % 60);
        local_.Second = static_cast<int>(s % 60);
        return Now();
    }
    // The local clock is set back (daylight saving ends); the tick counter runs on.
    void SetLocalBack(int hours, int newOffset) {
        local_.Hour = (local_.Hour + 24 - hours) % 24;
        local_.OffsetMinutes = newOffset;
    }

  private:
    uint32_t tick_ = 5000000;
    plat::TLocalTime local_;
};

class KviTrendTest : public ::testing::Test {
  protected:
    void SetUp() override { plat::headless::Reset(); }

    // Seconds of monitoring readings, one a second.
    void Read(TTrendModel& m, TClock& c, int seconds, float kelvin, bool ok = true) {
        for (int i = 0; i < seconds; ++i)
            m.Reading(c.Advance(1000), ok, kelvin);
    }
    // A validation run that passes, and the handover.
    void SetUpProbe(TTrendModel& m, TClock& c, float kelvin) {
        for (int i = 0; i < 5; ++i)
            m.ValidationReading(c.Advance(1000), TTrendRead::Ok, kelvin - 0.01f, TTrendRead::Ok,
                                kelvin);
        m.Setup(c.Advance(2000), true);
    }
    static std::vector<TControl> Controls(const TTrendView& v) {
        std::vector<TControl> out;
        for (const auto& s : v.history.band)
            out.push_back(s.kind);
        return out;
    }
    static size_t Points(const TTrendView& v) {
        size_t n = 0;
        for (const auto& l : v.history.lines)
            n += l.size();
        return n;
    }
};

TEST_F(KviTrendTest, BeforeSetupOnlyTheMessageIsShown) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    for (int i = 0; i < 10; ++i)
        m.Tick(c.Advance(1000));
    const TTrendView v = m.View();
    EXPECT_FALSE(v.chart);
    EXPECT_EQ(v.message, L"No probe thermometer in control");
    const plat::TPicture p = TrendPicture(v, 445, TREND_STRIP_HEIGHT);
    ASSERT_EQ(p.shapes.size(), 1u);
    EXPECT_EQ(p.shapes[0].text, L"No probe thermometer in control");
}

TEST_F(KviTrendTest, AFailedSetupKeepsTheMessageOverItsValidationReadings) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    for (int i = 0; i < 5; ++i)
        m.ValidationReading(c.Advance(1000), TTrendRead::Ok, 4.2f,
                            i < 2 ? TTrendRead::Ok : TTrendRead::Failed, i < 2 ? 90.0f : -9999.0f);
    // A failed block reading leaves the probe unread: no mark for it.
    m.ValidationReading(c.Advance(1000), TTrendRead::Failed, 0, TTrendRead::NotRead, 0);
    m.Setup(c.Advance(1000), false);
    const TTrendView v = m.View();
    EXPECT_TRUE(v.chart);
    EXPECT_EQ(v.message, L"No probe thermometer in control");
    EXPECT_EQ(v.history.blockReadings.size(), 5u);
    EXPECT_EQ(Points(v), 2u);
    EXPECT_EQ(v.history.failures.size(), 3u);
    EXPECT_EQ(v.latest, L"read failed");
    EXPECT_EQ(Controls(v),
              (std::vector<TControl>{TControl::NotInstalled, TControl::BlockControls}));
    EXPECT_TRUE(v.history.fallBacks.empty());
}

// Probe in control, five failed readings (the fifth switches), two more, five good ones (the
// fifth switches back), and on.
TEST_F(KviTrendTest, AFallBackAndItsReturnAreShadedAndBanded) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    SetUpProbe(m, c, 4.2f);
    Read(m, c, 60, 4.2f);
    Read(m, c, 4, 0, false);
    m.Reading(c.Advance(1000), false, 0);
    m.FallBack(c.Now());
    Read(m, c, 2, 0, false);
    Read(m, c, 4, 4.21f);
    m.Reading(c.Advance(1000), true, 4.21f);
    m.Return(c.Now());
    Read(m, c, 30, 4.2f);

    const TTrendView v = m.View();
    EXPECT_TRUE(v.chart);
    EXPECT_TRUE(v.message.empty());
    EXPECT_EQ(Controls(v), (std::vector<TControl>{TControl::NotInstalled, TControl::BlockControls,
                                                  TControl::ProbeControls, TControl::BlockControls,
                                                  TControl::ProbeControls}));
    ASSERT_EQ(v.history.fallBacks.size(), 1u);
    // From the fifth failure to the fifth good reading: seven seconds, 35 s before the end.
    EXPECT_EQ(v.history.fallBacks[0].to - v.history.fallBacks[0].from, 7000u);
    EXPECT_EQ(v.span - v.history.fallBacks[0].to, 30000u);
    EXPECT_EQ(v.span, TREND_MIN_AXIS_MS);  // under two minutes old: a two-minute axis
    EXPECT_EQ(v.history.band[3].from, v.history.fallBacks[0].from);
    EXPECT_EQ(v.history.failures.size(), 7u);
    // The validation readings and the readings before the failures, then those after.
    ASSERT_EQ(v.history.lines.size(), 2u);
    EXPECT_EQ(v.history.lines[0].size(), 65u);
    EXPECT_EQ(v.history.lines[1].size(), 35u);
    EXPECT_EQ(v.history.blockReadings.size(), 5u);
    EXPECT_EQ(v.latest, L"4.20 K");
    EXPECT_EQ(v.age, L"now");

    // In the picture: the shading under the line, both band colours and the band's names.
    const plat::TPicture p = TrendPicture(v, 445, TREND_STRIP_HEIGHT);
    auto has = [&p](auto pred) { return std::any_of(p.shapes.begin(), p.shapes.end(), pred); };
    EXPECT_TRUE(has([](const plat::TShape& s) {
        return s.kind == plat::TShape::TKind::Rect && s.colour == plat::TRgb{248, 227, 227} &&
               s.points[0].y == 20 && s.points[1].y == TREND_STRIP_HEIGHT - 38;
    }));
    EXPECT_TRUE(has([](const plat::TShape& s) {
        return s.kind == plat::TShape::TKind::Rect && s.fill == plat::TFill::Diagonal &&
               s.colour == plat::TRgb{245, 194, 122} && s.points[0].y > 80;
    }));
    EXPECT_TRUE(has([](const plat::TShape& s) {
        return s.kind == plat::TShape::TKind::Rect && s.colour == plat::TRgb{156, 195, 240} &&
               s.points[0].y > 80;
    }));
    EXPECT_TRUE(has([](const plat::TShape& s) { return s.text == L"Probe 4.20 K, now"; }));
}

TEST_F(KviTrendTest, AStretchWithoutWordIsAGapInLineAndBand) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    SetUpProbe(m, c, 4.2f);
    Read(m, c, 60, 4.2f);
    c.Advance(5 * 60 * 1000);  // nothing heard: the option was not installed, the host hung
    Read(m, c, 60, 4.2f);
    const TTrendView v = m.View();
    ASSERT_EQ(v.history.lines.size(), 2u);
    // Before the window opened the option was not installed; the silence since is no data.
    EXPECT_EQ(Controls(v), (std::vector<TControl>{TControl::NotInstalled, TControl::BlockControls,
                                                  TControl::ProbeControls, TControl::NoData,
                                                  TControl::ProbeControls}));
    EXPECT_EQ(v.history.band[3].to - v.history.band[3].from, 5u * 60 * 1000 + 1000);
    EXPECT_EQ(v.span, 10u * 60 * 1000);  // seven minutes open: the ten-minute axis
    EXPECT_EQ(v.age, L"now");
}

// A steady probe is a flat line on an axis of at least a kelvin, whatever its noise; a wide
// swing gets an axis that holds it, in round steps.
TEST_F(KviTrendTest, TheTemperatureAxisHasAMinimumSpan) {
    struct TRow {
        std::vector<float> readings;
        double low, high;
        std::vector<std::wstring> labels;
    };
    const std::vector<TRow> rows = {
        {{4.2f, 4.2f, 4.2f}, 3.5, 5.0, {L"3.5", L"4.0", L"4.5", L"5.0"}},
        {{4.2f, 4.2003f, 4.1998f}, 3.5, 5.0, {L"3.5", L"4.0", L"4.5", L"5.0"}},
        {{303.0f}, 302.5, 303.5, {L"302.5", L"303.0", L"303.5"}},
        {{1.6f, 12.0f}, 0.0, 15.0, {L"0", L"5", L"10", L"15"}}};
    for (const auto& r : rows) {
        TClock c(14, 0, 0);
        TTrendModel m(c.Now());
        m.Setup(c.Advance(1000), true);
        for (float k : r.readings)
            m.Reading(c.Advance(1000), true, k);
        const TTrendView v = m.View();
        EXPECT_NEAR(v.low, r.low, 1e-9) << r.readings[0];
        EXPECT_NEAR(v.high, r.high, 1e-9) << r.readings[0];
        std::vector<std::wstring> labels;
        for (const auto& t : v.valueTicks)
            labels.push_back(t.label);
        EXPECT_EQ(labels, r.labels) << r.readings[0];
    }

    // The noisy steady probe draws at one height.
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    m.Setup(c.Advance(1000), true);
    for (int i = 0; i < 600; ++i)
        m.Reading(c.Advance(1000), true, 4.2f + (i % 2 ? 0.002f : -0.002f));
    const plat::TPicture p = TrendPicture(m.View(), 445, TREND_STRIP_HEIGHT);
    const auto line = std::find_if(p.shapes.begin(), p.shapes.end(), [](const plat::TShape& s) {
        return s.kind == plat::TShape::TKind::Polyline && s.width == 2;
    });
    ASSERT_NE(line, p.shapes.end());
    for (const auto& pt : line->points)
        EXPECT_EQ(pt.y, line->points[0].y);
}

TEST_F(KviTrendTest, FailedReadsOnlyAreMarksWithoutAScale) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    m.Setup(c.Advance(1000), true);
    for (int i = 0; i < 4; ++i)
        m.Reading(c.Advance(60000), false, 0);
    const TTrendView v = m.View();
    EXPECT_TRUE(v.chart);
    EXPECT_TRUE(v.history.lines.empty());
    EXPECT_TRUE(v.valueTicks.empty());
    EXPECT_EQ(v.history.failures.size(), 4u);
    EXPECT_EQ(v.latest, L"read failed");
    // Crosses on the bottom edge of the plot, one a reading.
    const plat::TPicture p = TrendPicture(v, 445, TREND_STRIP_HEIGHT);
    int crosses = 0;
    for (const auto& s : p.shapes)
        if (s.kind == plat::TShape::TKind::Polyline && s.colour == plat::TRgb{198, 40, 40}) {
            ++crosses;
            EXPECT_EQ(std::max(s.points[0].y, s.points[1].y), TREND_STRIP_HEIGHT - 38);
        }
    EXPECT_EQ(crosses, 2 * 4);
}

// Daylight saving ends at 03:00: the local clock goes back to 02:00. The readings stay in the
// order they were taken, the line is not broken and the time axis reads as the clock now does.
TEST_F(KviTrendTest, AClockStepBackKeepsTheLineAndLabelsTheNewTime) {
    TClock c(2, 50, 0, 120);
    TTrendModel m(c.Now());
    m.Setup(c.Advance(1000), true);
    Read(m, c, 599, 4.2f);  // to 03:00:00
    c.SetLocalBack(1, 60);
    Read(m, c, 600, 4.3f);  // to 02:10:00
    const TTrendView v = m.View();
    ASSERT_EQ(v.history.lines.size(), 1u);
    EXPECT_EQ(v.history.lines[0].size(), 1199u);
    EXPECT_TRUE(std::is_sorted(v.history.lines[0].begin(), v.history.lines[0].end(),
                               [](const auto& a, const auto& b) { return a.at < b.at; }));
    std::vector<std::wstring> labels;
    for (const auto& t : v.timeTicks)
        labels.push_back(t.label);
    EXPECT_EQ(labels,
              (std::vector<std::wstring>{L"01:50", L"01:55", L"02:00", L"02:05", L"02:10"}));
    EXPECT_EQ(v.timeTicks.front().at, 0u);
    EXPECT_EQ(v.timeTicks.back().at, v.span);
}

// Forty minutes in, the first ten have slid out; readings twice a second are held to the
// newest 1800.
TEST_F(KviTrendTest, TheWindowSlidesAndHoldsAtMostTheNewestSamples) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    SetUpProbe(m, c, 4.2f);
    Read(m, c, 40 * 60, 4.2f);
    TTrendView v = m.View();
    EXPECT_EQ(Controls(v), std::vector<TControl>{TControl::ProbeControls});
    EXPECT_EQ(Points(v), 1800u);
    EXPECT_EQ(v.history.lines[0].front().at, 1000u);
    EXPECT_TRUE(v.history.blockReadings.empty());

    for (int i = 0; i < 4000; ++i)
        m.Reading(c.Advance(500), true, 4.2f);
    EXPECT_EQ(m.Samples(), TREND_MAX_SAMPLES);
    v = m.View();
    EXPECT_EQ(v.history.lines[0].front().at, TREND_SPAN_MS - 1799 * 500);

    // Ages in the text once the readings stop.
    for (int i = 0; i < 75; ++i)
        m.Tick(c.Advance(1000));
    v = m.View();
    EXPECT_EQ(v.age, L"1 min ago");
    m.Tick(c.Advance(3 * 60 * 1000));
    EXPECT_EQ(m.View().age, L"4 min ago");
    EXPECT_EQ(Controls(m.View()).back(), TControl::NoData);
}

// The picture changes only when a pixel would: ticks that move the window by less than a pixel
// and repeat the reading leave it as it was, so the strip is not repainted.
TEST_F(KviTrendTest, ThePictureChangesOnlyWhenSomethingShows) {
    TClock c(14, 0, 0);
    TTrendModel m(c.Now());
    SetUpProbe(m, c, 4.2f);
    Read(m, c, 40 * 60, 4.2f);
    int changes = 0;
    plat::TPicture last = TrendPicture(m.View(), 445, TREND_STRIP_HEIGHT);
    for (int i = 0; i < 60; ++i) {
        m.Reading(c.Advance(1000), true, 4.2f + (i % 2 ? 0.001f : -0.001f));
        plat::TPicture p = TrendPicture(m.View(), 445, TREND_STRIP_HEIGHT);
        if (!(p == last)) ++changes;
        last = std::move(p);
    }
    // 397 pixels for 1800 s: the picture moves a pixel every 4.5 s, all of it at once.
    EXPECT_GE(changes, 12);
    EXPECT_LE(changes, 15);
}

}  // namespace
