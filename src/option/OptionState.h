#pragma once
// Everything the option holds between host calls, in one object: what Install builds (the host
// link, the settings reader, the CAN link, the windows) and the settings and progress they
// share. The names the rest of the code knows (frmKVI, CanComm, ParentProcess ...) are
// references into the one instance, so one path brings all of it back to its load-time state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "can/KviComm.h"
#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "control/KviRecord.h"
#include "control/ThermSetup.h"
#include "core/KviGlobals.h"
#include "platform/Platform.h"

class TfrmKVI;
class TfrmAbout;

struct TOptionState {
    TOptionState();
    ~TOptionState();
    TOptionState(const TOptionState&) = delete;
    TOptionState& operator=(const TOptionState&) = delete;

    // The family and the host link.
    int32_t ParentProcess = 0;
    std::unique_ptr<plat::TAutoObject> Sceptra;
    bool SceptraLoaded = false;
    bool GetChamberTempValid = false;
    std::wstring dbgMsg;
    int32_t OptionID = 0;
    int32_t dlgAboutID = 0;
    int32_t dlgKviID = 0;
    bool AboutItemAdded = false;  // a failed Install has to take it out of the host again

    // The settings and the probe's data.
    int32_t SystemSimulation = 0;
    std::wstring sKviDir;
    std::wstring KviConfig;
    int32_t RecordDays = RECORD_DAYS_DEFAULT;
    float ValidationTolerance = MAX_THERM_DELTA;
    int32_t FallbackCount = FALLBACK_COUNT_DEFAULT;
    std::unique_ptr<TKviIniFile> KviIni;
    TKVICalData KVICalData;

    // The CAN link and the handover it carries.
    std::shared_ptr<TCanComm> CanComm;
    uint16_t hboard = 0;
    TProbeHandover Handover{KVICalData};
    bool HaveThermometer = false;
    std::wstring diag_file_name;

    // The windows, and those an Uninstall closed while one of their own handlers ran: a host
    // call can arrive inside a wait of such a handler, so they are freed once none runs.
    std::unique_ptr<TfrmKVI> frmKVI;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::vector<std::unique_ptr<TfrmKVI>> RetiredProbeWindows;
    std::vector<std::unique_ptr<TfrmAbout>> RetiredAboutBoxes;

    // Progress.
    KVI_STATE_TYPE KviState = UNINITIALIZED;
    bool shutting_down = false;
    // Never goes back, not even to the load-time state: a wait still on the stack must not
    // mistake a later installation for its own.
    uint32_t InstallGeneration = 0;

    // Every setting and object back to its load-time value. The windows and the links are
    // destroyed: the caller has taken them down first (OptionReset).
    void Clear();
};

TOptionState& OptionState();
