#pragma once
// A least-squares Chebyshev fit of measured calibration points, for tables too noisy to take as
// they stand (their resistance turns back): T against Z = log10 R for a resistance that falls as
// temperature rises, Z = R for one that rises, in as many ranges (up to MAX_FIT_RANGES) as the
// fit needs to come down to the scatter of the data themselves.
#include <cstddef>
#include <string>
#include <vector>

#include "Curve.h"
#include "CurveCheb.h"

constexpr int MAX_FIT_ORDER = 20;
constexpr size_t MAX_FIT_RANGES = 4;

// The largest residual among the points of one decade of temperature.
struct TDecadeResidual {
    double From = 0;  // K, a power of ten: the decade From .. 10 From
    double Max = 0;   // K, largest |residual|
    size_t At = 0;    // its point, an index into the fitted points
};

struct TChebFit {
    // In rising temperature. Neighbours share a limit: the first's Lower is the next's Upper for
    // a falling resistance, the first's Upper the next's Lower for a rising one. At that shared
    // limit the range listed first holds.
    std::vector<TChebRange> Ranges;
    // Per fitted point, in their order: the fit minus the point's temperature, in K, the fit
    // taken from the range that holds the point's resistance.
    std::vector<double> Residuals;
    double Rms = 0;                        // K
    double Max = 0;                        // K, largest |residual|
    size_t MaxAt = 0;                      // its point
    std::vector<TDecadeResidual> Decades;  // rising; only decades that hold points
    // K, the scatter of the points' temperatures about a smooth curve, estimated from the points
    // alone; 0 when there are too few to tell.
    double Noise = 0;
};

// A fit of order `order` (1..MAX_FIT_ORDER) in each range; each range's ZL..ZU is the Z span of
// its points and its limits the resistances it holds. One range first; while a range's residual
// stays clearly above the noise of its points, the worst is split in two. False with `error` for
// an order out of bounds, an order the points cannot support (order + 1 >= their number), or
// points that do not make a curve (a resistance of 0 or below on a falling one, too few distinct
// resistances).
bool FitChebyshev(const std::vector<TCurvePoint>& points, int order, TChebFit& fit,
                  std::string& error);

// The fit as a ".cof" file: "Number of fit ranges:", then per range "FIT RANGE: k", its fit type,
// order, Zlower, Zupper, lower and upper resistance limits and "C(i) Equation k:" lines; CR LF
// line ends, numbers to 17 significant digits so that they read back to the same doubles.
std::string CofText(const TChebFit& fit);
