#pragma once
// The number syntaxes of the look-ups and of dVal. The parsers take views, so that a look-up
// converts a value where it lies in the entry list.
#include <cstdint>
#include <string>
#include <string_view>

// Sign, 32-bit decimal, or hex after $ x X 0x 0X; the whole text.
bool KviParseInt(std::wstring_view s, int32_t& value);

// Sign, digits with `sep` as the decimal point, optional exponent; the whole text. Overflow
// fails; a value too small for a double becomes zero.
bool KviParseReal(std::wstring_view s, wchar_t sep, double& value);

// Text to real with the user's decimal separator; i = 0 on success, 1 when it does not convert.
void dVal(const std::wstring& s, double& x, int32_t& i);

// Whole-text integer syntax of the look-ups: sign, 32-bit decimal, or hex after $ x X 0x 0X.
bool KviStrToInt(const std::wstring& s, int32_t& value);
// Whole-text real syntax of the look-ups: "." as the decimal point, optional exponent.
bool KviStrToFloat(const std::wstring& s, double& value);
