// The win32 toolkit backend, part two: the toolkit's controls as standard Windows controls
// (EDIT, BUTTON, STATIC, msctls_progress32), so screen readers, UI Automation and test tools
// see them. Layouts are given at 96 DPI and scaled to the window's DPI here.

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/WidgetBackend.h"
#include "platform/win32/WidgetsWin.h"

namespace plat {
namespace {

using win32::LogFailure;
using win32::Scale;
using win32::TWindowError;

// Null until CreateControl attaches the record, which it does after the window exists, and null
// again once EditProc has seen WM_NCDESTROY. OnCommand and OnCtlColor also compare the record's
// hwnd with the window they asked about.
TNative* NativeOf(HWND hwnd) {
    return reinterpret_cast<TNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Labels size themselves to their text, as the classic auto-sized label does.
// A label that cannot be measured keeps its size (logged).
void FitLabel(TNative& n) {
    if (!n.hwnd || !n.form) return;
    SIZE size = {};
    TEXTMETRICW tm = {};
    {
        // The DC lives in this inner block, so it is back with the window before the label is
        // resized.
        win32::TWindowDC dc(n.hwnd);
        if (!dc.Get()) {
            LogFailure(L"measuring a label");
            return;
        }
        // Without a font of its own the label is measured in the DC's, the system font, as drawn.
        HGDIOBJ old = n.form->font ? SelectObject(dc.Get(), n.form->font.get()) : nullptr;
        if (n.form->font && !old) LogFailure(L"selecting the dialog font");
        const std::wstring& t = n.widget->textCache;
        bool measured =
            GetTextExtentPoint32W(dc.Get(), t.c_str(), static_cast<int>(t.size()), &size) &&
            GetTextMetricsW(dc.Get(), &tm);
        // The DC gets its own font back before it is released. Rescale may delete the form's font
        // later, and a font still selected into a DC cannot be deleted.
        if (old) SelectObject(dc.Get(), old);
        if (!measured) {
            LogFailure(L"measuring a label");
            return;
        }
    }
    // The width is the text plus one pixel, capped by the label's own maximum (0 means no maximum)
    // and by the room left in the parent. At 144 DPI, a label at Left 10 in a parent 300 pixels
    // wide gets at most 300 - 15 - 6 = 279 pixels.
    int width = size.cx + 1;
    auto& label = static_cast<TLabel&>(*n.widget);
    if (label.MaxWidth() > 0) width = std::min(width, Scale(label.MaxWidth(), n.form->dpi));
    RECT parent;
    if (GetClientRect(GetParent(n.hwnd), &parent))
        width = std::min(width, static_cast<int>(parent.right) - Scale(label.Left(), n.form->dpi) -
                                    Scale(4, n.form->dpi));
    // A label that starts beyond the parent's right edge would come out negative, so its width
    // stops at 0. The height is one line of text, so a label never grows to a second line.
    if (!SetWindowPos(n.hwnd, nullptr, 0, 0, std::max(width, 0), tm.tmHeight,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        LogFailure(L"sizing a label");
}

// Mouse clicks and key presses of an edit reach its handlers; Enter is kept from the dialog
// navigation and from the beep of a single-line edit when the edit handles keys itself.
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TNative* n = NativeOf(hwnd);
    // AfterCreate installs this procedure before it stores oldProc; a message in between has
    // nothing to be passed on to and gets the default handling.
    if (!n || !n->oldProc) return DefWindowProcW(hwnd, msg, wp, lp);
    // The old procedure and the widget are copied out of the record first. A handler may call
    // Destroy, which frees the record, so n must not be read once a handler has run.
    WNDPROC old = n->oldProc;
    auto* edit = static_cast<TEdit*>(n->widget);
    switch (msg) {
        // The last message of the window. The edit's own procedure is put back and the record
        // detached before that procedure does its cleanup. With hwnd null, later calls such as
        // Update and ReadText treat the widget as having no window.
        case WM_NCDESTROY:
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
        // The edit acts on the key first, then the handler is told. A typed character follows in a
        // later WM_CHAR, so the handler does not see it in the text yet.
        case WM_KEYDOWN: {
            LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
            edit->PerformKeyDown(static_cast<int>(wp));
            return r;
        }
        case WM_CHAR:
            // The handler has already had this Enter as WM_KEYDOWN; just the character is
            // swallowed. Without a key handler Enter goes to the edit as usual.
            if (wp == VK_RETURN && edit->OnKeyDown) return 0;
            break;
        case WM_GETDLGCODE: {
            LRESULT r = CallWindowProcW(old, hwnd, msg, wp, lp);
            // The dialog navigation passes the message it is about to handle, or null when it asks
            // in general. Answering DLGC_WANTMESSAGE makes it deliver Enter to the edit instead of
            // pressing the default button.
            auto* m = reinterpret_cast<MSG*>(lp);
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && edit->OnKeyDown)
                r |= DLGC_WANTMESSAGE;
            return r;
        }
    }
    return CallWindowProcW(old, hwnd, msg, wp, lp);
}

// The widget's width and height describe the client area. At 144 DPI a form of 400 by 300 gets a
// client area of 600 by 450, and the frame is added around it.
void SizeForm(TNative& n) {
    auto& f = *n.widget;
    RECT r = {0, 0, Scale(f.Width(), n.dpi), Scale(f.Height(), n.dpi)};
    // The styles are read from the window and not from FormStyle, so a style change has to be set
    // on the window before this is called, as UpdateBorderIcons does.
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(n.hwnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(n.hwnd, GWL_EXSTYLE));
    using TAdjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Older Windows versions do not export this function, so it is looked up at run time, once.
    // When it is absent or fails, the frame is computed without regard to the window's DPI.
    static const auto adjustForDpi = reinterpret_cast<TAdjust>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, ex, n.dpi)) {
        // Unadjusted, the client area comes out smaller by the frame.
        if (!AdjustWindowRectEx(&r, style, FALSE, ex)) LogFailure(L"sizing a window's frame");
    }
    // The adjusted rectangle starts at negative coordinates, so the size is taken from the
    // differences. SWP_FRAMECHANGED makes Windows apply a changed style to the frame.
    if (!SetWindowPos(n.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED))
        LogFailure(L"sizing a window");
}

// WS_VISIBLE is left out: the form appears through FormShow, after it has been sized and placed.
// Windows shows the minimize box only together with the system menu.
DWORD FormStyle(const TForm& f) {
    DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    if (f.SystemMenu()) style |= WS_SYSMENU;
    if (f.MinimizeBox()) style |= WS_MINIMIZEBOX;
    return style;
}

// Centred in the primary monitor's work area, or at the form's screen position.
void PlaceForm(TNative& n) {
    auto& f = static_cast<TForm&>(*n.widget);
    // Set before anything can fail, so FormShow places a form once. Later shows keep the position
    // the user has moved it to, and a failed placement is not tried again.
    n.placed = true;
    RECT wr;
    if (!GetWindowRect(n.hwnd, &wr)) {
        LogFailure(L"placing a window");
        return;
    }
    // The screen position is used as it stands, in pixels; unlike the form's size it is not
    // scaled.
    int x = f.PosLeft(), y = f.PosTop();
    if (f.Centered()) {
        RECT work = {};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
            LogFailure(L"reading the work area");
            return;
        }
        // A window 800 wide in a work area from 0 to 1920 gets x = (1920 - 800) / 2 = 560. The
        // window must have its final size by now, since the centre is computed from it.
        x = work.left + ((work.right - work.left) - (wr.right - wr.left)) / 2;
        y = work.top + ((work.bottom - work.top) - (wr.bottom - wr.top)) / 2;
        // A window larger than the work area would start outside it: 1100 high in 1040 gives y =
        // -30. Raising that to the top edge keeps the caption within reach.
        x = std::max(x, static_cast<int>(work.left));
        y = std::max(y, static_cast<int>(work.top));
    }
    if (!SetWindowPos(n.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        LogFailure(L"placing a window");
}

void CreateForm(TForm& f) {
    auto owned = std::make_unique<TNative>();
    owned->widget = &f;
    // A form's record names itself as its form, so CreateControl can take parent->form whether the
    // parent is the form or a panel.
    owned->form = owned.get();
    TNative& n = win32::AddForm(std::move(owned));
    HWND hwnd;
    DWORD error;
    {
        // The position is left to PlaceForm and 100 by 100 is provisional: the DPI, and with it
        // the real size, is known only once the window exists.
        win32::TStyleScope scope;
        hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, win32::FormClassName(), f.textCache.c_str(),
                               FormStyle(f), CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                               nullptr, win32::CurrentModule(), &n);
        // Read before the scope ends, because its cleanup may make calls that change the last
        // error.
        error = GetLastError();
    }
    // The record was registered before the window was made, so a failure has to take it out again.
    // n is not used after that.
    if (!hwnd) {
        win32::RemoveForm(n);
        throw TWindowError("Cannot create the window " + Utf8(f.textCache), error);
    }
    win32::TrackFormWindow(hwnd);
    n.dpi = win32::DpiOf(hwnd);
    n.font = win32::MakeFont(n.dpi);
    n.iconBig = win32::LoadProgramIcon(Scale(32, n.dpi));
    n.iconSmall = win32::LoadProgramIcon(Scale(16, n.dpi));
    if (n.iconBig)
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(n.iconBig.get()));
    if (n.iconSmall)
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(n.iconSmall.get()));
    SizeForm(n);
    // Set last, once the form has its font, icons and size. CreateControl looks for this pointer
    // in a parent and makes no control without it.
    f.native = &n;
}

