// TOption, the object behind the coclass Option: IOption (dual) over the embedded type
// library, ISupportErrorInfo and IProvideClassInfo. Every method runs in OptionGuard.
#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <memory>
#include <new>

#include "option/ComGuard.h"
#include "option/ComServer.h"
#include "option/KVInsert_TLB.h"
#include "option/OptionOps.h"
#include "option/OptionState.h"

using Microsoft::WRL::ComPtr;

namespace {

// The text the three string operations answer.
constexpr wchar_t KVI_ERROR_TEXT[] = L"KVI error";

// The vtable-side type information of IOption, which DispInvoke calls through.
HRESULT InterfaceTypeInfo(ITypeInfo** out) {
    ComPtr<ITypeInfo> info;
    HRESULT hr = OptionTypeInfo(IID_IOption, &info);
    if (FAILED(hr)) return hr;
    TYPEATTR* attr = nullptr;
    hr = info->GetTypeAttr(&attr);
    if (FAILED(hr)) return hr;
    TYPEKIND kind = attr->typekind;
    // The kind is copied out first: attr belongs to the type information and is invalid after this
    // call.
    info->ReleaseTypeAttr(attr);
    if (kind == TKIND_DISPATCH) {
        // A dual interface's dispatch half; its implemented type -1 is the vtable half.
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> vtable;
        // If either lookup fails, info keeps the dispatch half and the function still answers
        // S_OK.
        if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, &vtable)))
            info = vtable;
    }
    *out = info.Detach();
    return S_OK;
}

// The caller owns the string and frees it with SysFreeString. The pointer is nulled first, so a
// failed allocation leaves null behind; the bad_alloc then comes back from the guard as
// E_UNEXPECTED with error info set, not as E_OUTOFMEMORY.
HRESULT StoreText(BSTR* value) {
    if (!value) return E_POINTER;
    return OptionGuard([&] {
        *value = nullptr;
        *value = ::SysAllocString(KVI_ERROR_TEXT);
        if (!*value) throw std::bad_alloc();
    });
}

// The operation's answer travels in *value, apart from the HRESULT: a result of 1 still returns
// S_OK.
HRESULT StoreLong(long* value, long result) {
    if (!value) return E_POINTER;
    return OptionGuard([&] { *value = result; });
}

