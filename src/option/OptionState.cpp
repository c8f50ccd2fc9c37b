#include "option/OptionState.h"

#include "option/SCinterface.h"
#include "ui/KVIform.h"
#include "ui/KviAbout.h"

namespace {
TOptionState state;
}  // namespace

TOptionState& OptionState() {
    return state;
}

TOptionState::TOptionState() {
    SetHostLog(SCiLogError);
}
TOptionState::~TOptionState() = default;

void TOptionState::Clear() {
    // Windows first: they reach the links while they go.
    RetiredProbeWindows.clear();
    RetiredAboutBoxes.clear();
    frmKVI.reset();
    frmAbout.reset();
    CanComm.reset();
    KviIni.reset();
    Sceptra.reset();

    ParentProcess = 0;
    SceptraLoaded = false;
    GetChamberTempValid = false;
    dbgMsg.clear();
    OptionID = dlgAboutID = dlgKviID = 0;
    AboutItemAdded = false;
    SystemSimulation = 0;
    sKviDir.clear();
    KviConfig.clear();
    RecordDays = RECORD_DAYS_DEFAULT;
    ValidationTolerance = MAX_THERM_DELTA;
    FallbackCount = FALLBACK_COUNT_DEFAULT;
    KVICalData = TKVICalData();
    hboard = 0;
    HaveThermometer = false;
    diag_file_name.clear();
    KviState = UNINITIALIZED;
    shutting_down = false;
}

// The names the layers below know, bound once to the one state.
int32_t& ParentProcess = state.ParentProcess;
int32_t& SystemSimulation = state.SystemSimulation;
int32_t& OptionID = state.OptionID;
bool& shutting_down = state.shutting_down;
int32_t& dlgAboutID = state.dlgAboutID;
int32_t& dlgKviID = state.dlgKviID;
std::wstring& sKviDir = state.sKviDir;
std::wstring& KviConfig = state.KviConfig;
KVI_STATE_TYPE& KviState = state.KviState;
uint32_t& InstallGeneration = state.InstallGeneration;
std::unique_ptr<plat::TAutoObject>& Sceptra = state.Sceptra;
bool& SceptraLoaded = state.SceptraLoaded;
bool& GetChamberTempValid = state.GetChamberTempValid;
std::wstring& dbgMsg = state.dbgMsg;
int32_t& RecordDays = state.RecordDays;
float& ValidationTolerance = state.ValidationTolerance;
int32_t& FallbackCount = state.FallbackCount;
std::unique_ptr<TKviIniFile>& KviIni = state.KviIni;
TKVICalData& KVICalData = state.KVICalData;
std::shared_ptr<TCanComm>& CanComm = state.CanComm;
uint16_t& hboard = state.hboard;
bool& HaveThermometer = state.HaveThermometer;
std::wstring& diag_file_name = state.diag_file_name;
std::unique_ptr<TfrmKVI>& frmKVI = state.frmKVI;
std::unique_ptr<TfrmAbout>& frmAbout = state.frmAbout;
