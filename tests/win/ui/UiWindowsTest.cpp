// The probe control window and the about box as real windows.
//   ui_windows_test check          drives them with window messages and checks what it sees
//   ui_windows_test show SECONDS [validation|control|fallback]
//                                  shows both, writes "ready" to stdout, waits (screenshots)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "core/KviErrors.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "FormFakes.h"
#include "host/HostResources.h"
#include "option/SCinterface.h"
#include "platform/win32/WidgetsWin.h"
#include "ui/KVIform.h"
#include "ui/KviAbout.h"
#include "ui/KviTrendStrip.h"

namespace {

// Both windows live at namespace scope and are reset by hand before RunChecks and Show return, so
// they are destroyed while the rest of the program is still intact.
std::unique_ptr<TfrmKVI> frmKVI;
std::unique_ptr<TfrmAbout> frmAbout;

// The probe window as the option makes and frees it: its memo is the status sink meanwhile.
void MakeProbeWindow() {
    frmKVI = std::make_unique<TfrmKVI>(FakeFormParts());
    // The window's address is the key under which FreeProbeWindow drops the sink again.
    SetStatusSink(frmKVI->StatusSink(), frmKVI.get());
}
void FreeProbeWindow() {
    // The sink goes first: once the window is freed, a status line sent to it would reach a memo
    // that no longer exists.
    DropStatusSink(frmKVI.get());
    frmKVI.reset();
}

int failures = 0;

// A failed check is counted and the run goes on, so one run reports every failure. RunChecks turns
// the count into the exit code.
void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// Records the host's log calls.
class TLogHost : public plat::TAutoObject {
  public:
    int32_t Call(const std::wstring& method, std::vector<plat::TAutoArg>& args,
                 plat::TAutoResult) override {
        // The message text is the fourth argument. The size test guards the index, and other
        // methods are answered with 0 and leave no trace.
        if (method == L"LogError" && args.size() >= 4) log.push_back(args[3].text);
        return 0;
    }
    std::vector<std::wstring> log;
};

// Runs the message loop for about the given time. Posted messages and timer ticks reach the
// windows only while some message loop runs, so the checks call this wherever they wait for
// either.
void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    // The signed difference survives the wrap of the tick counter: with end at 5 and the counter
    // at 0xFFFFFFFB, it is 10 ms still to go.
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until a message arrives or 10 ms pass, so the deadline is looked at again without
        // spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND H(const plat::TWidget& w) {
    return w.native ? w.native->hwnd : nullptr;
}

// Holds at most 4095 characters and cuts off the rest, so checks on the end of the memo need its
// whole text to stay below that.
std::wstring TextOf(HWND h) {
    wchar_t buf[4096] = L"";
    GetWindowTextW(h, buf, 4096);
    return buf;
}

std::wstring ClassOf(HWND h) {
    wchar_t buf[256] = L"";
    GetClassNameW(h, buf, 256);
    return buf;
}

// The length is compared first, because s.size() - tail.size() would wrap around for a shorter s.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads the horizontal DPI; the checks use it for heights as well.
UINT Dpi(HWND h) {
    HDC dc = GetDC(h);
    UINT dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(h, dc);
    return dpi;
}

