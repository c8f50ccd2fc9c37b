#pragma once
// The picture of a curve import: the source curve with the chosen breakpoints, and the
// interpolation error against temperature with its largest value marked.
#include <string>
#include <vector>

#include "Curve.h"

std::string DrawCurveImport(const TCurve& curve, const std::vector<size_t>& chosen, TAxes axes,
                            const std::string& source);
