#pragma once
// What a probe control window works on, owned by the test instead of the option.
#include "control/KviRecord.h"
#include "control/ThermSetup.h"
#include "core/KviSettings.h"
#include "ui/KVIform.h"

struct TFormParts {
    TKviSettings Settings;
    TKviProgress Progress;
    TKviRecord Record{plat::LocalTimeNow, AppendStatus};
    TKviMetrics Metrics{Settings};
    TThermViewSlot ViewSlot;

    TKviFormParts Parts() { return {Settings, Progress, Record, Metrics, ViewSlot}; }
};
