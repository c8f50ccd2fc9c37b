#pragma once
// RAII for the Win32 and OLE resources the DLL holds: kernel handles, BSTRs and VARIANTs. COM
// interface pointers use Microsoft::WRL::ComPtr.
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>

namespace plat::win32 {

struct THandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using TUniqueHandle = std::unique_ptr<void, THandleCloser>;

// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null.
inline TUniqueHandle AdoptFileHandle(HANDLE h) {
    return TUniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// An owned BSTR. Receive() hands out the slot for an API that allocates; it frees what was
// held first, so a reused wrapper never leaks.
class TBstr {
  public:
    TBstr() = default;
    explicit TBstr(const std::wstring& s)
        : b_(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~TBstr() { Reset(); }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;

    void Reset(BSTR b = nullptr) {
        if (b_ != b) ::SysFreeString(b_);
        b_ = b;
    }
    BSTR Release() {
        BSTR b = b_;
        b_ = nullptr;
        return b;
    }
    BSTR* Receive() {
        Reset();
        return &b_;
    }
    BSTR Get() const { return b_; }
    std::wstring Text() const { return b_ ? std::wstring(b_, ::SysStringLen(b_)) : std::wstring(); }

  private:
    BSTR b_ = nullptr;
};

// An owned VARIANT, cleared on destruction and before reuse.
class TVariant {
  public:
    TVariant() { ::VariantInit(&v_); }
    ~TVariant() { ::VariantClear(&v_); }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    TVariant(TVariant&& o) noexcept : v_(o.v_) { ::VariantInit(&o.v_); }

    VARIANT* Receive() {
        ::VariantClear(&v_);
        return &v_;
    }
    VARIANT& Get() { return v_; }
    const VARIANT& Get() const { return v_; }

  private:
    VARIANT v_;
};

// The HINSTANCE of the module holding this code (the DLL, not the host's executable).
HINSTANCE CurrentModule();

}  // namespace plat::win32
