// The DLL's entry points: DllMain, the class factory of Option, DllGetClassObject,
// DllCanUnloadNow and the two registration exports; and the cached type library, which the
// option state holds.
#include <windows.h>
#include <oleauto.h>

#include <initguid.h>

#include "option/ComGuard.h"
#include "option/ComServer.h"
#include "option/KVInsert_TLB.h"
#include "option/OptionOps.h"
#include "option/OptionState.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Handles.h"

namespace {

// One factory for the whole process; it lives as long as the DLL, so its count is nominal.
class TOptionFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return CreateOption(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++OptionState().FactoryLocks;
        else
            --OptionState().FactoryLocks;
        return S_OK;
    }
};

TOptionFactory Factory;

// The exports answer HRESULTs of their own; an exception is turned into one as in the methods.
template <class F>
HRESULT ExportGuard(F&& body) noexcept {
    HRESULT hr = S_OK;
    HRESULT caught = OptionGuard([&] { hr = body(); });
    return FAILED(caught) ? caught : hr;
}

}  // namespace

ITypeLib* OptionTypeLib() {
    TSystemHold& hold = OptionState().TypeLibrary;
    if (!hold) {
        std::wstring path = plat::ModulePath();
        ITypeLib* lib = nullptr;
        if (SUCCEEDED(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib)) && lib)
            hold = {lib, [](void* p) { static_cast<ITypeLib*>(p)->Release(); }};
    }
    return static_cast<ITypeLib*>(hold.get());
}

HRESULT OptionTypeInfo(REFGUID guid, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ITypeLib* lib = OptionTypeLib();
    if (!lib) return TYPE_E_CANTLOADLIBRARY;
    return lib->GetTypeInfoOfGuid(guid, out);
}

// What Install builds (windows, their timer, the keyboard hook) runs on this library's code. A
// host that tears COM down (CoUninitialize unloads every library the apartment loaded, whatever
// DllCanUnloadNow says) or frees the library by hand without Uninstall would unmap it under
// them; a reference of the library's own keeps it. It is given back by DllCanUnloadNow, while
// COM still holds its reference, never by code that would return into an unmapped library. A
// reference rather than a pin: an option uninstalled and released can still be unloaded. The
// option's state holds it.
void HoldLibrary() {
    auto& hold = OptionState().LibraryHold;
    if (hold) return;
    HMODULE self = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCWSTR>(plat::win32::CurrentModule()), &self))
        hold = {self, [](void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }};
}

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Under the loader lock nothing the option built is torn down, neither here nor by a
        // static destructor: COM unloads the library only once DllCanUnloadNow found nothing
        // left, and what is left all the same (the process is ending, or a client freed the
        // library by hand) is let go of untouched.
        OptionAbandon();
        if (reserved) {
            // The process is ending: oleaut32 may be gone already.
            static_cast<void>(OptionState().TypeLibrary.release());
            return TRUE;
        }
        OptionState().TypeLibrary.reset();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_Option) return CLASS_E_CLASSNOTAVAILABLE;
    return ExportGuard([&] {
        // The type library is what every object's dispatch runs on: load it with the factory.
        OptionTypeLib();
        return Factory.QueryInterface(iid, out);
    });
}

// Not while an object or a lock lives, nor while anything Install built is left: the windows,
// their timer and the keyboard hook run on this library's code.
STDAPI DllCanUnloadNow() {
    return ExportGuard([] {
        TOptionState& state = OptionState();
        if (state.ComObjects != 0 || state.FactoryLocks != 0 || !OptionCanUnload()) return S_FALSE;
        // Loaded again by DllGetClassObject should COM keep the library after all.
        state.TypeLibrary.reset();
        state.LibraryHold.reset();
        return S_OK;
    });
}

STDAPI DllRegisterServer() {
    return ExportGuard([] { return RegisterOptionServer(); });
}

STDAPI DllUnregisterServer() {
    return ExportGuard([] { return UnregisterOptionServer(); });
}

}  // extern "C"
