#pragma once
// Fault injection of the stand-in, read from a scenario. One directive per line:
//   boot-state N                        first byte of the boot-state object
//   block-temperature T                 the block thermometer's temperature
//   probe-offset D                      probe reading = block temperature + D
//   pid-subindices N                    subindex count the PID bank object reports
//   pid-handle N                        handle a bank name write is given (default: lowest
//                                       free from 3)
//   latency-us N                        time each SDO transfer takes (held by spinning, so
//                                       short latencies are exact)
//   fail CV_Function [nth K] [code C]   fail that function (every call, or its K-th call)
//   fail read|write 0xIIII/S [nth K] [code C]   fail transfers of one object (or the K-th)
//   fail call K [code C]                fail the K-th library call of the run
//   short read 0xIIII/S [nth K] [length L]      answer with L bytes (default 0)
//   short call K [length L]             the K-th call, when it is a read, answers L bytes
//   reading S VALUE [from K] [to L]     0x6010/S reads VALUE (a number, nan, or fail) on its
//                                       K-th to L-th read (default: every read)
//   reading S VALUE at-ms A [for-ms D]  ... on reads from A ms after the node powered up,
//                                       for D ms (default: to the end); a long run's faults
//                                       keep to the clock, whatever the ticks cost
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct TFaultRule {
    enum class Kind { Function, Read, Write, Call, ShortRead, ShortCall, Reading };
    Kind kind;
    std::string function;
    uint16_t index = 0;
    uint16_t sub = 0;
    int nth = 0;          // 0: every matching call
    int to = 0;           // readings: last read of the range (0: open)
    long long atMs = 0;   // readings: from this time after power-up
    long long forMs = 0;  // readings: for this long (0: open)
    int16_t code = 5;
    uint16_t length = 0;
    float value = 0;
    bool readFails = false;
    int seen = 0;  // matching calls so far
};

struct TFaults {
    int bootState = -1;
    float blockTemp = 0;
    float probeOffset = 0;
    int pidSubindices = -1;
    int pidHandle = -1;
    int latencyUs = 0;
    std::vector<TFaultRule> rules;
    std::vector<int> readingsSeen = std::vector<int>(10, 0);

    // The failure code for this call, or 0.
    int16_t Check(int callNo, const std::string& function, uint16_t index, uint16_t sub,
                  bool isWrite);
    // Shortens the answer of a successful read.
    void ShapeAnswer(int callNo, uint16_t index, uint16_t sub, uint16_t* length);
    // Replaces a thermometer reading taken sinceUpMs after power-up; returns a failure code or 0.
    int16_t ApplyReading(uint16_t sub, float& value, long long sinceUpMs);
};

// Throws TScenarioError naming the source, the line number and the line.
TFaults ParseScenario(const std::string& text, const std::string& sourceName);

// Reads KVI_SIM_SCENARIO and KVI_SIM_TRACE once per process (our tools only; the option reads
// no environment). A bad scenario stops the process with a message naming the line.
void StartFromEnvironment();

// Set once the node has been powered up (by Reset or from the environment).
bool& Started();

}  // namespace sim
