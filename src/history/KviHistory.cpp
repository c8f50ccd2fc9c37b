#include "history/KviHistory.h"

#include <cmath>

#include "core/KviNumbers.h"
#include "history/KviScale.h"

THistoryAxis HistoryAxis(double low, double high, int intervals, THistoryEnds ends) {
    THistoryAxis axis;
    const double step = TickStep(high - low, intervals);
    axis.low = low;
    axis.high = high;
    if (ends == THistoryEnds::Round) {
        // A reading on a tick keeps it as the end, not the next one out.
        axis.low = std::floor(low / step + 1e-9) * step;
        axis.high = std::ceil(high / step - 1e-9) * step;
    }
    const int decimals = TickDecimals(step);
    for (double k : TicksWithin(axis.low, axis.high, step))
        axis.ticks.push_back({k, FixedText(k, decimals)});
    return axis;
}
