#pragma once
// The Calvaro temperature controller: its thermometer channels, the objects of its dictionary
// that the option uses, and the routines that read, configure and switch it.
#include <cstdint>
#include <string>
#include <vector>

#include "can/KviComm.h"
#include "config/KviCalData.h"

enum CALV_THERM_TYPE : int32_t {
    BLOCK_THERM = 0,
    BACKUP_THERM = 1,
    NECK_THERM = 2,
    USER_THERM = 3,
    SWITCH_THERM = 4,
    FIRST_STAGE_THERM = 5,
    SECOND_STAGE_THERM = 6,
    MAGNET_THERM = 7,
    CONTROL_THERM = 8,
    OPTION_THERM = 9
};

constexpr int8_t USER_THERM_IDX = 3;
constexpr double NO_ORIN_READING = -9999.0;
constexpr uint8_t DOMAIN_ARRAY = 255;
constexpr int16_t DOMAIN_SIZE = 256;

// Subindex of the readings object per channel; 0 where the channel has none. The two stage
// thermometers are crossed on the controller.
constexpr uint8_t CALV_THERM_SUBIX[10] = {1, 2, 3, 4, 5, 7, 6, 8, 0, 9};

// The controller objects the option touches.
enum class TCalvObj {
    ThermReading,    // 0x6010/1..9, per channel
    ControlRefresh,  // 0x6020/4 := 1 after a switch of the control thermometer
    PidSubCount,     // 0x6025/0
    PidName,         // 0x6025/1, name and a zero byte
    PidSelect,       // 0x6025/2, system bank number or handle; read back: handle assigned
    PidState,        // 0x6025/3, 3 on, 0 off
    PidMode,         // 0x6025/4
    PidParam,        // 0x6025/5..21, one float each in TPidParams order
    ControlTherm,    // 0x6038/7, a CALV_THERM_TYPE
    ProbeState,      // 0x6054/2, 4 on, 1 off
    TableChannel,    // 0x6800/1
    TableDone,       // 0x6800/4 := 1
    TableName,       // 0x6800/5, name and a zero byte
    TableLen,        // 0x6800/6
    TableResLin,     // 0x6800/7
    TableTempLin,    // 0x6800/8
    PointNo,         // 0x6801/1
    PointRes,        // 0x6801/2
    PointTemp,       // 0x6801/3
    ReadPriority,    // 0x6B00/1
};

struct TCalvObject {
    TCalvObj Id;
    uint16_t Index;
    uint8_t SubIx;  // the first one where the object spans several
    uint8_t Width;  // data bytes; 0 for a name, which is as long as its text plus one
};

constexpr TCalvObject CALV_OBJECTS[] = {
    {TCalvObj::ThermReading, 0x6010, 1, 4}, {TCalvObj::ControlRefresh, 0x6020, 4, 1},
    {TCalvObj::PidSubCount, 0x6025, 0, 1},  {TCalvObj::PidName, 0x6025, 1, 0},
    {TCalvObj::PidSelect, 0x6025, 2, 1},    {TCalvObj::PidState, 0x6025, 3, 1},
    {TCalvObj::PidMode, 0x6025, 4, 1},      {TCalvObj::PidParam, 0x6025, 5, 4},
    {TCalvObj::ControlTherm, 0x6038, 7, 1}, {TCalvObj::ProbeState, 0x6054, 2, 1},
    {TCalvObj::TableChannel, 0x6800, 1, 1}, {TCalvObj::TableDone, 0x6800, 4, 1},
    {TCalvObj::TableName, 0x6800, 5, 0},    {TCalvObj::TableLen, 0x6800, 6, 1},
    {TCalvObj::TableResLin, 0x6800, 7, 1},  {TCalvObj::TableTempLin, 0x6800, 8, 1},
    {TCalvObj::PointNo, 0x6801, 1, 1},      {TCalvObj::PointRes, 0x6801, 2, 4},
    {TCalvObj::PointTemp, 0x6801, 3, 4},    {TCalvObj::ReadPriority, 0x6B00, 1, 2},
};

constexpr const TCalvObject& CalvObject(TCalvObj id) {
    return CALV_OBJECTS[static_cast<int>(id)];
}
static_assert(CalvObject(TCalvObj::ReadPriority).Index == 0x6B00, "table follows the enumeration");

// The first parameter subindex of a PID bank and the most the working copy holds.
constexpr int32_t PID_OFFSET = 5;
constexpr int32_t PID_MAX_SUBIX = 21;

// 0 and a fresh reading in `value`; 1 and NO_ORIN_READING when the read failed or the channel
// has no reading.
int32_t CalvaroReadTherm(TCanComm& link, int32_t therm_no, float& value);

// The calibration list, read as config/KviCalTable.h reads it: entries 2 and 3 the
// linearisation codes, then resistance and temperature per point from entry 5; the table is
// stored under TableName (the probe's serial number). Result 0, or 1 on any failure.
int32_t CalvaroSendCalTable(TCanComm& link, int32_t Channel,
                            const std::vector<std::wstring>& TempCalTable,
                            const std::wstring& TableName);
// Downloads the probe's table and switches the probe thermometer on.
int32_t CalvaroSetupTherm(TCanComm& link, const std::vector<std::wstring>& TempCalTable,
                          const std::wstring& TableName);
int32_t CalvaroDisableTherm(TCanComm& link);

int32_t CalvaroEnablePID(TCanComm& link, TPidParams& PIDParams, int32_t PidBank,
                         const std::string& PidBankName);
int32_t CalvaroDisablePid(TCanComm& link, TPidParams& PIDParams);
// Control to the probe thermometer with the probe's two banks, and back to the block.
int32_t CalvaroEnableUserPID(TCanComm& link, TKVICalData& cal);
int32_t CalvaroDisableUserPID(TCanComm& link, TKVICalData& cal);
