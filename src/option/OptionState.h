#pragma once
// Everything the option holds between host calls, in one object: the host link, the menu
// items, the probe's side (settings, progress, settings reader, calibration data, CAN link,
// handover, record) and the windows. Install builds on it, Uninstall takes it down, and one
// path brings all of it back to its load-time state. Only the option's own code reaches it;
// what it holds is handed to the layers below as what they work on. The status memo and the
// host log are reached through core's two sinks: Install connects them (the probe window's memo,
// this state's host link) and whatever takes the window or the host link down disconnects them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "control/KviProbe.h"
#include "option/SCinterface.h"

class TfrmKVI;
class TfrmAbout;

// A system object the option holds through a pointer (a library, a type library), given back by
// the deleter of whoever takes it; release() lets it go untouched.
using TSystemHold = std::unique_ptr<void, void (*)(void*)>;

struct TOptionState {
    TOptionState();
    ~TOptionState();
    TOptionState(const TOptionState&) = delete;
    TOptionState& operator=(const TOptionState&) = delete;

    // The host link and the option's two menu items.
    THostLink Host;
    int32_t dlgAboutID = 0;  // host command ids of the two menu items
    int32_t dlgKviID = 0;
    bool AboutItemAdded = false;  // a failed Install has to take it out of the host again

    TKviProbe Probe;

    // The windows, and those an Uninstall closed while one of their own handlers ran: a host
    // call can arrive inside a wait of such a handler, so they are freed once none runs.
    std::unique_ptr<TfrmKVI> frmKVI;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::vector<std::unique_ptr<TfrmKVI>> RetiredProbeWindows;
    std::vector<std::unique_ptr<TfrmAbout>> RetiredAboutBoxes;

    // The COM server's counts, which DllCanUnloadNow answers from: live option objects, and
    // LockServer(TRUE) calls not yet undone. COM may ask from another thread.
    std::atomic<long> ComObjects{0};
    std::atomic<long> FactoryLocks{0};
    // The library's reference to itself (ComServer), from an Install until DllCanUnloadNow finds
    // nothing of the option left. Neither Clear nor the DLL's detach gives it back: only the
    // unload check may, while COM still holds the library.
    TSystemHold LibraryHold{nullptr, nullptr};
    // The type library in the DLL's own file, loaded with the class factory and kept until the
    // unload check or the DLL's detach.
    TSystemHold TypeLibrary{nullptr, nullptr};

    // Every setting and object back to its load-time value, but the install generation, which
    // never goes back, and the COM server's counts and holds, which outlive an option.
    // The windows and the links are destroyed and both sinks disconnected: the caller has taken
    // them down first (OptionReset).
    void Clear();
};

TOptionState& OptionState();
