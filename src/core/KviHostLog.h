#pragma once
// The host application's log, as the windows reach it. The option connects its host link once;
// without a connection an entry goes nowhere and the result is 1, as without a host.
#include <cstdint>
#include <functional>
#include <string>

// Host log severities (8-bit; sent widened to 32 bits).
enum enSEVERITY : uint8_t {
    INFO_MESSAGE = 0,
    WARNING_MESSAGE = 1,
    ERROR_MESSAGE = 2,
    FATAL_ERROR_MESSAGE = 3,
    INSTRUCTIONAL_MESSAGE = 4,
    NUM_SEVERITY_TYPES = 5
};

using THostLog = std::function<int32_t(enSEVERITY severity, const std::wstring& funcName,
                                       const std::wstring& errorMessage)>;

void SetHostLog(THostLog log);
// The host's result, or 1 when nothing is connected. Throws what the host link throws.
int32_t LogToHost(enSEVERITY severity, const std::wstring& funcName,
                  const std::wstring& errorMessage);
