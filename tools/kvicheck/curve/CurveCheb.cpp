#include "CurveCheb.h"

#include <algorithm>
#include <cmath>

double ChebTemperature(const TChebRange& range, double ohm) {
    const double z = range.Log ? std::log10(ohm) : ohm;
    const double x =
        std::clamp(((z - range.ZL) - (range.ZU - z)) / (range.ZU - range.ZL), -1.0, 1.0);
    // The recurrence T(i+1) = 2x T(i) - T(i-1) instead of cos(i acos x): the same values, and
    // no loss of digits near the ends of the range.
    double prev = 1, cur = x, t = 0;
    for (size_t i = 0; i < range.C.size(); ++i) {
        const double ti = i == 0 ? 1 : i == 1 ? x : 2 * x * cur - prev;
        if (i >= 2) {
            prev = cur;
            cur = ti;
        }
        t += range.C[i] * ti;
    }
    return t;
}
