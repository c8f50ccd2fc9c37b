// The option's library at its end while the option is still installed, loaded by COM as a host
// loads it. Built as orinsct.exe (an Orin host: no chamber-temperature call, simulation needs no
// CAN board); it serves a quiet host object under the Orin ProgID. One case per run:
//   exit      installs, then ends the process without Uninstall;
//   free      installs, releases the object, asks COM twice to free unused libraries, then keeps
//             the message loop running past timer ticks: the library stays, the window works;
//   unload    installs, uninstalls, releases, asks COM to free the library: it must go;
//   freelib   installs, then frees the library by hand as often as COM loaded it (as
//             CoUninitialize does on Windows) and keeps the message loop running past timer
//             ticks: the library's own reference keeps it, the window works.
// Exit status 0 when the case held; what failed goes to stdout.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

#include <initguid.h>

#include "QuietHost.h"
#include "option/KVInsert_TLB.h"

using Microsoft::WRL::ComPtr;

namespace {

const CLSID CLSID_QuietOrin = {0x6b1d2c3e, 0x3333, 0x4444, {0x85, 0x55, 1, 2, 3, 4, 5, 8}};
constexpr wchar_t ORIN_PROGID[] = L"CV.SCEPTRA.ORIN.1";
constexpr wchar_t PROBE_CAPTION[] = L"Corvane Kelvane Insert Option";

TQuietHost Host;

int Fail(const char* what) {
    std::printf("libend: FAILED: %s\n", what);
    return 1;
}

void Pump(DWORD ms) {
    DWORD end = ::GetTickCount() + ms;
    while (static_cast<LONG>(end - ::GetTickCount()) > 0) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Calls one of the server's registration exports. COM loads the server from the registration
// that the server writes itself; the test's own reference is dropped again, so that only COM
// holds the library afterwards.
bool CallOption(const char* exportName) {
    std::wstring dll = KVI_OPTION_DLL;
    for (auto& c : dll)
        if (c == L'/') c = L'\\';
    HMODULE m = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m) return false;
    auto call = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(::GetProcAddress(m, exportName)));
    bool ok = call && SUCCEEDED(call());
    ::FreeLibrary(m);
    return ok;
}

std::wstring HostClsidKey() {
    wchar_t clsid[64];
    ::StringFromGUID2(CLSID_QuietOrin, clsid, 64);
    return std::wstring(L"CLSID\\") + clsid;
}

bool ServeHost(DWORD& cookie) {
    wchar_t clsid[64];
    ::StringFromGUID2(CLSID_QuietOrin, clsid, 64);
    std::wstring clsidKey = HostClsidKey();
    ::RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(ORIN_PROGID) + L"\\CLSID").c_str(), nullptr,
                      REG_SZ, clsid, static_cast<DWORD>((wcslen(clsid) + 1) * 2));
    ::RegSetKeyValueW(HKEY_CLASSES_ROOT, clsidKey.c_str(), nullptr, REG_SZ, L"Orin", 10);
    return SUCCEEDED(::CoRegisterClassObject(CLSID_QuietOrin, static_cast<IClassFactory*>(&Host),
                                             CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
}

bool OptionLoaded() {
    return ::GetModuleHandleW(L"KVInsert.dll") != nullptr;
}

// The registry is the prefix's, shared with the other tests: leave it as it was.
int Done(int status) {
    CallOption("DllUnregisterServer");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, ORIN_PROGID);
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, HostClsidKey().c_str());
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode != L"exit" && mode != L"free" && mode != L"unload" && mode != L"freelib")
        return Fail("usage: orinsct.exe exit|free|unload|freelib");
    if (FAILED(::CoInitialize(nullptr))) return Fail("CoInitialize");
    DWORD cookie = 0;
    if (!ServeHost(cookie)) return Fail("cannot serve the host object");
    if (!CallOption("DllRegisterServer")) return Done(Fail("cannot register the option"));

    ComPtr<IOption> option;
    if (FAILED(::CoCreateInstance(CLSID_Option, nullptr, CLSCTX_INPROC_SERVER, IID_IOption,
                                  reinterpret_cast<void**>(option.GetAddressOf()))))
        return Done(Fail("cannot create the option"));
    LONG value = -1;
    if (FAILED(option->Install(1, 0, 1, &value)) || value != 0) return Done(Fail("Install"));
    if (!::FindWindowW(nullptr, PROBE_CAPTION)) return Done(Fail("no probe window after Install"));
    Pump(300);

    if (mode == L"exit") {
        // A host that ends here: no Uninstall, no Release, no CoUninitialize.
        std::printf("libend: exit: leaving with the option installed\n");
        return Done(0);
    }

    if (mode == L"unload") {
        if (FAILED(option->Uninstall(&value)) || value != 1) return Done(Fail("Uninstall"));
        option.Reset();
        ::CoFreeUnusedLibrariesEx(0, 0);
        ::CoFreeUnusedLibrariesEx(0, 0);
        if (OptionLoaded())
            return Done(Fail("the library stayed loaded after Uninstall and Release"));
        std::printf("libend: unload: the library went after Uninstall and Release\n");
        return Done(0);
    }

    if (mode == L"freelib") {
        // COM loaded the library once for this apartment.
        ::FreeLibrary(::GetModuleHandleW(L"KVInsert.dll"));
        Pump(2500);
        if (!OptionLoaded()) return Done(Fail("the library went while the option is installed"));
        HWND probe = ::FindWindowW(nullptr, PROBE_CAPTION);
        DWORD_PTR answer = 0;
        if (!probe || !::SendMessageTimeoutW(probe, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer))
            return Done(Fail("the probe window no longer answers"));
        std::printf("libend: freelib: the option stayed loaded and its window answers\n");
        return Done(0);
    }

    option.Reset();
    ::CoFreeUnusedLibrariesEx(0, 0);
    ::CoFreeUnusedLibrariesEx(0, 0);
    // Past two ticks of the probe window's timer, with the keyboard hook in the loop.
    Pump(2500);
    // The option is still installed: its library has to stay, and its window has to work.
    if (!OptionLoaded()) return Done(Fail("COM unloaded the library of an installed option"));
    HWND probe = ::FindWindowW(nullptr, PROBE_CAPTION);
    if (!probe) return Done(Fail("the probe window is gone"));
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(probe, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer))
        return Done(Fail("the probe window no longer answers"));
    std::printf("libend: free: the option stayed loaded and its window answers\n");
    return Done(0);
}
