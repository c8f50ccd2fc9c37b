#pragma once
// The probe's side of the option: the settings and progress, the settings reader, the probe's
// calibration data, the CAN link with the handover it carries, the record and the metrics
// file, and where the
// handover finds the probe control window. The option holds one for as long as it is loaded
// and gives the window the parts it works on.
#include <memory>

#include "can/KviComm.h"
#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "control/KviMetrics.h"
#include "control/KviRecord.h"
#include "control/ThermSetup.h"
#include "core/KviSettings.h"

struct TKviProbe {
    TKviSettings Settings;
    TKviProgress Progress;
    std::unique_ptr<TKviIniFile> KviIni;
    TKVICalData KVICalData;
    // Shared, so that a routine waiting on a link keeps it alive through an Uninstall and a new
    // Install that come inside its wait.
    std::shared_ptr<TCanComm> CanComm;
    TKviRecord Record{plat::LocalTimeNow, AppendStatus};
    TKviMetrics Metrics{Settings};
    TThermViewSlot ViewSlot;
    TProbeHandover Handover{KVICalData, Settings, Progress, Record, Metrics, ViewSlot};
};
