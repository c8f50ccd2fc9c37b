#pragma once
// The control history's temperature axis, drawn by both of its pictures (the probe window's
// trend strip and kvicheck's record picture); a panel of the history is KviHistoryPanel.h.
#include <string>
#include <vector>

// The temperature axis: its ends and its round ticks, labelled with "." for the point (the
// window puts in the user's separator).
struct THistoryAxis {
    struct TTick {
        double kelvin;
        std::string label;  // "4.5"
        bool operator==(const TTick&) const = default;
    };
    double low = 0, high = 1;
    std::vector<TTick> ticks;
};

enum class THistoryEnds {
    Round,    // widened to the ticks around the readings (the window's strip)
    AsGiven,  // where the caller put them (the record picture pads its readings)
};

// The axis over [low, high] in at most `intervals` round steps.
THistoryAxis HistoryAxis(double low, double high, int intervals, THistoryEnds ends);
