/*
 * Chooses round steps for the history's axes, decimal ones for values and clock ones for time, and
 * lists the ticks and decimals that go with a step.
 */
#include "history/KviScale.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

// Ranges and steps are sums of readings: a range that is a round multiple of a step by a hair
// more is still that multiple.
constexpr double kSlack = 1e-9;

double TickStep(double range, int intervals) {
    // The range must be above zero for the logarithm. Range 3 in 4 intervals gives 0.75 and power
    // 0.1; 0.5 is too small, so the step is 1.
    const double rough = range / intervals;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough * (1 - kSlack)) return m * power;
    return 10 * power;
}

int TickDecimals(double step) {
    // Step 0.5 needs one decimal, step 20 none.
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + kSlack)));
}

std::vector<double> TicksWithin(double low, double high, double step) {
    std::vector<double> ticks;
    // The slack at both ends keeps a tick that rounding pushed just outside.
    for (double t = std::ceil(low / step - kSlack) * step; t <= high + step * kSlack; t += step)
        ticks.push_back(std::fabs(t) < step * kSlack ? 0 : t);  // never "-0"
    return ticks;
}

int64_t ClockStep(int64_t seconds, int64_t intervals) {
    constexpr int64_t kWeek = 7 * 86400;
    constexpr int64_t kSteps[] = {1,   2,    5,    10,   15,    30,    60,    120,   300,    600,
                                  900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, kWeek};
    for (int64_t s : kSteps)
        if (seconds / s <= intervals) return s;
    // Whole weeks beyond the table: 30 weeks in 4 intervals gives 7 + 1 = 8 weeks.
    return kWeek * ((seconds / kWeek) / intervals + 1);
}

std::string THistoryColour::Hex() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return text;
}