// Sent rather than posted, so the control has handled both messages when this returns. The point
// lies 5 pixels inside its client area.
void Click(HWND h) {
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Expects sizes given for 96 DPI and scales each with MulDiv, which rounds to the nearest pixel:
// at 120 DPI a width of 445 becomes 556 and a height of 25 becomes 31.
void CheckLayout(TfrmKVI& f) {
    HWND form = H(f);
    UINT dpi = Dpi(form);
    std::printf("     DPI %u\n", dpi);
    RECT rc;
    GetClientRect(form, &rc);
    const int height = 317 + TREND_STRIP_HEIGHT;
    Check(rc.right == MulDiv(445, dpi, 96) && rc.bottom == MulDiv(height, dpi, 96),
          "client area is 445 x 317 and the trend strip, scaled to the DPI");
    // Every control where the layout puts it, from the client area's top-left corner.
    auto at = [form, dpi](const plat::TWidget& w, int left, int top, int width, int height) {
        RECT r;
        GetWindowRect(H(w), &r);
        // Two points are mapped, the rectangle's two corners, from screen coordinates to the
        // form's client area. That makes controls inside a panel comparable with those directly on
        // the form.
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
        return r.left == MulDiv(left, dpi, 96) && r.top == MulDiv(top, dpi, 96) &&
               r.right - r.left == MulDiv(width, dpi, 96) &&
               r.bottom - r.top == MulDiv(height, dpi, 96);
    };
    // The sums are the panel's top plus the control's place in the panel, 235 for Panel1 and 276
    // for Panel2, since positions are measured from the form.
    Check(at(*f.szStatus, 0, 0, 445, 235) && at(*f.Panel1, 0, 235, 445, 41) &&
              at(*f.Panel2, 0, 276, 445, 41) && at(*f.szSerial, 96, 235 + 12, 121, 21) &&
              at(*f.editTemp, 268, 235 + 12, 69, 21) && at(*f.btnContinue, 16, 276 + 8, 75, 25) &&
              at(*f.pbProgress, 279, 276 + 12, 156, 17),
          "the controls keep their places; the strip is below them");
    Check(at(*f.chartTrend, 0, 317, 445, TREND_STRIP_HEIGHT) &&
              ClassOf(H(*f.chartTrend)) == L"TKviChart",
          "the trend strip fills the bottom");
    LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
    Check((style & WS_POPUP) && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) &&
              !(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX),
          "pop-up with system menu and minimise box, no sizing");
    Check(TextOf(form) == L"Corvane Kelvane Insert Option", "caption");
    Check(SendMessageW(form, WM_GETICON, ICON_BIG, 0) != 0, "the window carries an icon");
    Check(ClassOf(H(*f.szStatus)) == L"Edit" && ClassOf(H(*f.szSerial)) == L"Edit" &&
              ClassOf(H(*f.btnContinue)) == L"Button" &&
              ClassOf(H(*f.pbProgress)) == L"msctls_progress32" &&
              ClassOf(H(*f.Label1)) == L"Static",
          "standard control classes");
    LONG_PTR memo = GetWindowLongPtrW(H(*f.szStatus), GWL_STYLE);
    Check((memo & ES_MULTILINE) && (memo & WS_VSCROLL) && (memo & WS_HSCROLL),
          "the memo is multi-line with both scroll bars");
    // With no starting control and FALSE for the direction, the call returns the first control
    // that has a tab stop.
    Check(GetNextDlgTabItem(form, nullptr, FALSE) == H(*f.szStatus),
          "the memo is first in tab order");
    SIZE ideal = {};
    // Buttons from before Common Controls 6 do not know this message and answer 0, so the check
    // fails if the program runs without the version 6 manifest.
    Check(SendMessageW(H(*f.btnContinue), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) &&
              ideal.cx > 0,
          "the button is a Common Controls 6 button");
    // FALSE asks for the upper limit of the range.
    Check(SendMessageW(H(*f.pbProgress), PBM_GETRANGE, FALSE, 0) == 300,
          "progress bar range up to 300");
    // IsWindowVisible is also false for a child of a hidden window. RunChecks shows the form
    // first, so the answer here is about the controls themselves.
    Check(!IsWindowVisible(H(*f.pbProgress)) && !IsWindowVisible(H(*f.lblThermValidate)),
          "validation progress hidden");
    RECT lr;
    GetWindowRect(H(*f.lblThermValidate), &lr);
    RECT pr;
    GetWindowRect(H(*f.pbProgress), &pr);
    Check(lr.right <= pr.left + 2, "the validation label does not run under the progress bar");
}

