/*
 * Joins a number and its noun, with the size_t and int overloads converting to int64_t so that one
 * function chooses the wording.
 */
#pragma once
// Counts in words: "1 line", "2 lines".
#include <cstdint>
#include <string>

// An empty `many` adds an s to `one`: 0 gives "0 lines".
inline std::string Counted(int64_t n, const std::string& one, const std::string& many = {}) {
    return std::to_string(n) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}
inline std::string Counted(size_t n, const std::string& one, const std::string& many = {}) {
    return Counted(static_cast<int64_t>(n), one, many);
}
inline std::string Counted(int n, const std::string& one, const std::string& many = {}) {
    return Counted(static_cast<int64_t>(n), one, many);
}
