/*
 * Formats doubles with std::to_chars, which ignores the locale; the result is cut at the returned
 * end pointer because no terminating null is written.
 */
#include "core/KviNumbers.h"

#include <charconv>

namespace {

// Room for the longest fixed-point double (309 digits) with its decimals.
constexpr size_t kRoom = 400;

}  // namespace

std::string FixedText(double value, int decimals) {
    char buf[kRoom];
    auto r = std::to_chars(buf, buf + kRoom, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string GeneralText(double value, int digits) {
    char buf[kRoom];
    auto r = std::to_chars(buf, buf + kRoom, value, std::chars_format::general, digits);
    std::string s(buf, r.ptr);
    // to_chars writes exponents in lower case; capitals match G, so 1e-07 becomes 1E-07.
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
