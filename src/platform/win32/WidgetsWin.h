#pragma once
// Internals of the win32 toolkit backend shared by its two files.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <set>
#include <vector>

#include "platform/Widgets.h"

namespace plat {

struct TNative {
    HWND hwnd = nullptr;
    TWidget* widget = nullptr;
    TNative* form = nullptr;    // the top-level form's data; itself for a form
    WNDPROC oldProc = nullptr;  // of a subclassed edit
    HICON icon = nullptr;       // of an icon control

    // Form only.
    UINT dpi = 96;
    HFONT font = nullptr;
    HICON iconBig = nullptr, iconSmall = nullptr;
    std::vector<TNative*> children;
    std::set<TTimer*> timers;
    HWND lastFocus = nullptr;
    int nextId = 100;
    bool placed = false;  // positioned at its first showing
};

namespace win {

HINSTANCE ThisModule();

// Registers the window classes, the message hook and the visual-style context with the first
// form; undoes it all when the last one goes.
void AddForm();
void RemoveForm();
// The option's top-level windows, for the keyboard hook.
void TrackFormWindow(HWND hwnd);
const wchar_t* FormClassName();
const wchar_t* PanelClassName();

// Activates the option's own Common Controls 6 context for its lifetime.
class TStyleScope {
  public:
    TStyleScope();
    ~TStyleScope();
    TStyleScope(const TStyleScope&) = delete;
    TStyleScope& operator=(const TStyleScope&) = delete;

  private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

UINT DpiOf(HWND hwnd);
int Scale(int value, UINT dpi);
HFONT MakeFont(UINT dpi);
HICON LoadProgramIcon(int size);

// A per-monitor-aware host moved the form to a monitor of another DPI.
void Rescale(TNative& form, UINT dpi, const RECT& suggested);

// Message handling shared by forms and panels.
LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnCtlColor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace win
}  // namespace plat
