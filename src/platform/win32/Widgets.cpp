// The win32 toolkit backend, part two: the toolkit's controls as standard Windows controls
// (EDIT, BUTTON, STATIC, msctls_progress32), so screen readers, UI Automation and test tools
// see them. Layouts are given at 96 DPI and scaled to the window's DPI here.

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/WidgetBackend.h"
#include "platform/win32/WidgetsWin.h"

namespace plat {
namespace {

using win::Scale;

// Gives each toolkit widget a real window and a TNative that ties the two together. Create builds
// the native part, Update pushes one changed property to the window, and Destroy takes both down.
// A control finds its form through its parent's TNative, so parents must be created first; the
// form's TNative holds the DPI, font, child list and timers that its controls share. Events travel
// back through the pointer in the window's user data, which this function reads. A widget left
// without a window keeps working from its own fields.
TNative* NativeOf(HWND hwnd) {
    return reinterpret_cast<TNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Labels size themselves to their text, as the classic auto-sized label does.
void FitLabel(TNative& n) {
    if (!n.hwnd || !n.form) return;
    HDC dc = GetDC(n.hwnd);
    // The text is measured with the form's font, as a fresh DC has the system font selected. The
    // old object goes back in before the DC is released.
    HGDIOBJ old = SelectObject(dc, n.form->font);
    const std::wstring& t = n.widget->textCache;
    SIZE size = {};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(n.hwnd, dc);
    int width = size.cx + 1;
    auto& label = static_cast<TLabel&>(*n.widget);
    if (label.MaxWidth() > 0) width = std::min(width, Scale(label.MaxWidth(), n.form->dpi));
    RECT parent;
    // The label also ends 4 layout units short of its parent's right edge. One that starts beyond
    // that edge gets a negative width, which becomes 0 below.
    if (GetClientRect(GetParent(n.hwnd), &parent))
        width = std::min(width, static_cast<int>(parent.right) - Scale(label.Left(), n.form->dpi) -
                                    Scale(4, n.form->dpi));
    SetWindowPos(n.hwnd, nullptr, 0, 0, std::max(width, 0), tm.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Mouse clicks and key presses of an edit reach its handlers; Enter is kept from the dialog
// navigation and from the beep of a single-line edit when the edit handles keys itself.
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TNative* n = NativeOf(hwnd);
    // Until AfterCreate has stored the old procedure there is nothing to pass messages on to.
    if (!n || !n->oldProc) return DefWindowProcW(hwnd, msg, wp, lp);
    WNDPROC old = n->oldProc;
    auto* edit = static_cast<TEdit*>(n->widget);
    switch (msg) {
        case WM_NCDESTROY:
            // The last message the window gets: the subclass is taken off and the handle cleared,
            // so that later calls through the TNative see that there is no window. The TNative
            // itself stays until Destroy.
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            n->hwnd = nullptr;
            return CallWindowProcW(old, hwnd, msg, wp, lp);
        case WM_LBUTTONDOWN: {
            // The handler may destroy the window: nothing of it is touched afterwards.
            LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
            edit->PerformClick();
            return r;
        }
        case WM_KEYDOWN: {
            // The edit handles the key first, so the handler sees its effect. As with the click,
            // only the saved result is used once the handler has run.
            LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
            edit->PerformKeyDown(static_cast<int>(wp));
            return r;
        }
        case WM_CHAR:
            // A single-line edit beeps on the Enter character. It is swallowed only when a key
            // handler is set; WM_KEYDOWN has already brought the key to that handler.
            if (wp == VK_RETURN && edit->OnKeyDown) return 0;
            break;
        case WM_GETDLGCODE: {
            LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
            // lParam is null when the dialog code asks in general and not about one message.
            auto* m = reinterpret_cast<MSG*>(lp);
            // Claims Enter for the edit, which would otherwise press the default button. Other
            // keys keep their usual dialog meaning.
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && edit->OnKeyDown)
                r |= DLGC_WANTMESSAGE;
            return r;
        }
    }
    return CallWindowProcW(old, hwnd, msg, wp, lp);
}

void SizeForm(TNative& n) {
    auto& f = *n.widget;
    // The layout gives the client area; the frame and caption are added to it below. Left and top
    // turn negative on the way, hence the subtractions in SetWindowPos.
    RECT r = {0, 0, Scale(f.Width(), n.dpi), Scale(f.Height(), n.dpi)};
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(n.hwnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(n.hwnd, GWL_EXSTYLE));
    using TAdjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Looked up once at run time, because older Windows versions don't have this function and a
    // direct import would keep the program from loading there. Without it the frame is measured by
    // AdjustWindowRectEx.
    static const auto adjustForDpi = reinterpret_cast<TAdjust>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, ex, n.dpi))
        AdjustWindowRectEx(&r, style, FALSE, ex);
    SetWindowPos(n.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

DWORD FormStyle(const TForm& f) {
    DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    if (f.SystemMenu()) style |= WS_SYSMENU;
    // Windows shows the minimize box only together with the system menu.
    if (f.MinimizeBox()) style |= WS_MINIMIZEBOX;
    return style;
}

// Centred in the primary monitor's work area, or at the form's screen position.
void PlaceForm(TNative& n) {
    auto& f = static_cast<TForm&>(*n.widget);
    // FormShow places a form only while this is false, so a window the user has moved stays where
    // it is when shown again.
    n.placed = true;
    RECT wr;
    GetWindowRect(n.hwnd, &wr);
    int x = f.PosLeft(), y = f.PosTop();
    if (f.Centered()) {
        RECT work = {};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // On a work area from 0 to 1920, a window 400 wide gets x = 760.
        x = work.left + ((work.right - work.left) - (wr.right - wr.left)) / 2;
        y = work.top + ((work.bottom - work.top) - (wr.bottom - wr.top)) / 2;
        // A window larger than the work area would start outside it: 800 high in 600 gives -100,
        // raised to 0, so the caption stays in reach.
        x = std::max(x, static_cast<int>(work.left));
        y = std::max(y, static_cast<int>(work.top));
    }
    SetWindowPos(n.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CreateForm(TForm& f) {
    auto n = std::make_unique<TNative>();
    n->widget = &f;
    // A form is its own form, so its direct children find the DPI and font by the same path as
    // those inside a panel.
    n->form = n.get();
    // Balanced by RemoveForm, either on the failure path below or in DestroyForm.
    win::AddForm();
    HWND hwnd;
    {
        win::TStyleScope scope;
        // The TNative goes along as the creation parameter. The size is provisional, since the DPI
        // is known only once the window exists; SizeForm sets the real one.
        hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, win::FormClassName(), f.textCache.c_str(),
                               FormStyle(f), CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                               nullptr, win::ThisModule(), n.get());
    }
    if (!hwnd) {
        // Without a window the form works in memory only, like on the headless backend.
        win::RemoveForm();
        return;
    }
    win::TrackFormWindow(hwnd);
    n->dpi = win::DpiOf(hwnd);
    n->font = win::MakeFont(n->dpi);
    n->iconBig = win::LoadProgramIcon(Scale(32, n->dpi));
    n->iconSmall = win::LoadProgramIcon(Scale(16, n->dpi));
    if (n->iconBig) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(n->iconBig));
    if (n->iconSmall)
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(n->iconSmall));
    SizeForm(*n);
    // From here the widget holds the TNative, and DestroyForm deletes it.
    f.native = n.release();
}

void DestroyForm(TNative* n) {
    if (n->hwnd) DestroyWindow(n->hwnd);  // its WM_NCDESTROY clears the children's handles
    // The controls' own TNatives live on until their widgets are destroyed. Without this, Destroy
    // would then reach into the deleted form to leave its child list.
    for (TNative* c : n->children)
        c->form = nullptr;
    // The font and icons go only after the windows that use them.
    if (n->font) DeleteObject(n->font);
    if (n->iconBig) DestroyIcon(n->iconBig);
    if (n->iconSmall) DestroyIcon(n->iconSmall);
    delete n;
    win::RemoveForm();
}

struct TControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
    bool styled = true;  // made inside the Common Controls 6 context
};

TControlClass ClassOf(const TWidget& w) {
    switch (w.Kind()) {
        case TWidgetKind::Panel:
            // WS_EX_CONTROLPARENT lets Tab reach the controls inside the panel.
            return {win::PanelClassName(), WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
        case TWidgetKind::Label:
            // Text labels come from the system's own static class: the version 6 static draws
            // text no differently, and Wine's keeps a 24-byte font record of every text static
            // after its window is gone (it frees the record of icon statics only), so each
            // Install would cost the host heap there.
            return {L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, false};
        case TWidgetKind::Icon:
            return {L"STATIC", SS_ICON | SS_CENTERIMAGE | SS_REALSIZECONTROL, 0};
        case TWidgetKind::Edit:
            return {L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case TWidgetKind::Memo:
            // ES_WANTRETURN makes Enter start a new line in the memo where it would otherwise
            // press the default button.
            return {L"EDIT",
                    WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN |
                        WS_VSCROLL | WS_HSCROLL,
                    WS_EX_CLIENTEDGE};
        case TWidgetKind::Button:
            return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
        case TWidgetKind::ProgressBar:
            return {PROGRESS_CLASSW, 0, 0};
        case TWidgetKind::Form:
            break;
    }
    // Reached only for a form, which Create sends to CreateForm instead.
    return {L"STATIC", 0, 0};
}

void AfterCreate(TNative& n) {
    TWidget& w = *n.widget;
    switch (w.Kind()) {
        case TWidgetKind::Label:
            FitLabel(n);
            break;
        case TWidgetKind::Icon:
            // Kept in the TNative because the static control doesn't free an icon it is given;
            // Destroy and Rescale do.
            n.icon = win::LoadProgramIcon(Scale(32, n.form->dpi));
            if (n.icon) SendMessageW(n.hwnd, STM_SETICON, reinterpret_cast<WPARAM>(n.icon), 0);
            break;
        case TWidgetKind::Edit:
            n.oldProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(n.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
            break;
        case TWidgetKind::Memo:
            SendMessageW(n.hwnd, EM_SETLIMITTEXT, 0, 0);  // as much as memory allows
            break;
        case TWidgetKind::ProgressBar: {
            auto& p = static_cast<TProgressBar&>(w);
            // The range goes first: a new bar runs from 0 to 100, and a position of 500 sent
            // before the range would be cut to 100.
            SendMessageW(n.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(p.Min()), p.Max());
            SendMessageW(n.hwnd, PBM_SETPOS, static_cast<WPARAM>(p.Position()), 0);
            break;
        }
        default:
            break;
    }
}

void CreateControl(TWidget& w) {
    TNative* parent = w.Parent() ? w.Parent()->native : nullptr;
    // Under a parent without a window the control gets none either, and the widget lives in memory
    // only.
    if (!parent || !parent->hwnd || !parent->form) return;
    TNative* form = parent->form;
    auto n = std::make_unique<TNative>();
    n->widget = &w;
    n->form = form;
    TControlClass cls = ClassOf(w);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | cls.style;
    if (w.Visible()) style |= WS_VISIBLE;
    if (!w.Enabled()) style |= WS_DISABLED;
    UINT dpi = form->dpi;
    HWND hwnd;
    {
        std::optional<win::TStyleScope> scope;
        // The scope ends with this block, so the styled context covers the creation of this one
        // window and nothing after it.
        if (cls.styled) scope.emplace();
        hwnd = CreateWindowExW(cls.exStyle, cls.name, w.textCache.c_str(), style,
                               Scale(w.Left(), dpi), Scale(w.Top(), dpi), Scale(w.Width(), dpi),
                               Scale(w.Height(), dpi), parent->hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(form->nextId++)),
                               win::ThisModule(), n.get());
    }
    if (!hwnd) return;
    n->hwnd = hwnd;
    // The pointer must be in place before AfterCreate, which installs EditProc, and EditProc finds
    // its TNative there.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(n.get()));
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form->font), FALSE);
    AfterCreate(*n);
    // Rescale walks this list, and panels' children are in it as well, since `form` is the form
    // and not the direct parent. The list doesn't own its entries: Destroy takes each one out.
    form->children.push_back(n.get());
    w.native = n.release();
}

// A control disabled while it has the focus takes the focus back when it is enabled again, so
// the keyboard keeps working after a press that disabled the controls.
void UpdateEnabled(TNative& n) {
    bool enable = n.widget->Enabled();
    // Noted before the window is disabled, while GetFocus still names it.
    if (!enable && n.form && GetFocus() == n.hwnd) n.form->lastFocus = n.hwnd;
    EnableWindow(n.hwnd, enable);
    if (!enable || !n.form || n.form->lastFocus != n.hwnd) return;
    HWND focus = GetFocus();
    // Focus is given back only in the active window and only when no other control has it, so
    // enabling a button never pulls the user out of another field.
    if (GetActiveWindow() == n.form->hwnd && (!focus || focus == n.form->hwnd)) SetFocus(n.hwnd);
}

void UpdateBorderIcons(TNative& n) {
    auto& f = static_cast<TForm&>(*n.widget);
    LONG_PTR style = GetWindowLongPtrW(n.hwnd, GWL_STYLE);
    // Only these two bits are replaced; the others, such as whether the window is visible, stay as
    // they are.
    style &= ~static_cast<LONG_PTR>(WS_SYSMENU | WS_MINIMIZEBOX);
    style |= FormStyle(f) & (WS_SYSMENU | WS_MINIMIZEBOX);
    SetWindowLongPtrW(n.hwnd, GWL_STYLE, style);
    // Windows caches the frame, and the SWP_FRAMECHANGED in SizeForm makes it apply the new style.
    SizeForm(n);
}

void UpdateDefault(TNative& n) {
    bool d = static_cast<TButton&>(*n.widget).IsDefault();
    SendMessageW(n.hwnd, BM_SETSTYLE, d ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    // Enter outside any button presses the control with the id IDOK.
    if (d) SetWindowLongPtrW(n.hwnd, GWLP_ID, IDOK);
}

}  // namespace

namespace win {

void Rescale(TNative& form, UINT dpi, const RECT& suggested) {
    if (dpi == 0 || dpi == form.dpi) return;
    // Set before the loop, because FitLabel reads both the DPI and the font from the form.
    form.dpi = dpi;
    HFONT old = form.font;
    form.font = MakeFont(dpi);
    for (TNative* c : form.children) {
        if (!c->hwnd) continue;
        TWidget& w = *c->widget;
        // Computed from the unscaled layout each time, not from the present size, so going from 96
        // to 144 DPI and back adds up no rounding errors.
        SetWindowPos(c->hwnd, nullptr, Scale(w.Left(), dpi), Scale(w.Top(), dpi),
                     Scale(w.Width(), dpi), Scale(w.Height(), dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), TRUE);
        if (w.Kind() == TWidgetKind::Label) FitLabel(*c);
        if (w.Kind() == TWidgetKind::Icon) {
            HICON icon = LoadProgramIcon(Scale(32, dpi));
            if (icon) SendMessageW(c->hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            if (c->icon) DestroyIcon(c->icon);
            c->icon = icon;
        }
    }
    // Deleted only now, when each control with a window has been given the new font.
    if (old) DeleteObject(old);
    SetWindowPos(form.hwnd, nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// WM_COMMAND from a button, in its form or in a panel.
LRESULT OnCommand(HWND, UINT, WPARAM wp, LPARAM lp) {
    auto ctl = reinterpret_cast<HWND>(lp);
    // A null lParam means a menu or accelerator, not a control.
    if (!ctl || HIWORD(wp) != BN_CLICKED) return 0;
    TNative* n = NativeOf(ctl);
    if (!n || n->hwnd != ctl || n->widget->Kind() != TWidgetKind::Button) return 0;
    // The click may destroy the form, so nothing of it is read afterwards.
    static_cast<TButton*>(n->widget)->PerformClick();
    return 0;
}

// The grey placeholder text of an edit.
LRESULT OnCtlColor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The default handling comes first, since it sets the DC's colours itself and would undo the
    // grey. Its brush is returned in every case.
    LRESULT brush = DefWindowProcW(hwnd, msg, wp, lp);
    auto ctl = reinterpret_cast<HWND>(lp);
    TNative* n = ctl ? NativeOf(ctl) : nullptr;
    if (n && n->hwnd == ctl && n->widget->Kind() == TWidgetKind::Edit &&
        static_cast<TEdit*>(n->widget)->TextColor() == TTextColor::GrayText)
        SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_GRAYTEXT));
    return brush;
}

}  // namespace win

namespace backend {

void Create(TWidget& w) {
    if (w.Kind() == TWidgetKind::Form)
        CreateForm(static_cast<TForm&>(w));
    else
        CreateControl(w);
}

void Destroy(TWidget& w) {
    TNative* n = w.native;
    if (!n) return;
    // Cleared first, so that calls arriving while the window is being destroyed find no native
    // part, and a second Destroy returns at once.
    w.native = nullptr;
    if (w.Kind() == TWidgetKind::Form) {
        DestroyForm(n);
        return;
    }
    if (n->hwnd) DestroyWindow(n->hwnd);
    if (n->icon) DestroyIcon(n->icon);
    // The form pointer is null when the form went first; see DestroyForm.
    if (n->form) std::erase(n->form->children, n);
    delete n;
}

void Update(TWidget& w, TProp what) {
    TNative* n = w.native;
    // Without a window there is nothing to push; the widget's own fields already hold the new
    // value.
    if (!n || !n->hwnd) return;
    HWND h = n->hwnd;
    switch (what) {
        case TProp::Visible:
            if (w.Kind() == TWidgetKind::Form)
                w.Visible() ? FormShow(static_cast<TForm&>(w)) : FormHide(static_cast<TForm&>(w));
            else
                ShowWindow(h, w.Visible() ? SW_SHOWNA : SW_HIDE);
            break;
        case TProp::Enabled:
            UpdateEnabled(*n);
            break;
        case TProp::Text:
            SetWindowTextW(h, w.textCache.c_str());
            // A label's width follows its text, so it is measured anew.
            if (w.Kind() == TWidgetKind::Label) FitLabel(*n);
            break;
        case TProp::TextColor:
            // The colour isn't stored in the window: the repaint asks for it again, and OnCtlColor
            // answers.
            InvalidateRect(h, nullptr, TRUE);
            break;
        case TProp::ReadOnly:
            SendMessageW(h, EM_SETREADONLY, static_cast<TEdit&>(w).ReadOnly(), 0);
            break;
        case TProp::Range: {
            auto& p = static_cast<TProgressBar&>(w);
            SendMessageW(h, PBM_SETRANGE32, static_cast<WPARAM>(p.Min()), p.Max());
            // Sent again because the control cuts its position to the range: one that was cut by
            // the old range can now show in full.
            SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(p.Position()), 0);
            break;
        }
        case TProp::Position:
            SendMessageW(h, PBM_SETPOS,
                         static_cast<WPARAM>(static_cast<TProgressBar&>(w).Position()), 0);
            break;
        case TProp::Owner: {
            auto owner = reinterpret_cast<HWND>(static_cast<TForm&>(w).OwnerWindow());
            // An owner window that has closed in the meantime is treated as none.
            if (owner && !IsWindow(owner)) owner = nullptr;
            // For a top-level window this index sets the owner, not a parent, despite its name.
            SetWindowLongPtrW(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
            break;
        }
        case TProp::Focus:
            SetFocus(h);
            break;
        case TProp::Default:
            UpdateDefault(*n);
            break;
        case TProp::BorderIcons:
            UpdateBorderIcons(*n);
            break;
        case TProp::State:
            // Nothing to do here: SetFormState acts on the window directly.
            break;
    }
}

std::wstring ReadText(const TWidget& w) {
    TNative* n = w.native;
    bool typed = w.Kind() == TWidgetKind::Edit || w.Kind() == TWidgetKind::Memo;
    // Only an edit or a memo can hold text that the user typed; for the others the cached text is
    // what was set.
    if (!n || !n->hwnd || !typed) return w.textCache;
    int len = GetWindowTextLengthW(n->hwnd);
    // One character more for the terminating null that GetWindowTextW writes. The length asked for
    // may be larger than the real one, so the string is cut to what was copied.
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    int got = GetWindowTextW(n->hwnd, text.data(), len + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

void Repaint(TWidget& w) {
    if (w.native && w.native->hwnd)
        RedrawWindow(w.native->hwnd, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void MemoAppend(TMemo& m, const std::wstring& line) {
    std::wstring add = m.textCache.empty() ? line : L"\r\n" + line;
    m.textCache += add;
    TNative* n = m.native;
    if (!n || !n->hwnd) return;
    int len = GetWindowTextLengthW(n->hwnd);
    // The cache and the window can differ, as the user can change the text. An empty window gets
    // no leading line break, whatever the cache holds.
    if (len == 0) add = line;
    // An empty selection at the end turns the replacement below into an append.
    SendMessageW(n->hwnd, EM_SETSEL, static_cast<WPARAM>(len), len);
    SendMessageW(n->hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
    // The caret to the start of the new line: the memo shows it without scrolling sideways.
    auto start = static_cast<WPARAM>(len) + (add.size() - line.size());
    SendMessageW(n->hwnd, EM_SETSEL, start, static_cast<LPARAM>(start));
    SendMessageW(n->hwnd, EM_SCROLLCARET, 0, 0);
}

void FormShow(TForm& f) {
    TNative* n = f.native;
    if (!n || !n->hwnd) return;
    // Done before the window is shown, so it doesn't appear in one place and jump to another.
    if (!n->placed) PlaceForm(*n);
    // SW_SHOWNORMAL would restore a minimized window; SW_SHOW leaves it minimized.
    ShowWindow(n->hwnd, IsIconic(n->hwnd) ? SW_SHOW : SW_SHOWNORMAL);
    SetWindowPos(n->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void FormHide(TForm& f) {
    if (f.native && f.native->hwnd) ShowWindow(f.native->hwnd, SW_HIDE);
}

TWindowState FormState(const TForm& f) {
    if (f.native && f.native->hwnd && IsIconic(f.native->hwnd)) return TWindowState::Minimized;
    return TWindowState::Normal;
}

void SetFormState(TForm& f, TWindowState s) {
    TNative* n = f.native;
    if (!n || !n->hwnd) return;
    if (s == TWindowState::Minimized) {
        // Minimizing a hidden window would bring it up on the taskbar, so the request is dropped.
        if (IsWindowVisible(n->hwnd)) ShowWindow(n->hwnd, SW_MINIMIZE);
    } else if (IsIconic(n->hwnd)) {
        ShowWindow(n->hwnd, SW_RESTORE);
    }
}

intptr_t FormHandle(const TForm& f) {
    return f.native ? reinterpret_cast<intptr_t>(f.native->hwnd) : 0;
}

void TimerUpdate(TTimer& t) {
    TNative* fn = t.Owner() ? t.Owner()->native : nullptr;
    // A timer runs on its owner form's window; without one it never starts.
    if (!fn || !fn->hwnd) return;
    // The timer's address serves as its id, unique among the live timers of the window.
    auto id = reinterpret_cast<UINT_PTR>(&t);
    if (t.Enabled()) {
        // Setting an id that is already running replaces it, so a changed interval starts a fresh
        // period. With no callback given, the ticks arrive as WM_TIMER at the form's window.
        SetTimer(fn->hwnd, id, t.Interval(), nullptr);
        fn->timers.insert(&t);
    } else {
        KillTimer(fn->hwnd, id);
        fn->timers.erase(&t);
    }
}

void TimerDestroy(TTimer& t) {
    TNative* fn = t.Owner() ? t.Owner()->native : nullptr;
    if (!fn) return;
    if (fn->hwnd) KillTimer(fn->hwnd, reinterpret_cast<UINT_PTR>(&t));
    // Done even when the window is already gone, so that the set keeps no pointer to a destroyed
    // timer.
    fn->timers.erase(&t);
}

}  // namespace backend
}  // namespace plat
