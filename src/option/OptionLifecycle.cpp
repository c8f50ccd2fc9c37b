// Install, Uninstall and CommandMessage: bringing the option up inside the host and down again.
#include <vector>

#include "can/KviComm.h"
#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/KviProbe.h"
#include "control/KviRecord.h"
#include "core/KviFamily.h"
#include "core/KviHostLog.h"
#include "core/KviStatus.h"
#include "option/OptionOps.h"
#include "option/OptionState.h"
#include "option/SCinterface.h"
#include "platform/Platform.h"
#include "platform/Widgets.h"
#include "ui/KVIform.h"
#include "ui/KviAbout.h"

const wchar_t* const ABOUTDLG = L"&Help,About Kelvane Insert";
const wchar_t* const KVIDLG = L"&Measure,Kelvane Insert";

namespace {

TOptionState& St() {
    return OptionState();
}
TKviProbe& Probe() {
    return OptionState().Probe;
}
TKviSettings& Settings() {
    return OptionState().Probe.Settings;
}
TKviProgress& Progress() {
    return OptionState().Probe.Progress;
}

// True from a completed Install to the next Uninstall.
bool Installed() {
    return St().frmKVI != nullptr;
}

// The probe window's memo is the status sink from its creation to its end: a handler still
// running in a retired window writes into its own memo.
void ConnectStatus(TfrmKVI& window) {
    SetStatusSink(window.StatusSink(), &window);
}

// While a host is connected the windows log into it through this state's host link.
void ConnectHostLog(TOptionState& state) {
    SetHostLog([&state](enSEVERITY severity, const std::wstring& funcName,
                        const std::wstring& errorMessage) {
        return SCiLogError(state.Host, severity, funcName, errorMessage);
    });
}

void FreeRetiredWindows() {
    if (plat::HandlersRunning() > 0) return;
    for (const auto& w : OptionState().RetiredProbeWindows)
        DropStatusSink(w.get());
    OptionState().RetiredProbeWindows.clear();
    OptionState().RetiredAboutBoxes.clear();
}

void InstallParts(int32_t hWnd);
void RollBackInstall();

// The probe window's calls, on the probe's loader, link and data. Without them (outside Install
// and Uninstall) a load, setup or reading fails. Each call holds the CAN link it started on: an
// Uninstall and a new Install can come inside its waits.
TKviFormCalls ProbeCalls(TKviProbe& probe) {
    TKviFormCalls c = DefaultKviFormCalls();
    c.LoadCfgFile = [&probe](const std::wstring& dir, const std::wstring& serial) {
        return probe.KviIni ? probe.KviIni->LoadCfgFile(dir, serial, probe.Settings.ParentProcess,
                                                        probe.KVICalData)
                            : 1;
    };
    c.SetupTherm = [&probe](std::wstring& sErr) {
        const std::shared_ptr<TCanComm> link = probe.CanComm;
        return link ? link->SetupTherm(sErr) : 1;
    };
    c.ReadTherm = [&probe](int32_t therm, float& value) {
        const std::shared_ptr<TCanComm> link = probe.CanComm;
        return link ? CalvaroReadTherm(*link, therm, value) : 1;
    };
    c.EnableUserPID = [&probe] {
        const std::shared_ptr<TCanComm> link = probe.CanComm;
        return link ? CalvaroEnableUserPID(*link, probe.KVICalData) : 1;
    };
    c.DisableUserPID = [&probe] {
        const std::shared_ptr<TCanComm> link = probe.CanComm;
        return link ? CalvaroDisableUserPID(*link, probe.KVICalData) : 1;
    };
    return c;
}

// The host's answer to a menu call is not used, whatever its type.
void MenuCall(const wchar_t* method, const wchar_t* text, int32_t& id) {
    if (!St().Host.SceptraLoaded || !St().Host.Sceptra) return;
    std::vector<plat::TAutoArg> args = {plat::TAutoArg::IntRef(&St().Host.OptionID),
                                        plat::TAutoArg::Str(text), plat::TAutoArg::IntRef(&id)};
    St().Host.Sceptra->Call(method, args, plat::TAutoResult::Ignored);
}

}  // namespace

