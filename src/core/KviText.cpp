/*
 * Encodes and decodes UTF-8 by hand and makes small ASCII and number edits on text. Utf8 and
 * AppendFromUtf8 mirror each other: both put U+FFFD where the input has no valid form, so neither
 * reports an error. Decoded multi-byte characters go through AppendCodePoint, which splits them
 * where wchar_t is 16 bits. FormatGeneral tidies the exponent first and swaps the decimal point
 * last, through WithDecimalSeparator. Nothing is kept between calls.
 */
#include "core/KviText.h"

#include "core/KviNumbers.h"

std::string Utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        // UTF-16 surrogate pairs, where wchar_t is 16 bits wide.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            uint32_t lo = static_cast<uint32_t>(text[i + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra step of i skips the low half, which would otherwise come out again as
                // U+FFFD.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        // A lone surrogate or a value past U+10FFFF has no UTF-8 form.
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void AppendCodePoint(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits, 0x3D, give D83D and lower ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(cp);
}

void AppendFromUtf8(const uint8_t* p, size_t n, std::wstring& out) {
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong two-byte forms, and bytes above F4 only values past
        // U+10FFFF, so they get length 0, as does a stray continuation byte (80 to BF).
        int len = b > 0xF4 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        char32_t cp = len == 4 ? b & 0x07 : len == 3 ? b & 0x0F : b & 0x1F;
        // Tested before the loop, so a sequence cut off by the end of the input is not read past
        // n.
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out += static_cast<wchar_t>(0xFFFD);
            // Only the lead byte is consumed and decoding resumes right after it: E2 82 41 gives
            // U+FFFD twice, then "A".
            ++i;
            continue;
        }
        AppendCodePoint(out, cp);
        i += len;
    }
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    AppendFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    return out;
}

wchar_t AsciiUpper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

std::wstring AsciiUpper(std::wstring text) {
    for (auto& c : text)
        c = AsciiUpper(c);
    return text;
}

std::wstring AsciiLower(std::wstring text) {
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool SameTextAscii(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (AsciiUpper(a[k]) != AsciiUpper(b[k])) return false;
    return true;
}

std::wstring WithDecimalSeparator(std::string_view number, wchar_t separator) {
    std::wstring out;
    out.reserve(number.size());
    // Through unsigned char, so that a byte above 7F does not turn into a negative value where
    // char is signed.
    for (char c : number)
        out += c == '.' ? separator : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring FormatGeneral(double value, wchar_t separator) {
    // "1E+20" as "1E20", "1E-05" as "1E-5".
    std::string s = GeneralText(value, 15);
    size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
        // Stops at one digit, so an exponent of zeros keeps a 0. "1E-05" splits into "1" and "-05"
        // and is rejoined as "1E-5".
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    return WithDecimalSeparator(s, separator);
}