void DestroyForm(TNative& n) {
    // Its WM_NCDESTROY clears the children's handles.
    if (n.hwnd && !DestroyWindow(n.hwnd)) LogFailure(L"destroying a window");
    // The controls' data goes with the form's; their widgets may outlive it.
    for (auto& c : n.children)
        c->widget->native = nullptr;
    // Must come last: the record, with the child records, font and icons it owns, goes here, when
    // the windows that used them are gone.
    win32::RemoveForm(n);
}

// What CreateControl needs from a widget's kind. The styles that depend on the widget's state,
// such as WS_VISIBLE and WS_DISABLED, are added there.
struct TControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
    bool styled = true;  // made inside the Common Controls 6 context
};

TControlClass ClassOf(const TWidget& w) {
    switch (w.Kind()) {
        case TWidgetKind::Panel:
            // WS_EX_CONTROLPARENT lets the Tab key move into the controls inside the panel;
            // without it the navigation would not descend into them.
            return {win32::PanelClassName(), WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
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
            // ES_WANTRETURN makes Enter start a new line in the memo; without it the dialog
            // navigation would press the default button.
            return {L"EDIT",
                    WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN |
                        WS_VSCROLL | WS_HSCROLL,
                    WS_EX_CLIENTEDGE};
        case TWidgetKind::Button:
            return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
        case TWidgetKind::ProgressBar:
            return {PROGRESS_CLASSW, 0, 0};
        case TWidgetKind::Chart:
            return {win32::ChartClassName(), 0, 0, false};
        case TWidgetKind::Form:
            break;
    }
    return {L"STATIC", 0, 0};
}

void AfterCreate(TNative& n) {
    TWidget& w = *n.widget;
    switch (w.Kind()) {
        case TWidgetKind::Label:
            FitLabel(n);
            break;
        case TWidgetKind::Icon:
            // The static control shows the icon but does not own it. The record keeps the handle,
            // so the icon lasts as long as the control may draw it.
            n.icon = win32::LoadProgramIcon(Scale(32, n.form->dpi));
            if (n.icon)
                SendMessageW(n.hwnd, STM_SETICON, reinterpret_cast<WPARAM>(n.icon.get()), 0);
            break;
        case TWidgetKind::Edit: {
            // Without it the edit's clicks and keys never reach its handlers.
            LONG_PTR old = 0;
            // A failure leaves through the exception, and CreateControl then destroys the
            // half-made control.
            if (!win32::SetWindowLongChecked(n.hwnd, GWLP_WNDPROC,
                                             reinterpret_cast<LONG_PTR>(&EditProc), &old))
                throw TWindowError("Cannot subclass an edit control", GetLastError());
            n.oldProc = reinterpret_cast<WNDPROC>(old);
            break;
        }
        case TWidgetKind::Memo:
            SendMessageW(n.hwnd, EM_SETLIMITTEXT, 0, 0);  // as much as memory allows
            break;
        case TWidgetKind::ProgressBar: {
            auto& p = static_cast<TProgressBar&>(w);
            // The range goes first because the bar clips a position to its current range. A new
            // bar runs from 0 to 100, so a position of 300 sent before a range up to 500 would end
            // at 100.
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
    // A control whose parent has no window is quietly not made and its native stays null. Parents
    // therefore have to be created before their children.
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
    DWORD error;
    {
        // The style scope is entered just for the classes that ask for it; an empty optional
        // leaves the activation context as it is.
        std::optional<win32::TStyleScope> scope;
        if (cls.styled) scope.emplace();
        // For a child window the menu argument is the control's id. The counter sits in the form's
        // record, so controls in panels draw from the same numbers.
        hwnd = CreateWindowExW(cls.exStyle, cls.name, w.textCache.c_str(), style,
                               Scale(w.Left(), dpi), Scale(w.Top(), dpi), Scale(w.Width(), dpi),
                               Scale(w.Height(), dpi), parent->hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(form->nextId++)),
                               win32::CurrentModule(), n.get());
        error = GetLastError();
    }
    // A form without one of its controls does not work: no status memo, no button.
    if (!hwnd) throw TWindowError("Cannot create a control of the class " + Utf8(cls.name), error);
    n->hwnd = hwnd;
    try {
        // The record is attached before AfterCreate runs, because EditProc finds it through the
        // user data.
        if (!win32::SetWindowLongChecked(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(n.get())))
            throw TWindowError("Cannot attach a control", GetLastError());
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form->font.get()), FALSE);
        AfterCreate(*n);
        // The form takes over the record once everything has worked. Until then n owns it, outside
        // the try block, so it is still alive when the handler below destroys the window and
        // EditProc writes to it.
        form->children.push_back(std::move(n));
    } catch (...) {
        DestroyWindow(hwnd);
        throw;
    }
    // Set last, so a widget whose creation failed has no native and counts as not created.
    w.native = form->children.back().get();
}

