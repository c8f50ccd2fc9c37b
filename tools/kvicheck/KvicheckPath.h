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

// The last component of a path, after its last "/", "\\" or ":".
inline std::wstring FileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The names of the entries of a directory, without "." and ".."; empty when it cannot be listed.
std::vector<std::wstring> ListDirectory(const std::wstring& dir);
