#pragma once
// Internals of the win32 toolkit backend shared by its files: the window
// classes (WidgetsWindow.cpp), the controls (Win32Controls.cpp) and the chart (Win32Chart.cpp).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/KviErrors.h"
#include "platform/Widgets.h"
#include "platform/win32/Win32Handles.h"

namespace plat {

// The backend's data of one widget. A form's own is owned by the backend's shared state, a
// control's by its form; the widget's `native` only points at it.
struct TNative {
    HWND hwnd = nullptr;
    TWidget* widget = nullptr;
    TNative* form = nullptr;    // the top-level form's data; itself for a form
    WNDPROC oldProc = nullptr;  // of a subclassed edit
    win32::TUniqueIcon icon;    // of an icon control
    // A chart's paint buffer, kept while its size holds; the DC goes first, then the bitmap.
    win32::TUniqueGdi buffer;
    win32::TUniqueMemoryDC bufferDC;
    SIZE bufferSize = {};

    // Form only. Fonts and icons are declared before the children and freed after the window.
    UINT dpi = 96;
    win32::TUniqueFont font;
    win32::TUniqueIcon iconBig, iconSmall;
    std::vector<std::unique_ptr<TNative>> children;
    std::set<TTimer*> timers;
    HWND lastFocus = nullptr;
    int nextId = 100;
    bool placed = false;  // positioned at its first showing
};

namespace win32 {

// A window, control, window class or timer that the toolkit cannot do without could not be made.
// It propagates like the option's other errors: a failed Install, or a handler's status line.
class TWindowError : public TKviError {
  public:
    TWindowError(const std::string& what, DWORD code)
        : TKviError(what + " (error " + std::to_string(code) + ")"), code_(code) {}
    int32_t OleCode() const override { return HRESULT_FROM_WIN32(code_); }

  private:
    DWORD code_;
};

// A failure the window survives (a font, an icon, the visual style): it falls back and says so
// on the debugger output, with GetLastError's code.
void LogFailure(const std::wstring& what);

// SetWindowLongPtrW answers the previous value, which may be 0 on success too.
bool SetWindowLongChecked(HWND hwnd, int index, LONG_PTR value, LONG_PTR* previous = nullptr);

// Takes the form's data. The first form registers the window classes, the message hook and the
// visual-style context (throws TWindowError, keeping nothing, when a class cannot be registered);
// the last one's RemoveForm undoes them all.
TNative& AddForm(std::unique_ptr<TNative> form);
// Frees the form's data and its controls', after its window is gone.
void RemoveForm(TNative& form);
// The option's top-level windows, for the keyboard hook.
void TrackFormWindow(HWND hwnd);
const wchar_t* FormClassName();
const wchar_t* PanelClassName();
const wchar_t* ChartClassName();
// The chart control's window procedure (Win32Chart.cpp).
LRESULT CALLBACK ChartProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Activates the option's own Common Controls 6 context for its lifetime.
class TStyleScope {
  public:
    TStyleScope();
    explicit TStyleScope(HANDLE context);
    ~TStyleScope();
    TStyleScope(const TStyleScope&) = delete;
    TStyleScope& operator=(const TStyleScope&) = delete;

  private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

UINT DpiOf(HWND hwnd);
int Scale(int value, UINT dpi);
// Null, logged, when the font or icon cannot be made: controls then use the system font, and
// the window goes without the icon.
TUniqueFont MakeFont(UINT dpi);
TUniqueIcon LoadProgramIcon(int size);

// A per-monitor-aware host moved the form to a monitor of another DPI.
void Rescale(TNative& form, UINT dpi, const RECT& suggested);

// Message handling shared by forms and panels.
LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnCtlColor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace win32
}  // namespace plat
