#pragma once
// The probe's calibration records: its two PID parameter banks and its thermometer tables, as
// the probe configuration file gives them.
#include <cstdint>
#include <string>

// One PID parameter bank. The sixteen doubles go to the controller in exactly this order.
struct TPidParams {
    static constexpr int PARAM_COUNT = 16;

    int32_t BankHandle = 0;  // the controller's handle while the bank is allocated, else 0
    double NearKp = 0, NearTi = 0, NearTd = 0, MaxOut = 0, MinOut = 0, MinRate = 0, RampKp = 0,
           RampTi = 0, RampTd = 0, MaxIE = 0, BrkTime = 0, BrkRate = 0, RampAcc = 0, TempBW = 0,
           MinTempE = 0, InitIE = 0;

    // The i-th of the sixteen doubles in field order (0 = NearKp ... 15 = InitIE).
    double& Param(int i);
    double Param(int i) const;
    // The field's name as its key suffix in the configuration file, and its default.
    static const wchar_t* ParamName(int i);
    static double ParamDefault(int i);
};

// The current probe's calibration data.
struct TKVICalData {
    TPidParams FS;  // fast-settle bank, enabled first (bank 0)
    TPidParams NO;  // no-overshoot bank, enabled second (bank 1)
    std::wstring ThermTable;
    std::wstring MRThermTable;
    double MinR = 0;
    double MaxR = 0;
    // The probe these are of: its serial number, the name its table is downloaded under.
    std::wstring Serial;
};
