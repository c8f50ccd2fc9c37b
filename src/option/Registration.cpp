// Registration of the option server, driven by one table of keys under HKEY_CLASSES_ROOT,
// plus the type library registration.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <string>

#include "option/ComServer.h"
#include "option/KviIds.h"
#include "platform/Platform.h"

namespace {

constexpr wchar_t CLSID_KEY[] = L"CLSID\\" KVI_UUID_TEXT(KVI_CLSID_OPTION_UUID);
constexpr wchar_t PROGID[] = L"" KVI_PROGID;
constexpr wchar_t DESCRIPTION[] = L"Option Object";

// Where a value's data comes from.
enum class TSource { Text, ServerPath };

struct TRegValue {
    const wchar_t* parent;  // CLSID_KEY or PROGID
    const wchar_t* subKey;  // below the parent; empty for the parent itself
    const wchar_t* name;    // null for the default value
    TSource source;
    const wchar_t* text;
};

const TRegValue REG_TABLE[] = {
    {CLSID_KEY, L"", nullptr, TSource::Text, DESCRIPTION},
    {CLSID_KEY, L"InprocServer32", nullptr, TSource::ServerPath, nullptr},
    {CLSID_KEY, L"InprocServer32", L"ThreadingModel", TSource::Text, L"Apartment"},
    {CLSID_KEY, L"ProgID", nullptr, TSource::Text, PROGID},
    {CLSID_KEY, L"Version", nullptr, TSource::Text, L"1.0"},
    {CLSID_KEY, L"TypeLib", nullptr, TSource::Text, KVI_UUID_TEXT(KVI_LIBID_UUID)},
    {PROGID, L"", nullptr, TSource::Text, DESCRIPTION},
    {PROGID, L"Clsid", nullptr, TSource::Text, KVI_UUID_TEXT(KVI_CLSID_OPTION_UUID)},
};

// The keys that unregistration removes whole.
const wchar_t* const REG_ROOTS[] = {CLSID_KEY, PROGID};

// The server's path, in its short form when it holds a space (some hosts split the
// InprocServer32 value at blanks).
std::wstring ServerPath() {
    std::wstring path = plat::ModulePath();
    if (path.find(L' ') == std::wstring::npos) return path;
    DWORD n = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::wstring shortPath(n, L'\0');
    n = ::GetShortPathNameW(path.c_str(), shortPath.data(), n);
    if (n == 0 || n >= shortPath.size()) return path;
    shortPath.resize(n);
    return shortPath;
}

bool WriteValue(const TRegValue& v) {
    std::wstring key = v.parent;
    if (*v.subKey) key += std::wstring(L"\\") + v.subKey;
    std::wstring data = v.source == TSource::ServerPath ? ServerPath() : std::wstring(v.text);
    if (data.empty()) return false;
    LSTATUS rc = ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), v.name, REG_SZ, data.c_str(),
                                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    return rc == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterOptionServer() {
    ITypeLib* lib = OptionTypeLib();
    if (!lib) return E_FAIL;
    std::wstring path = plat::ModulePath();
    if (FAILED(::RegisterTypeLib(lib, path.data(), nullptr))) return E_FAIL;
    for (const TRegValue& v : REG_TABLE)
        if (!WriteValue(v)) return E_FAIL;
    return S_OK;
}

HRESULT UnregisterOptionServer() {
    bool ok = true;
    for (const wchar_t* root : REG_ROOTS) {
        LSTATUS rc = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, root);
        // Removing what is already gone is not a failure.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ok = false;
    }
    ITypeLib* lib = OptionTypeLib();
    if (!lib) return E_FAIL;
    TLIBATTR* attr = nullptr;
    if (FAILED(lib->GetLibAttr(&attr))) return E_FAIL;
    // Only a registered type library is unregistered: Windows and Wine disagree on the code
    // that UnRegisterTypeLib gives for one that is not.
    BSTR registeredPath = nullptr;
    if (SUCCEEDED(::QueryPathOfRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum,
                                          attr->lcid, &registeredPath))) {
        ::SysFreeString(registeredPath);
        if (FAILED(::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum,
                                       attr->lcid, attr->syskind)))
            ok = false;
    }
    lib->ReleaseTLibAttr(attr);
    return ok ? S_OK : E_FAIL;
}
