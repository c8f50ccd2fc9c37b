// The win32 toolkit backend, part one: the option's window classes, the visual-style context,
// the keyboard hook that gives the option's windows dialog navigation inside any host's message
// loop, DPI and fonts, and the window procedures of forms and panels.

#include <string>

#include "platform/win32/WidgetsRes.h"
#include "platform/win32/WidgetsWin.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace plat::win {
namespace {

struct TModule {
    int forms = 0;
    ATOM formClass = 0;
    ATOM panelClass = 0;
    HANDLE actCtx = INVALID_HANDLE_VALUE;
    HMODULE comctl = nullptr;
    HHOOK hook = nullptr;
    std::set<HWND> formWindows;
};

TModule& M() {
    static TModule m;
    return m;
}

TNative* NativeOf(HWND hwnd) {
    return reinterpret_cast<TNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Attaches the window object at WM_NCCREATE; returns it (or null) for every other message.
TNative* Attach(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* n = static_cast<TNative*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        n->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(n));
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
    for (TNative* c : n->children)
        c->hwnd = nullptr;
    M().formWindows.erase(hwnd);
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
    if (!n) return DefWindowProcW(hwnd, msg, wp, lp);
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
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    auto* p = static_cast<TPanel*>(n->widget);
    if (UINT e = EdgeOf(p->BevelOuter())) DrawEdge(dc, &r, e, BF_RECT | BF_ADJUST);
    if (UINT e = EdgeOf(p->BevelInner())) DrawEdge(dc, &r, e, BF_RECT | BF_ADJUST);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TNative* n = Attach(hwnd, msg, lp);
    if (!n) return DefWindowProcW(hwnd, msg, wp, lp);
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
            if (M().formWindows.count(root) && IsDialogMessageW(root, msg)) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

std::wstring ModuleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Common Controls 6 from the manifest in this module's own resources (id 2), so the option's
// controls get the visual style and full UI Automation whatever the host's manifest says.
void CreateStyleContext() {
    std::wstring path = ModuleFileName();
    ACTCTXW ctx = {};
    ctx.cbSize = sizeof ctx;
    ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.lpSource = path.c_str();
    ctx.hModule = ThisModule();
    ctx.lpResourceName = MAKEINTRESOURCEW(2);
    M().actCtx = CreateActCtxW(&ctx);
}

void LoadCommonControls() {
    TStyleScope scope;
    // Inside the context this is the version 6 library.
    M().comctl = LoadLibraryW(L"comctl32.dll");
    if (!M().comctl) return;
    using TInit = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<TInit>(
        reinterpret_cast<void*>(GetProcAddress(M().comctl, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    if (init) init(&icc);
}

ATOM Register(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

}  // namespace

HINSTANCE ThisModule() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

const wchar_t* FormClassName() {
    return L"TKviForm";
}
const wchar_t* PanelClassName() {
    return L"TKviPanel";
}

void AddForm() {
    auto& m = M();
    if (m.forms++ == 0) {
        CreateStyleContext();
        LoadCommonControls();
        m.formClass = Register(FormClassName(), FormProc);
        m.panelClass = Register(PanelClassName(), PanelProc);
        m.hook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    }
}

void TrackFormWindow(HWND hwnd) {
    M().formWindows.insert(hwnd);
}

void RemoveForm() {
    auto& m = M();
    if (--m.forms > 0) return;
    if (m.hook) UnhookWindowsHookEx(m.hook);
    m.hook = nullptr;
    UnregisterClassW(FormClassName(), ThisModule());
    UnregisterClassW(PanelClassName(), ThisModule());
    m.formClass = m.panelClass = 0;
    if (m.comctl) FreeLibrary(m.comctl);
    m.comctl = nullptr;
    if (m.actCtx != INVALID_HANDLE_VALUE) ReleaseActCtx(m.actCtx);
    m.actCtx = INVALID_HANDLE_VALUE;
    m.formWindows.clear();
}

TStyleScope::TStyleScope() {
    if (M().actCtx != INVALID_HANDLE_VALUE) active_ = ActivateActCtx(M().actCtx, &cookie_) != 0;
}

TStyleScope::~TStyleScope() {
    if (active_) DeactivateActCtx(0, cookie_);
}

UINT DpiOf(HWND hwnd) {
    using TGetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<TGetDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = getDpi && hwnd ? getDpi(hwnd) : 0;
    if (dpi == 0) {
        HDC dc = GetDC(hwnd);
        dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
        ReleaseDC(hwnd, dc);
    }
    return dpi ? dpi : 96;
}

int Scale(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), 96);
}

// The 8-point dialog font: -11 pixels at 96 DPI, scaled with the window.
HFONT MakeFont(UINT dpi) {
    LOGFONTW lf = {};
    lf.lfHeight = -Scale(11, dpi);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

HICON LoadProgramIcon(int size) {
    return static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(KVI_IDI_PROGRAM),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace plat::win
