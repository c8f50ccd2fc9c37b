// The win32 backend's record files: local time with its offset, append-and-close writes, the
// data directory's file names and their removal.
#include <windows.h>

#include "platform/Platform.h"
#include "platform/win32/Win32Handles.h"

namespace plat {

using win32::AdoptFileHandle;
using win32::TUniqueHandle;

TLocalTime LocalTimeNow() {
    // One reading of the clock, converted: local time and offset always belong together, also
    // in the hour that daylight saving time repeats.
    FILETIME utcFt;
    ::GetSystemTimeAsFileTime(&utcFt);
    SYSTEMTIME utc, local;
    ::FileTimeToSystemTime(&utcFt, &utc);
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    FILETIME localFt;
    ::SystemTimeToFileTime(&local, &localFt);
    auto ticks = [](const FILETIME& f) {
        return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) |
                                    f.dwLowDateTime);
    };
    // FILETIME counts 100 ns; SYSTEMTIME kept the milliseconds, which cancel out.
    const int64_t diff = ticks(localFt) - ticks(utcFt);
    TLocalTime t;
    t.Year = local.wYear;
    t.Month = local.wMonth;
    t.Day = local.wDay;
    t.Hour = local.wHour;
    t.Minute = local.wMinute;
    t.Second = local.wSecond;
    const int64_t tenthsPerMinute = 600000000LL;
    t.OffsetMinutes = static_cast<int>(
        (diff >= 0 ? diff + tenthsPerMinute / 2 : diff - tenthsPerMinute / 2) / tenthsPerMinute);
    return t;
}

bool AppendToFile(const std::wstring& path, std::string_view bytes) {
    // Others may read the file while it is written (an engineer's viewer, a backup). Write
    // access, not append-only, so that a part-write can be cut off again.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool created = h != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
    TUniqueHandle f = AdoptFileHandle(h);
    if (!f) return false;
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(f.get(), LARGE_INTEGER{}, &end, FILE_END)) return false;
    DWORD n = 0;
    const auto want = static_cast<DWORD>(bytes.size());
    if (::WriteFile(f.get(), bytes.data(), want, &n, nullptr) && n == want) {
        // Written: the data are the system's now, whatever the close says.
        ::CloseHandle(f.release());
        return true;
    }
    // A full disk may have taken part of it; the caller writes the whole again later.
    ::SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(f.get());
    f.reset();
    if (created) ::DeleteFileW(path.c_str());
    return false;
}

bool WriteFileWhole(const std::wstring& path, std::string_view bytes) {
    const std::wstring tmp = path + L".tmp";
    {
        TUniqueHandle f = AdoptFileHandle(::CreateFileW(
            tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f) return false;
        DWORD n = 0;
        const auto want = static_cast<DWORD>(bytes.size());
        const bool written = ::WriteFile(f.get(), bytes.data(), want, &n, nullptr) && n == want;
        if (!::CloseHandle(f.release()) || !written) {
            ::DeleteFileW(tmp.c_str());
            return false;
        }
    }
    // One rename in the same folder: readers see the old file or the new one.
    if (::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileW(tmp.c_str());
    return false;
}

std::optional<std::vector<std::wstring>> FileNamesIn(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE first = ::FindFirstFileW((dir + L"*").c_str(), &fd);
    if (first == INVALID_HANDLE_VALUE) return std::nullopt;
    const win32::TUniqueFind find(first);  // closed on every way out, a throwing push too
    std::vector<std::wstring> names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(fd.cFileName);
    } while (::FindNextFileW(find.get(), &fd));
    return names;
}

bool RemoveFile(const std::wstring& path) {
    return ::DeleteFileW(path.c_str()) != 0;
}

}  // namespace plat
