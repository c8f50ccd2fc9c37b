/*
 * Escapes text byte by byte, so multi-byte UTF-8 sequences pass through unchanged.
 */
#include "Json.h"

#include <cstdio>

#include "core/KviText.h"

std::string Json(const std::wstring& s) {
    return JsonUtf8(Utf8(s));
}

std::string JsonUtf8(std::string_view u) {
    std::string j = "\"";
    // Unsigned, because bytes from 0x80 up could be negative as plain char and would fall under c
    // < 0x20.
    for (unsigned char c : u) {
        if (c == '"' || c == '\\') {
            j += '\\';
            j += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            j += buf;
        } else {
            j += static_cast<char>(c);
        }
    }
    return j + "\"";
}