// A control disabled while it has the focus takes the focus back when it is enabled again, so
// the keyboard keeps working after a press that disabled the controls.
void UpdateEnabled(TNative& n) {
    bool enable = n.widget->Enabled();
    // Asked before EnableWindow, since disabling may take the focus away and the answer would be
    // lost.
    if (!enable && GetFocus() == n.hwnd) n.form->lastFocus = n.hwnd;
    EnableWindow(n.hwnd, enable);
    // Focus goes back only to the control that had it last, and only while its form is active and
    // no other control has it. A button that disabled itself gets the focus again, but not if the
    // user has clicked into an edit meanwhile.
    if (!enable || n.form->lastFocus != n.hwnd) return;
    HWND focus = GetFocus();
    if (GetActiveWindow() == n.form->hwnd && (!focus || focus == n.form->hwnd)) SetFocus(n.hwnd);
}

void UpdateBorderIcons(TNative& n) {
    auto& f = static_cast<TForm&>(*n.widget);
    LONG_PTR style = GetWindowLongPtrW(n.hwnd, GWL_STYLE);
    // Just the two border bits are exchanged. The others, such as WS_VISIBLE, must survive or the
    // window's state would no longer match its style.
    style &= ~static_cast<LONG_PTR>(WS_SYSMENU | WS_MINIMIZEBOX);
    style |= FormStyle(f) & (WS_SYSMENU | WS_MINIMIZEBOX);
    if (!win32::SetWindowLongChecked(n.hwnd, GWL_STYLE, style))
        LogFailure(L"changing border icons");
    // Sizes the frame for the new style and makes Windows redraw it.
    SizeForm(n);
}

