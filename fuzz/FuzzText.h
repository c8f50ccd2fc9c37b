#pragma once
// Fuzz input as text: the first byte chooses how the rest is read, one character per byte
// (even) or UTF-16 little-endian (odd), so characters above 255 are reached too.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::wstring FuzzText(const uint8_t* data, size_t size) {
    std::wstring text;
    if (size == 0) return text;
    const bool wide = data[0] & 1;
    ++data;
    --size;
    if (!wide) return std::wstring(data, data + size);
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    return text;
}
