// The simulated temperature-controller node and the CV_ functions over it.
#include "sim/SimNode.h"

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

struct TNodeState {
    std::map<TKey, std::vector<uint8_t>> objects;
    uint16_t board = 0;  // handle of the open board, 0 when none
    bool interfaceUp = false;
    std::map<uint8_t, bool> added;
    std::map<uint8_t, bool> operational;
    float blockTemp = 300.0f;
    uint8_t nextHandle = 4;
    std::vector<std::string> trace;
    std::string traceFile;
    int calls = 0;
    TFaults faults;
};

TNodeState& N() {
    static TNodeState n;
    return n;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> FloatBytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

void Defaults(TNodeState& n) {
    auto& o = n.objects;
    o.clear();
    o[{0x2000, 0}] = {0};
    o[{0x1008, 0}] = Bytes("Corvane Calvaro");
    o[{0x1009, 0}] = Bytes("HW 2.1");
    o[{0x100A, 0}] = Bytes("SW 4.07");
    for (uint8_t sub = 1; sub <= 9; ++sub)
        o[{0x6010, sub}] = FloatBytes(n.blockTemp);
    o[{0x6025, 0}] = {20};
    o[{0x6025, 2}] = {0};
    o[{0x6025, 4}] = {1};
    static const float kSystemBank[16] = {2.5f, 100, 200, 40, -20, 1, 150.1f, 45.1f,
                                          0.1f, 500, 10,  1,  30,  4, 5,      1};
    for (uint8_t i = 0; i < 16; ++i)
        o[{0x6025, uint8_t(5 + i)}] = FloatBytes(kSystemBank[i]);
    o[{0x6025, 21}] = FloatBytes(0.0f);
    o[{0x6038, 7}] = {0};
    o[{0x6054, 2}] = {1};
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
    n.trace.push_back(line);
    if (!n.traceFile.empty()) {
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

// The probe reading follows the block temperature once a table is in and the probe is on.
bool ProbeReading(float& value) {
    auto& o = N().objects;
    if (o[{0x6054, 2}] != std::vector<uint8_t>{4}) return false;
    value = N().blockTemp + N().faults.probeOffset;
    return true;
}

int16_t Read(uint16_t index, uint16_t sub, uint16_t* length, uint8_t* data) {
    auto& n = N();
    *length = 0;
    if (index == 0x6010 && sub >= 1 && sub <= 9) {
        float v = n.blockTemp;
        if (sub == 4 && !ProbeReading(v)) return 0x0800;  // no probe thermometer: abort
        if (int16_t rc = n.faults.ApplyReading(sub, v)) return rc;
        std::memcpy(data, &v, 4);
        *length = 4;
        return 0;
    }
    auto it = n.objects.find({index, uint8_t(sub)});
    if (sub > 255 || it == n.objects.end()) return 0x0602;  // object does not exist
    size_t len = it->second.size();
    if (index == 0x6025 && sub == 0 && n.faults.pidSubindices >= 0) {
        data[0] = static_cast<uint8_t>(n.faults.pidSubindices);
        *length = 1;
        return 0;
    }
    std::memcpy(data, it->second.data(), len);
    *length = static_cast<uint16_t>(len);
    return 0;
}

int16_t Write(uint16_t index, uint16_t sub, uint16_t length, const uint8_t* data) {
    auto& n = N();
    if (sub > 255 || length > 256) return 0x0607;
    std::vector<uint8_t> v(data, data + length);
    if (index == 0x6025 && sub == 1) {
        // A bank name makes the controller assign a handle and select the new bank.
        n.objects[{0x6025, 2}] = {n.nextHandle};
        n.nextHandle = n.nextHandle >= 7 ? 4 : uint8_t(n.nextHandle + 1);
    }
    n.objects[{index, uint8_t(sub)}] = v;
    return 0;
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
    n = TNodeState();
    n.traceFile = traceFile;
    Defaults(n);
}

void LoadScenario(const std::string& text, const std::string& sourceName) {
    TFaults f = ParseScenario(text, sourceName);
    N().faults = f;
    if (f.bootState >= 0) N().objects[{0x2000, 0}] = {uint8_t(f.bootState)};
    if (f.blockTemp > 0) N().blockTemp = f.blockTemp;
}

const std::vector<std::string>& Trace() {
    return N().trace;
}
void ClearTrace() {
    N().trace.clear();
}
void SetTraceFile(const std::string& path) {
    N().traceFile = path;
}
void SetBlockTemperature(float kelvin) {
    N().blockTemp = kelvin;
}

std::vector<uint8_t> Object(uint16_t index, uint8_t sub) {
    auto it = N().objects.find({index, sub});
    return it == N().objects.end() ? std::vector<uint8_t>() : it->second;
}

void SetObject(uint16_t index, uint8_t sub, const std::vector<uint8_t>& value) {
    N().objects[{index, sub}] = value;
}

int CallCount() {
    return N().calls;
}

// Every call passes here: counts it, injects configured faults and latency.
int16_t Enter(const char* function, uint16_t index, uint16_t sub, bool isWrite) {
    auto& n = N();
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
    if (rc == 0 && (board != sim::N().board || !sim::N().interfaceUp)) rc = 1;
    if (rc == 0) sim::N().added[node] = true;
    Log(Fmt("CV_AddNode(board %u, node %u, %u, %u, %u, %u) = %d", board, node, type, profile, guard,
            life, rc));
    return rc;
}

int16_t CV_STDCALL CV_SearchNode(uint16_t board, uint8_t node) {
    EnsureStarted();
    int16_t rc = sim::Enter("CV_SearchNode", 0, 0, false);
    if (rc == 0 && (board != sim::N().board || !sim::N().added[node])) rc = 2;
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
    if (rc == 0) rc = sim::Read(index, subIndex, length, data);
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
    if (rc == 0) rc = sim::Write(index, subIndex, length, data);
    if (errorCode4) std::memset(errorCode4, 0, 4);
    Log(Fmt("CV_WriteSDO(board %u, node %d, sdo %u, %s, len %u, data %s) = %d", board, node, sdoNum,
            sim::Obj(index, subIndex).c_str(), length, sim::Hex(data, length).c_str(), rc));
    return rc;
}

void CV_STDCALL CV_ReleaseBoard(uint16_t board) {
    EnsureStarted();
    sim::Enter("CV_ReleaseBoard", 0, 0, false);
    if (board == sim::N().board) {
        sim::N().board = 0;
        sim::N().interfaceUp = false;
    }
    Log(Fmt("CV_ReleaseBoard(board %u)", board));
}

}  // extern "C"
