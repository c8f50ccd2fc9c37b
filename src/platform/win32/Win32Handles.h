#pragma once
// RAII for the Win32 and OLE resources our Windows code holds (the DLL, kvicheck, the host
// emulator): kernel handles, GDI and user objects, BSTRs and VARIANTs; and the module this code
// lives in. COM interface pointers use Microsoft::WRL::ComPtr.
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <type_traits>

extern "C" IMAGE_DOS_HEADER __ImageBase;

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

// One owner per kind of handle; null is "none". What a close returns is not looked at: there is
// nothing left to do about a handle that would not close.
template <class THandle, class TClose>
using TUniqueOf = std::unique_ptr<std::remove_pointer_t<THandle>, TClose>;

// FindFirstFileW reports failure with INVALID_HANDLE_VALUE: adopt only a handle it gave.
struct TFindCloser {
    void operator()(HANDLE h) const { ::FindClose(h); }
};
using TUniqueFind = std::unique_ptr<void, TFindCloser>;

struct TFontCloser {
    void operator()(HFONT h) const { ::DeleteObject(h); }
};
using TUniqueFont = TUniqueOf<HFONT, TFontCloser>;

// Pens, brushes and bitmaps; deselected from every DC before they go.
struct TGdiCloser {
    void operator()(HGDIOBJ h) const { ::DeleteObject(h); }
};
using TUniqueGdi = std::unique_ptr<void, TGdiCloser>;

struct TMemoryDCCloser {
    void operator()(HDC h) const { ::DeleteDC(h); }
};
using TUniqueMemoryDC = TUniqueOf<HDC, TMemoryDCCloser>;

struct TIconCloser {
    void operator()(HICON h) const { ::DestroyIcon(h); }
};
using TUniqueIcon = TUniqueOf<HICON, TIconCloser>;

struct THookCloser {
    void operator()(HHOOK h) const { ::UnhookWindowsHookEx(h); }
};
using TUniqueHook = TUniqueOf<HHOOK, THookCloser>;

struct TModuleCloser {
    void operator()(HMODULE h) const { ::FreeLibrary(h); }
};
using TUniqueModule = TUniqueOf<HMODULE, TModuleCloser>;

struct TActCtxCloser {
    void operator()(HANDLE h) const { ::ReleaseActCtx(h); }
};
using TUniqueActCtx = std::unique_ptr<void, TActCtxCloser>;

// CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null.
inline TUniqueActCtx AdoptActCtx(HANDLE h) {
    return TUniqueActCtx(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// A window's device context, released to the window. Null when GetDC failed.
class TWindowDC {
  public:
    explicit TWindowDC(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~TWindowDC() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
};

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

// A WM_PAINT's BeginPaint and the EndPaint that must follow it on every way out, a throw from
// the drawing included; null Dc() when BeginPaint failed (then nothing is ended).
class TPaintScope {
  public:
    explicit TPaintScope(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
    ~TPaintScope() {
        if (dc_) ::EndPaint(hwnd_, &ps_);
    }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;

    HDC Dc() const { return dc_; }
    RECT Client() const {
        RECT r{};
        ::GetClientRect(hwnd_, &r);
        return r;
    }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// The module holding this code (the DLL, not the host's executable): window classes, resources
// and the activation context belong to it.
inline HINSTANCE CurrentModule() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// The full path of a module, however long; empty when it cannot be had.
inline std::wstring ModuleFileName(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace plat::win32