void UpdateDefault(TNative& n) {
    bool d = static_cast<TButton&>(*n.widget).IsDefault();
    SendMessageW(n.hwnd, BM_SETSTYLE, d ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    // Enter outside any button presses the control with the id IDOK.
    if (d && !win32::SetWindowLongChecked(n.hwnd, GWLP_ID, IDOK))
        LogFailure(L"making a button the default");
}

}  // namespace

namespace win32 {

// What cannot be made at the new DPI keeps its old size (logged); the old font and icons go
// only once the controls hold the new ones.
void Rescale(TNative& form, UINT dpi, const RECT& suggested) {
    if (dpi == 0 || dpi == form.dpi) return;
    // Set before the loop, because FitLabel scales with the form's DPI and not with the argument.
    form.dpi = dpi;
    TUniqueFont font = MakeFont(dpi);
    // The old font is held until the function returns, after the loop has given the controls the
    // new one. If no font could be made, form.font stays in use and old is null.
    TUniqueFont old = font ? std::exchange(form.font, std::move(font)) : nullptr;
    for (auto& c : form.children) {
        if (!c->hwnd) continue;
        TWidget& w = *c->widget;
        // Positions come from the widget's 96 DPI values and not from the current pixels, so
        // rounding does not add up when a window moves back and forth between monitors.
        if (!SetWindowPos(c->hwnd, nullptr, Scale(w.Left(), dpi), Scale(w.Top(), dpi),
                          Scale(w.Width(), dpi), Scale(w.Height(), dpi),
                          SWP_NOZORDER | SWP_NOACTIVATE))
            LogFailure(L"moving a control");
        SendMessageW(c->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.font.get()), TRUE);
        // The size just set came from the widget; a label is measured again because its text width
        // changes with the font.
        if (w.Kind() == TWidgetKind::Label) FitLabel(*c);
        if (w.Kind() == TWidgetKind::Chart) InvalidateRect(c->hwnd, nullptr, FALSE);
        if (w.Kind() == TWidgetKind::Icon) {
            TUniqueIcon icon = LoadProgramIcon(Scale(32, dpi));
            if (!icon) continue;
            SendMessageW(c->hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon.get()), 0);
            // This assignment destroys the previous icon, so it has to follow the message that
            // gives the control the new one.
            c->icon = std::move(icon);
        }
    }
    if (!SetWindowPos(form.hwnd, nullptr, suggested.left, suggested.top,
                      suggested.right - suggested.left, suggested.bottom - suggested.top,
                      SWP_NOZORDER | SWP_NOACTIVATE))
        LogFailure(L"moving a window");
}

