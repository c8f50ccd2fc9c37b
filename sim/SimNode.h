#pragma once
// The temperature-controller stand-in behind our cancomm.dll: a simulated CANopen node with
// fault injection from a scenario and a call trace. The same code builds as a static library
// for the native tests and as cancomm.dll for Wine.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// A scenario line the stand-in does not understand.
class TScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Nodes 2 and 21 are on the bus. SDO transfers check the data length against the object and
// answer with a CiA 301 abort code (its low word) when they refuse. The probe thermometer
// (0x6010/4) reads the block temperature plus the scenario's offset, clamped to the
// temperature span of the table downloaded for channel 3, once that table is complete and the
// probe thermometer is on; before that its reads are refused.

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

// The raw value of an object of the controller (node 2), as last written or preset; empty when
// the object is unknown. The PID banks are not plain objects: see Bank.
std::vector<uint8_t> Object(uint16_t index, uint8_t sub);
void SetObject(uint16_t index, uint8_t sub, const std::vector<uint8_t>& value);
// The same for any node on the bus: 2, the controller, and 21, the other families' module.
std::vector<uint8_t> NodeObject(uint8_t node, uint16_t index, uint8_t sub);
void SetNodeObject(uint8_t node, uint16_t index, uint8_t sub, const std::vector<uint8_t>& value);

// A PID bank of the controller: system banks 0 and 1, and banks created by a name write under
// handles from 3 (the lowest free one; a name already held selects that bank). Switching one of
// those off deletes it and frees its handle.
struct TSimBank {
    std::string name;
    uint8_t mode = 0;
    uint8_t state = 0;          // 3 on, 0 off
    std::vector<float> params;  // params[i] is subindex i + 5
};
std::optional<TSimBank> Bank(uint8_t handle);

// The calibration table store of one channel. `complete` once 0x6800/4 closed a download
// whose points 1 to count are all in; a new download for the channel opens it again.
struct TSimTable {
    uint8_t count = 0;
    uint8_t resLin = 0;
    uint8_t tempLin = 0;
    std::string name;
    bool complete = false;
    std::map<uint8_t, std::pair<float, float>> points;  // point -> resistance, temperature
};
TSimTable CalTable(uint8_t channel);

// 0x6054/2: 4 on (refused until the channel 3 table is complete), 1 off.
uint8_t ProbeState();
// The control thermometer in effect: 0x6038/7 selects it (the probe thermometer only while it
// is on), the control refresh 0x6020/4 := 1 puts the selection into effect.
uint8_t ControlThermometer();

// Counts of calls so far, for tests.
int CallCount();

}  // namespace sim
