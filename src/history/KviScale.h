#pragma once
// The scales and colours of the pictures: one rule for round axis ticks, used by the probe
// window's trend strip, the record picture and kvicheck's charts, and one colour for each thing
// the control history shows, the same in the window and in the record picture.
#include <cstdint>
#include <string>
#include <vector>

// The step of 1, 2 or 5 times a power of ten, the smallest that splits `range` into at most
// `intervals`.
double TickStep(double range, int intervals);
// The digits after the point that labels at multiples of a TickStep need.
int TickDecimals(double step);
// The multiples of `step` in [low, high], an end that is one by the rounding of its sum
// included.
std::vector<double> TicksWithin(double low, double high, double step);
// A round step of the clock (1 s to a day, then weeks), the smallest that splits `seconds` into
// at most `intervals`.
int64_t ClockStep(int64_t seconds, int64_t intervals);

struct THistoryColour {
    uint8_t r, g, b;
    // "#1f5fbf", as SVG takes it.
    std::string Hex() const;
    bool operator==(const THistoryColour&) const = default;
};

// The probe's readings and the thermometer in control.
constexpr THistoryColour HISTORY_PROBE{31, 95, 191};
constexpr THistoryColour HISTORY_BLOCK{224, 123, 0};
constexpr THistoryColour HISTORY_PROBE_BAND{156, 195, 240};
constexpr THistoryColour HISTORY_BLOCK_BAND{245, 194, 122};
// Failed readings and fall-backs; the switches back and the failed ones; setups.
constexpr THistoryColour HISTORY_FAIL{198, 40, 40};
constexpr THistoryColour HISTORY_RETURN{46, 125, 50};
constexpr THistoryColour HISTORY_SWITCH_FAILED{123, 31, 162};
constexpr THistoryColour HISTORY_SETUP{85, 85, 85};
// `c` at `opacity` over white, as a picture that draws without transparency shows a wash.
constexpr THistoryColour HistoryOverWhite(THistoryColour c, double opacity) {
    auto blend = [opacity](uint8_t v) {
        return static_cast<uint8_t>(255 - opacity * (255 - v) + 0.5);
    };
    return {blend(c.r), blend(c.g), blend(c.b)};
}
// A fall-back's shading: the fail colour washed out, in the record picture by this opacity over
// its white plot, in the window (which draws without transparency) as the colour that makes.
constexpr double HISTORY_FALL_WASH_OPACITY = 0.13;
// Hatched stretches: without data (a gap), and the option not installed.
constexpr THistoryColour HISTORY_NO_DATA{243, 236, 248};
constexpr THistoryColour HISTORY_NO_DATA_INK{155, 123, 191};
constexpr THistoryColour HISTORY_NOT_INSTALLED{242, 242, 242};
constexpr THistoryColour HISTORY_NOT_INSTALLED_INK{200, 200, 200};
