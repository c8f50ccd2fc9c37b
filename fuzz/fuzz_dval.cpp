// dVal, the calibration numbers' conversion with the user's decimal separator.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/KviNumberSyntax.h"
#include "platform/headless/HeadlessControl.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    plat::headless::SetDecimalSeparator(data[0] & 2 ? L',' : L'.');
    const std::wstring text = FuzzText(data, size);
    double x = 12345;
    int32_t i = 7;
    dVal(text, x, i);
    if (i != 0 && i != 1) std::abort();
    // A failed conversion leaves zero; a good one never gives NaN from text without "nan".
    if (i == 1 && x != 0) std::abort();
    return 0;
}
