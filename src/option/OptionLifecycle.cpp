// Install, Uninstall and CommandMessage: bringing the option up inside the host and down again.
#include <vector>

#include "can/KviComm.h"
#include "config/KviIniFile.h"
#include "control/KviRecord.h"
#include "core/KviGlobals.h"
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

// True from a completed Install to the next Uninstall.
bool Installed() {
    return frmKVI != nullptr;
}

void FreeRetiredWindows() {
    if (plat::HandlersRunning() > 0) return;
    OptionState().RetiredProbeWindows.clear();
    OptionState().RetiredAboutBoxes.clear();
}

void InstallParts(int32_t hWnd);
void RollBackInstall();

// The host's answer to a menu call is not used, whatever its type.
void MenuCall(const wchar_t* method, const wchar_t* text, int32_t& id) {
    if (!SceptraLoaded || !Sceptra) return;
    std::vector<plat::TAutoArg> args = {plat::TAutoArg::IntRef(&OptionID),
                                        plat::TAutoArg::Str(text), plat::TAutoArg::IntRef(&id)};
    Sceptra->Call(method, args, plat::TAutoResult::Ignored);
}

}  // namespace

int32_t OptionInstall(int32_t hOption, int32_t hWnd, int32_t bSimulate) {
    int32_t Value = 1;
    // A second Install while installed: the option stays as it is (one window, one CAN link,
    // one pair of menu items); the probe window is brought forward.
    if (Installed()) {
        plat::DebugOutput(L"Installing KVI Option");
        frmKVI->SetWindowState(plat::TWindowState::Normal);
        frmKVI->Show();
        return 0;
    }
    shutting_down = false;
    FreeRetiredWindows();
    plat::DebugOutput(L"Installing KVI Option");

    SystemSimulation = (bSimulate & 0xFF) != 0 ? 3 : 0;

    SCiConnectToSceptra();
    if (!SceptraLoaded) {
        const wchar_t* text = L"System error, unable to activate Kelvane Insert Option.";
        plat::DebugOutput(text);
        plat::ErrorBox(L"Kelvane Insert Option", text);
        return Value;
    }

    OptionID = hOption;
    ++InstallGeneration;
    KviState = UNINITIALIZED;
    KviConfig.clear();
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
    frmKVI = std::make_unique<TfrmKVI>();
    frmAbout = std::make_unique<TfrmAbout>();
    if (hWnd != 0) {
        // Window handles are 32-bit values, also in 64-bit processes; sign-extend as Windows does.
        frmKVI->SetOwnerWindow(static_cast<intptr_t>(hWnd));
        frmAbout->SetOwnerWindow(static_cast<intptr_t>(hWnd));
    }
    frmKVI->Show();

    if (!KviIni) {
        KviIni = std::make_unique<TKviIniFile>();
        sKviDir = KviFamily(ParentProcess).DataDir;
        KviIni->LoadIniFile(sKviDir);
    }

    if (!KviConfig.empty()) {
        frmKVI->szSerial->SetText(KviConfig);
        frmKVI->szSerial->SetTextColor(plat::TTextColor::WindowText);
        frmKVI->Repaint();
    }

    plat::DebugOutput(L"Initializing CAN network");
    CanComm = std::make_shared<TCanComm>(ParentProcess);
    CanComm->Handover = &state.Handover;
    std::wstring sErr;
    if (CanComm->InitComm(sErr) != 0) {
        AppendStatus(L"Failed to connect to the Calvaro system (" +
                     std::wstring(KviFamily(ParentProcess).ModuleName) + L")");
    } else {
        std::wstring line =
            L"CAN Network Initialized, Calvaro node = " + std::to_wstring(CanComm->CanNode);
        AppendStatus(line);
        plat::DebugOutput(line);
    }

    MenuCall(L"AddMenuItem", ABOUTDLG, dlgAboutID);
    state.AboutItemAdded = true;
    MenuCall(L"AddMenuItem", KVIDLG, dlgKviID);
    RecordInstall();
}

void RetireWindows() {
    TOptionState& state = OptionState();
    if (frmKVI) {
        if (ThermView() == frmKVI.get()) SetThermView(nullptr);
        frmKVI->Close();
        state.RetiredProbeWindows.push_back(std::move(frmKVI));
    }
    if (frmAbout) {
        frmAbout->Close();
        state.RetiredAboutBoxes.push_back(std::move(frmAbout));
    }
    FreeRetiredWindows();
}

// What Install built in the host, let go of: the end of an Uninstall and of a failed Install.
void ReleaseInstalled() {
    KviIni.reset();
    RetireWindows();
    SCiReleaseSceptra();
    OptionID = 0;
}

void RollBackInstall() {
    shutting_down = true;
    ++InstallGeneration;
    if (OptionState().AboutItemAdded) {
        OptionState().AboutItemAdded = false;
        // The error that failed the Install is the one the host gets.
        try {
            MenuCall(L"DeleteMenuItem", ABOUTDLG, dlgAboutID);
        } catch (...) {
        }
    }
    if (CanComm) CanComm->CloseComm();
    ReleaseInstalled();
}

}  // namespace

int32_t OptionUninstall() {
    shutting_down = true;
    ++InstallGeneration;
    // No monitoring tick may start a switch while the option is taken down.
    if (frmKVI) frmKVI->Timer->SetEnabled(false);
    if (CanComm) {
        std::wstring sErr;
        if (Installed()) CanComm->DisableTherm(sErr);
        CanComm->CloseComm();
    }
    RecordUninstall();
    plat::ProcessMessages();
    if (Installed()) {
        MenuCall(L"DeleteMenuItem", ABOUTDLG, dlgAboutID);
        MenuCall(L"DeleteMenuItem", KVIDLG, dlgKviID);
    }
    ReleaseInstalled();
    return 1;
}

int32_t OptionCommandMessage(int32_t lMsgId, int32_t, int32_t) {
    if (lMsgId == dlgKviID && frmKVI) {
        frmKVI->SetWindowState(plat::TWindowState::Normal);
        frmKVI->Show();
    }
    if (lMsgId == dlgAboutID && frmAbout) {
        frmAbout->SetWindowState(plat::TWindowState::Normal);
        frmAbout->Show();
    }
    return 0;
}

bool OptionCanUnload() {
    FreeRetiredWindows();
    const TOptionState& state = OptionState();
    return !Installed() && !frmAbout && state.RetiredProbeWindows.empty() &&
           state.RetiredAboutBoxes.empty() && !Sceptra;
}

void OptionReset() {
    OptionUninstall();
    FreeRetiredWindows();
    OptionState().Clear();
}

// Run at DLL detach, under the loader lock: whatever is still held (the process is ending, or
// the library was freed by hand while installed) is let go of untouched, so that no window,
// hook, COM object or library is torn down there, neither here nor by a static destructor.
void OptionAbandon() {
    TOptionState& state = OptionState();
    static_cast<void>(frmKVI.release());
    static_cast<void>(frmAbout.release());
    for (auto& w : state.RetiredProbeWindows)
        static_cast<void>(w.release());
    for (auto& w : state.RetiredAboutBoxes)
        static_cast<void>(w.release());
    static_cast<void>(Sceptra.release());
    // The link and the reader hold no system resource their destructors would give back.
    state.Clear();
}
