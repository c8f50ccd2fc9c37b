// The three readers of calibration files (a .340 curve, measured points, a Chebyshev fit) on
// any bytes: a curve they accept is one the table can be built from, and the breakpoints
// chosen from it are in order and keep both ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "curve/Curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the form (or detection) and whether columns are named.
    const TCurveForm forms[] = {TCurveForm::Auto, TCurveForm::Curve340, TCurveForm::Points,
                                TCurveForm::Chebyshev};
    const TCurveForm form = forms[data[0] & 3];
    const TColumnRoles roles = data[0] & 4   ? TColumnRoles{'R', 'T'}
                               : data[0] & 8 ? TColumnRoles{'-', 'T', 'R'}
                                             : TColumnRoles{};
    const std::vector<uint8_t> bytes(data + 1, data + size);
    TCurve curve;
    std::string error;
    if (!ReadCurve(bytes, form, roles, curve, error)) {
        if (error.empty()) std::abort();  // a refusal says why
        return 0;
    }
    const auto& p = curve.Points;
    if (p.size() < 2) std::abort();
    const bool falling = p.back().R < p.front().R;
    for (size_t k = 0; k < p.size(); ++k) {
        if (!(p[k].T > 0) || !(p[k].R > 0) || !std::isfinite(p[k].T) || !std::isfinite(p[k].R))
            std::abort();
        if (k && !(p[k].T > p[k - 1].T)) std::abort();
        if (k && (falling ? !(p[k].R < p[k - 1].R) : !(p[k].R > p[k - 1].R))) std::abort();
    }
    if (p.size() <= 2000) {
        const std::vector<size_t> chosen = ChooseBreakpoints(p, 12, DefaultAxes(p));
        if (chosen.size() < 2 || chosen.size() > 12 || chosen.front() != 0 ||
            chosen.back() != p.size() - 1)
            std::abort();
        for (size_t k = 1; k < chosen.size(); ++k)
            if (chosen[k] <= chosen[k - 1]) std::abort();
    }
    return 0;
}