int32_t OptionInstall(int32_t hOption, int32_t hWnd, int32_t bSimulate) {
    int32_t Value = 1;
    // A second Install while installed: the option stays as it is (one window, one CAN link,
    // one pair of menu items); the probe window is brought forward.
    if (Installed()) {
        plat::DebugOutput(L"Installing KVI Option");
        St().frmKVI->SetWindowState(plat::TWindowState::Normal);
        St().frmKVI->Show();
        return 0;
    }
    Progress().shutting_down = false;
    FreeRetiredWindows();
    plat::DebugOutput(L"Installing KVI Option");

    Settings().SystemSimulation = (bSimulate & 0xFF) != 0 ? 3 : 0;

    SCiConnectToSceptra(St().Host, Settings().ParentProcess);
    if (!St().Host.SceptraLoaded) {
        const wchar_t* text = L"System error, unable to activate Kelvane Insert Option.";
        plat::DebugOutput(text);
        plat::ErrorBox(L"Kelvane Insert Option", text);
        return Value;
    }

    ConnectHostLog(St());
    St().Host.OptionID = hOption;
    ++Progress().InstallGeneration;
    Progress().KviState = UNINITIALIZED;
    Settings().KviConfig.clear();
    try {
        InstallParts(hWnd);
    } catch (...) {
        // A failed Install (an unreadable settings file, a host error) leaves nothing
        // half-built behind: the host gets the error, and the next Install starts afresh.
        RollBackInstall();
        throw;
    }
    plat::DebugOutput(L"Option installed");
    Value = 0;
    return Value;
}

namespace {

// Install from the windows on: everything the option creates in the host.
void InstallParts(int32_t hWnd) {
    TOptionState& state = OptionState();
    state.AboutItemAdded = false;
    state.frmKVI = std::make_unique<TfrmKVI>(
        TKviFormParts{Settings(), Progress(), Probe().Record, Probe().Metrics, Probe().ViewSlot});
    ConnectStatus(*state.frmKVI);
    state.frmKVI->Calls = ProbeCalls(Probe());
    state.frmAbout = std::make_unique<TfrmAbout>();
    if (hWnd != 0) {
        // Window handles are 32-bit values, also in 64-bit processes; sign-extend as Windows does.
        state.frmKVI->SetOwnerWindow(static_cast<intptr_t>(hWnd));
        state.frmAbout->SetOwnerWindow(static_cast<intptr_t>(hWnd));
    }
    state.frmKVI->Show();

    if (!Probe().KviIni) {
        Probe().KviIni = std::make_unique<TKviIniFile>();
        Settings().sKviDir = KviFamily(Settings().ParentProcess).DataDir;
        Probe().KviIni->LoadIniFile(Settings().sKviDir, Settings());
    }

    if (!Settings().KviConfig.empty()) {
        state.frmKVI->szSerial->SetText(Settings().KviConfig);
        state.frmKVI->szSerial->SetTextColor(plat::TTextColor::WindowText);
        state.frmKVI->Repaint();
    }

    plat::DebugOutput(L"Initializing CAN network");
    Probe().CanComm =
        std::make_shared<TCanComm>(Settings().ParentProcess, Settings().SystemSimulation);
    Probe().CanComm->Handover = &Probe().Handover;
    std::wstring sErr;
    if (Probe().CanComm->InitComm(sErr) != 0) {
        AppendStatus(L"Failed to connect to the Calvaro system (" +
                     std::wstring(KviFamily(Settings().ParentProcess).ModuleName) + L")");
    } else {
        std::wstring line =
            L"CAN Network Initialized, Calvaro node = " + std::to_wstring(Probe().CanComm->CanNode);
        AppendStatus(line);
        plat::DebugOutput(line);
    }

    MenuCall(L"AddMenuItem", ABOUTDLG, state.dlgAboutID);
    state.AboutItemAdded = true;
    MenuCall(L"AddMenuItem", KVIDLG, state.dlgKviID);
    Probe().Record.Install(Settings());
    Probe().Metrics.Install();
}

void RetireWindows() {
    TOptionState& state = OptionState();
    if (state.frmKVI) {
        if (Probe().ViewSlot.View == state.frmKVI.get()) Probe().ViewSlot.View = nullptr;
        state.frmKVI->Close();
        state.RetiredProbeWindows.push_back(std::move(state.frmKVI));
    }
    if (state.frmAbout) {
        state.frmAbout->Close();
        state.RetiredAboutBoxes.push_back(std::move(state.frmAbout));
    }
    FreeRetiredWindows();
}

// What Install built in the host, let go of: the end of an Uninstall and of a failed Install.
void ReleaseInstalled() {
    Probe().KviIni.reset();
    RetireWindows();
    SCiReleaseSceptra(St().Host);
    SetHostLog(nullptr);
    St().Host.OptionID = 0;
}

void RollBackInstall() {
    Progress().shutting_down = true;
    ++Progress().InstallGeneration;
    if (OptionState().AboutItemAdded) {
        OptionState().AboutItemAdded = false;
        // The error that failed the Install is the one the host gets.
        try {
            MenuCall(L"DeleteMenuItem", ABOUTDLG, St().dlgAboutID);
        } catch (...) {
        }
    }
    if (Probe().CanComm) Probe().CanComm->CloseComm();
    ReleaseInstalled();
}

}  // namespace