// WM_COMMAND from a button, in its form or in a panel.
LRESULT OnCommand(HWND, UINT, WPARAM wp, LPARAM lp) {
    auto ctl = reinterpret_cast<HWND>(lp);
    // Commands from menus and accelerators carry no window handle and are ignored, as are a
    // button's other notifications.
    if (!ctl || HIWORD(wp) != BN_CLICKED) return 0;
    TNative* n = NativeOf(ctl);
    if (!n || n->hwnd != ctl || n->widget->Kind() != TWidgetKind::Button) return 0;
    // The click handler may destroy the button and its record, so n is not touched after this
    // call.
    static_cast<TButton*>(n->widget)->PerformClick();
    return 0;
}

// The grey placeholder text of an edit.
LRESULT OnCtlColor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The default handling sets the colours in the DC and supplies the background brush. It has to
    // run first, or it would overwrite the grey set below.
    LRESULT brush = DefWindowProcW(hwnd, msg, wp, lp);
    auto ctl = reinterpret_cast<HWND>(lp);
    TNative* n = ctl ? NativeOf(ctl) : nullptr;
    if (n && n->hwnd == ctl && n->widget->Kind() == TWidgetKind::Edit &&
        static_cast<TEdit*>(n->widget)->TextColor() == TTextColor::GrayText)
        if (SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_GRAYTEXT)) == CLR_INVALID)
            LogFailure(L"greying a placeholder text");
    return brush;
}

}  // namespace win32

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
    // Cleared before the window goes, so code that runs during the destruction finds a widget
    // without a window.
    w.native = nullptr;
    if (w.Kind() == TWidgetKind::Form) {
        DestroyForm(*n);
        return;
    }
    // The window goes while the record is still alive, since EditProc writes to the record during
    // WM_NCDESTROY. hwnd is already null if the window went some other way.
    if (n->hwnd && !DestroyWindow(n->hwnd)) LogFailure(L"destroying a control");
    // Its icon goes with its data, after the window.
    std::erase_if(n->form->children, [n](const auto& c) { return c.get() == n; });
}