// What a per-monitor-aware host sees when the window moves to a monitor of another DPI.
void CheckDpiChange(TfrmKVI& f) {
    HWND form = H(f);
    UINT dpi = Dpi(form);
    // Plays the system's part in a DPI change: it works out the outer window size whose client
    // area fits the new DPI and sends it as the suggested rectangle.
    auto moveTo = [&](UINT to) {
        RECT r = {0, 0, MulDiv(445, to, 96), MulDiv(317 + TREND_STRIP_HEIGHT, to, 96)};
        AdjustWindowRectEx(&r, GetWindowLongW(form, GWL_STYLE), FALSE,
                           GetWindowLongW(form, GWL_EXSTYLE));
        // AdjustWindowRectEx moves the left and top edges below zero to make room for the frame;
        // this puts the outer corner at 20, 20.
        OffsetRect(&r, 20 - r.left, 20 - r.top);
        // Both halves of the first parameter carry the new DPI, the second points to the
        // rectangle. As the message is sent, the controls can be measured right after it.
        SendMessageW(form, 0x02E0, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&r));
    };
    // The target must differ from the current DPI, or nothing would change. From 96 to 192 the
    // memo grows from 445 to 890 pixels and the button's height from 25 to 50.
    UINT other = dpi == 96 ? 192 : 96;
    moveTo(other);
    RECT memo, button;
    GetWindowRect(H(*f.szStatus), &memo);
    GetWindowRect(H(*f.btnContinue), &button);
    Check(memo.right - memo.left == MulDiv(445, other, 96) &&
              button.bottom - button.top == MulDiv(25, other, 96),
          "a DPI change rescales the controls");
    // The later checks run at the starting DPI again, and the width must return exactly, without
    // rounding left over from the round trip.
    moveTo(dpi);
    GetWindowRect(H(*f.szStatus), &memo);
    Check(memo.right - memo.left == MulDiv(445, dpi, 96), "and back");
}

// Drives the serial box and the button through a first load, a reload and a failing load. The
// fakes refer to locals of this function, so CheckTrendStrip sets its own before it presses the
// button again.
void CheckPress(TfrmKVI& f) {
    HWND serial = H(*f.szSerial), button = H(*f.btnContinue), memo = H(*f.szStatus);
    int loads = 0;
    bool throwLoad = false;
    f.Calls.LoadCfgFile = [&](const std::wstring&, const std::wstring&) {
        ++loads;
        if (throwLoad) throw TFileError("Cannot open file \"C:/CvCalvaro/KVI/1234.cfg\"");
        return 0;
    };
    // Setup runs in the middle of the press, the one moment at which the disabled controls can be
    // observed.
    f.Calls.SetupTherm = [&](std::wstring&) {
        Check(!IsWindowEnabled(serial) && !IsWindowEnabled(button),
              "serial box and button disabled during setup");
        Pump(50);  // setup waits with the message loop running
        return 0;
    };

    Check(TextOf(serial) == L"serial number", "placeholder text");
    Click(serial);
    Check(TextOf(serial).empty(), "a click clears the placeholder");
    SetWindowTextW(serial, L"1234");
    SetFocus(serial);
    // Posted, so the key passes through the message loop in Pump like a typed one, where a sent
    // message would go straight to the box.
    PostMessageW(serial, WM_KEYDOWN, VK_RETURN, 0);
    Pump(100);
    Check(GetFocus() == serial, "after the press the keyboard is back in the serial box");
    // Exactly one load: a single Enter must not start the sequence twice.
    Check(loads == 1 && FakeSettings().KviConfig == L"1234",
          "Enter in the box loads its serial number");
    Check(EndsWith(TextOf(memo), L"Temperature control active."), "status lines in the memo");
    Check(TextOf(button) == L"Reconfigure", "the button reads Reconfigure");

    // BM_CLICK is sent and returns once the whole sequence has run, so the counter can be read
    // without pumping.
    SendMessageW(button, BM_CLICK, 0, 0);
    Check(loads == 2, "a click on Reconfigure runs the sequence again");

    // From here on the loader throws. The click handler has to catch that itself, since an
    // exception must not leave through a window procedure.
    throwLoad = true;
    SendMessageW(button, BM_CLICK, 0, 0);
    Check(EndsWith(TextOf(memo),
                   L"btnContinue click failed: Cannot open file \"C:/CvCalvaro/KVI/1234.cfg\""),
          "an exception in the click ends as a status line");
    // After a failure the button reads Continue, not Reconfigure, which it shows only after a
    // completed setup.
    Check(IsWindowEnabled(serial) && IsWindowEnabled(button) && TextOf(button) == L"Continue",
          "and the controls are usable again");
}

