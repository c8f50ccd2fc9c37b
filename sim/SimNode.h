#pragma once
// The temperature-controller stand-in behind our cancomm.dll: a simulated CANopen node with
// fault injection from a scenario and a call trace. The same code builds as a static library
// for the native tests and as cancomm.dll for Wine.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// A scenario line the stand-in does not understand.
class TScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Powers the node up afresh: object dictionary at its defaults, no faults, trace emptied.
void Reset();

// Applies a scenario (several lines; '#' starts a comment). Throws TScenarioError naming the
// line number and text of the first line it does not understand; nothing is applied then.
void LoadScenario(const std::string& text, const std::string& sourceName = "scenario");

// One line per CV_ call, as a person reads it.
const std::vector<std::string>& Trace();
void ClearTrace();
// Also appends every trace line to this file (empty: none).
void SetTraceFile(const std::string& path);

// The block temperature the node regulates to, in its own temperature units.
void SetBlockTemperature(float kelvin);

// The raw value of an object, as last written or preset; empty when the object is unknown.
std::vector<uint8_t> Object(uint16_t index, uint8_t sub);
void SetObject(uint16_t index, uint8_t sub, const std::vector<uint8_t>& value);

// Counts of calls so far, for tests.
int CallCount();

}  // namespace sim
