// Benchmark under Wine (run by scripts/bench.sh, not by ctest): one write of the option's
// metrics file as the monitoring tick's end makes it, through the win32 backend: the text, a
// temporary file beside it, and the move over the last one. The wineserver's share of the work
// is measured around this program by bench.sh.
// Usage: metrics_write.exe DIR
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/KviMetrics.h"
#include "core/KviFamily.h"

namespace {

double Seconds(const FILETIME& f) {
    return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
           1e7;
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

double NowUs() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(c.QuadPart) * 1e6 / static_cast<double>(f.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: metrics_write.exe DIR\n");
        return 2;
    }
    TKviSettings settings;
    settings.ParentProcess = CALVARO_EXE;
    settings.KviConfig = L"1234";
    settings.MetricsFile = std::wstring(argv[1]) + L"\\bench.prom";
    TKviMetrics metrics(settings);
    metrics.Install();
    constexpr int kWrites = 2000;
    std::vector<double> wall;
    wall.reserve(kWrites);
    const double cpu0 = ProcessCpuSeconds();
    for (int k = 0; k < kWrites; ++k) {
        metrics.Reading(0, 4.2f + static_cast<float>(k % 7) * 0.001f, TRecordEvent::None);
        const double t0 = NowUs();
        metrics.Update(true, 0);
        wall.push_back(NowUs() - t0);
    }
    const double cpuUs = (ProcessCpuSeconds() - cpu0) * 1e6 / kWrites;
    if (GetFileAttributesW(settings.MetricsFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "metrics_write: no file was written\n");
        return 1;
    }
    std::sort(wall.begin(), wall.end());
    std::printf("BENCH metrics.wine.write.wall.us %.6g\n", wall[wall.size() / 2]);
    std::printf("BENCH metrics.wine.write.p99.us %.6g\n", wall[wall.size() * 99 / 100]);
    std::printf("BENCH metrics.wine.write.cpu.us %.6g\n", cpuUs);
    std::printf("WRITES %d\n", kWrites);
    return 0;
}
