/*
 * A background thread stamps and posts numbered messages to a window, the window's side stamps
 * each arrival under the same number, and stopping writes both times of each message to a text
 * file. One object at file scope holds the slots, which both sides reach by number without a lock.
 * The pointer to it is not atomic, so starting, receiving and stopping must not overlap. A
 * separate function formats process times and memory on the same clock.
 */
#include "HostProbe.h"

#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "HostApp.h"
#include "HostResources.h"

namespace host {
namespace {

constexpr double PERIOD_MS = 5;
// Room for a little over 20 minutes of messages; the probe stops posting when full.
constexpr size_t CAPACITY = 1 << 18;

double CounterMs(int64_t count) {
    // Read once, on the first call. At 10,000,000 counts a second perMs is 10000, so 25000 counts
    // give 2.5 ms.
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    return static_cast<double>(count) / perMs;
}

int64_t Counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

struct TProbe {
    HWND window = nullptr;
    std::vector<std::atomic<int64_t>> posted = std::vector<std::atomic<int64_t>>(CAPACITY);
    std::vector<std::atomic<int64_t>> handled = std::vector<std::atomic<int64_t>>(CAPACITY);
    std::atomic<size_t> count{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run() {
        const double start = ProbeClockMs();
        for (size_t n = 0; n < CAPACITY && !stop; ++n) {
            // On a fixed grid, so a late wake-up does not shift every later message.
            const double wait = start + static_cast<double>(n) * PERIOD_MS - ProbeClockMs();
            if (wait >= 1) Sleep(static_cast<DWORD>(wait));
            // Both slots and the count are set before the post, because the window may handle the
            // message before PostMessageW returns; a later -1 would wipe out its arrival time.
            handled[n] = -1;
            posted[n] = Counter();
            count = n + 1;
            if (!PostMessageW(window, WM_HOST_LATENCY_PROBE, n, 0)) break;
        }
    }
};

std::unique_ptr<TProbe> probe;

}  // namespace

double ProbeClockMs() {
    return CounterMs(Counter());
}

bool StartLatencyProbe(HWND window) {
    if (probe || !window) return false;
    probe = std::make_unique<TProbe>();
    probe->window = window;
    // The thread borrows a raw pointer, which holds because StopLatencyProbe joins before it
    // resets the probe.
    probe->thread = std::thread([p = probe.get()] { p->Run(); });
    return true;
}

void LatencyProbeReceived(WPARAM sequence) {
    if (probe && sequence < CAPACITY) probe->handled[sequence] = Counter();
}

bool StopLatencyProbe(const std::wstring& file) {
    if (!probe) return false;
    probe->stop = true;
    probe->thread.join();
    FILE* f = _wfopen(file.c_str(), L"w");
    bool ok = f != nullptr;
    for (size_t n = 0; ok && n < probe->count; ++n) {
        const int64_t h = probe->handled[n];
        ok = std::fprintf(f, "%.3f %.3f\n", CounterMs(probe->posted[n]),
                          h < 0 ? -1.0 : CounterMs(h)) > 0;
    }
    // Buffered output may reach the disk only here, so a failed close counts as a failed write.
    if (f && std::fclose(f) != 0) ok = false;
    probe.reset();
    return ok;
}

std::string MarkLine(const std::wstring& name) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // FILETIME counts 100 ns units, 10000 to the millisecond: 156250 becomes 15.625.
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               10000.0;
    };
    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof mem;
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem);
    char line[256];
    std::snprintf(line, sizeof line,
                  " wall-ms=%.3f user-ms=%.1f kernel-ms=%.1f working-set-kb=%llu private-kb=%llu",
                  ProbeClockMs(), ms(user), ms(kernel),
                  static_cast<unsigned long long>(mem.WorkingSetSize / 1024),
                  static_cast<unsigned long long>(CommittedPrivate() / 1024));
    return "mark: " + ToUtf8(name) + line;
}

}  // namespace host
