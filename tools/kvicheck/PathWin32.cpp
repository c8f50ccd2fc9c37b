// Paths as the win32 backend opens them.
#include <windows.h>

#include "KvicheckPath.h"
#include "platform/win32/Win32Handles.h"

// A path that cannot be queried comes back as a default TPathInfo, and Size is set just for files.
TPathInfo PathInfo(const std::wstring& path) {
    TPathInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return info;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.Kind = TPathKind::Directory;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        info.Kind = TPathKind::Other;
    } else {
        info.Kind = TPathKind::File;
        // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5
        // make 4294967301.
        info.Size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    return info;
}

std::vector<std::wstring> ListDirectory(const std::wstring& dir) {
    std::vector<std::wstring> names;
    std::wstring pattern = dir;
    // `C:\logs` becomes `C:\logs\*`, while an empty `dir` gives plain `*`, the current directory.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE first = ::FindFirstFileW(pattern.c_str(), &data);
    if (first == INVALID_HANDLE_VALUE) return names;
    const plat::win32::TUniqueFind find(first);
    // FindFirstFileW has already filled `data`, so the first name is taken before asking for
    // another.
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find.get(), &data));
    return names;
}
