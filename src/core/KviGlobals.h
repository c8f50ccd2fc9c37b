#pragma once
// The option's process-wide settings and progress. They live in the option's state (see
// option/OptionState.h), which brings them back to their load-time values: empty or zero.
#include <cstdint>
#include <string>

#include "core/KviFamily.h"

// Progress of the probe set-up, held in KviState.
enum KVI_STATE_TYPE : int32_t { UNINITIALIZED = 0, INITIALIZED = 1, CONFIGURED = 2 };

extern int32_t& ParentProcess;     // 0 none recognised, else ORIN_EXE, CALVARO_EXE, GLACERA_EXE
extern int32_t& SystemSimulation;  // 0 real hardware; above 0 simulation
extern int32_t& OptionID;          // the host's handle for the option
extern bool& shutting_down;        // uninstall in progress
extern int32_t& dlgAboutID;        // host command ids of the two menu items
extern int32_t& dlgKviID;
extern std::wstring& sKviDir;    // data directory of the family, ending in "/"
extern std::wstring& KviConfig;  // probe serial number in use
extern KVI_STATE_TYPE& KviState;
// "RECORD DAYS" of the settings file: days a record file is kept; 0 turns the record off.
constexpr int32_t RECORD_DAYS_DEFAULT = 30;
extern int32_t& RecordDays;
// "VALIDATION TOLERANCE" of the settings file: the largest difference, in K, between the probe
// and block averages that a validation accepts. Above 0.
constexpr float MAX_THERM_DELTA = 50.0f;
extern float& ValidationTolerance;
// "FALLBACK COUNT" of the settings file: the consecutive failed probe readings after which the
// monitoring hands control to the block thermometer, 1 to FALLBACK_COUNT_MAX.
constexpr int32_t FALLBACK_COUNT_DEFAULT = 5;
constexpr int32_t FALLBACK_COUNT_MAX = 60;
extern int32_t& FallbackCount;
// Changes at every Install and Uninstall, so work that waited can tell the option went away.
extern uint32_t& InstallGeneration;