// Lets the window's own timer run in real time. The waits rest on ticks about a second apart: 1300
// ms has room for one reading and 5600 ms for five.
void CheckTimer(TfrmKVI& f, TLogHost& host) {
    bool fail = false, raise = false;
    int reads = 0;
    f.Calls.ReadTherm = [&](int32_t, float& v) {
        ++reads;
        if (raise) throw TRangeError("wait too long");
        v = 303.0f;
        return fail ? 1 : 0;
    };
    int disables = 0;
    // The comma expression counts the call and still returns 0 for success.
    f.Calls.DisableUserPID = [&] { return ++disables, 0; };
    // Set by hand, because the setup fake in CheckPress does not touch this flag.
    f.m_bUserWantsRedirection = true;
    Pump(1300);
    // The decimal separator comes from the system, so the expected text is 303.0 or 303,0
    // depending on the locale.
    Check(reads >= 1 &&
              TextOf(H(*f.editTemp)) == std::wstring(L"303") + plat::DecimalSeparator() + L"0",
          "the timer shows the probe temperature");
    raise = true;
    Pump(1100);
    Check(EndsWith(TextOf(H(*f.szStatus)), L"Timer tick failed: wait too long"),
          "an exception in a tick ends as a status line");
    raise = false;
    fail = true;
    // Only readings from here on count towards the five that fail.
    int before = reads;
    Pump(5600);
    Check(reads >= before + 5, "the timer ticks on after the failure");
    // The log has not been cleared since the start, so a size of 1 also means that none of the
    // earlier checks logged anything to the host.
    Check(disables == 1 && host.log.size() == 1 &&
              host.log[0] ==
                  L"KVI Option: User-thermometer error, swtiching control to block-thermometer.",
          "five failed readings switch to the block thermometer, logged once");
    f.m_bUserWantsRedirection = false;
}

// A clock for the trend strip that a check moves on: real time plus what it skipped ahead, and
// a local time from 14:00 on the day the check's history begins.
struct TStripClock {
    DWORD base = GetTickCount();
    uint32_t skipped = 0;
    // Adds the real time passed to the time skipped: 3,600,000 ms ahead gives 50400 + 3600 = 54000
    // s, which is 15:00:00. The date is fixed while the hours wrap at 24, so a history must stay
    // under ten hours.
    TTrendTime Now() const {
        const uint32_t ms = GetTickCount() - base + skipped;
        const int s = 14 * 3600 + static_cast<int>(ms / 1000);
        return {base + ms, {2026, 12, 14, s / 3600 % 24, s / 60 % 60, s % 60, 60}};
    }
};

// The pixels of a window's client area as the screen shows them, 0xRRGGBB each.
std::vector<uint32_t> Screenshot(HWND h, int& width, int& height) {
    RECT r;
    GetClientRect(h, &r);
    // The copy below is taken from the screen and not from the window, so it needs screen
    // coordinates, and the window has to be visible and uncovered.
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<uint32_t> pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    // The negative height stores the rows from the top down. At 32 bits a pixel the rows have no
    // padding, so the loop below can read width * height values in one run.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If the bitmap cannot be made the result stays empty, and the colour counts taken from it are
    // 0.
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back before DeleteObject.
        SelectObject(memory, old);
        const auto* p = static_cast<const uint32_t*>(bits);
        // The mask drops the unused top byte, so that a pixel compares equal to a plain 0xRRGGBB
        // constant.
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(p[i] & 0xFFFFFF);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The process's GDI objects. Where the system does not count them (Wine answers 0), every
// handle index that names one.
unsigned GdiObjects(const char*& how) {
    // The caller gets the name of the method used, for its printout. The two methods count
    // differently, so only numbers from the same one can be compared.
    if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) {
        how = "GetGuiResources";
        return n;
    }
    how = "handle indexes in use";
    unsigned count = 0;
    for (ULONG_PTR i = 1; i < 0x10000; ++i)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0) ++count;
    return count;
}