void Update(TWidget& w, TProp what) {
    TNative* n = w.native;
    // Without a window there is nothing to update. Text, visibility and the enabled state are not
    // lost: CreateControl reads them from the widget.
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
            if (!SetWindowTextW(h, w.textCache.c_str())) LogFailure(L"setting a text");
            if (w.Kind() == TWidgetKind::Label) FitLabel(*n);
            break;
        // No colour is sent to the control. The repaint makes an edit ask its parent for colours,
        // and OnCtlColor answers from the widget.
        case TProp::TextColor:
            if (!InvalidateRect(h, nullptr, TRUE)) LogFailure(L"repainting a control");
            break;
        case TProp::ReadOnly:
            SendMessageW(h, EM_SETREADONLY, static_cast<TEdit&>(w).ReadOnly(), 0);
            break;
        case TProp::Range: {
            auto& p = static_cast<TProgressBar&>(w);
            // The range again goes before the position: moving from 100 of 100 to 300 of 500 the
            // other way round would leave the bar at 100.
            SendMessageW(h, PBM_SETRANGE32, static_cast<WPARAM>(p.Min()), p.Max());
            SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(p.Position()), 0);
            break;
        }
        case TProp::Position:
            SendMessageW(h, PBM_SETPOS,
                         static_cast<WPARAM>(static_cast<TProgressBar&>(w).Position()), 0);
            break;
        case TProp::Owner: {
            auto owner = reinterpret_cast<HWND>(static_cast<TForm&>(w).OwnerWindow());
            // An owner window that no longer exists is treated as no owner.
            if (owner && !IsWindow(owner)) owner = nullptr;
            // For a top-level window this index sets the owner and not the parent, so the form
            // stays above its owner and remains a window of its own.
            if (!win32::SetWindowLongChecked(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner)))
                LogFailure(L"setting a window's owner");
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
        case TProp::Picture:
            if (!InvalidateRect(h, nullptr, FALSE)) LogFailure(L"repainting a chart");
            break;
        case TProp::State:
            break;
    }
}

