#pragma once
// The trend of the probe window: the last half hour of the probe reading, the thermometer in
// control and each fall-back, kept from what the window reads and does anyway. Samples go in;
// TTrendView gives the history's panel (history/KviHistoryPanel.h) and the scales and texts in
// the window's own terms. Drawing is elsewhere (KviTrendStrip for the picture, the toolkit's
// backend for the pixels).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "history/KviHistoryPanel.h"
#include "platform/Platform.h"

constexpr uint32_t TREND_SPAN_MS = 30u * 60u * 1000u;
// A younger window shows all it has on the shortest of these time axes that holds it (2, 5, 10,
// 15, 20 or 30 minutes), not a half hour that is mostly empty.
constexpr uint32_t TREND_MIN_AXIS_MS = 2u * 60u * 1000u;
// One reading a second for the whole span.
constexpr size_t TREND_MAX_SAMPLES = 1800;
// Longer than this without a word from the window is a stretch without data: the line breaks
// and the band shows no thermometer. A switch waits about two seconds, a setup's steps one.
constexpr uint32_t TREND_GAP_MS = 15000;
// The temperature axis spans at least this much, so a steady probe draws a flat line.
constexpr double TREND_MIN_SPAN_K = 1.0;

// When something happened: the tick counter (positions, immune to clock changes) and the
// local time then (the texts).
struct TTrendTime {
    uint32_t tick = 0;
    plat::TLocalTime local;
};

enum class TTrendRead { Ok, Failed, NotRead };

// What the strip shows. Times are milliseconds from the time axis's start (0) to now (`span`).
struct TTrendView {
    struct TTimeTick {
        uint32_t at;
        std::wstring label;  // "14:05" (or "14:05:30"), local time as the clock shows it now
        bool operator==(const TTimeTick&) const = default;
    };
    struct TValueTick {
        double kelvin;
        std::wstring label;  // "4.5"
        bool operator==(const TValueTick&) const = default;
    };

    // False when nothing was read in the window: then only `message` is shown.
    bool chart = false;
    // The time axis: the last half hour, or all since the window opened (at least two minutes).
    uint32_t span = TREND_SPAN_MS;
    // The tick counter now: the picture moves in whole pixels of the axis, not on every tick.
    uint32_t now = 0;
    // "No probe thermometer in control" before a successful setup and after a failed one.
    std::wstring message;

    double low = 0, high = 0;  // the temperature axis, K
    std::vector<TValueTick> valueTicks;
    std::vector<TTimeTick> timeTicks;
    // Over [0, span]: the probe reading, its failures, the validations' block readings, the
    // thermometer in control and the fall-backs.
    THistoryPanel history;

    std::wstring latest;  // "4.21 K", "read failed", or empty before any reading
    std::wstring age;     // of the latest reading: "now", "12 s ago", "3 min ago"

    bool operator==(const TTrendView&) const = default;
};

class TTrendModel {
  public:
    // The window opens: the block thermometer controls, no probe is in control yet.
    explicit TTrendModel(const TTrendTime& at);

    // A monitoring tick's probe reading; `ok` false for a failed one.
    void Reading(const TTrendTime& at, bool ok, float kelvin);
    // One validation step: the block reading and the probe reading (each may have failed; the
    // probe is not read after a failed block reading).
    void ValidationReading(const TTrendTime& at, TTrendRead block, float blockKelvin,
                           TTrendRead probe, float probeKelvin);
    // The end of a setup: whether the probe thermometer now controls.
    void Setup(const TTrendTime& at, bool probeControls);
    // A switch that took: control to the block thermometer, or back to the probe.
    void FallBack(const TTrendTime& at);
    void Return(const TTrendTime& at);
    // A tick without a reading: time passes.
    void Tick(const TTrendTime& at);

    TTrendView View() const;
    size_t Samples() const { return samples_.size(); }

  private:
    struct TSample {
        uint32_t tick;
        bool ok;
        float kelvin;
        bool block;  // a validation's block reading
    };
    struct TChange {
        uint32_t tick;
        THistoryKind control;  // ProbeControls or BlockControls
        bool fallBack;         // the block took over from a failed probe
    };

    void Heard(const TTrendTime& at);
    void Control(const TTrendTime& at, THistoryKind c, bool fallBack);
    void Prune();
    uint32_t Age(uint32_t tick) const { return now_.tick - tick; }
    bool InWindow(uint32_t tick) const { return Age(tick) < TREND_SPAN_MS; }
    uint32_t Span() const;
    uint32_t At(uint32_t tick) const { return Span() - std::min(Age(tick), Span()); }

    uint32_t start_;
    TTrendTime now_;
    std::deque<TSample> samples_;
    std::deque<TChange> changes_;
    std::deque<std::pair<uint32_t, uint32_t>> gaps_;  // ticks without a word, from and to
    bool probeSetUp_ = false;
};

// "4.21 K" with the user's decimal separator.
std::wstring TrendKelvinText(double kelvin, int decimals);