// Reached by COM clients through the vtable or by name through IDispatch; both ways end in the
// same IOption methods. The object deletes itself at its last Release, so it must live on the
// heap, as CreateOption makes it.
class TOption final : public IOption, public ISupportErrorInfo, public IProvideClassInfo {
  public:
    // Counted from construction to destruction, not by references: while one object lives,
    // DllCanUnloadNow answers S_FALSE.
    TOption() { ++OptionState().ComObjects; }
    ~TOption() { --OptionState().ComObjects; }
    TOption(const TOption&) = delete;
    TOption& operator=(const TOption&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the IOption pointer every time. Each of the three bases brings
        // its own IUnknown, and COM compares that pointer to tell whether two interfaces belong to
        // one object.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IOption)
            *out = static_cast<IOption*>(this);
        else if (iid == IID_ISupportErrorInfo)
            *out = static_cast<ISupportErrorInfo*>(this);
        else if (iid == IID_IProvideClassInfo)
            *out = static_cast<IProvideClassInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because refs_ is gone once the object is deleted.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // IDispatch, driven by the type information of IOption.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        // Passed on as the type library gives it, which may be the dispatch half; only the two
        // calls below go through InterfaceTypeInfo.
        return OptionTypeInfo(IID_IOption, out);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ComPtr<ITypeInfo> info;
        HRESULT hr = InterfaceTypeInfo(&info);
        if (FAILED(hr)) return hr;
        return ::DispGetIDsOfNames(info.Get(), names, count, ids);
    }
    // DispInvoke unpacks the arguments and calls the IOption method through the vtable, so the
    // pointer handed to it must be the IOption one that the type information describes. A
    // late-bound Install thus runs the same guarded code as a direct call.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ComPtr<ITypeInfo> info;
        HRESULT hr = InterfaceTypeInfo(&info);
        if (FAILED(hr)) return hr;
        return ::DispInvoke(static_cast<IOption*>(this), info.Get(), id, flags, params, result,
                            excep, argErr);
    }

    // IOption: three operations that work, thirteen with fixed answers.
    HRESULT STDMETHODCALLTYPE SubmitDatafile(BSTR, LONG, LONG* Value) override {
        return StoreLong(Value, 0);
    }
    HRESULT STDMETHODCALLTYPE CommandMessage(LONG lMsgId, LONG lParam, LONG wParam,
                                             LONG* Value) override {
        if (!Value) return E_POINTER;
        return OptionGuard([&] {
            *Value = 0;
            *Value = OptionCommandMessage(lMsgId, lParam, wParam);
        });
    }
    HRESULT STDMETHODCALLTYPE Install(LONG hOption, LONG hWnd, LONG bSimulate,
                                      LONG* Value) override {
        if (!Value) return E_POINTER;
        // Value stays 1 unless Install gets to its end.
        return OptionGuard([&] {
            *Value = 1;
            // Taken before anything is built, since the windows and their timer run on this
            // library's code. A failed Install doesn't give it back; DllCanUnloadNow does.
            HoldLibrary();
            *Value = OptionInstall(hOption, hWnd, bSimulate);
        });
    }
    HRESULT STDMETHODCALLTYPE Uninstall(LONG* Value) override {
        if (!Value) return E_POINTER;
        // OptionUninstall answers 1 when done, where a finished Install answers 0. If it throws,
        // *Value keeps what the caller had in it.
        return OptionGuard([&] { *Value = OptionUninstall(); });
    }
    HRESULT STDMETHODCALLTYPE Configure(LONG* Value) override { return StoreLong(Value, 0); }
    HRESULT STDMETHODCALLTYPE RunSequenceMeasurement(LONG, BSTR, LONG* Value) override {
        return StoreLong(Value, 0);
    }
    HRESULT STDMETHODCALLTYPE AbortMeasurement(LONG, LONG, LONG* Value) override {
        return StoreLong(Value, 0);
    }
    HRESULT STDMETHODCALLTYPE QueryAbort(LONG, LONG* Value) override { return StoreLong(Value, 0); }
    HRESULT STDMETHODCALLTYPE DestroySeqCmd(LONG, LONG, LONG* Value) override {
        return StoreLong(Value, 0);
    }
    HRESULT STDMETHODCALLTYPE ParseCommandString(LONG, LONG, BSTR, LONG* Value) override {
        // The one fixed number that isn't 0.
        return StoreLong(Value, 1);
    }
    HRESULT STDMETHODCALLTYPE GetEditorString(LONG, LONG, BSTR* Value) override {
        return StoreText(Value);
    }
    HRESULT STDMETHODCALLTYPE GetFileString(LONG, LONG, BSTR* Value) override {
        return StoreText(Value);
    }
    HRESULT STDMETHODCALLTYPE GetToolbarString(LONG, LONG, BSTR* Value) override {
        return StoreText(Value);
    }
    HRESULT STDMETHODCALLTYPE EditSeqCommand(LONG, LONG, LONG* Value) override {
        return StoreLong(Value, 0);
    }
    HRESULT STDMETHODCALLTYPE GetClassItem(LONG, LONG, LONG, LONG* Value) override {
        return StoreLong(Value, 0);
    }
    HRESULT STDMETHODCALLTYPE InitParams(LONG, LONG, LONG* Value) override {
        return StoreLong(Value, 0);
    }

    // ISupportErrorInfo: every interface of this object sets error info.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        // Asks the object's own QueryInterface, so an interface added there is covered here too.
        // The reference it takes is dropped by the ComPtr: with one client reference the count
        // goes 1, 2, 1.
        ComPtr<IUnknown> probe;
        return SUCCEEDED(QueryInterface(iid, &probe)) ? S_OK : S_FALSE;
    }

    // IProvideClassInfo
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The coclass's type information, not the interface's that GetTypeInfo answers.
        return OptionTypeInfo(CLSID_Option, out);
    }

  private:
    // Starts at 0, not 1: the QueryInterface in CreateOption takes the first reference.
    std::atomic<ULONG> refs_{0};
};

}  // namespace

HRESULT CreateOption(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Owns the object until a client does. For an unsupported iid the count never leaves 0, so no
    // Release would delete it; this pointer does, and ComObjects drops again.
    std::unique_ptr<TOption> option;
    try {
        option = std::make_unique<TOption>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = option->QueryInterface(iid, out);
    // On success the reference now owns the object.
    if (SUCCEEDED(hr)) option.release();
    return hr;
}