// Setup, a fall-back and the return, each tick run at once: the strip shows the shading and
// both band colours on the screen; then an hour of ticks keeps the GDI objects as they were.
void CheckTrendStrip(TfrmKVI& f) {
    // Twenty readings: six good, six failed (written as -1), then eight good. Falling back and
    // returning take five each, so both happen within the script.
    std::vector<float> script;
    // Good readings first: the timer check left control with the block thermometer.
    for (float v : {4.2f,  4.2f,  4.2f,  4.2f,  4.2f,  4.2f,  -1.0f, -1.0f, -1.0f, -1.0f,
                    -1.0f, -1.0f, 4.25f, 4.25f, 4.25f, 4.25f, 4.25f, 4.22f, 4.2f,  4.2f})
        script.push_back(v);
    size_t next = 0;
    TStripClock clock;
    f.Calls.Now = [&clock] { return clock.Now(); };
    f.Calls.ReadTherm = [&](int32_t, float& v) {
        // After the script the value runs from 4.2 to 4.8 in steps of 0.1 and starts over, so the
        // curve keeps changing during the long run.
        v = next < script.size() ? script[next] : 4.2f + static_cast<float>(next % 7) * 0.1f;
        ++next;
        return v > 0 ? 0 : 1;
    };
    int switches = 0;
    f.Calls.DisableUserPID = [&] { return ++switches, 0; };
    f.Calls.EnableUserPID = [&] { return ++switches, 0; };
    f.Calls.LoadCfgFile = [](const std::wstring&, const std::wstring&) { return 0; };
    // Feeds five validation readings, one second apart on the strip's clock, and pumps after each
    // so the strip can draw.
    f.Calls.SetupTherm = [&f, &clock](std::wstring&) {
        for (int i = 0; i < 5; ++i) {
            clock.skipped += 1000;
            f.ValidationReading(0, 4.19f, 0, 4.2f);
            Pump(20);
        }
        f.m_bUserWantsRedirection = true;
        return 0;
    };
    f.SetWindowState(plat::TWindowState::Normal);
    f.Show();
    SetWindowTextW(H(*f.szSerial), L"1234");
    SendMessageW(H(*f.btnContinue), BM_CLICK, 0, 0);
    // Goes by the readings used and not by a number of ticks, because the window's own timer may
    // take a reading during Pump. The clock moves before each tick, so every reading gets a later
    // time.
    while (next < script.size()) {
        clock.skipped += 1000;
        f.OnTimer();
        Pump(40);
    }
    const TTrendView view = f.Trend().View();
    Check(switches >= 2 && !view.history.fallBacks.empty() &&
              view.history.band.back().kind == THistoryKind::ProbeControls,
          "five failed readings fall back, five good ones return");
    // Paints what is pending at once; the pump then gives the screen time to show it before it is
    // copied.
    UpdateWindow(H(*f.chartTrend));
    Pump(100);

    int w = 0, h = 0;
    std::vector<uint32_t> px = Screenshot(H(*f.chartTrend), w, h);
    auto count = [&px](uint32_t rgb) { return std::count(px.begin(), px.end(), rgb); };
    // These values must equal the colours the strip draws with, so a change of colour there has to
    // be made here too.
    const long shade = count(0xF8E3E3), probe = count(0x9CC3F0), block = count(0xF5C27A);
    std::printf("     strip %d x %d: fall-back shading %ld, probe band %ld, block band %ld px\n", w,
                h, shade, probe, block);
    // The legend alone has 100 pixels of each at 96 DPI (more at higher DPI).
    const long legend = MulDiv(10, static_cast<int>(Dpi(H(f))), 96);
    Check(shade > legend * legend && probe > legend * legend && block > legend * legend / 2,
          "the strip shows the fall-back shading and both band colours");

    const char* how = "";
    // Ten ticks before the first count, so that objects made once and then kept are not taken for
    // growth.
    for (int i = 0; i < 10; ++i) {
        clock.skipped += 1000;
        f.OnTimer();
        UpdateWindow(H(*f.chartTrend));
    }
    const unsigned before = GdiObjects(how);
    for (int i = 0; i < 3600; ++i) {
        clock.skipped += 1000;
        f.OnTimer();
        // Paint messages are merged while they wait. Without a forced paint on each tick the hour
        // would hardly draw anything and could not show a leak.
        UpdateWindow(H(*f.chartTrend));
    }
    const unsigned after = GdiObjects(how);
    std::printf("     GDI objects (%s): %u before an hour of ticks, %u after\n", how, before,
                after);
    Check(before == after, "an hour of ticks leaves the GDI objects as they were");
    f.m_bUserWantsRedirection = false;
    // The fake refers to the clock in this function, while the window lives on; the default must
    // be back before the return.
    f.Calls.Now = DefaultKviFormCalls().Now;
}