int32_t OptionUninstall() {
    Progress().shutting_down = true;
    ++Progress().InstallGeneration;
    // No monitoring tick may start a switch while the option is taken down.
    if (St().frmKVI) St().frmKVI->Timer->SetEnabled(false);
    if (Probe().CanComm) {
        std::wstring sErr;
        if (Installed()) Probe().CanComm->DisableTherm(sErr);
        Probe().CanComm->CloseComm();
    }
    Probe().Record.Uninstall();
    Probe().Metrics.Uninstall();
    plat::ProcessMessages();
    if (Installed()) {
        MenuCall(L"DeleteMenuItem", ABOUTDLG, St().dlgAboutID);
        MenuCall(L"DeleteMenuItem", KVIDLG, St().dlgKviID);
    }
    ReleaseInstalled();
    return 1;
}

int32_t OptionCommandMessage(int32_t lMsgId, int32_t, int32_t) {
    if (lMsgId == St().dlgKviID && St().frmKVI) {
        St().frmKVI->SetWindowState(plat::TWindowState::Normal);
        St().frmKVI->Show();
    }
    if (lMsgId == St().dlgAboutID && St().frmAbout) {
        St().frmAbout->SetWindowState(plat::TWindowState::Normal);
        St().frmAbout->Show();
    }
    return 0;
}

bool OptionCanUnload() {
    FreeRetiredWindows();
    const TOptionState& state = OptionState();
    return !Installed() && !state.frmAbout && state.RetiredProbeWindows.empty() &&
           state.RetiredAboutBoxes.empty() && !state.Host.Sceptra;
}

void OptionReset() {
    OptionUninstall();
    FreeRetiredWindows();
    OptionState().Clear();
}

// Run at DLL detach, under the loader lock: whatever is still held (the process is ending, or
// the library was freed by hand while installed) is let go of untouched, so that no window,
// hook, COM object or library is torn down there, neither here nor by a static destructor (the
// library's hold on itself included).
void OptionAbandon() {
    TOptionState& state = OptionState();
    static_cast<void>(state.frmKVI.release());
    static_cast<void>(state.frmAbout.release());
    for (auto& w : state.RetiredProbeWindows)
        static_cast<void>(w.release());
    for (auto& w : state.RetiredAboutBoxes)
        static_cast<void>(w.release());
    static_cast<void>(state.Host.Sceptra.release());
    static_cast<void>(state.LibraryHold.release());
    // The link and the reader hold no system resource their destructors would give back.
    state.Clear();
}
