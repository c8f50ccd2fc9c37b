#pragma once
// Measurements of the host process for the benchmarks: how long a message posted to the main
// window waits before the window procedure sees it, and the process's CPU time and memory.
#include <windows.h>

#include <string>

namespace host {

// The probe's message; wParam is its sequence number. Within WM_APP's range.
constexpr UINT WM_HOST_LATENCY_PROBE = WM_APP + 0x3A0;

// Starts a thread that posts WM_HOST_LATENCY_PROBE to `window` every 5 ms.
bool StartLatencyProbe(HWND window);
// The main window's procedure hands every probe message here.
void LatencyProbeReceived(WPARAM sequence);
// Stops the thread and writes one line per message posted: "posted-ms handled-ms", both on
// ProbeClockMs; handled-ms is -1 for a message never handled. False when the file fails.
bool StopLatencyProbe(const std::wstring& file);

// Milliseconds on the performance counter: the clock of the probe's file and of mark lines.
double ProbeClockMs();

// One line for stdout: "mark: NAME wall-ms=W user-ms=U kernel-ms=K working-set-kb=S
// private-kb=P" (this process's CPU times, working set and committed private memory).
std::string MarkLine(const std::wstring& name);

}  // namespace host