void CheckCloseAndAbout(TfrmKVI& f, TfrmAbout& a, TLogHost& host) {
    // The shutdown flag is not set yet, so closing only minimises. RunChecks closes the same
    // window again with the flag set and expects it to be destroyed.
    SendMessageW(H(f), WM_CLOSE, 0, 0);
    Check(IsWindow(H(f)) && IsIconic(H(f)), "closing minimises the window");
    f.SetWindowState(plat::TWindowState::Normal);
    f.Show();
    Check(!IsIconic(H(f)) && IsWindowVisible(H(f)), "and it comes back");

    // Emptied so that the check for exactly one line sees only what showing the about box logs.
    host.log.clear();
    a.Show();
    Pump(50);
    HWND about = H(a);
    Check(IsWindowVisible(about) && TextOf(about) == L"About Kelvane Insert", "about box shown");
    Check(!(GetWindowLongPtrW(about, GWL_STYLE) & WS_SYSMENU), "no caption-bar buttons");
    Check(TextOf(H(*a.lblProductName)) == L"Kelvane Insert Option" &&
              TextOf(H(*a.lblVersion)) == L"Release 1.0.1 Build 1",
          "labels from the version resource");
    Check(host.log.size() == 1 &&
              host.log[0] == L"Initializing KVI Option Version: Release 1.0.1 Build 1",
          "the version line goes to the host's log");
    // Enter goes through the host's ordinary message loop to the default button.
    SetFocus(about);
    PostMessageW(about, WM_KEYDOWN, VK_RETURN, 0);
    Pump(100);
    Check(!IsWindowVisible(about), "Enter presses OK, which hides the box");
    // The same handle is used again: hiding the box, by OK or by closing, keeps its window.
    a.Show();
    SendMessageW(about, WM_CLOSE, 0, 0);
    Check(!IsWindowVisible(about) && IsWindow(about), "closing only hides it");
}

// Both windows made, shown with text in them and destroyed again, as every Install and
// Uninstall does: after a warm-up the process heap must end where it began. (Each of the
// windows' text labels once left 24 bytes behind under Wine.)
void CheckWindowsLeaveNoHeap(TLogHost& host) {
    auto cycle = [&host] {
        MakeProbeWindow();
        frmAbout = std::make_unique<TfrmAbout>();
        frmKVI->Show();
        frmAbout->Show();
        AppendStatus(L"Installing KVI Option");
        frmKVI->editTemp->SetText(L"303.0");
        Pump(20);
        frmAbout.reset();
        FreeProbeWindow();
        Pump(20);
        // Swapping with an empty vector gives its memory back; clear() would keep the capacity,
        // which would count as heap in use.
        std::vector<std::wstring>().swap(host.log);  // the about box logs its version line
    };
    // Five rounds first, so that memory allocated once and kept is already part of the starting
    // figure.
    for (int i = 0; i < 5; ++i)
        cycle();
    const unsigned long long before = host::HeapInUse();
    constexpr int kCycles = 40;
    for (int i = 0; i < kCycles; ++i)
        cycle();
    // Both figures are made signed, since the heap may also end smaller than it began.
    const long long grown =
        static_cast<long long>(host::HeapInUse()) - static_cast<long long>(before);
    std::printf("     heap after %d more windows: %+lld B\n", kCycles, grown);
    // 1024 bytes over 40 rounds allow about 25 bytes each. Two labels that leave 24 bytes apiece
    // would add 1920 and fail.
    Check(grown < 1024, "making and destroying the windows leaves no heap behind");
}

