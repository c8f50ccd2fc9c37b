/*
 * Runs script steps from timers on the host's main window, and reads the CAN trace that can
 * trigger them. Arm gives each step a timer whose id encodes its index in entries_, OnTimer passes
 * the id to the current TDeferred, and Fire runs the carried step once its delay or trigger has
 * come. Failures wait in failures_ until TakeFailure collects them. The trace functions share one
 * incremental reader, so each call parses just what the file gained since the last.
 */
#include "HostDeferred.h"

#include <cstdio>
#include <cstdlib>

#include "HostApp.h"
#include "Operator.h"

namespace host {
namespace {

// A memo trigger looks this often.
constexpr UINT MEMO_POLL_MS = 20;
// Timer id minus this base is the index in entries_: 0x4B02 is the third step armed.
constexpr UINT_PTR FIRST_TIMER_ID = 0x4B00;

// A timer callback carries no object pointer, so the latest TDeferred is found here.
TDeferred* current = nullptr;

}  // namespace

TDeferred::TDeferred(TRun run, TTriggered triggered)
    : run_(std::move(run)), triggered_(std::move(triggered)) {
    current = this;
}

TDeferred::~TDeferred() {
    Stop();
    // A newer object may have taken over; its registration must stay.
    if (current == this) current = nullptr;
}

// The id depends on the entry's position, so entries are not removed while the object lives. An
// AFTER step waits its own timeoutMs, the others are polled every 20 ms.
void TDeferred::Arm(const TStep& step) {
    TEntry e;
    e.step = step;
    const UINT_PTR id = FIRST_TIMER_ID + entries_.size();
    const UINT ms = step.kind == TStepKind::AFTER ? step.timeoutMs : MEMO_POLL_MS;
    e.timer = SetTimer(App().MainWindow(), id, ms, OnTimer);
    entries_.push_back(std::move(e));
}

void CALLBACK TDeferred::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // Called by DispatchMessage of some loop: nothing may escape into it.
    try {
        if (current) current->Fire(id);
    } catch (...) {
    }
}

void TDeferred::Fire(UINT_PTR id) {
    if (id < FIRST_TIMER_ID || id - FIRST_TIMER_ID >= entries_.size()) return;
    const size_t index = id - FIRST_TIMER_ID;
    if (entries_[index].ran || !entries_[index].timer) return;
    // Not triggered yet: the timer keeps running and asks again at the next tick.
    if (entries_[index].step.kind != TStepKind::AFTER && !triggered_(entries_[index].step)) return;
    // Disarmed and marked before the step runs, because the step may dispatch messages itself and
    // another tick would otherwise start it twice.
    KillTimer(App().MainWindow(), id);
    entries_[index].timer = 0;
    entries_[index].ran = true;
    // A step that is armed must carry at least one step in then.
    const TStep& carried = entries_[index].step.then.front();
    const int line = entries_[index].step.line;

    // Run by the host's own loop, the timer's message is the one that loop dispatches; any
    // other loop (a wait of the option, or the option's own dispatch inside a host call) nests.
    const MSG* d = HostDispatching();
    const bool nested = !(d && d->message == WM_TIMER && d->wParam == id);
    App().Log(std::wstring(L"host: deferred ") + StepName(carried.kind) +
              (nested ? L" runs nested" : L" runs from the host's loop") + L" (line " +
              std::to_wstring(line) + L")");
    std::wstring why;
    try {
        why = run_(carried);
    } catch (...) {
        why = L"the step raised an exception";
    }
    if (!why.empty()) failures_.push_back({line, StepName(carried.kind), why});
}

// Also true when nothing was armed.
bool TDeferred::AllRan() const {
    for (const auto& e : entries_)
        if (!e.ran) return false;
    return true;
}

// Hands out the oldest failure and removes it, so calling until false reports each one once.
bool TDeferred::TakeFailure(int& line, std::wstring& name, std::wstring& why) {
    if (failures_.empty()) return false;
    line = failures_.front().line;
    name = failures_.front().name;
    why = failures_.front().why;
    failures_.erase(failures_.begin());
    return true;
}

// The pointers lead into entries_ and hold only until the next Arm or the end of this object.
std::vector<const TStep*> TDeferred::NotRun() const {
    std::vector<const TStep*> out;
    for (const auto& e : entries_)
        if (!e.ran) out.push_back(&e.step);
    return out;
}

// Entries keep ran as it was, so NotRun still lists them. A timer message already queued finds
// timer 0 in Fire and is dropped.
void TDeferred::Stop() {
    for (auto& e : entries_) {
        if (e.timer) KillTimer(App().MainWindow(), FIRST_TIMER_ID + (&e - entries_.data()));
        e.timer = 0;
    }
}

namespace {
// The trace lines read so far; the file only grows while the host runs.
std::vector<std::string> traceLines;
// The start of a line whose newline has not been written yet.
std::string tracePartial;
long traceOffset = 0;

// Continues at traceOffset and reads to the end of the file. With "ab\ncd" it stores "ab" and
// holds "cd" back until a later call sees its newline. A file that cannot be opened leaves the
// lines as they were.
void ReadTrace() {
    const char* path = std::getenv("KVI_SIM_TRACE");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return;
    if (std::fseek(f, traceOffset, SEEK_SET) == 0) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            traceOffset += static_cast<long>(n);
            for (size_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') {
                    traceLines.push_back(tracePartial);
                    tracePartial.clear();
                } else if (buf[i] != '\r') {
                    tracePartial += buf[i];
                }
            }
        }
    }
    std::fclose(f);
}
}  // namespace

bool TraceKept() {
    const char* path = std::getenv("KVI_SIM_TRACE");
    return path && *path;
}

// Searches completed lines, including those read by earlier calls.
bool TraceHolds(const std::wstring& text) {
    ReadTrace();
    const std::string t = ToUtf8(text);
    for (const auto& line : traceLines)
        if (line.find(t) != std::string::npos) return true;
    return false;
}

// Replays the trace in order: a line with "0x6038/7, len 1, data 0A) = 0" makes 10 pending, and
// the next accepted refresh makes it active. A write with another result leaves pending alone, and
// a write without a refresh after it does not change the answer.
int TraceControl() {
    ReadTrace();
    const std::string select = "0x6038/7, len 1, data ", refresh = "0x6020/4, len 1, data 01) = 0";
    int pending = -1, active = -1;
    for (const auto& line : traceLines) {
        size_t at = line.find(select);
        // The size test keeps size() - 5 from wrapping below zero.
        if (at != std::string::npos && line.size() >= 5 &&
            line.compare(line.size() - 5, 5, ") = 0") == 0)
            pending = std::stoi(line.substr(at + select.size(), 2), nullptr, 16);
        if (line.find(refresh) != std::string::npos) active = pending;
    }
    return active;
}

}  // namespace host
