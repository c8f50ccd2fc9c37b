#pragma once
// The option's link back to the host application: the system family from the host
// executable's name, the host's automation object, and the calls the option makes on it.
#include <cstdint>
#include <memory>
#include <string>

#include "core/KviHostLog.h"  // enSEVERITY
#include "platform/Platform.h"

// Sent as the fifth argument of every LogError: currency 5, scaled by 10000.
constexpr int64_t TIMEOUT = 5 * 10000;

extern std::unique_ptr<plat::TAutoObject>& Sceptra;  // the host object; null when not held
extern bool& SceptraLoaded;
extern bool& GetChamberTempValid;
extern std::wstring& dbgMsg;

// The family of an executable path: its file name, lower-cased and cut at the first ".exe",
// compared whole with the three host names. Sets progId to the host's ProgID (or empty).
int32_t SCiFamilyOf(const std::wstring& exePath, std::wstring& progId);

int32_t SCiConnectToSceptra();
int32_t SCiLogError(enSEVERITY severity, const std::wstring& funcName,
                    const std::wstring& errorMessage);
int32_t SCiGetChamberTemperature(double& Temp, int32_t& state);
// Releases the host object (at uninstall and when the library unloads).
void SCiReleaseSceptra();
