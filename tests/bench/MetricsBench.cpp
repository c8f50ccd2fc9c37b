// What the metrics file costs, on the hardware path against the stand-in: monitoring ticks with
// METRICS FILE unset and set, each write of the file timed alone (text, temporary file, rename
// over the last one), and the setup with and without it.
#include <ctime>

#include "BenchReport.h"
#include "control/KviMetrics.h"
#include "core/KviFamily.h"
#include "support/OptionFixture.h"

namespace {

constexpr int kTicks = 600;

double CpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

class MetricsBench : public TOptionFixture {
  protected:
    // Installs with `ini` and sets up probe 1234 (CPU ms of the setup in `setupCpuMs`), then
    // times kTicks monitoring ticks (the timer's handler called straight). CPU us per tick.
    double Ticks(const std::string& ini, double& setupCpuMs) {
        sim::Reset();
        Put("CvCalvaro", "KVI.ini", ini);
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        const double setup0 = CpuMs();
        Continue(L"1234");
        setupCpuMs = CpuMs() - setup0;
        EXPECT_EQ(Memo().back(), L"Temperature control active.");
        const double cpu0 = CpuMs();
        for (int k = 0; k < kTicks; ++k) {
            plat::headless::SetNow(plat::headless::Now() + 1000);
            St().frmKVI->OnTimer();
        }
        const double cpu = CpuMs() - cpu0;
        OptionUninstall();
        return cpu * 1000 / kTicks;
    }
};

TEST_F(MetricsBench, TheMetricsFilesShareOfAMonitoringTick) {
    PutExample("CvCalvaro", "1234.cfg");
    const std::string off = "RECORD DAYS=0\n", on = "RECORD DAYS=0\nMETRICS FILE=kvi.prom\n";
    double setup = 0;
    Ticks(off, setup);  // warm-up
    // Alternate off and on, so a slow stretch of the machine hits both.
    double tickOff = 0, tickOn = 0, setupOff = 0, setupOn = 0;
    for (int r = 0; r < 3; ++r) {
        tickOff += Ticks(off, setup) / 3;
        setupOff += setup / 3;
        tickOn += Ticks(on, setup) / 3;
        setupOn += setup / 3;
    }
    bench::Report("metrics.tick.off.cpu.us", tickOff);
    bench::Report("metrics.tick.on.cpu.us", tickOn);
    bench::Report("metrics.setup.off.cpu.ms", setupOff);
    bench::Report("metrics.setup.on.cpu.ms", setupOn);

    // The file alone, as the tick's end writes it.
    TKviSettings settings;
    settings.ParentProcess = CALVARO_EXE;
    settings.KviConfig = L"1234";
    settings.MetricsFile = L"C:/CvCalvaro/KVI/bench.prom";
    TKviMetrics metrics(settings);
    metrics.Install();
    constexpr int kWrites = 20000;
    const double cpu0 = CpuMs();
    const double ms = bench::TimeMs([&] {
        for (int k = 0; k < kWrites; ++k) {
            metrics.Reading(0, 4.2f + static_cast<float>(k % 7) * 0.001f, TRecordEvent::None);
            metrics.Update(true, 0);
        }
    });
    const double cpuPerWrite = (CpuMs() - cpu0) * 1000 / kWrites;
    bench::Report("metrics.write.wall.us", ms * 1000 / kWrites);
    bench::Report("metrics.write.cpu.us", cpuPerWrite);
    // One write a second: the share of one core.
    bench::Report("metrics.cpu.percent_of_core", 100 * cpuPerWrite / 1e6);
    EXPECT_TRUE(plat::FileExists(L"C:/CvCalvaro/KVI/bench.prom"));
}

}  // namespace
