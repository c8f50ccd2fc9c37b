/*
 * Gives the settings and progress shared across the process their load-time values: zero, empty or
 * UNINITIALIZED.
 */
#include "core/KviGlobals.h"

int32_t ParentProcess = 0;
int32_t SystemSimulation = 0;
int32_t OptionID = 0;
bool shutting_down = false;
int32_t dlgAboutID = 0;
int32_t dlgKviID = 0;
std::wstring sKviDir;
std::wstring KviConfig;
KVI_STATE_TYPE KviState = UNINITIALIZED;
uint32_t InstallGeneration = 0;
