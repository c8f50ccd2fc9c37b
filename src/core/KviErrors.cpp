/*
 * Encodes wide text as UTF-8 one code point at a time: a surrogate pair is joined first where
 * wchar_t has 16 bits, then the size of the value picks one to four bytes.
 */
#include "core/KviErrors.h"

std::string Utf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        // UTF-16 surrogate pairs, where wchar_t is 16 bits wide.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            uint32_t lo = static_cast<uint32_t>(text[i + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                // The low half is used up here, so the loop must not encode it again.
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 splits into 3 and 0x29, giving C3 A9.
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