// A window class that cannot be registered fails the window with an error, as the option's
// other errors fail Install, and what was registered before it is undone: the next window works.
void CheckUnregisterableClassFailsTheWindow() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    // Takes the panel class's name in this module, so the window's own registration of it must
    // fail. The name has to be free at first, which is why RunChecks calls this before it makes
    // any window.
    WNDCLASSW squatter = {};
    squatter.lpfnWndProc = DefWindowProcW;
    squatter.hInstance = self;
    squatter.lpszClassName = L"TKviPanel";
    Check(RegisterClassW(&squatter) != 0, "another class holds the panel class's name");
    std::string error;
    int32_t code = 0;
    try {
        // The constructor is expected to throw. If it does not, the text stays empty and the code
        // 0, and the check below fails.
        TfrmKVI f(FakeFormParts());
    } catch (const TKviError& e) {
        error = e.what();
        code = e.OleCode();
    }
    std::printf("     %s\n", error.c_str());
    Check(error.find("TKviPanel") != std::string::npos &&
              code == HRESULT_FROM_WIN32(ERROR_CLASS_ALREADY_EXISTS),
          "the window fails with an error naming the class and the system's code");
    WNDCLASSW wc;
    // A form class left registered would make the next window fail on that name instead.
    Check(!GetClassInfoW(self, L"TKviForm", &wc), "the form class registered first is undone");
    // Frees the name again for the windows that the following checks make.
    UnregisterClassW(L"TKviPanel", self);
}

// Runs the checks in a fixed order on one pair of windows; each takes over the state the one
// before it left, such as the block thermometer in control after CheckTimer.
int RunChecks() {
    auto host = std::make_unique<TLogHost>();
    // Ownership moves to the host link in the next line; the plain pointer stays valid for reading
    // the log as long as the link holds the object.
    TLogHost* log = host.get();
    FakeHostLink().Sceptra = std::move(host);
    FakeHostLink().SceptraLoaded = true;
    CheckUnregisterableClassFailsTheWindow();
    MakeProbeWindow();
    frmAbout = std::make_unique<TfrmAbout>();
    frmKVI->Show();
    Pump(100);
    CheckLayout(*frmKVI);
    CheckDpiChange(*frmKVI);
    CheckPress(*frmKVI);
    CheckTimer(*frmKVI, *log);
    CheckTrendStrip(*frmKVI);
    CheckCloseAndAbout(*frmKVI, *frmAbout, *log);

    FakeProgress().shutting_down = true;
    // The handle is kept from before the close, because the window object may no longer have one
    // afterwards.
    HWND form = H(*frmKVI);
    frmKVI->Close();
    Check(!IsWindow(form), "closing while shutting down destroys the window");
    frmAbout.reset();
    FreeProbeWindow();
    WNDCLASSW wc;
    Check(!GetClassInfoW(GetModuleHandleW(nullptr), L"TKviForm", &wc),
          "the window classes are unregistered with the last window");
    CheckWindowsLeaveNoHeap(*log);
    std::printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}

