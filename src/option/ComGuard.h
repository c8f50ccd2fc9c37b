#pragma once
// The one exception boundary of every COM method: no exception leaves the DLL.
#include <windows.h>

// Turns the exception being handled into a failing HRESULT and sets the thread's error-info
// record (GUID of IOption, the exception's text, source "KVInsert.Option"). Call only from
// inside a catch block.
HRESULT ReportCurrentException() noexcept;

template <class F>
HRESULT OptionGuard(F&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (...) {
        return ReportCurrentException();
    }
}
