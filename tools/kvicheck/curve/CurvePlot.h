#pragma once
// The picture of a curve import: the source curve with the chosen breakpoints, and the
// interpolation error against temperature with its largest value marked; for a table imported
// through a fit, the measured rows on the curve and the fit's residual at each row below.
#include <string>
#include <vector>

#include "Curve.h"

std::string DrawCurveImport(const TCurve& curve, const std::vector<size_t>& chosen, TAxes axes,
                            const std::string& source,
                            const std::vector<TCurvePoint>* fittedRows = nullptr,
                            const std::vector<double>* residuals = nullptr);
