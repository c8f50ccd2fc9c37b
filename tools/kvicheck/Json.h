#pragma once
// JSON strings, for every part's --json output.
#include <string>
#include <string_view>

// A JSON string of the text, quotes included, in UTF-8.
std::string Json(const std::wstring& s);
// The same of text already in UTF-8.
std::string JsonUtf8(std::string_view utf8);
