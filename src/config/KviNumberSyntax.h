#pragma once
// The number syntaxes of the look-ups and of dVal, over views so that a look-up converts a value
// where it lies in the entry list.
#include <cstdint>
#include <string_view>

// Sign, 32-bit decimal, or hex after $ x X 0x 0X; the whole text.
bool KviParseInt(std::wstring_view s, int32_t& value);

// Sign, digits with `sep` as the decimal point, optional exponent; the whole text. Overflow
// fails; a value too small for a double becomes zero.
bool KviParseReal(std::wstring_view s, wchar_t sep, double& value);
