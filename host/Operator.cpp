/*
 * Finds and reads this process's windows through Win32 enumeration callbacks, answers dialog boxes
 * from a timer and runs the host's message loop. The searching callbacks get their result slot
 * through the LPARAM. The box watch depends on message dispatch: its timer ticks arrive as
 * messages, so they run while PumpPending or a box's own modal loop is dispatching. The state
 * below is shared without a lock, so use these functions from one thread.
 */
#include "Operator.h"

#include <cstdio>
#include <set>

#include "HostApp.h"

namespace host {
namespace {

bool quitSeen = false;
const MSG* dispatching = nullptr;
UINT_PTR watchTimer = 0;
std::vector<std::wstring> boxesSeen;
std::set<HWND> boxesAnswered;

std::wstring ClassOf(HWND hwnd) {
    wchar_t buf[64] = {};
    GetClassNameW(hwnd, buf, 64);
    return buf;
}

struct TFind {
    const std::wstring* caption;
    HWND found;
};

BOOL CALLBACK FindTop(HWND hwnd, LPARAM lp) {
    auto* f = reinterpret_cast<TFind*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // The process id is tested first, so text is read just from this process's windows; FALSE
    // below ends the enumeration at the first match.
    if (pid != GetCurrentProcessId() || WindowText(hwnd) != *f->caption) return TRUE;
    f->found = hwnd;
    return FALSE;
}

BOOL CALLBACK CollectControl(HWND hwnd, LPARAM lp) {
    auto* c = reinterpret_cast<TProbeControls*>(lp);
    std::wstring cls = ClassOf(hwnd);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if (lstrcmpiW(cls.c_str(), L"Edit") == 0) {
        // Multi-line is tested before read-only, so a read-only memo still counts as the memo; the
        // first hit of each kind is kept.
        if (style & ES_MULTILINE) {
            if (!c->memo) c->memo = hwnd;
        } else if (style & ES_READONLY) {
            if (!c->temp) c->temp = hwnd;
        } else if (!c->serial) {
            c->serial = hwnd;
        }
    } else if (lstrcmpiW(cls.c_str(), L"Button") == 0 && !c->button) {
        std::wstring text = WindowText(hwnd);
        if (text == L"Continue" || text == L"Reconfigure") c->button = hwnd;
    }
    return TRUE;
}

BOOL CALLBACK CollectStatic(HWND hwnd, LPARAM lp) {
    auto* text = reinterpret_cast<std::wstring*>(lp);
    if (lstrcmpiW(ClassOf(hwnd).c_str(), L"Static") == 0) {
        std::wstring t = WindowText(hwnd);
        if (!t.empty()) *text += (text->empty() ? L"" : L" ") + t;
    }
    return TRUE;
}

BOOL CALLBACK AnswerBox(HWND hwnd, LPARAM) {
    // The OK is posted and takes effect later, so a box may still be there at the next tick;
    // boxesAnswered keeps it from being recorded and answered twice.
    if (ClassOf(hwnd) != L"#32770" || !IsWindowVisible(hwnd) || boxesAnswered.count(hwnd))
        return TRUE;
    std::wstring body;
    EnumChildWindows(hwnd, CollectStatic, reinterpret_cast<LPARAM>(&body));
    std::wstring seen = WindowText(hwnd) + L": " + body;
    boxesSeen.push_back(seen);
    boxesAnswered.insert(hwnd);
    App().Log(L"host: message box answered with OK: " + seen);
    // Posted, not sent, so this callback returns before the box's own loop handles the click and
    // closes the window.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

void CALLBACK WatchTick(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), AnswerBox, 0);
}

}  // namespace

std::wstring WindowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

// Blank lines inside the text are kept, but a final line break adds no line: "a\r\n\r\nb\r\n"
// gives "a", "" and "b".
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

HWND FindOwnTopWindow(const std::wstring& caption) {
    TFind f{&caption, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

TProbeControls FindProbeControls() {
    TProbeControls c;
    HWND form = FindOwnTopWindow(PROBE_CAPTION);
    if (!form) return c;
    EnumChildWindows(form, CollectControl, reinterpret_cast<LPARAM>(&c));
    c.form = form;
    return c;
}

void StartMessageBoxWatch() {
    if (!watchTimer) watchTimer = SetTimer(nullptr, 0, 100, WatchTick);
}

void StopMessageBoxWatch() {
    if (watchTimer) KillTimer(nullptr, watchTimer);
    watchTimer = 0;
}

const std::vector<std::wstring>& MessageBoxesSeen() {
    return boxesSeen;
}

void PumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitSeen = true;
            continue;
        }
        TranslateMessage(&msg);
        // A window procedure may pump again from inside DispatchMessageW, so the outer message is
        // saved and put back; otherwise dispatching would point at a msg whose frame has ended.
        const MSG* outer = dispatching;
        dispatching = &msg;
        DispatchMessageW(&msg);
        dispatching = outer;
    }
}

bool PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        PumpPending();
        if (quitSeen) return false;
        // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms.
        DWORD spent = GetTickCount() - start;
        if (spent >= ms) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent < 20 ? ms - spent : 20,
                                  QS_ALLINPUT);
    }
}

bool QuitSeen() {
    return quitSeen;
}

const MSG* HostDispatching() {
    return dispatching;
}

}  // namespace host
