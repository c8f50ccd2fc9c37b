#include "HostResources.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <vector>

namespace host {
namespace {

// Wine answers PrivateUsage, GetGuiResources and GetProcessHandleCount with 0. The extra fields
// count the same things by other means, so that a script can watch for growth there too.

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM count) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<unsigned long*>(count);
    EnumChildWindows(hwnd, CountChild, count);
    return TRUE;
}

// Every window of this process: top-level and message-only ones with all their descendants.
unsigned long CountWindows() {
    unsigned long count = 0;
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
    HWND msg = nullptr;
    while ((msg = FindWindowExW(HWND_MESSAGE, msg, nullptr, nullptr)) != nullptr)
        CountTopLevel(msg, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Live GDI objects: every handle index that names one (stock objects included).
unsigned long CountGdiObjects() {
    unsigned long count = 0;
    for (ULONG_PTR i = 1; i < 0x10000; ++i)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0) ++count;
    return count;
}

// Open kernel handles: handle values are multiples of four, reused lowest first, so the probe
// stops after a long run of free ones.
unsigned long CountHandles() {
    unsigned long count = 0;
    unsigned long freeRun = 0;
    for (ULONG_PTR v = 4; v < 0x100000 && freeRun < 4096; v += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) {
            ++count;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    return count;
}

}  // namespace

unsigned long long HeapInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (n > heaps.size()) {
        heaps.resize(n);
        n = GetProcessHeaps(n, heaps.data());
    }
    heaps.resize(n < heaps.size() ? n : heaps.size());
    unsigned long long total = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heap);
    }
    return total;
}

unsigned long long CommittedPrivate() {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION info{};
    const char* p = nullptr;
    while (VirtualQuery(p, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return total;
}

std::string ResourceLine() {
    HANDLE self = GetCurrentProcess();
    PROCESS_MEMORY_COUNTERS_EX mem{};
    mem.cb = sizeof mem;
    if (!GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof mem))
        mem = {};
    DWORD handles = 0;
    if (!GetProcessHandleCount(self, &handles)) handles = 0;
    char line[384];
    std::snprintf(line, sizeof line,
                  "resources: private=%llu workingset=%llu user=%lu gdi=%lu handles=%lu "
                  "committed=%llu heap=%llu windows=%lu gdiprobe=%lu handleprobe=%lu",
                  static_cast<unsigned long long>(mem.PrivateUsage),
                  static_cast<unsigned long long>(mem.WorkingSetSize),
                  static_cast<unsigned long>(GetGuiResources(self, GR_USEROBJECTS)),
                  static_cast<unsigned long>(GetGuiResources(self, GR_GDIOBJECTS)),
                  static_cast<unsigned long>(handles), CommittedPrivate(), HeapInUse(),
                  CountWindows(), CountGdiObjects(), CountHandles());
    return line;
}

}  // namespace host
