#pragma once
// Process-wide state of the option. All of it is empty or zero when the library is loaded.
#include <cstdint>
#include <string>

// System family, from the host executable's name.
enum : int32_t { ORIN_EXE = 1, CALVARO_EXE = 2, GLACERA_EXE = 3 };

// Progress of the probe set-up, held in KviState.
enum KVI_STATE_TYPE : int32_t { UNINITIALIZED = 0, INITIALIZED = 1, CONFIGURED = 2 };

extern int32_t ParentProcess;     // 0 none recognised, else ORIN_EXE, CALVARO_EXE, GLACERA_EXE
extern int32_t SystemSimulation;  // 0 real hardware; above 0 simulation
extern int32_t OptionID;          // the host's handle for the option
extern bool shutting_down;        // uninstall in progress
extern int32_t dlgAboutID;        // host command ids of the two menu items
extern int32_t dlgKviID;
extern std::wstring sKviDir;    // data directory of the family, ending in "/"
extern std::wstring KviConfig;  // probe serial number in use
extern KVI_STATE_TYPE KviState;
// Changes at every Install and Uninstall, so work that waited can tell the option went away.
extern uint32_t InstallGeneration;
