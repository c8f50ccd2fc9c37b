// Stand-ins for the routines the window calls out to. The program sets the window's Calls to
// its own fakes; these only satisfy the defaults.
#include "can/KviComm.h"
#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/KviRecord.h"

std::unique_ptr<TCanComm> CanComm;
std::unique_ptr<TKviIniFile> KviIni;
int32_t TCanComm::SetupTherm(std::wstring&) {
    return 1;
}
int32_t TKviIniFile::LoadCfgFile(const std::wstring&) {
    return 1;
}
int32_t CalvaroReadTherm(int32_t, float&) {
    return 1;
}
int32_t CalvaroEnableUserPID() {
    return 1;
}
int32_t CalvaroDisableUserPID() {
    return 1;
}
void RecordSetup(bool, bool, bool) {}
void RecordTick(const plat::TLocalTime&, int32_t, float, TRecordEvent) {}
plat::TLocalTime plat::LocalTimeNow() {
    return {};
}
