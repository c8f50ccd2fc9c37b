// PID banks and the switching of the control thermometer.
#include <string>

#include "can/kviUtils.h"
#include "control/Calvaro.h"
#include "control/CalvaroSdo.h"
#include "core/KviStatus.h"

namespace {

// The sixteen parameters in the order of the bank's subindices 5 to 20.
constexpr double TPidParams::*PID_PARAMS[16] = {
    &TPidParams::NearKp,  &TPidParams::NearTi,  &TPidParams::NearTd,   &TPidParams::MaxOut,
    &TPidParams::MinOut,  &TPidParams::MinRate, &TPidParams::RampKp,   &TPidParams::RampTi,
    &TPidParams::RampTd,  &TPidParams::MaxIE,   &TPidParams::BrkTime,  &TPidParams::BrkRate,
    &TPidParams::RampAcc, &TPidParams::TempBW,  &TPidParams::MinTempE, &TPidParams::InitIE};

// Handles the controller gives our banks start here.
constexpr int32_t FIRST_USER_HANDLE = 3;

// After a switch the controller needs this long before the refresh.
constexpr double SWITCH_SETTLE_MS = 2000;

}  // namespace

// Works in a fixed order: select system bank PidBank, read its subindex count, mode and parameters
// into a working copy, lay PIDParams over that copy, get a handle if there is none yet, then write
// mode and parameters and switch the bank on. A failed transfer returns 1 at once and leaves the
// earlier writes in place.
int32_t CalvaroEnablePID(TCanComm& link, TPidParams& PIDParams, int32_t PidBank,
                         const std::string& PidBankName) {
    TCanBuffer data;
    if (CalvWrite(link, TCalvObj::PidSelect, static_cast<uint32_t>(PidBank)) != 0) return 1;

    if (CalvRead(link, TCalvObj::PidSubCount, data) != 0) return 1;
    int32_t SubIxCnt = data.bX();
    // A simulated link gets the count that matches PID_PARAMS: subindices 5 to 20 are 16 floats.
    if (link.SystemSimulation > 0) SubIxCnt = 20;
    // More than the working copy holds would be written back from nowhere.
    if (SubIxCnt <= 5 || SubIxCnt > PID_MAX_SUBIX) return 1;

    if (CalvRead(link, TCalvObj::PidMode, data) != 0) return 1;
    const uint8_t pid_mode = data.bX();

    // With a count of 21 the loop reads 17 floats, pid[0] to pid[16]. The first 16 are then
    // replaced from PIDParams, so subindex 21 is written with the value just read.
    float pid[PID_MAX_SUBIX - PID_OFFSET + 1] = {};
    for (int32_t i = PID_OFFSET; i <= SubIxCnt; ++i) {
        if (CalvRead(link, TCalvObj::PidParam, data, i) != 0) return 1;
        pid[i - PID_OFFSET] = data.sX();
    }
    for (int i = 0; i < 16; ++i)
        pid[i] = static_cast<float>(PIDParams.*PID_PARAMS[i]);

    // Handle 0 means no bank of ours yet: the name is written first, and the select object then
    // reads back the handle assigned. It stays in PIDParams for CalvaroDisablePid.
    if (PIDParams.BankHandle == 0) {
        if (CalvWriteName(link, TCalvObj::PidName, PidBankName) != 0) return 1;
        if (CalvRead(link, TCalvObj::PidSelect, data) != 0) return 1;
        PIDParams.BankHandle = data.bX();
        if (link.SystemSimulation > 0) PIDParams.BankHandle = FIRST_USER_HANDLE;
    }
    if (PIDParams.BankHandle < FIRST_USER_HANDLE) return 1;

    if (CalvWrite(link, TCalvObj::PidMode, pid_mode) != 0) return 1;
    for (int32_t i = PID_OFFSET; i <= SubIxCnt; ++i)
        if (CalvWriteFloat(link, TCalvObj::PidParam, pid[i - PID_OFFSET], i) != 0) return 1;
    if (int32_t rc = CalvWrite(link, TCalvObj::PidState, 3)) {
        AppendStatus(L"SetupTherm: failed ti initialize PID bank for CalvaroPID Error Code: " +
                     std::to_wstring(rc));
        return 1;
    }
    return 0;
}

int32_t CalvaroDisablePid(TCanComm& link, TPidParams& PIDParams) {
    // Without a handle there is nothing to switch off, which counts as success.
    if (PIDParams.BankHandle == 0) return 0;
    if (CalvWrite(link, TCalvObj::PidSelect, static_cast<uint32_t>(PIDParams.BankHandle)) != 0)
        return 1;
    if (CalvWrite(link, TCalvObj::PidState, 0) != 0) return 1;
    // Cleared only after both writes worked, so a failed call keeps the handle and can be
    // repeated.
    PIDParams.BankHandle = 0;
    return 0;
}

int32_t CalvaroEnableUserPID(TCanComm& link, TKVICalData& cal) {
    // Banks a previous run may have left on; what fails here does not matter.
    for (uint32_t h = 4; h <= 7; ++h) {
        // The state object carries no handle, so each bank is selected before the 0 is written.
        CalvWrite(link, TCalvObj::PidSelect, h);
        CalvWrite(link, TCalvObj::PidState, 0);
    }
    if (CalvWrite(link, TCalvObj::ControlTherm, USER_THERM) != 0) return 1;
    CalvaroEnablePID(link, cal.FS, 0, "CalvaroFSPid");
    CalvaroEnablePID(link, cal.NO, 1, "CalvaroNOPID");
    if (CalvWrite(link, TCalvObj::ReadPriority, 3) != 0)
        AppendStatus(
            L"Failed to set read priority for KVI thermometer channel! The interval is "
            L"unchanged.");
    // The link is used again after this wait, so the caller has to keep it alive for the whole
    // call.
    Sleeper(SWITCH_SETTLE_MS);
    return CalvWrite(link, TCalvObj::ControlRefresh, 1) == 0 ? 0 : 1;
}

int32_t CalvaroDisableUserPID(TCanComm& link, TKVICalData& cal) {
    CalvaroDisablePid(link, cal.FS);
    CalvaroDisablePid(link, cal.NO);
    // A failure here returns without the wait and the refresh, and leaves the read priority as it
    // was.
    if (CalvWrite(link, TCalvObj::ControlTherm, BLOCK_THERM) != 0) return 1;
    CalvWrite(link, TCalvObj::ReadPriority, 0);
    Sleeper(SWITCH_SETTLE_MS);
    return CalvWrite(link, TCalvObj::ControlRefresh, 1) == 0 ? 0 : 1;
}
