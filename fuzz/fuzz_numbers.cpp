// The whole-text integer and real syntaxes of the key-value look-ups, with a reference check of
// plain decimal integers.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/KviNumberSyntax.h"
#include "FuzzText.h"

namespace {
// [+-]?[0-9]+ in plain ASCII.
bool PlainDecimal(const std::wstring& s) {
    size_t i = !s.empty() && (s[0] == L'+' || s[0] == L'-');
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < L'0' || s[i] > L'9') return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = FuzzText(data, size);
    int32_t n = -77;
    const bool isInt = KviStrToInt(text, n);
    if (!isInt && n != -77) std::abort();  // a refused text leaves the target alone
    if (PlainDecimal(text) && text.size() < 200) {
        const std::string narrow(text.begin(), text.end());
        errno = 0;
        const long long ref = std::strtoll(narrow.c_str(), nullptr, 10);
        const bool fits = errno == 0 && ref >= INT32_MIN && ref <= INT32_MAX;
        if (isInt != fits || (fits && n != ref)) std::abort();
    }
    double x = -77;
    const bool isReal = KviStrToFloat(text, x);
    if (!isReal && x != -77) std::abort();
    if (isReal && std::isnan(x)) std::abort();  // the syntax has no way to spell NaN
    return 0;
}
