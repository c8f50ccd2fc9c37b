// The few platform services the windows need, for the window test program, which links the
// toolkit and the two windows without the rest of the option.
#include <windows.h>

#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Win32Handles.h"

namespace plat {

// Answers the windows' platform calls straight from Win32, except for automation objects, of which
// it makes none. The two version functions work as a pair: one loads a file's version block, the
// other looks a value up in it, and an empty block leads to no value.
uint32_t TickCount() {
    return GetTickCount();
}

void DebugOutput(const std::wstring& text) {
    OutputDebugStringW(text.c_str());
}

std::wstring ModulePath() {
    return win32::ModuleFileName(win32::CurrentModule());
}

std::wstring ExecutablePath() {
    return ModulePath();
}

std::vector<uint8_t> ReadVersionInfo(const std::wstring& file) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return {};
    std::vector<uint8_t> info(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, info.data())) return {};
    return info;
}

std::optional<std::wstring> QueryVersionValue(const std::vector<uint8_t>& info,
                                              const std::wstring& subBlock) {
    void* value = nullptr;
    UINT len = 0;
    if (info.empty() || !VerQueryValueW(info.data(), subBlock.c_str(), &value, &len) || !value)
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(value);
    // The reported length includes the terminator: "1.0" comes as 4 and is cut to 3.
    while (len > 0 && text[len - 1] == L'\0')
        --len;
    return std::wstring(text, len);
}

wchar_t DecimalSeparator() {
    // The point stays in place if the locale query fails.
    wchar_t sep[4] = L".";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 4);
    return sep[0];
}

std::unique_ptr<TAutoObject> CreateAutoObject(const std::wstring&) {
    return nullptr;
}

}  // namespace plat
