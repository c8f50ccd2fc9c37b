/*
 * Turns a ProgID into a live COM object and calls its methods late-bound through IDispatch. Create
 * must succeed before Call, and COM must already be initialised on the thread. Call looks the name
 * up anew each time, packs the integers as VARIANTs, invokes the method and hands back either an
 * integer or an error text.
 */
#include "OptionClient.h"

#include <cstdio>

#include "platform/win32/Win32Handles.h"

namespace host {

std::wstring HresultText(HRESULT hr) {
    wchar_t code[16];
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

bool TOptionClient::Create(const std::wstring& progId, std::wstring& error) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(hr)) {
        error = L"the option \"" + progId +
                L"\" is not registered (register KVInsert.dll with regsvr32 first; " +
                HresultText(hr) + L")";
        return false;
    }
    // ReleaseAndGetAddressOf lets go of an object already held, so a failed creation leaves
    // option_ empty; a failed ProgID lookup above leaves the old one in place.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(option_.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        error = L"the option \"" + progId + L"\" cannot be created (" + HresultText(hr) + L")";
        return false;
    }
    return true;
}

bool TOptionClient::Call(const wchar_t* method, const std::vector<int32_t>& args, int32_t& value,
                         std::wstring& error) {
    if (!option_) {
        error = L"the option object does not exist";
        return false;
    }
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(method);
    HRESULT hr = option_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        error =
            std::wstring(L"the option has no method ") + method + L" (" + HresultText(hr) + L")";
        return false;
    }
    // DISPPARAMS carries the arguments last first.
    std::vector<VARIANT> argv(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        // For {1, 500, 0} argv holds 0, 500, 1. VT_I4 values own no memory, so the vector needs no
        // VariantClear.
        VARIANT& v = argv[args.size() - 1 - i];
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = args[i];
    }
    DISPPARAMS params{argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(argv.size()),
                      0};
    plat::win32::TVariant result;
    EXCEPINFO info{};
    UINT argErr = 0;
    hr = option_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                         result.Receive(), &info, &argErr);
    // A server may put off filling in the texts; its callback has to run before the strings are
    // taken over below, or they would be missed.
    if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    // The exception's texts are ours to free, whatever the call returned.
    plat::win32::TBstr source, description, helpFile;
    source.Reset(info.bstrSource);
    description.Reset(info.bstrDescription);
    helpFile.Reset(info.bstrHelpFile);
    if (FAILED(hr)) {
        error = std::wstring(method) + L" failed (" + HresultText(hr) + L")";
        if (hr == DISP_E_EXCEPTION && description.Get())
            error += L": " + std::wstring(description.Get());
        return false;
    }
    plat::win32::TVariant i4;
    // A result that cannot be converted to a 32-bit integer counts as 0 and the call still
    // succeeds; on the failure paths above, value keeps what the caller had.
    value = 0;
    if (SUCCEEDED(VariantChangeType(i4.Receive(), &result.Get(), 0, VT_I4))) value = i4.Get().lVal;
    return true;
}

}  // namespace host
