#pragma once
// Taking the probe thermometer into temperature control: the calibration list, the
// validation against the block thermometer, and the handover. The three operations are
// methods of TCanComm (can/KviComm.h); these are their shared pieces.
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t READINGS_TO_AVG = 5;
constexpr float MAX_THERM_DELTA = 50.0f;

// A probe calibration list with 7 or more items was found by the last SetupTherm.
extern bool HaveThermometer;

// Splits comma-separated text: commas separate items; outside double quotes, blanks and
// control characters end an item too and are skipped around separators; a quoted item runs to
// its closing quote, with a doubled quote standing for one; ",," gives an empty item and a
// comma at the very end a final empty one.
std::vector<std::wstring> SplitCommaText(const std::wstring& text);

// A value as a general-format number (up to 15 significant digits), with the locale's
// decimal separator: -9999, 0, 4.19999980926514.
std::wstring FormatGeneral(double value);
