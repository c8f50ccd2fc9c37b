#pragma once
// What the option runs by and how far it has come: the host's and the settings file's choices,
// and the progress of the probe set-up. The option holds one of each and hands them to the
// parts that work by them.
#include <cstdint>
#include <string>

// Progress of the probe set-up, held in KviState.
enum KVI_STATE_TYPE : int32_t { UNINITIALIZED = 0, INITIALIZED = 1, CONFIGURED = 2 };

// "RECORD DAYS" of the settings file: days a record file is kept; 0 turns the record off.
constexpr int32_t RECORD_DAYS_DEFAULT = 30;
// "VALIDATION TOLERANCE" of the settings file: the largest difference, in K, between the probe
// and block averages that a validation accepts. Above 0.
constexpr float MAX_THERM_DELTA = 50.0f;
// "FALLBACK COUNT" of the settings file: the consecutive failed probe readings after which the
// monitoring hands control to the block thermometer, 1 to FALLBACK_COUNT_MAX.
constexpr int32_t FALLBACK_COUNT_DEFAULT = 5;
constexpr int32_t FALLBACK_COUNT_MAX = 60;

struct TKviSettings {
    int32_t ParentProcess = 0;     // 0 none recognised, else ORIN_EXE, CALVARO_EXE, GLACERA_EXE
    int32_t SystemSimulation = 0;  // 0 real hardware; above 0 simulation
    std::wstring sKviDir;          // data directory of the family, ending in "/"
    std::wstring KviConfig;        // probe serial number in use
    int32_t RecordDays = RECORD_DAYS_DEFAULT;
    float ValidationTolerance = MAX_THERM_DELTA;
    int32_t FallbackCount = FALLBACK_COUNT_DEFAULT;
    std::wstring MetricsFile;  // the metrics file's full path; empty: none is written
};

struct TKviProgress {
    KVI_STATE_TYPE KviState = UNINITIALIZED;
    bool shutting_down = false;  // uninstall in progress
    // Changes at every Install and Uninstall and never goes back, not even to the load-time
    // state: a wait still on the stack must not mistake a later installation for its own.
    uint32_t InstallGeneration = 0;
};
