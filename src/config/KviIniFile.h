#pragma once
// TEMPORARY stand-in for the settings reader's declarations, until the real unit lands.
#include <cstdint>
#include <string>

void dVal(const std::wstring& s, double& x, int32_t& i);

struct TPidParams {
    int32_t BankHandle;
    double NearKp, NearTi, NearTd, MaxOut, MinOut, MinRate, RampKp, RampTi, RampTd, MaxIE, BrkTime,
        BrkRate, RampAcc, TempBW, MinTempE, InitIE;
};

struct TKVICalData {
    TPidParams FS, NO;
    std::wstring ThermTable, MRThermTable;
    double MinR, MaxR;
};

extern TKVICalData KVICalData;
