// Paths as the win32 backend opens them.
#include <windows.h>

#include "KvicheckPath.h"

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
        info.Size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    return info;
}
