#pragma once
// The lines of a file the option writes with Windows line ends; a last line without one is not
// a line yet.
#include <string>
#include <vector>

inline std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t p = 0, e;
    while ((e = text.find("\r\n", p)) != std::string::npos) {
        lines.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}
