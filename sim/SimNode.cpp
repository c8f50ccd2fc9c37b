// The simulated temperature-controller node and the CV_ functions over it.
#include "sim/SimNode.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "can/CVCopInterface.h"
#include "sim/SimFaults.h"

namespace sim {
namespace {

using TKey = std::pair<uint16_t, uint8_t>;
using TDict = std::map<TKey, std::vector<uint8_t>>;

// SDO abort codes the node answers with (the low word of the CiA 301 codes).
constexpr int16_t ABORT_TIMEOUT = 0x0504;      // no node answers
constexpr int16_t ABORT_LENGTH = 0x0607;       // data length does not match the object
constexpr int16_t ABORT_NO_OBJECT = 0x0602;    // object does not exist
constexpr int16_t ABORT_NO_SUBINDEX = 0x0609;  // subindex does not exist
constexpr int16_t ABORT_STATE = 0x0800;        // refused in the present state or value range

constexpr uint8_t CONTROLLER = 2;  // the Calvaro temperature controller
constexpr uint8_t MODULE = 21;     // the other families' module

// The whole state of the simulated node and of the board library over it. Reset assigns a fresh
// one, so a new field returns to its initializer there by itself; what must outlive a reset, as
// traceFile does, has to be carried over by hand.
struct TNodeState {
    std::map<uint8_t, TDict> nodes;  // the nodes on the bus and their plain objects
    uint16_t board = 0;              // handle of the open board, 0 when none
    bool interfaceUp = false;
    std::map<uint8_t, bool> added;
    std::map<uint8_t, bool> operational;
    float blockTemp = 300.0f;
    // The controller's PID banks: system banks 0 and 1, our banks by handle from 3.
    std::map<uint8_t, TSimBank> banks;
    uint8_t selectedBank = 0;
    // The calibration table store, by channel, and the download in progress.
    std::map<uint8_t, TSimTable> tables;
    uint8_t tableChannel = 0;
    uint8_t pointNo = 0;
    uint8_t probeState = 1;
    uint8_t controlPending = 0;  // 0x6038/7, applied by the control refresh
    uint8_t controlActive = 0;
    std::vector<std::string> trace;
    std::string traceFile;
    int calls = 0;
    TFaults faults;
    // Set when the state is constructed, so Reset also restarts the clock that timed readings are
    // measured against.
    std::chrono::steady_clock::time_point poweredUp = std::chrono::steady_clock::now();
};

TNodeState& N() {
    static TNodeState n;
    return n;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

float AsFloat(const uint8_t* data) {
    float f;
    std::memcpy(&f, data, 4);
    return f;
}

// Data lengths the controller accepts on a write; 0: a name closed by a zero byte.
int WriteWidth(uint16_t index, uint8_t sub) {
    // A result of -1 makes Write answer that the object does not exist, before a handler sees the
    // data. An object that is to become writable needs its width here as well as its handling in
    // WriteController or WriteBank.
    switch (index) {
        case 0x6020:
            return sub == 4 ? 1 : -1;
        case 0x6038:
            return sub == 7 ? 1 : -1;
        case 0x6054:
            return sub == 2 ? 1 : -1;
        case 0x6B00:
            return sub == 1 ? 2 : -1;
        case 0x6800:
            return sub == 5 ? 0 : (sub == 1 || (sub >= 4 && sub <= 8)) ? 1 : -1;
        case 0x6801:
            return sub == 1 ? 1 : (sub == 2 || sub == 3) ? 4 : -1;
        case 0x6025:
            // Subindex 0 gets a width of one byte although it is read only, so that the refusal
            // comes from WriteBank as ABORT_STATE and not as a missing object. From 5 on the
            // values are floats.
            return sub == 1 ? 0 : sub <= 4 ? 1 : 4;
        default:
            return -1;
    }
}

int PidSubindices() {
    // A scenario may set 0, which counts as set; only a negative value means the default of 20,
    // which covers the 16 parameters at subindices 5 to 20.
    return N().faults.pidSubindices >= 0 ? N().faults.pidSubindices : 20;
}

void Defaults(TNodeState& n) {
    n.nodes.clear();
    auto& c = n.nodes[CONTROLLER];
    c[{0x2000, 0}] = {0};
    c[{0x1008, 0}] = Bytes("Corvane Calvaro");
    c[{0x1009, 0}] = Bytes("HW 2.1");
    c[{0x100A, 0}] = Bytes("SW 4.07");
    c[{0x6038, 7}] = {0};
    c[{0x6054, 2}] = {1};
    auto& m = n.nodes[MODULE];
    m[{0x2000, 0}] = {0};
    m[{0x1008, 0}] = Bytes("Corvane Torvex Module");
    m[{0x1009, 0}] = Bytes("HW 1.3");
    m[{0x100A, 0}] = Bytes("SW 2.02");

    static const float kSystemBank[16] = {2.5f, 100, 200, 40, -20, 1, 150.1f, 45.1f,
                                          0.1f, 500, 10,  1,  30,  4, 5,      1};
    n.banks.clear();
    for (uint8_t b = 0; b <= 1; ++b) {
        TSimBank& bank = n.banks[b];
        bank.name = b == 0 ? "SystemFS" : "SystemNO";
        bank.mode = 1;
        bank.state = b == 0 ? 3 : 0;
        bank.params.assign(kSystemBank, kSystemBank + 16);
        bank.params.push_back(0.0f);  // subindex 21, where the object has one
        // Sized for subindices 5 to 255, entries 0 to 250, so params[sub - 5] stays inside the
        // vector for a one-byte subindex from 5 on, however many subindices the scenario reports.
        bank.params.resize(255 - 4, 0.0f);
    }
}

std::string Hex(const uint8_t* data, size_t len) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
        s += b;
    }
    return s;
}

void Log(const std::string& line) {
    auto& n = N();
#ifndef CANCOMM_DLL
    // Only tests linked with the node read the trace in memory; in cancomm.dll nothing can,
    // and a long host session would grow it without end.
    n.trace.push_back(line);
#endif
    if (!n.traceFile.empty()) {
        // Opened and closed for each line, so the line has been handed to the file by the time the
        // CV_ call returns. When the file cannot be opened the line is left out and the call goes
        // on.
        if (std::FILE* f = std::fopen(n.traceFile.c_str(), "ab")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

std::string Obj(uint16_t index, uint16_t sub) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%04X/%u", index, sub);
    return b;
}

// Once a table is in and the probe thermometer is on, the probe reads the block temperature
// (plus the scenario's offset) clamped to the temperature span of the downloaded table: the
// controller cannot read a resistance outside its calibration.
bool ProbeReading(float& value) {
    auto& n = N();
    // State 4 is granted only while the channel 3 table is complete. The test for points below
    // still keeps begin() from being dereferenced on an empty map.
    if (n.probeState != 4) return false;
    const TSimTable& t = n.tables[3];
    if (t.points.empty()) return false;
    float lo = t.points.begin()->second.second, hi = lo;
    for (const auto& [k, p] : t.points) {
        lo = std::fmin(lo, p.second);
        hi = std::fmax(hi, p.second);
    }
    // With a table from 280 to 320, a block at 300 and an offset of 25, the sum 325 is cut to 320;
    // an offset of -5 passes as 295.
    value = std::fmin(std::fmax(n.blockTemp + n.faults.probeOffset, lo), hi);
    return true;
}

int16_t ReadBank(uint16_t sub, uint16_t* length, uint8_t* data) {
    auto& n = N();
    // Subindices 0 and 2 are answered before the bank is looked up, so they can be read even when
    // the selected handle has no bank, for example after that bank was switched off.
    if (sub == 0) {
        data[0] = static_cast<uint8_t>(PidSubindices());
        *length = 1;
        return 0;
    }
    if (sub == 2) {
        data[0] = n.selectedBank;
        *length = 1;
        return 0;
    }
    if (sub > PidSubindices()) return ABORT_NO_SUBINDEX;
    auto it = n.banks.find(n.selectedBank);
    if (it == n.banks.end()) return ABORT_STATE;
    const TSimBank& b = it->second;
    if (sub == 1) {
        std::memcpy(data, b.name.c_str(), b.name.size() + 1);
        *length = static_cast<uint16_t>(b.name.size() + 1);
    } else if (sub <= 4) {
        data[0] = sub == 3 ? b.state : b.mode;
        *length = 1;
    } else {
        std::memcpy(data, &b.params[sub - 5], 4);
        *length = 4;
    }
    return 0;
}

// Relies on the length check in Write: data holds a name closed by a zero byte, one byte, or four
// bytes, as the subindex demands.
int16_t WriteBank(uint16_t sub, const uint8_t* data) {
    auto& n = N();
    if (sub == 0) return ABORT_STATE;  // read only
    if (sub == 1) {
        // A bank name makes the controller create a bank under a new handle, as a copy of the
        // selected one, and select it; a name it holds already selects that bank again.
        std::string name(reinterpret_cast<const char*>(data));
        // Only handles from 3 are compared, so writing "SystemFS" creates a bank of that name and
        // does not select system bank 0.
        for (const auto& [h, b] : n.banks)
            if (h >= 3 && b.name == name) {
                n.selectedBank = h;
                return 0;
            }
        // A handle given by the scenario is used as it is, without the search, and replaces a bank
        // already stored under it. Otherwise the search takes the first free one of 3 to 7: with 3
        // and 4 in use, 5.
        int handle = n.faults.pidHandle;
        for (int h = 3; handle < 0 && h <= 7; ++h)
            if (!n.banks.count(static_cast<uint8_t>(h))) handle = h;
        if (handle < 0) return ABORT_STATE;  // no room for another bank
        // The source is copied before the new entry is stored. When the selected handle has no
        // bank, system bank 0 serves as the source. The copy starts switched off whatever state
        // its source has.
        auto from = n.banks.find(n.selectedBank);
        TSimBank bank = from != n.banks.end() ? from->second : n.banks[0];
        bank.name = name;
        bank.state = 0;
        n.banks[static_cast<uint8_t>(handle)] = bank;
        n.selectedBank = static_cast<uint8_t>(handle);
        return 0;
    }
    if (sub == 2) {
        n.selectedBank = data[0];
        return 0;
    }
    if (sub > PidSubindices()) return ABORT_NO_SUBINDEX;
    auto it = n.banks.find(n.selectedBank);
    if (sub == 3) {
        // Switching off a bank that is not there is nothing to do; our banks go when off.
        if (it == n.banks.end()) return data[0] == 0 ? 0 : ABORT_STATE;
        it->second.state = data[0];
        // System banks stay in the map with state 0. selectedBank keeps the erased handle, so the
        // client has to select another bank or write a name before it can use parameters again.
        if (data[0] == 0 && it->first >= 3) n.banks.erase(it);
        return 0;
    }
    if (it == n.banks.end()) return ABORT_STATE;
    if (sub == 4)
        it->second.mode = data[0];
    else
        it->second.params[sub - 5] = AsFloat(data);
    return 0;
}

// The calibration table store and the switches of the controller.
int16_t WriteController(uint16_t index, uint16_t sub, uint16_t length, const uint8_t* data) {
    auto& n = N();
    const uint8_t v = data[0];
    // The table of the channel chosen before this write. Subindex 1 of 0x6800 changes the channel,
    // so that case goes through n.tables[v] and not through t.
    TSimTable& t = n.tables[n.tableChannel];
    if (index == 0x6800) {
        switch (sub) {
            case 1:
                if (v > 9) return ABORT_STATE;
                n.tableChannel = v;
                n.tables[v].complete = false;
                n.pointNo = 0;
                return 0;
            case 4: {
                if (v != 1 || t.count == 0) return ABORT_STATE;
                // With a count of 3 and only points 1 and 3 in, point 2 is missing and the write
                // is refused. k is an int because a uint8_t could not pass a count of 255, and the
                // loop would not end.
                for (int k = 1; k <= t.count; ++k)
                    if (!t.points.count(static_cast<uint8_t>(k))) return ABORT_STATE;
                t.complete = true;
                return 0;
            }
            case 5:
                t.name.assign(reinterpret_cast<const char*>(data));
                return 0;
            case 6:
                if (v == 0) return ABORT_STATE;
                t.count = v;
                return 0;
            case 7:
            case 8:
                if (v > 3) return ABORT_STATE;
                (sub == 7 ? t.resLin : t.tempLin) = v;
                return 0;
            default:
                return ABORT_NO_SUBINDEX;
        }
    }
    if (index == 0x6801) {
        if (sub == 1) {
            // The count has to be written first: while it is 0, every point number is refused.
            if (v == 0 || v > t.count) return ABORT_STATE;
            n.pointNo = v;
            return 0;
        }
        if (n.pointNo == 0) return ABORT_STATE;
        auto& p = t.points[n.pointNo];
        (sub == 2 ? p.first : p.second) = AsFloat(data);
        return 0;
    }
    if (index == 0x6054) {
        // The probe thermometer needs its table before it can be switched on.
        if (v == 4 && !n.tables[3].complete) return ABORT_STATE;
        if (v > 4) return ABORT_STATE;
        n.probeState = v;
        return 0;
    }
    if (index == 0x6038) {
        // Values 0 to 7 and 9 pass, 3 only while the probe thermometer is on. The check is made at
        // selection; the refresh through 0x6020/4 takes the pending value without testing it
        // again.
        if (v > 9 || v == 8 || (v == 3 && n.probeState != 4)) return ABORT_STATE;
        n.controlPending = v;
        return 0;
    }
    if (index == 0x6020) {
        if (v != 1) return ABORT_STATE;
        n.controlActive = n.controlPending;
        return 0;
    }
    (void)length;
    return 0;  // 0x6B00: the read priority is only kept
}

int16_t Read(uint8_t node, uint16_t index, uint16_t sub, uint16_t* length, uint8_t* data) {
    auto& n = N();
    *length = 0;
    auto nodeIt = n.nodes.find(node);
    if (nodeIt == n.nodes.end()) return ABORT_TIMEOUT;
    if (node == CONTROLLER && index == 0x6010) {
        if (sub < 1 || sub > 9) return ABORT_NO_SUBINDEX;
        float v = n.blockTemp;
        // A refused probe read returns here and never reaches ApplyReading, so the scenario's
        // reading rules do not see it.
        if (sub == 4 && !ProbeReading(v)) return ABORT_STATE;  // no probe thermometer
        const auto up = std::chrono::steady_clock::now() - n.poweredUp;
        const long long upMs = std::chrono::duration_cast<std::chrono::milliseconds>(up).count();
        if (int16_t rc = n.faults.ApplyReading(sub, v, upMs)) return rc;
        std::memcpy(data, &v, 4);
        *length = 4;
        return 0;
    }
    if (node == CONTROLLER && index == 0x6025) return ReadBank(sub, length, data);
    auto it = nodeIt->second.find({index, uint8_t(sub)});
    // The key above was built from the low byte alone: subindex 0x0107 would find subindex 7, so
    // wider values are refused before the result is used.
    if (sub > 255 || it == nodeIt->second.end()) return ABORT_NO_OBJECT;
    size_t len = it->second.size();
    std::memcpy(data, it->second.data(), len);
    *length = static_cast<uint16_t>(len);
    return 0;
}

int16_t Write(int32_t node, uint16_t index, uint16_t sub, uint16_t length, const uint8_t* data) {
    auto& n = N();
    // The range is tested before narrowing; node 258 would otherwise become node 2.
    if (node < 0 || node > 255 || !n.nodes.count(static_cast<uint8_t>(node))) return ABORT_TIMEOUT;
    if (node != CONTROLLER || sub > 255) return ABORT_NO_OBJECT;
    const int width = WriteWidth(index, static_cast<uint8_t>(sub));
    if (width < 0) return ABORT_NO_OBJECT;
    // A name needs exactly one zero byte, at its end: the bytes 41 42 00 with length 3 pass, 41 00
    // 42 00 do not, nor does an empty write. Other objects must match their width exactly.
    if (width == 0 ? (length == 0 || length > 256 || data[length - 1] != 0 ||
                      std::memchr(data, 0, length) != data + length - 1)
                   : length != width)
        return ABORT_LENGTH;
    int16_t rc = index == 0x6025 ? WriteBank(sub, data) : WriteController(index, sub, length, data);
    // An accepted write is kept as a plain object too, for Object and later SDO reads. Bank writes
    // are left out because ReadBank answers from the banks; a refused write leaves the old value.
    if (rc == 0 && index != 0x6025)
        n.nodes[CONTROLLER][{index, uint8_t(sub)}] = std::vector<uint8_t>(data, data + length);
    return rc;
}

}  // namespace

bool& Started() {
    static bool started = false;
    return started;
}

void Reset() {
    Started() = true;
    auto& n = N();
    std::string traceFile = n.traceFile;
    // Drops the board handle, call count and faults as well, so a client has to open the board
    // again after a reset.
    n = TNodeState();
    n.traceFile = traceFile;
    Defaults(n);
}

void LoadScenario(const std::string& text, const std::string& sourceName) {
    // Parsed into a local first, so an exception leaves the running faults and objects as they
    // were. On success the new set replaces the old rules together with their counters.
    TFaults f = ParseScenario(text, sourceName);
    N().faults = f;
    if (f.bootState >= 0)
        for (auto& [node, dict] : N().nodes)
            dict[{0x2000, 0}] = {uint8_t(f.bootState)};
    // Zero or less leaves the current temperature, since 0 is what a scenario without that
    // directive carries.
    if (f.blockTemp > 0) N().blockTemp = f.blockTemp;
}

const std::vector<std::string>& Trace() {
    return N().trace;
}
void ClearTrace() {
    std::vector<std::string>().swap(N().trace);  // long runs clear it to keep memory flat
}
void SetTraceFile(const std::string& path) {
    N().traceFile = path;
}
void SetBlockTemperature(float kelvin) {
    N().blockTemp = kelvin;
}

std::vector<uint8_t> NodeObject(uint8_t node, uint16_t index, uint8_t sub) {
    auto& nodes = N().nodes;
    auto n = nodes.find(node);
    if (n == nodes.end()) return {};
    auto it = n->second.find({index, sub});
    return it == n->second.end() ? std::vector<uint8_t>() : it->second;
}

void SetNodeObject(uint8_t node, uint16_t index, uint8_t sub, const std::vector<uint8_t>& value) {
    N().nodes[node][{index, sub}] = value;
}

std::vector<uint8_t> Object(uint16_t index, uint8_t sub) {
    return NodeObject(CONTROLLER, index, sub);
}

void SetObject(uint16_t index, uint8_t sub, const std::vector<uint8_t>& value) {
    SetNodeObject(CONTROLLER, index, sub, value);
}

std::optional<TSimBank> Bank(uint8_t handle) {
    auto it = N().banks.find(handle);
    if (it == N().banks.end()) return std::nullopt;
    return it->second;
}

TSimTable CalTable(uint8_t channel) {
    return N().tables[channel];
}

uint8_t ProbeState() {
    return N().probeState;
}

uint8_t ControlThermometer() {
    return N().controlActive;
}

int CallCount() {
    return N().calls;
}

// Every call passes here: counts it, injects configured faults and latency.
int16_t Enter(const char* function, uint16_t index, uint16_t sub, bool isWrite) {
    auto& n = N();
    // Counted before the check, so the first library call of a run is number 1, and failed calls
    // are counted too.
    ++n.calls;
    return n.faults.Check(n.calls, function, index, sub, isWrite);
}

}  // namespace sim

using sim::Log;

namespace {
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
    char b[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(b, sizeof b, fmt, ap);
    va_end(ap);
    return b;
}
void EnsureStarted() {
    sim::StartFromEnvironment();
}
}  // namespace

extern "C" {

int16_t CV_STDCALL CV_InitBoard(uint16_t* board, uint16_t a, uint16_t b, uint8_t c, uint8_t d) {
    EnsureStarted();
    auto& n = sim::N();
    // A code from the scenario skips the rest and is returned as it stands; the calls below follow
    // the same pattern. On failure *board keeps the caller's value, which the log line prints.
    int16_t rc = sim::Enter("CV_InitBoard", 0, 0, false);
    if (rc == 0) {
        n.board = 1;
        *board = n.board;
    }
    Log(Fmt("CV_InitBoard(board -> %u, %u, %u, %u, %u) = %d", *board, a, b, c, d, rc));
    return rc;
}

int16_t CV_STDCALL CV_InitInterface(uint16_t board, uint8_t table, uint8_t index) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_InitInterface", 0, 0, false);
    if (rc == 0 && board != sim::N().board) rc = 1;
    if (rc == 0) sim::N().interfaceUp = true;
    Log(Fmt("CV_InitInterface(board %u, %u, %u) = %d", board, table, index, rc));
    return rc;
}

int16_t CV_STDCALL CV_AddNode(uint16_t board, uint8_t node, uint16_t type, uint16_t profile,
                              uint16_t guard, uint16_t life) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_AddNode", 0, 0, false);
    // Board, interface, node and search build on each other: without CV_InitInterface no node can
    // be added, and CV_SearchNode then finds none.
    if (rc == 0 && (board != sim::N().board || !sim::N().interfaceUp)) rc = 1;
    if (rc == 0) sim::N().added[node] = true;
    Log(Fmt("CV_AddNode(board %u, node %u, %u, %u, %u, %u) = %d", board, node, type, profile, guard,
            life, rc));
    return rc;
}

