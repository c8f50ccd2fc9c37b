/*
 * Runs the main window of the emulated host and keeps its menus and its log. FamilyOfExecutable
 * picks the ProgID from the executable's file name, and Create builds the window the menu methods
 * work on. Messages reach the object through WndProc, which finds it in the window's user data and
 * hands them to OnMessage. That turns menu choices and close requests into calls of
 * onOptionCommand and onClose, and leaves destroying the window to the callback's owner. hwnd_ and
 * logPane_ go null as the window is torn down, and Log then carries on without the pane.
 */
#include "HostApp.h"
#include "HostProbe.h"

#include <cstdio>
#include <cwctype>

namespace host {
namespace {

// Lies well below 40001, where the ids of the option's items start, so the two cannot be confused
// in WM_COMMAND.
constexpr int ID_FILE_EXIT = 100;
constexpr wchar_t WINDOW_CLASS[] = L"KviHostEmulatorMain";

// exeName must be lower case and without ".exe", because FamilyOfExecutable compares it with a
// name reduced to that form.
struct TFamilyRow {
    const wchar_t* exeName;
    const wchar_t* progId;
    CLSID clsid;
};

// Our own class ids for the emulated host objects, one per family.
const TFamilyRow FAMILIES[] = {
    {L"calvaro",
     L"CV.SCEPTRA.CALVARO.1",
     {0x539ecdf5, 0xa340, 0x49a5, {0x83, 0xb1, 0xb6, 0x80, 0x97, 0x1c, 0x4e, 0x0d}}},
    {L"orinsct",
     L"CV.SCEPTRA.ORIN.1",
     {0x324f95aa, 0xc5a7, 0x4785, {0x8f, 0xc5, 0x4f, 0xf3, 0xb8, 0x3f, 0x44, 0x00}}},
    {L"glacera",
     L"CV.SCEPTRA.GLACERA.1",
     {0x2fc14c0c, 0xc637, 0x4001, {0xa4, 0x55, 0x36, 0xc5, 0x39, 0x1d, 0x2a, 0x4b}}},
};

// Menu texts compare without the accelerator marks and case: "&Help" names "Help".
std::wstring Plain(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s)
        if (c != L'&') out += static_cast<wchar_t>(std::towlower(c));
    return out;
}

// The flag says whether item is a position or a command id. A text is cut at 255 characters, and
// an item that does not exist gives an empty text because the buffer starts zeroed.
std::wstring MenuString(HMENU menu, UINT item, UINT flag) {
    wchar_t buf[256] = {};
    GetMenuStringW(menu, item, buf, 256, flag);
    return buf;
}

}  // namespace

// Reduces the path to the bare name before the look-up: "C:\bin\Calvaro.EXE" becomes "calvaro" and
// takes the first row. A name in no row keeps its exeName but leaves progId empty and clsid zero.
TFamily FamilyOfExecutable() {
    wchar_t path[1024] = {};
    GetModuleFileNameW(nullptr, path, 1024);
    std::wstring name = path;
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    for (auto& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    size_t exe = name.find(L".exe");
    if (exe != std::wstring::npos) name.resize(exe);
    TFamily family;
    family.exeName = name;
    for (const auto& row : FAMILIES) {
        if (name == row.exeName) {
            family.progId = row.progId;
            family.clsid = row.clsid;
        }
    }
    return family;
}

// Built at the first call and kept until the process ends, so it outlives the session and the
// callbacks' captured locals in main.
THostApp& App() {
    static THostApp app;
    return app;
}

// The first call only measures, the second fills. The length is passed explicitly, so no
// terminator is counted in n. Empty text returns early because the system call refuses a length of
// 0.
std::string ToUtf8(const std::wstring& s) {
    if (s.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// Answers false when the class cannot be registered, which includes a second call in the same
// process, or when the window cannot be made.
bool THostApp::Create(const TFamily& family, HINSTANCE instance) {
    family_ = family;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassExW(&wc)) return false;

    // The bar must exist before the window, which takes it over and destroys it along with itself.
    // These three menus are the ones AddMenuItem can find.
    bar_ = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, ID_FILE_EXIT, L"E&xit");
    AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"&Measure");
    AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"&Help");

    std::wstring title = L"Sceptra " + (family.progId.empty() ? family.exeName : family.progId) +
                         L" (host emulator)";
    // WM_NCCREATE and WM_CREATE arrive inside this call, so hwnd_ and logPane_ are set before it
    // returns. Passing this as the last argument is what lets WndProc find the object.
    hwnd_ = CreateWindowExW(0, WINDOW_CLASS, title.c_str(), WS_OVERLAPPEDWINDOW, 20, 20, 720, 420,
                            nullptr, bar_, instance, this);
    return hwnd_ != nullptr;
}

void THostApp::Show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

// Posted rather than sent, so onClose runs later from a message loop and not inside the caller.
// Does nothing once the window is gone.
void THostApp::ChooseExit() {
    if (hwnd_) PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(ID_FILE_EXIT, 0), 0);
}

void THostApp::SetLogFile(const std::wstring& path) {
    logFile_.open(ToUtf8(path), std::ios::out | std::ios::app | std::ios::binary);
}

