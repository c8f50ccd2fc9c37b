#pragma once
// One panel of the control history in its own terms, what both pictures draw: the thermometer
// in control, the fall-backs, the probe's readings and its failures, the validations' readings
// and the events. Each side fills it from its own data (the window's trend, the record's rows);
// the renderers lay it out, the window in pixels, the record in SVG.
#include <cstdint>
#include <string>
#include <vector>

// Milliseconds: the window's from the start of its time axis, the record's since 1970 (UTC).
using THistoryTime = int64_t;

// What a panel shows; each has one look (history/KviHistoryLook.h).
enum class THistoryKind : uint8_t {
    // Readings: the probe's, its failed ones, the validations' block readings.
    ProbeReading,
    FailedReading,
    BlockReading,
    // The band: which thermometer controls, or why none does.
    ProbeControls,
    BlockControls,
    NoData,
    NotInstalled,
    // Events; a fall-back is also the stretch it lasts.
    FallBack,
    Return,
    SwitchFailed,
    Setup,
};

struct THistoryPoint {
    THistoryTime at;
    double kelvin;
    bool operator==(const THistoryPoint&) const = default;
};

struct THistoryStretch {
    THistoryTime from, to;
    THistoryKind kind;
    bool operator==(const THistoryStretch&) const = default;
};

struct THistoryMark {
    THistoryTime at;
    THistoryKind kind;
    std::string label;        // "fall-back 01:00:10, 8 s on block"
    std::string when;         // "01:00:10", as the label has it
    THistoryTime length = 0;  // a fall-back's time on the block
    bool operator==(const THistoryMark&) const = default;
};

// Control from `at` on; a fall-back is the block thermometer taking over from a failed probe.
struct THistoryChange {
    THistoryTime at;
    THistoryKind control;
    bool fallBack = false;
};

enum class THistoryLine { Continues, Breaks };

struct THistoryPanel {
    THistoryTime from = 0, to = 0;
    std::vector<THistoryStretch> band;              // in time order
    std::vector<THistoryStretch> fallBacks;         // in time order
    std::vector<std::vector<THistoryPoint>> lines;  // the probe, broken at failures and gaps
    std::vector<THistoryPoint> readings;         // the probe's plain readings one by one, if asked
    std::vector<THistoryTime> failures;          // failed probe readings
    std::vector<THistoryPoint> blockReadings;    // the validations'
    std::vector<THistoryPoint> checkedReadings;  // the validations' probe readings
    std::vector<THistoryMark> marks;             // in time order

    // A good probe reading, on the line or starting a new one.
    void Reading(THistoryTime at, double kelvin, THistoryLine line);
    // A stretch of the band, cut to the panel; none left of it, none kept.
    void Stretch(THistoryTime a, THistoryTime b, THistoryKind kind);
    // A fall-back that reaches into the panel (an end on its edge does), cut to it.
    void FallBack(THistoryTime start, THistoryTime end);
    // The band and the fall-backs from the changes of control in time order, each at or after
    // `from`: not installed before the first (a history starts with an install), each change
    // until the next, the last until `to`.
    void Controls(const std::vector<THistoryChange>& changes);
    // Marks [a, b] as without data, splitting what the band had there.
    void CutGap(THistoryTime a, THistoryTime b);

    bool operator==(const THistoryPanel&) const = default;
};
