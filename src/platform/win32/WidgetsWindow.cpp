// The win32 toolkit backend, part one: the option's window classes, the visual-style context,
// the keyboard hook that gives the option's windows dialog navigation inside any host's message
// loop, DPI and fonts, and the window procedures of forms and panels.

#include <algorithm>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/win32/WidgetsRes.h"
#include "platform/win32/WidgetsWin.h"

namespace plat::win32 {
namespace {

// A window class of this module, unregistered when it goes (after the last window of it).
class TWindowClass {
  public:
    TWindowClass(const wchar_t* name, WNDPROC proc);
    ~TWindowClass() {
        if (!::UnregisterClassW(name_, CurrentModule()))
            LogFailure(L"unregistering the window class " + std::wstring(name_));
    }
    TWindowClass(const TWindowClass&) = delete;
    TWindowClass& operator=(const TWindowClass&) = delete;

  private:
    const wchar_t* name_;
};

// What the option's forms share: made with the first form, undone with the last. Members go in
// the reverse order: the forms' data, the hook, the classes, Common Controls, the context.
struct TShared {
    TShared();
    TUniqueActCtx actCtx;
    TUniqueModule comctl;
    TWindowClass formClass;
    TWindowClass panelClass;
    TWindowClass chartClass;
    TUniqueHook hook;
    std::vector<std::unique_ptr<TNative>> forms;
    std::set<HWND> formWindows;
};

// Never destroyed: a process that ends with the option installed unloads the library with its
// windows still open, and under the loader lock nothing of them may be undone.
std::optional<TShared>& Shared() {
    union THolder {
        THolder() : shared() {}
        ~THolder() {}
        std::optional<TShared> shared;
    };
    static THolder holder;
    return holder.shared;
}

TNative* NativeOf(HWND hwnd) {
    return reinterpret_cast<TNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Attaches the window object at WM_NCCREATE; returns it (or null) for every other message.
// Null at WM_NCCREATE when it cannot be attached: the window procedure then fails the creation.
TNative* Attach(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* n = static_cast<TNative*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (!SetWindowLongChecked(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(n)))
            return nullptr;
        n->hwnd = hwnd;
        return n;
    }
    return NativeOf(hwnd);
}

void Detach(HWND hwnd, TNative* n) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    n->hwnd = nullptr;
}

// ---- Form -----------------------------------------------------------------------------------

void OnFormNcDestroy(HWND hwnd, TNative* n) {
    // The children went first; their handles are no longer valid.
    for (auto& c : n->children)
        c->hwnd = nullptr;
    if (auto& shared = Shared()) shared->formWindows.erase(hwnd);
    Detach(hwnd, n);
}

LRESULT OnActivate(HWND hwnd, TNative* n, WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(hwnd, f)) n->lastFocus = f;
        return 0;
    }
    // Give the focus back to the control that had it, or the first in tab order.
    HWND target = n->lastFocus && IsWindow(n->lastFocus) && IsChild(hwnd, n->lastFocus)
                      ? n->lastFocus
                      : GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (!IsIconic(hwnd)) SetFocus(target ? target : hwnd);
    static_cast<TForm*>(n->widget)->HandleActivate();
    return 0;
}

