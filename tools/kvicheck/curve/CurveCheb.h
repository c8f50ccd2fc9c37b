#pragma once
// Chebyshev fits of a thermometer's calibration, as the ".cof" files of calibration services
// hold them: each range gives T as a Chebyshev series in a scaled fit variable,
//   Z = log10 R (fit type LOG) or R (LIN),  x = ((Z - ZL) - (ZU - Z)) / (ZU - ZL),
//   T = sum over i of C(i) cos(i acos(x)),
// and holds only between its limits in sensor units (ohm), which may lie inside ZL..ZU.
#include <cstddef>
#include <vector>

struct TChebRange {
    bool Log = false;
    double ZL = 0, ZU = 0;
    double Lower = 0, Upper = 0;  // ohm: where the range holds
    std::vector<double> C;        // C(0) .. C(order)
    size_t Line = 0;              // the range's first line in its file; 0 for a computed fit
};

// The range's temperature at a sensor value in ohm (x clamped to -1..1).
double ChebTemperature(const TChebRange& range, double ohm);
