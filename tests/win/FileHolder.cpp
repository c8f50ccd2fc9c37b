// Holds today's record file open as a spreadsheet program does: read access, reading shared,
// writing not. Waits for the file to appear, holds it for the given seconds, then lets go.
// Usage: file_holder DIR SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: file_holder DIR SECONDS\n");
        return 2;
    }
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    wchar_t name[40];
    std::swprintf(name, 40, L"KVI-record-%04u-%02u-%02u.csv", t.wYear, t.wMonth, t.wDay);
    const std::wstring path = std::wstring(argv[1]) + L"\\" + name;
    const DWORD holdMs = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000;

    // The option opens the file only while it writes; a try that meets it there is repeated.
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 6000 && h == INVALID_HANDLE_VALUE; ++tries) {
        h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) ::Sleep(20);
    }
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "file_holder: %ls never appeared (error %lu)\n", path.c_str(),
                     ::GetLastError());
        return 1;
    }
    std::printf("file_holder: holding %ls\n", path.c_str());
    std::fflush(stdout);
    ::Sleep(holdMs);
    ::CloseHandle(h);
    std::printf("file_holder: released\n");
    return 0;
}