// A history for the screenshots, each tick at once on the strip's clock: "validation" (a run
// under way, nothing in control yet), "control" (twenty minutes with the probe in control) or
// "fallback" (the same, then eight failed readings, the fall-back and the return).
void ShowHistory(TfrmKVI& f, const std::string& stage, TStripClock& clock) {
    f.Calls.Now = [&clock] { return clock.Now(); };
    if (stage == "validation") {
        AppendStatus(L"KVI configuration file sucessfully loaded.");
        AppendStatus(L"Downloading thermometer calibration and activating temperature control.");
        AppendStatus(L"Validating thermometer accuracy, please wait...");
        f.lblThermValidate->SetVisible(true);
        f.pbProgress->SetVisible(true);
        // Eight seconds on the clock with a progress step each; the last three also carry a
        // reading: 4.205, 4.208 and 4.211 against 4.2.
        for (int i = 0; i < 8; ++i) {
            clock.skipped += 1000;
            f.pbProgress->StepIt();
            if (i >= 5) f.ValidationReading(0, 4.19f + 0.003f * static_cast<float>(i), 0, 4.2f);
        }
        return;
    }
    // Static: the window's own timer reads on after this returns.
    static int n = 0;
    const int failFrom = stage == "fallback" ? 20 * 60 : -1;
    f.Calls.ReadTherm = [failFrom](int32_t, float& v) {
        ++n;
        // A slow wave of 0.06 either side of 4.2, with a ripple of up to 0.008 that repeats every
        // three readings, so the curve looks measured and not flat.
        v = 4.2f + 0.06f * std::sin(static_cast<float>(n) / 240.0f) +
            0.004f * static_cast<float>(n % 3);
        return n >= failFrom && n < failFrom + 8 ? 1 : 0;
    };
    f.Calls.EnableUserPID = [] { return 0; };
    f.Calls.DisableUserPID = [] { return 0; };
    f.Calls.LoadCfgFile = [](const std::wstring&, const std::wstring&) { return 0; };
    // Ten seconds of validation, of which the last five bring a reading.
    f.Calls.SetupTherm = [&f, &clock](std::wstring&) {
        AppendStatus(L"Validating thermometer accuracy, please wait...");
        for (int i = 0; i < 10; ++i) {
            clock.skipped += 1000;
            if (i >= 5) f.ValidationReading(0, 4.18f, 0, 4.2f);
        }
        f.m_bUserWantsRedirection = true;
        return 0;
    };
    f.szSerial->SetText(L"1234");
    // Runs the load and setup fakes above before it returns, so the ticks below start with the
    // probe in control.
    f.btnContinue->PerformClick();
    // In the fallback stage readings 1200 to 1207 fail, and the 90 extra ticks leave room for the
    // return after them.
    const int ticks = stage == "fallback" ? 20 * 60 + 90 : 20 * 60;
    // No messages are pumped in between, so twenty minutes of history build up at once; Show pumps
    // afterwards and the windows paint then.
    for (int i = 0; i < ticks; ++i) {
        clock.skipped += 1000;
        f.OnTimer();
    }
}

int Show(int seconds, const std::string& stage) {
    MakeProbeWindow();
    frmAbout = std::make_unique<TfrmAbout>();
    frmKVI->Show();
    AppendStatus(L"Installing KVI Option");
    AppendStatus(L"CAN link open, controller node 0x21 operational.");
    AppendStatus(L"Loading configuration file C:/CvCalvaro/KVI/1234.cfg");
    // The window keeps a reference to this clock and its timer reads it during the pumps below.
    static TStripClock clock;
    ShowHistory(*frmKVI, stage, clock);
    frmAbout->Show();
    // Side by side rather than on top of each other.
    RECT r;
    GetWindowRect(H(*frmKVI), &r);
    SetWindowPos(H(*frmKVI), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Read again after the move, because the about box is placed from the new right edge.
    GetWindowRect(H(*frmKVI), &r);
    RECT a;
    GetWindowRect(H(*frmAbout), &a);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int aw = a.right - a.left, ah = a.bottom - a.top;
    // With the right edge at 490 and an about box 300 wide, 820 pixels are needed. On a narrower
    // screen the box goes to the bottom right corner, 10 pixels from the edges and in front.
    bool beside = r.right + 30 + aw <= sw;
    SetWindowPos(H(*frmAbout), HWND_TOP, beside ? r.right + 30 : sw - aw - 10,
                 beside ? 40 : sh - ah - 10, 0, 0, SWP_NOSIZE);
    // Gives both windows time to paint, so that a screenshot taken on "ready" shows them complete.
    Pump(500);
    std::printf("ready\n");
    // Output to a pipe is buffered; without the flush the waiting program would see "ready" only
    // at the end.
    std::fflush(stdout);
    Pump(static_cast<DWORD>(seconds) * 1000);
    frmAbout.reset();
    FreeProbeWindow();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using TAware = BOOL(WINAPI*)();
    // Looked up at run time, and called before any window exists, because the setting has to be
    // made before the first one.
    auto aware = reinterpret_cast<TAware>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware")));
    // A DPI-aware host, unless asked to play an unaware one.
    if (aware && !std::getenv("KVI_DPI_UNAWARE")) aware();
    // Without further arguments this shows the validation stage for 5 seconds. Any first argument
    // other than "show", or none, runs the checks.
    if (argc > 1 && std::string(argv[1]) == "show")
        return Show(argc > 2 ? std::atoi(argv[2]) : 5, argc > 3 ? argv[3] : "validation");
    return RunChecks();
}