int16_t CV_STDCALL CV_SearchNode(uint16_t board, uint8_t node) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_SearchNode", 0, 0, false);
    // Only a registered node that is on the bus answers.
    if (rc == 0 &&
        (board != sim::N().board || !sim::N().added[node] || !sim::N().nodes.count(node)))
        rc = 2;
    Log(Fmt("CV_SearchNode(board %u, node %u) = %d", board, node, rc));
    return rc;
}

int16_t CV_STDCALL CV_SetOperational(uint16_t board, uint8_t node) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_SetOperational", 0, 0, false);
    if (rc == 0 && board != sim::N().board) rc = 1;
    if (rc == 0) sim::N().operational[node] = true;
    Log(Fmt("CV_SetOperational(board %u, node %u) = %d", board, node, rc));
    return rc;
}

int16_t CV_STDCALL CV_ReadSDO(uint16_t board, uint8_t node, uint8_t sdoNum, uint16_t index,
                              uint16_t subIndex, uint16_t* length, uint8_t* data,
                              uint8_t* errorCode4) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_ReadSDO", index, subIndex, false);
    *length = 0;
    if (rc == 0 && board != sim::N().board) rc = 1;
    if (rc == 0) rc = sim::Read(node, index, subIndex, length, data);
    // Runs only after a successful read, so a refusal keeps its own result. CallCount still gives
    // this call's number, counted in Enter.
    if (rc == 0) sim::N().faults.ShapeAnswer(sim::CallCount(), index, subIndex, length);
    if (errorCode4) std::memset(errorCode4, 0, 4);
    Log(Fmt("CV_ReadSDO(board %u, node %u, sdo %u, %s) = %d, len %u%s%s", board, node, sdoNum,
            sim::Obj(index, subIndex).c_str(), rc, *length, rc == 0 && *length ? ", data " : "",
            rc == 0 ? sim::Hex(data, *length).c_str() : ""));
    return rc;
}

int16_t CV_STDCALL CV_WriteSDO(uint16_t board, int32_t node, uint8_t sdoNum, uint16_t index,
                               uint16_t subIndex, uint16_t length, uint8_t* data,
                               uint8_t* errorCode4) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_WriteSDO", index, subIndex, true);
    if (rc == 0 && board != sim::N().board) rc = 1;
    if (rc == 0) rc = sim::Write(node, index, subIndex, length, data);
    if (errorCode4) std::memset(errorCode4, 0, 4);
    Log(Fmt("CV_WriteSDO(board %u, node %d, sdo %u, %s, len %u, data %s) = %d", board, node, sdoNum,
            sim::Obj(index, subIndex).c_str(), length, sim::Hex(data, length).c_str(), rc));
    return rc;
}

void CV_STDCALL CV_ReleaseBoard(uint16_t board) {
    EnsureStarted();
    // The result is dropped because the function returns nothing: the call is counted, but a
    // scenario's failure code cannot stop the release.
    sim::Enter("CV_ReleaseBoard", 0, 0, false);
    if (board == sim::N().board) {
        sim::N().board = 0;
        sim::N().interfaceUp = false;
    }
    Log(Fmt("CV_ReleaseBoard(board %u)", board));
}

}  // extern "C"
