#pragma once
// What an operator's tools do with the option's windows: find them by caption among this
// process's top-level windows, find their controls by standard class, read and type text, click.
#include <windows.h>

#include <string>
#include <vector>

namespace host {

constexpr wchar_t PROBE_CAPTION[] = L"Corvane Kelvane Insert Option";
constexpr wchar_t ABOUT_CAPTION[] = L"About Kelvane Insert";

// A top-level window of this process with exactly this caption; null when there is none.
HWND FindOwnTopWindow(const std::wstring& caption);

struct TProbeControls {
    HWND form = nullptr;
    HWND memo = nullptr;    // the multi-line EDIT
    HWND serial = nullptr;  // the first single-line editable EDIT
    HWND temp = nullptr;    // the first single-line read-only EDIT
    HWND button = nullptr;  // the BUTTON reading Continue or Reconfigure
};

// The probe control window's controls; `form` is null when the window does not exist.
TProbeControls FindProbeControls();

std::wstring WindowText(HWND hwnd);
std::vector<std::wstring> SplitLines(const std::wstring& text);

// Message boxes that appear while the script runs are read and answered with OK, as an
// operator would; what they said is kept for the script.
void StartMessageBoxWatch();
void StopMessageBoxWatch();
const std::vector<std::wstring>& MessageBoxesSeen();

// Hands every waiting message to its window.
void PumpPending();
// Keeps the message loop going for `ms` milliseconds; false when WM_QUIT arrived.
bool PumpFor(DWORD ms);
bool QuitSeen();
// The message that the host's own loop (PumpPending) is dispatching now; null when none is.
const MSG* HostDispatching();

}  // namespace host