void THostApp::ClearLog() {
    log_.clear();
    if (logPane_) SetWindowTextW(logPane_, L"");
}

// The file is flushed after each line, so what was logged survives if the process ends abruptly.
// The file gets a bare "\n", the edit control needs "\r\n".
void THostApp::Log(const std::wstring& line) {
    log_.push_back(line);
    std::string utf8 = ToUtf8(line);
    if (logFile_.is_open()) {
        logFile_ << utf8 << "\n";
        logFile_.flush();
    }
    if (echo_) {
        std::printf("log: %s\n", utf8.c_str());
        std::fflush(stdout);
    }
    if (logPane_) {
        std::wstring text = line + L"\r\n";
        int end = GetWindowTextLengthW(logPane_);
        // Puts an empty selection at the end, so that replacing it appends.
        SendMessageW(logPane_, EM_SETSEL, end, end);
        SendMessageW(logPane_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// Both sides go through Plain, so "help" finds "&Help".
HMENU THostApp::TopMenu(const std::wstring& text) const {
    int n = GetMenuItemCount(bar_);
    for (int i = 0; i < n; ++i) {
        if (Plain(MenuString(bar_, static_cast<UINT>(i), MF_BYPOSITION)) == Plain(text))
            return GetSubMenu(bar_, i);
    }
    return nullptr;
}

// Splits at the first comma: "&Help,About Kelvane Insert" gives the menu "&Help" and the caption
// "About Kelvane Insert"; later commas stay in the caption. Ids count up from nextId_ and are not
// reused after a deletion, so an old id cannot hit a newer item.
int32_t THostApp::AddMenuItem(const std::wstring& text, std::wstring& error) {
    size_t comma = text.find(L',');
    if (comma == std::wstring::npos) {
        error = L"menu text has no comma: \"" + text + L"\"";
        return 0;
    }
    TMenuItem item{nullptr, text.substr(0, comma), text.substr(comma + 1)};
    item.popup = TopMenu(item.menuText);
    if (!item.popup) {
        error = L"no top menu \"" + item.menuText + L"\"";
        return 0;
    }
    int32_t id = nextId_++;
    AppendMenuW(item.popup, MF_STRING, static_cast<UINT_PTR>(id), item.caption.c_str());
    items_[id] = item;
    if (hwnd_) DrawMenuBar(hwnd_);
    return id;
}

bool THostApp::DeleteMenuItem(int32_t id) {
    auto it = items_.find(id);
    if (it == items_.end()) return false;
    DeleteMenu(it->second.popup, static_cast<UINT>(id), MF_BYCOMMAND);
    items_.erase(it);
    if (hwnd_) DrawMenuBar(hwnd_);
    return true;
}

// The caption must match exactly, "&" and case included. Of two equal captions the lower id wins,
// as the map is walked in id order.
int32_t THostApp::FindMenuItem(const std::wstring& caption) const {
    for (const auto& [id, item] : items_)
        if (MenuCaption(id) == caption) return id;
    return 0;
}

std::wstring THostApp::MenuCaption(int32_t id) const {
    auto it = items_.find(id);
    if (it == items_.end()) return {};
    // Read it back from the menu itself, so a test sees what an operator would.
    return MenuString(it->second.popup, static_cast<UINT>(id), MF_BYCOMMAND);
}

LRESULT CALLBACK THostApp::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<THostApp*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        // Set here because OnMessage passes hwnd_ to DefWindowProcW while CreateWindowExW has not
        // yet returned.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<THostApp*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE or after WM_NCDESTROY, when no object is attached.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return self->OnMessage(msg, wp, lp);
    } catch (...) {
        // Nothing may unwind through the system's frames.
        self->Log(L"host: internal error in the main window");
        return 0;
    }
}

LRESULT THostApp::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_HOST_LATENCY_PROBE:
            LatencyProbeReceived(wp);
            return 0;
        case WM_CREATE:
            logPane_ = CreateWindowExW(
                WS_EX_CLIENTEDGE, L"EDIT", L"",
                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                0, 0, 0, hwnd_, nullptr, nullptr, nullptr);
            // Lifts the control's default text limit, which a long log would reach.
            SendMessageW(logPane_, EM_SETLIMITTEXT, 0x7ffffffe, 0);
            SendMessageW(logPane_, WM_SETFONT,
                         reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
            return 0;
        case WM_SIZE:
            if (logPane_) MoveWindow(logPane_, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        case WM_COMMAND: {
            int id = LOWORD(wp);
            if (id == ID_FILE_EXIT) {
                if (onClose) onClose();
                return 0;
            }
            // An id that is not in items_, such as one already deleted, is ignored.
            if (items_.count(id) && onOptionCommand) onOptionCommand(id);
            return 0;
        }
        case WM_CLOSE:
            if (onClose) onClose();
            return 0;
        case WM_DESTROY:
            // The pane is destroyed with its parent, so Log must stop writing to it from here on.
            logPane_ = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            // Keeps the handle for the default handling below, since hwnd_ is cleared first. Later
            // messages find no object and take the default path.
            HWND h = hwnd_;
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            return DefWindowProcW(h, msg, wp, lp);
        }
        default:
            return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

}  // namespace host