LRESULT OnTimer(TNative* n, WPARAM id) {
    auto* t = reinterpret_cast<TTimer*>(id);
    if (!n->timers.count(t)) return 0;
    t->Fire();
    return 0;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TNative* n = Attach(hwnd, msg, lp);
    if (!n) return msg == WM_NCCREATE ? FALSE : DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_NCDESTROY:
            OnFormNcDestroy(hwnd, n);
            break;
        case WM_COMMAND:
            return OnCommand(hwnd, msg, wp, lp);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(hwnd, msg, wp, lp);
        case WM_ACTIVATE:
            return OnActivate(hwnd, n, wp);
        case WM_CLOSE:
            static_cast<TForm*>(n->widget)->HandleClose();
            return 0;
        case WM_TIMER:
            return OnTimer(n, wp);
        case 0x02E0:  // WM_DPICHANGED
            Rescale(*n, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- Panel ----------------------------------------------------------------------------------

// One-pixel bevels of highlight and shadow, like the classic panel.
UINT EdgeOf(TBevel b) {
    if (b == TBevel::Raised) return BDR_RAISEDINNER;
    if (b == TBevel::Lowered) return BDR_SUNKENOUTER;
    return 0;
}

void PaintPanel(HWND hwnd, TNative* n) {
    const TPaintScope paint(hwnd);
    HDC dc = paint.Dc();
    if (!dc) {
        LogFailure(L"painting a panel");
        return;
    }
    RECT r = paint.Client();
    auto* p = static_cast<TPanel*>(n->widget);
    bool drawn = true;
    if (UINT e = EdgeOf(p->BevelOuter())) drawn = DrawEdge(dc, &r, e, BF_RECT | BF_ADJUST) && drawn;
    if (UINT e = EdgeOf(p->BevelInner())) drawn = DrawEdge(dc, &r, e, BF_RECT | BF_ADJUST) && drawn;
    if (!drawn) LogFailure(L"drawing a panel's bevel");
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TNative* n = Attach(hwnd, msg, lp);
    if (!n) return msg == WM_NCCREATE ? FALSE : DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_NCDESTROY:
            Detach(hwnd, n);
            break;
        case WM_PAINT:
            PaintPanel(hwnd, n);
            return 0;
        case WM_COMMAND:
            return OnCommand(hwnd, msg, wp, lp);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(hwnd, msg, wp, lp);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- Keyboard -------------------------------------------------------------------------------

// The host's message loop knows nothing of the option's windows, so Tab, Enter on the default
// button and the like are given to IsDialogMessage here before the host dispatches them.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && wp == PM_REMOVE) {
        auto* msg = reinterpret_cast<MSG*>(lp);
        if (msg->hwnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
            HWND root = GetAncestor(msg->hwnd, GA_ROOT);
            const auto& shared = Shared();
            if (shared && shared->formWindows.count(root) && IsDialogMessageW(root, msg)) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Common Controls 6 from the manifest in this module's own resources (id 2), so the option's
// controls get the visual style and full UI Automation whatever the host's manifest says.
// Without it they are drawn in the classic style.
TUniqueActCtx CreateStyleContext() {
    std::wstring path = ModuleFileName(CurrentModule());
    if (path.empty()) {
        LogFailure(L"finding this module's path for the visual style");
        return nullptr;
    }
    ACTCTXW ctx = {};
    ctx.cbSize = sizeof ctx;
    ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.lpSource = path.c_str();
    ctx.hModule = CurrentModule();
    ctx.lpResourceName = MAKEINTRESOURCEW(2);
    TUniqueActCtx actCtx = AdoptActCtx(CreateActCtxW(&ctx));
    if (!actCtx) LogFailure(L"creating the visual-style context");
    return actCtx;
}

// Without it the progress bar's class may be missing; creating that control then fails loudly.
TUniqueModule LoadCommonControls(HANDLE styleContext) {
    TStyleScope scope(styleContext);
    // Inside the context this is the version 6 library.
    TUniqueModule comctl(LoadLibraryW(L"comctl32.dll"));
    if (!comctl) {
        LogFailure(L"loading Common Controls");
        return nullptr;
    }
    using TInit = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<TInit>(
        reinterpret_cast<void*>(GetProcAddress(comctl.get(), "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    if (!init || !init(&icc)) LogFailure(L"initialising Common Controls");
    return comctl;
}

// Without it Tab, Enter and Escape do nothing in the option's windows; the mouse still works.
TUniqueHook InstallKeyboardHook() {
    TUniqueHook hook(
        SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId()));
    if (!hook) LogFailure(L"hooking the keyboard for dialog navigation");
    return hook;
}

TWindowClass::TWindowClass(const wchar_t* name, WNDPROC proc) : name_(name) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = CurrentModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    if (!wc.hCursor) LogFailure(L"loading the arrow cursor");
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    // A class of this name left registered by this module counts as a failure too: it may not
    // be this code's.
    if (!RegisterClassExW(&wc))
        throw TWindowError("Cannot register the window class " + Utf8(name), GetLastError());
}

TShared::TShared()
    : actCtx(CreateStyleContext()),
      comctl(LoadCommonControls(actCtx.get())),
      formClass(FormClassName(), FormProc),
      panelClass(PanelClassName(), PanelProc),
      chartClass(ChartClassName(), ChartProc),
      hook(InstallKeyboardHook()) {}

}  // namespace

void LogFailure(const std::wstring& what) {
    DWORD code = GetLastError();
    plat::DebugOutput(L"Window toolkit: " + what + L" failed (error " + std::to_wstring(code) +
                      L")");
}

bool SetWindowLongChecked(HWND hwnd, int index, LONG_PTR value, LONG_PTR* previous) {
    SetLastError(0);
    LONG_PTR old = SetWindowLongPtrW(hwnd, index, value);
    if (previous) *previous = old;
    return old != 0 || GetLastError() == 0;
}

const wchar_t* FormClassName() {
    return L"TKviForm";
}
const wchar_t* PanelClassName() {
    return L"TKviPanel";
}
const wchar_t* ChartClassName() {
    return L"TKviChart";
}

TNative& AddForm(std::unique_ptr<TNative> form) {
    auto& shared = Shared();
    if (!shared) shared.emplace();
    try {
        shared->forms.push_back(std::move(form));
    } catch (...) {
        if (shared->forms.empty()) shared.reset();
        throw;
    }
    return *shared->forms.back();
}

void TrackFormWindow(HWND hwnd) {
    Shared()->formWindows.insert(hwnd);
}

void RemoveForm(TNative& form) {
    auto& shared = Shared();
    std::erase_if(shared->forms, [&](const auto& f) { return f.get() == &form; });
    if (shared->forms.empty()) shared.reset();
}

TStyleScope::TStyleScope() : TStyleScope(Shared() ? Shared()->actCtx.get() : nullptr) {}

TStyleScope::TStyleScope(HANDLE context) {
    if (!context) return;
    active_ = ActivateActCtx(context, &cookie_) != 0;
    if (!active_) LogFailure(L"activating the visual-style context");
}

TStyleScope::~TStyleScope() {
    if (active_ && !DeactivateActCtx(0, cookie_))
        LogFailure(L"deactivating the visual-style context");
}

UINT DpiOf(HWND hwnd) {
    using TGetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<TGetDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = getDpi && hwnd ? getDpi(hwnd) : 0;
    if (dpi == 0) {
        TWindowDC dc(hwnd);
        if (dc.Get()) dpi = static_cast<UINT>(GetDeviceCaps(dc.Get(), LOGPIXELSX));
    }
    if (dpi == 0) LogFailure(L"reading the window's DPI");
    return dpi ? dpi : 96;
}

int Scale(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), 96);
}

// The 8-point dialog font: -11 pixels at 96 DPI, scaled with the window.
TUniqueFont MakeFont(UINT dpi) {
    LOGFONTW lf = {};
    lf.lfHeight = -Scale(11, dpi);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
    TUniqueFont font(CreateFontIndirectW(&lf));
    if (!font) LogFailure(L"creating the dialog font");
    return font;
}

TUniqueIcon LoadProgramIcon(int size) {
    TUniqueIcon icon(
        static_cast<HICON>(LoadImageW(CurrentModule(), MAKEINTRESOURCEW(KVI_IDI_PROGRAM),
                                      IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    if (!icon) LogFailure(L"loading the program icon");
    return icon;
}

}  // namespace plat::win32
