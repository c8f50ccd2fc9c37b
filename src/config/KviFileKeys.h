#pragma once
// The key names of the option's two files in one place: the install's loaders read them, and
// kvicheck checks the files against the same names, so the two cannot drift apart.

// The settings file KVI.ini.
inline constexpr const wchar_t* KEY_SIMULATION = L"SIMULATION";
inline constexpr const wchar_t* KEY_KVI_SERIAL = L"KVI SERIAL";
inline constexpr const wchar_t* KEY_RECORD_DAYS = L"RECORD DAYS";
inline constexpr const wchar_t* KEY_VALIDATION_TOLERANCE = L"VALIDATION TOLERANCE";
inline constexpr const wchar_t* KEY_FALLBACK_COUNT = L"FALLBACK COUNT";
inline constexpr const wchar_t* KEY_METRICS_FILE = L"METRICS FILE";
// Every key the install reads from KVI.ini, in the order it reads them.
inline constexpr const wchar_t* SETTINGS_KEYS[] = {KEY_SIMULATION,     KEY_KVI_SERIAL,
                                                   KEY_RECORD_DAYS,    KEY_VALIDATION_TOLERANCE,
                                                   KEY_FALLBACK_COUNT, KEY_METRICS_FILE};

// The probe configuration <serial>.cfg: the sections of the two PID banks (each after the
// family's prefix, CA_ and so on), then the calibration table and the one read but not used.
inline constexpr const wchar_t* BANK_SECTIONS[2] = {L"FSETTLE_PID", L"NOOSHOOT_PID"};
inline constexpr const wchar_t* KEY_THERM_TABLE = L"THERM:TABLE";
inline constexpr const wchar_t* KEY_MR_THERM = L"THERM:MR THERM";
