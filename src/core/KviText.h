#pragma once
// Text conversions every layer shares: UTF-8 to and from wide text, ASCII letter case, and
// numbers shown with the user's decimal separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 of wide text (UTF-16 where wchar_t is 16 bits, with its surrogate pairs joined). A lone
// surrogate becomes U+FFFD, so that the result is always valid UTF-8.
std::string Utf8(std::wstring_view text);

// Appends the characters of UTF-8 bytes to `out`. A malformed sequence, an overlong form, a
// surrogate or a value past U+10FFFF becomes U+FFFD, one per offending byte, so that any bytes
// decode.
void AppendFromUtf8(const uint8_t* bytes, size_t count, std::wstring& out);
std::wstring FromUtf8(std::string_view text);

// Appends one code point, as a surrogate pair where wchar_t is 16 bits.
void AppendCodePoint(std::wstring& out, char32_t cp);

// The last component of a path, after its last "/", "\\" or ":".
std::wstring FileNameOf(const std::wstring& path);

// ASCII letters only: other characters are left as they are.
wchar_t AsciiUpper(wchar_t c);
std::wstring AsciiUpper(std::wstring text);
std::wstring AsciiLower(std::wstring text);
// Equal ignoring the case of ASCII letters.
bool SameTextAscii(std::wstring_view a, std::wstring_view b);

// Number text with "." as its decimal point (FixedText, GeneralText) as the user reads it:
// the point becomes `separator`.
std::wstring WithDecimalSeparator(std::string_view number, wchar_t separator);

// A value as a general-format number (up to 15 significant digits) with `separator` for the
// point: -9999, 0, 4.19999980926514, 1E20, 1E-5.
std::wstring FormatGeneral(double value, wchar_t separator);
