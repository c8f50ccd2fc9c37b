#pragma once
// The three system families and everything that differs between them, in one table: code asks
// a family's row, never which family it is.
#include <cstdint>
#include <span>
#include <string>

// System family, from the host executable's name.
enum : int32_t { ORIN_EXE = 1, CALVARO_EXE = 2, GLACERA_EXE = 3 };

struct TKviFamily {
    int32_t Process;              // ORIN_EXE, CALVARO_EXE or GLACERA_EXE; 0 for no family
    const wchar_t* ExeName;       // the host executable's name, lower case, without ".exe"
    const wchar_t* ProgId;        // the host's automation object
    const wchar_t* DataDir;       // the option's data directory, ending in "/"
    int32_t CanNode;              // the temperature controller's node
    const wchar_t* DeviceName;    // the controller's name until it is read from the node
    const wchar_t* ModuleName;    // the controller as a failed connection names it
    const wchar_t* ConfigPrefix;  // the PID bank keys of a probe configuration begin with it
    const wchar_t* CheckName;     // the family's name on kvicheck's command line
    bool StartsNode;              // the controller node must be started (made operational)
    bool HandsOver;               // the probe takes control: table, banks, validation, switch
    bool AsksChamberTemp;         // the host is asked for the chamber temperature at connect
};

// The row of a family; for 0 (no host recognised) the row of no family: no host object, no
// controller node, and the Orin family's data directory and configuration keys.
const TKviFamily& KviFamily(int32_t process);

// The families that exist.
std::span<const TKviFamily> KviFamilies();

// The family of an executable path: its file name, lower-cased and cut at the first ".exe",
// compared whole with the host names. 0 when it is none of them.
int32_t KviFamilyOfExe(const std::wstring& exePath);
