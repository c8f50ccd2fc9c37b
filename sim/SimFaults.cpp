/*
 * Turns a scenario text into fault rules and applies them to simulated bus calls. ParseScenario
 * makes one rule from each fail, short or reading line and sets plain fields from the other
 * directives. Check then picks a call's return code, ShapeAnswer shortens an answer's length and
 * ApplyReading replaces a reading or makes it fail. Counters advance as these three run, so each
 * must be called once per simulated call or reading for counts such as nth to hold.
 * StartFromEnvironment sets up tracing and the scenario from environment variables.
 */
#include "sim/SimFaults.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/SimNode.h"

namespace sim {
namespace {

bool ParseInt(const std::string& s, long& out) {
    // strtol would turn an empty word into 0 with end at the terminator, which the test below
    // would accept.
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: 16, 0x10 and 020 all give 16. errno is cleared first because
    // strtol does not reset it on success.
    out = std::strtol(s.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

// Takes "index/sub", so 0x2000/3 gives 8192 and 3. Both outputs are left alone unless the whole
// word is valid.
bool ParseObject(const std::string& s, uint16_t& index, uint16_t& sub) {
    size_t slash = s.find('/');
    long i, j;
    if (slash == std::string::npos || !ParseInt(s.substr(0, slash), i) ||
        !ParseInt(s.substr(slash + 1), j) || i < 0 || i > 0xFFFF || j < 0 || j > 0xFFFF)
        return false;
    index = static_cast<uint16_t>(i);
    sub = static_cast<uint16_t>(j);
    return true;
}

bool IsCvFunction(const std::string& f) {
    static const char* names[] = {"CV_InitBoard",  "CV_InitInterface",  "CV_AddNode",
                                  "CV_SearchNode", "CV_SetOperational", "CV_ReadSDO",
                                  "CV_WriteSDO",   "CV_ReleaseBoard"};
    for (const char* n : names)
        if (f == n) return true;
    return false;
}

bool Matches(const TFaultRule& r, uint16_t index, uint16_t sub) {
    return r.index == index && r.sub == sub;
}

}  // namespace

TFaults ParseScenario(const std::string& text, const std::string& sourceName) {
    TFaults f;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty()) continue;
        auto bad = [&]() {
            while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
                raw.pop_back();
            return TScenarioError(sourceName + " line " + std::to_string(lineNo) +
                                  ": not understood: " + raw);
        };
        // Shared with the options lambda, which overwrites it, so a number from the main words
        // must be stored in the rule before options runs.
        long v;
        // Options after the main words: "nth K", "code C", "length L", "from K", "to L", and
        // for readings "at-ms A", "for-ms D".
        auto options = [&](size_t from, TFaultRule& r) {
            // Reads name and value pairs. The rule's kind must already be set, since at-ms and
            // for-ms are accepted for Reading rules alone. Code 0 is refused because Check uses 0
            // for "no fault".
            for (size_t i = from; i < w.size(); i += 2) {
                if (i + 1 >= w.size() || !ParseInt(w[i + 1], v)) throw bad();
                if (w[i] == "nth" && v > 0)
                    r.nth = static_cast<int>(v);
                else if (w[i] == "from" && v > 0)
                    r.nth = static_cast<int>(v);
                else if (w[i] == "to" && v > 0)
                    r.to = static_cast<int>(v);
                else if (w[i] == "code" && v >= -32768 && v <= 32767 && v != 0)
                    r.code = static_cast<int16_t>(v);
                else if (w[i] == "length" && v >= 0 && v <= 256)
                    r.length = static_cast<uint16_t>(v);
                else if (w[i] == "at-ms" && v >= 0 && r.kind == TFaultRule::Kind::Reading)
                    r.atMs = v;
                else if (w[i] == "for-ms" && v > 0 && r.kind == TFaultRule::Kind::Reading)
                    r.forMs = v;
                else
                    throw bad();
            }
        };
        const std::string& d = w[0];
        if (w.size() == 2 && (d == "boot-state" || d == "pid-subindices" || d == "pid-handle" ||
                              d == "latency-us")) {
            if (!ParseInt(w[1], v) || v < 0 || v > 1000000) throw bad();
            (d == "boot-state"       ? f.bootState
             : d == "pid-subindices" ? f.pidSubindices
             : d == "pid-handle"     ? f.pidHandle
                                     : f.latencyUs) = static_cast<int>(v);
            // Testing after the store does no harm, since the throw discards f. latency-us alone
            // may go up to 1000000, which is one second.
            if (d != "latency-us" && v > 255) throw bad();
        } else if (w.size() == 2 && (d == "block-temperature" || d == "probe-offset")) {
            char* end = nullptr;
            double t = std::strtod(w[1].c_str(), &end);
            if (*end || !std::isfinite(t)) throw bad();
            (d == "block-temperature" ? f.blockTemp : f.probeOffset) = static_cast<float>(t);
        } else if (d == "fail" && w.size() >= 2) {
            TFaultRule r;
            // Index of the first option word: 2 after a function name, 3 after an object or call
            // number. "fail read 0x2000/3 nth 2 code -5" makes the second read of that object
            // return -5.
            size_t next = 2;
            if (IsCvFunction(w[1])) {
                r.kind = TFaultRule::Kind::Function;
                r.function = w[1];
            } else if ((w[1] == "read" || w[1] == "write") && w.size() >= 3 &&
                       ParseObject(w[2], r.index, r.sub)) {
                r.kind = w[1] == "read" ? TFaultRule::Kind::Read : TFaultRule::Kind::Write;
                next = 3;
            } else if (w[1] == "call" && w.size() >= 3 && ParseInt(w[2], v) && v > 0) {
                r.kind = TFaultRule::Kind::Call;
                r.nth = static_cast<int>(v);
                next = 3;
            } else {
                throw bad();
            }
            options(next, r);
            f.rules.push_back(r);
        } else if (d == "short" && w.size() >= 3) {
            TFaultRule r;
            if (w[1] == "read" && ParseObject(w[2], r.index, r.sub)) {
                r.kind = TFaultRule::Kind::ShortRead;
            } else if (w[1] == "call" && ParseInt(w[2], v) && v > 0) {
                r.kind = TFaultRule::Kind::ShortCall;
                r.nth = static_cast<int>(v);
            } else {
                throw bad();
            }
            options(3, r);
            f.rules.push_back(r);
        } else if (d == "reading" && w.size() >= 3) {
            TFaultRule r;
            r.kind = TFaultRule::Kind::Reading;
            if (!ParseInt(w[1], v) || v < 1 || v > 9) throw bad();
            r.sub = static_cast<uint16_t>(v);
            if (w[2] == "fail") {
                r.readFails = true;
            } else if (w[2] == "nan") {
                r.value = std::nanf("");
            } else {
                char* end = nullptr;
                double t = std::strtod(w[2].c_str(), &end);
                if (*end) throw bad();
                r.value = static_cast<float>(t);
            }
            options(3, r);
            f.rules.push_back(r);
        } else {
            throw bad();
        }
    }
    return f;
}

int16_t TFaults::Check(int callNo, const std::string& function, uint16_t index, uint16_t sub,
                       bool isWrite) {
    if (latencyUs > 0 && (function == "CV_ReadSDO" || function == "CV_WriteSDO")) {
        // A sleep overshoots by tens of microseconds; the bus's own time does not.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(latencyUs);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    int16_t rc = 0;
    // There is no early exit: a matching Function, Read or Write rule has to count this call even
    // after a code is chosen, and the first rule to fire sets the code. With "nth 1 code -5" and
    // "nth 2 code -6" on one object, the first call returns -5 and the second -6.
    for (auto& r : rules) {
        bool match = false;
        switch (r.kind) {
            case TFaultRule::Kind::Function:
                match = function == r.function;
                break;
            case TFaultRule::Kind::Read:
                match = function == "CV_ReadSDO" && !isWrite && Matches(r, index, sub);
                break;
            case TFaultRule::Kind::Write:
                match = function == "CV_WriteSDO" && isWrite && Matches(r, index, sub);
                break;
            case TFaultRule::Kind::Call:
                if (callNo == r.nth && rc == 0) rc = r.code;
                continue;
            default:
                continue;
        }
        if (!match) continue;
        ++r.seen;
        if ((r.nth == 0 || r.seen == r.nth) && rc == 0) rc = r.code;
    }
    return rc;
}

void TFaults::ShapeAnswer(int callNo, uint16_t index, uint16_t sub, uint16_t* length) {
    for (auto& r : rules) {
        if (r.kind == TFaultRule::Kind::ShortCall && r.nth == callNo) {
            // A rule can shrink the length but not raise it: an answer of 4 becomes 2 under length
            // 2 and stays 4 under length 8. When several rules fire, the smallest length wins.
            if (r.length < *length) *length = r.length;
        } else if (r.kind == TFaultRule::Kind::ShortRead && Matches(r, index, sub)) {
            ++r.seen;
            if ((r.nth == 0 || r.seen == r.nth) && r.length < *length) *length = r.length;
        }
    }
}

int16_t TFaults::ApplyReading(uint16_t sub, float& value, long long sinceUpMs) {
    // Counted before the rules are looked at, so numbering starts at 1 for each sub and goes on
    // even when no rule applies.
    int n = ++readingsSeen[sub];
    for (auto& r : rules) {
        if (r.kind != TFaultRule::Kind::Reading || r.sub != sub) continue;
        // Here nth starts a range and is not a single hit: "from 3 to 5" covers readings 3, 4 and
        // 5, and without "to" the range stays open.
        int from = r.nth == 0 ? 1 : r.nth;
        if (n < from || (r.to != 0 && n > r.to)) continue;
        // The time window must hold together with the count and excludes its end: "at-ms 500
        // for-ms 1000" covers 500 to 1499, and forMs 0 means no end.
        if (sinceUpMs < r.atMs || (r.forMs != 0 && sinceUpMs >= r.atMs + r.forMs)) continue;
        // A failing rule ends the search at once, while value rules let it go on, so the last
        // matching value wins.
        if (r.readFails) return r.code;
        value = r.value;
    }
    return 0;
}

void StartFromEnvironment() {
    if (Started()) return;
    Reset();
    if (const char* trace = std::getenv("KVI_SIM_TRACE")) SetTraceFile(trace);
    const char* path = std::getenv("KVI_SIM_SCENARIO");
    // Unset and empty both mean no scenario; the trace file above is set either way.
    if (!path || !*path) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cancomm stand-in: cannot read scenario %s\n", path);
        std::exit(3);
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        LoadScenario(text.str(), path);
    } catch (const TScenarioError& e) {
        std::fprintf(stderr, "cancomm stand-in: %s\n", e.what());
        std::fflush(stderr);
        std::exit(3);
    }
}

}  // namespace sim
