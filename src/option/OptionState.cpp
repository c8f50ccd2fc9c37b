/*
 * Holds the process's one option state and puts it back to its load-time values.
 */
#include "option/OptionState.h"

#include "core/KviHostLog.h"
#include "core/KviStatus.h"
#include "ui/KVIform.h"
#include "ui/KviAbout.h"

namespace {
TOptionState state;
}  // namespace

TOptionState& OptionState() {
    return state;
}

// Defined here, where TfrmKVI and TfrmAbout are complete types, as the unique_ptr members need to
// delete them.
TOptionState::TOptionState() = default;
TOptionState::~TOptionState() = default;

void TOptionState::Clear() {
    // Before the windows: the status sink writes into a probe window's memo.
    SetStatusSink(nullptr);
    SetHostLog(nullptr);
    // Windows first: they reach the links while they go.
    RetiredProbeWindows.clear();
    RetiredAboutBoxes.clear();
    frmKVI.reset();
    frmAbout.reset();
    Probe.CanComm.reset();
    Probe.KviIni.reset();

    Host = THostLink();
    dlgAboutID = dlgKviID = 0;
    AboutItemAdded = false;
    Probe.Settings = TKviSettings();
    Probe.KVICalData = TKVICalData();
    Probe.Handover.HaveThermometer = false;
    Probe.Progress.KviState = UNINITIALIZED;
    Probe.Progress.shutting_down = false;
}
