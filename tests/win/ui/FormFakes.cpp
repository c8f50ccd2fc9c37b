// Stand-ins for the routines and the state the window calls out to. The program sets the
// window's Calls to its own fakes; these only satisfy the defaults.
#include "can/KviComm.h"
#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/KviRecord.h"
#include "control/ThermSetup.h"
#include "core/KviGlobals.h"
#include "core/KviHostLog.h"
#include "option/SCinterface.h"
#include "ui/KVIform.h"
#include "ui/KviAbout.h"

namespace {
struct TFormState {
    // The windows and the host link, as the option's state holds them; the log reaches the
    // host the program installs.
    TFormState() { SetHostLog(SCiLogError); }
    std::unique_ptr<TfrmKVI> probeWindow;
    std::unique_ptr<TfrmAbout> aboutBox;
    std::unique_ptr<plat::TAutoObject> host;
    bool hostLoaded = false, chamberTemp = false;
    std::wstring debugText;
    int32_t family = 0, optionId = 0;
    std::shared_ptr<TCanComm> canComm;
    std::unique_ptr<TKviIniFile> kviIni;
    TKVICalData cal;
    std::wstring dir, config;
    KVI_STATE_TYPE state = UNINITIALIZED;
    bool shuttingDown = false;
    int32_t fallbackCount = FALLBACK_COUNT_DEFAULT;
    TThermView* view = nullptr;
} fake;
}  // namespace

std::unique_ptr<TfrmKVI>& frmKVI = fake.probeWindow;
std::unique_ptr<TfrmAbout>& frmAbout = fake.aboutBox;
std::unique_ptr<plat::TAutoObject>& Sceptra = fake.host;
bool& SceptraLoaded = fake.hostLoaded;
bool& GetChamberTempValid = fake.chamberTemp;
std::wstring& dbgMsg = fake.debugText;
int32_t& ParentProcess = fake.family;
int32_t& OptionID = fake.optionId;
std::shared_ptr<TCanComm>& CanComm = fake.canComm;
std::unique_ptr<TKviIniFile>& KviIni = fake.kviIni;
TKVICalData& KVICalData = fake.cal;
std::wstring& sKviDir = fake.dir;
std::wstring& KviConfig = fake.config;
KVI_STATE_TYPE& KviState = fake.state;
bool& shutting_down = fake.shuttingDown;
int32_t& FallbackCount = fake.fallbackCount;

int32_t TCanComm::SetupTherm(std::wstring&) {
    return 1;
}
int32_t TKviIniFile::LoadCfgFile(const std::wstring&, const std::wstring&) {
    return 1;
}
int32_t CalvaroReadTherm(TCanComm&, int32_t, float&) {
    return 1;
}
int32_t CalvaroEnableUserPID(TCanComm&, TKVICalData&) {
    return 1;
}
int32_t CalvaroDisableUserPID(TCanComm&, TKVICalData&) {
    return 1;
}
void SetThermView(TThermView* view) {
    fake.view = view;
}
TThermView* ThermView() {
    return fake.view;
}
void RecordSetup(bool, bool, bool) {}
void RecordSwitchStart(const plat::TLocalTime&, int32_t, float, TRecordEvent) {}
void RecordTick(const plat::TLocalTime&, int32_t, float, TRecordEvent) {}
plat::TLocalTime plat::LocalTimeNow() {
    return {};
}
