// The number syntaxes: the look-ups' integers and reals, and dVal's reals in the user's locale.
#include "config/KviNumberSyntax.h"

#include <charconv>
#include <string>
#include <system_error>

#include "platform/Platform.h"

namespace {

// Converts whole texts to 32-bit integers and doubles. The integer parser sums digits in 64 bits
// against a limit, while the real parser checks the syntax itself, rebuilds the text with "." as
// its point and hands it to std::from_chars. Both write the caller's value only on success, so a
// default put there beforehand survives bad input; dVal instead zeroes its outputs first.
int DigitValue(wchar_t c, int base) {
    int d = c >= L'0' && c <= L'9'   ? c - L'0'
            : c >= L'a' && c <= L'f' ? c - L'a' + 10
            : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                     : 99;
    return d < base ? d : -1;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

}  // namespace

bool KviParseInt(std::wstring_view s, int32_t& value) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) neg = s[i++] == L'-';
    int base = 10;
    if (i < s.size() && (s[i] == L'$' || s[i] == L'x' || s[i] == L'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == L'0' && (s[i + 1] == L'x' || s[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    // Text that is empty, or only a sign or prefix such as "-" or "0x", has no digits and fails.
    if (i == s.size()) return false;
    // Hexadecimal spans the full 32 bits (as a bit pattern); decimal only the signed range.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : neg ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = DigitValue(s[i], base);
        if (d < 0) return false;
        // v is at most the limit before each step, so the result stays below 2^36 and cannot wrap
        // before the test.
        v = v * base + d;
        if (v > limit) return false;
    }
    uint32_t bits = static_cast<uint32_t>(v);
    // Negated as unsigned to avoid signed overflow: "-2147483648" keeps the pattern 0x80000000,
    // and "-$1" gives 0xFFFFFFFF, which is -1.
    if (neg) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

bool KviParseReal(std::wstring_view s, wchar_t sep, double& value) {
    std::string buf;
    buf.reserve(s.size() + 1);
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
        neg = s[i] == L'-';
        // std::from_chars takes a leading "-" but no "+", so a plus sign is left out of the
        // buffer.
        if (neg) buf += '-';
        ++i;
    }
    // Decimal exponent of the first significant digit, to tell overflow from underflow.
    int64_t magnitude = 0;
    bool significant = false;
    size_t digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
        buf += static_cast<char>(s[i]);
        if (s[i] != L'0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < s.size() && s[i] == sep) {
        buf += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
            buf += static_cast<char>(s[i]);
            if (s[i] != L'0') significant = true;
            if (!significant) --magnitude;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
        buf += 'e';
        ++i;
        bool expNeg = false;
        if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
            expNeg = s[i] == L'-';
            buf += static_cast<char>(s[i]);
            ++i;
        }
        size_t start = i;
        int64_t e = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            buf += static_cast<char>(s[i]);
            // Capped so that a very long exponent cannot overflow e.
            if (e < 1000000000) e = e * 10 + (s[i] - L'0');
        }
        if (i == start) return false;
        magnitude += expNeg ? -e : e;
    }
    if (i != s.size()) return false;
    double v = 0;
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Both extremes arrive as out of range: "1e400" has magnitude 401 and fails, "-1e-400" has
        // -399 and becomes -0.0.
        if (magnitude > 0) return false;
        v = neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != buf.data() + buf.size()) {
        return false;
    }
    value = v;
    return true;
}

bool KviStrToInt(const std::wstring& s, int32_t& value) {
    return KviParseInt(s, value);
}

bool KviStrToFloat(const std::wstring& s, double& value) {
    return KviParseReal(s, L'.', value);
}

void dVal(const std::wstring& s, double& x, int32_t& i) {
    i = 0;
    x = 0;
    if (s.empty()) return;
    std::wstring_view v = s;
    while (!v.empty() && (v.front() == L' ' || v.front() == L'\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == L' ' || v.back() == L'\t'))
        v.remove_suffix(1);
    double d = 0;
    // Text of blanks alone is empty by now and sets i to 1, unlike empty input, which returned
    // above with 0.
    if (!KviParseReal(v, plat::DecimalSeparator(), d)) {
        i = 1;
        return;
    }
    x = d;
}
