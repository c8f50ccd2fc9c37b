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

// The host's automation object and what connecting to it found.
struct THostLink {
    std::unique_ptr<plat::TAutoObject> Sceptra;  // the host object; null when not held
    bool SceptraLoaded = false;
    bool GetChamberTempValid = false;
    std::wstring dbgMsg;
    int32_t OptionID = 0;  // the host's handle for the option
};

// The family of an executable path: its file name, lower-cased and cut at the first ".exe",
// compared whole with the three host names. Sets progId to the host's ProgID (or empty).
int32_t SCiFamilyOf(const std::wstring& exePath, std::wstring& progId);

// Connects `host` to the automation object of the host we run in, whose family it sets in
// ParentProcess.
int32_t SCiConnectToSceptra(THostLink& host, int32_t& ParentProcess);
int32_t SCiLogError(THostLink& host, enSEVERITY severity, const std::wstring& funcName,
                    const std::wstring& errorMessage);
int32_t SCiGetChamberTemperature(THostLink& host, double& Temp, int32_t& state);
// Releases the host object (at uninstall and when the library unloads).
void SCiReleaseSceptra(THostLink& host);
