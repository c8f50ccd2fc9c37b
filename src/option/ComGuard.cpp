/*
 * Rethrows the exception being handled to sort it by type, then leaves its text in the thread's
 * COM error-info record and answers a failing HRESULT.
 */
#include "option/ComGuard.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <exception>
#include <string>

#include "core/KviErrors.h"
#include "option/KVInsert_TLB.h"
#include "option/KviIds.h"

namespace {

void SetOptionErrorInfo(const std::wstring& description) {
    Microsoft::WRL::ComPtr<ICreateErrorInfo> create;
    if (FAILED(::CreateErrorInfo(&create))) return;
    create->SetGUID(IID_IOption);
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    create->SetSource(const_cast<LPOLESTR>(L"" KVI_PROGID));
    Microsoft::WRL::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info))) ::SetErrorInfo(0, info.Get());
}

}  // namespace

HRESULT ReportCurrentException() noexcept {
    HRESULT hr = E_UNEXPECTED;
    try {
        std::wstring text;
        try {
            throw;
        } catch (const TKviError& e) {
            // Only a negative code is a failing HRESULT. An OleCode of 0 or 1 would read as S_OK
            // or S_FALSE and hide the error, so E_UNEXPECTED stays.
            if (e.OleCode() < 0) hr = e.OleCode();
            text = FromUtf8(e.what());
        } catch (const std::exception& e) {
            text = FromUtf8(e.what());
        } catch (...) {
            text = L"Unexpected error";
        }
        SetOptionErrorInfo(text);
    } catch (...) {
        // Out of memory while describing the failure: the code alone has to do.
    }
    return hr;
}