std::wstring ReadText(const TWidget& w) {
    TNative* n = w.native;
    bool typed = w.Kind() == TWidgetKind::Edit || w.Kind() == TWidgetKind::Memo;
    // Edits and memos are read from the window because the user may have typed there; other kinds
    // answer from the cache, as does any widget without a window.
    if (!n || !n->hwnd || !typed) return w.textCache;
    int len = GetWindowTextLengthW(n->hwnd);
    // One extra character for the terminator Windows writes: for "abc" the buffer holds 4, and the
    // text is then cut to the 3 characters copied. A failed read gives an empty text.
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    int got = GetWindowTextW(n->hwnd, text.data(), len + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

void Repaint(TWidget& w) {
    // RDW_UPDATENOW paints before the call returns, so the change shows even if the caller does
    // not get back to its message loop for a while.
    if (w.native && w.native->hwnd &&
        !RedrawWindow(w.native->hwnd, nullptr, nullptr,
                      RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN))
        LogFailure(L"repainting a window");
}

void MemoAppend(TMemo& m, const std::wstring& line) {
    // The line break goes in front of a new line and not behind it, so the text has no empty last
    // line.
    std::wstring add = m.textCache.empty() ? line : L"\r\n" + line;
    // The cache grows even without a window; CreateControl later hands the whole text to the new
    // control.
    m.textCache += add;
    TNative* n = m.native;
    if (!n || !n->hwnd) return;
    int len = GetWindowTextLengthW(n->hwnd);
    // The window's text can be empty while the cache is not; the line then starts the memo without
    // a break.
    if (len == 0) add = line;
    // An empty selection at the end turns the replacement below into an append.
    SendMessageW(n->hwnd, EM_SETSEL, static_cast<WPARAM>(len), len);
    SendMessageW(n->hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
    // The caret to the start of the new line: the memo shows it without scrolling sideways.
    auto start = static_cast<WPARAM>(len) + (add.size() - line.size());
    // With "abc" in the memo and "de" to add, the added text is 4 long with its break, so the
    // caret goes to 3 + (4 - 2) = 5, in front of the "d".
    SendMessageW(n->hwnd, EM_SETSEL, start, static_cast<LPARAM>(start));
    SendMessageW(n->hwnd, EM_SCROLLCARET, 0, 0);
}

void FormShow(TForm& f) {
    TNative* n = f.native;
    if (!n || !n->hwnd) return;
    if (!n->placed) PlaceForm(*n);
    // SW_SHOWNORMAL would restore a minimized window, so a minimized form is shown with SW_SHOW
    // and stays minimized.
    ShowWindow(n->hwnd, IsIconic(n->hwnd) ? SW_SHOW : SW_SHOWNORMAL);
    if (!SetWindowPos(n->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE))
        LogFailure(L"bringing a window forward");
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
        // For a hidden form the request is dropped and not remembered for the next show.
        if (IsWindowVisible(n->hwnd)) ShowWindow(n->hwnd, SW_MINIMIZE);
    } else if (IsIconic(n->hwnd)) {
        // Reached only for a minimized window, so asking for the normal state does not bring up a
        // form that is merely hidden.
        ShowWindow(n->hwnd, SW_RESTORE);
    }
}

intptr_t FormHandle(const TForm& f) {
    return f.native ? reinterpret_cast<intptr_t>(f.native->hwnd) : 0;
}

void TimerUpdate(TTimer& t) {
    TNative* fn = t.Owner() ? t.Owner()->native : nullptr;
    if (!fn || !fn->hwnd) return;
    // The timer's address serves as its id, which keeps the timers of one window apart. No
    // callback is given, so the ticks arrive as WM_TIMER messages at the form's window.
    auto id = reinterpret_cast<UINT_PTR>(&t);
    // Starting a timer that already runs replaces it, so a new interval takes effect at once and
    // counts from now.
    if (t.Enabled()) {
        // A timer that does not run stops the window's monitoring: that is no cosmetic loss.
        if (!SetTimer(fn->hwnd, id, t.Interval(), nullptr))
            throw TWindowError("Cannot start a timer", GetLastError());
        // The set holds the timers started on this window; stopping one that is not in it makes no
        // KillTimer call.
        fn->timers.insert(&t);
    } else if (fn->timers.erase(&t) && !KillTimer(fn->hwnd, id)) {
        LogFailure(L"stopping a timer");
    }
}

void TimerDestroy(TTimer& t) {
    TNative* fn = t.Owner() ? t.Owner()->native : nullptr;
    if (!fn) return;
    // The entry goes even if the window is already gone, so the set keeps no pointer to a dead
    // timer. Windows ends a window's timers with the window, so then there is nothing to kill.
    if (fn->timers.erase(&t) && fn->hwnd && !KillTimer(fn->hwnd, reinterpret_cast<UINT_PTR>(&t)))
        LogFailure(L"stopping a timer");
}

}  // namespace backend
}  // namespace plat
