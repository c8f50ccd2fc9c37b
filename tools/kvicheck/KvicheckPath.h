#pragma once
// What a path names, asked the way the linked platform backend opens files.
#include <cstdint>
#include <string>
#include <vector>

enum class TPathKind { Missing, File, Directory, Other };

struct TPathInfo {
    TPathKind Kind = TPathKind::Missing;
    uint64_t Size = 0;
};

TPathInfo PathInfo(const std::wstring& path);

// The names of the entries of a directory, without "." and ".."; empty when it cannot be listed.
std::vector<std::wstring> ListDirectory(const std::wstring& dir);
