// What the record costs a monitoring tick, on the hardware path against the stand-in with the
// 250 us of an expedited SDO transfer on the 1 Mbit/s bus: ticks timed with the record off
// (RECORD DAYS=0) and on, the record's own share timed alone, the CPU it takes over a minute
// of monitoring, and, for comparison, what one open-append-close per line would cost.
#include <ctime>

#include "BenchReport.h"
#include "control/KviRecord.h"
#include "support/OptionFixture.h"

namespace {

constexpr int kTicks = 600;

double CpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

class RecordBench : public TOptionFixture {
  protected:
    // Installs with `ini`, sets up probe 1234, and times kTicks monitoring ticks (the timer's
    // handler called straight, one SDO read each). Microseconds per tick.
    double Ticks(const std::string& ini, int latencyUs) {
        sim::Reset();
        sim::LoadScenario("latency-us " + std::to_string(latencyUs));
        Put("CvCalvaro", "KVI.ini", ini);
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        EXPECT_EQ(Memo().back(), L"Temperature control active.");
        const double ms = bench::TimeMs([&] {
            // The clock moves without running the timer: each tick is this loop's own.
            for (int k = 0; k < kTicks; ++k) {
                plat::headless::SetNow(plat::headless::Now() + 1000);
                St().frmKVI->OnTimer();
            }
        });
        OptionUninstall();
        return ms * 1000 / kTicks;
    }
};

TEST_F(RecordBench, TheRecordsShareOfAMonitoringTick) {
    PutExample("CvCalvaro", "1234.cfg");
    Ticks("RECORD DAYS=0\n", 0);  // warm-up
    bench::Report("record.tick.nolatency.off.us", Ticks("RECORD DAYS=0\n", 0));
    bench::Report("record.tick.nolatency.on.us", Ticks("RECORD DAYS=30\n", 0));
    // Alternate off and on, so a slow stretch of the machine hits both.
    double off = 0, on = 0;
    for (int r = 0; r < 3; ++r) {
        off += Ticks("RECORD DAYS=0\n", 250) / 3;
        on += Ticks("RECORD DAYS=30\n", 250) / 3;
    }
    bench::Report("record.tick.latency250.off.us", off);
    bench::Report("record.tick.latency250.on.us", on);

    // The record alone, as the tick calls it: a line formatted and, every 60 lines, written.
    Put("CvCalvaro", "KVI.ini", "RECORD DAYS=30\n");
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    constexpr int kLines = 60000;
    const double cpu0 = CpuMs();
    const double ms = bench::TimeMs([&] {
        for (int k = 0; k < kLines; ++k) {
            if (k % 1000 == 0) plat::headless::SetNow(plat::headless::Now() + 1000);
            Probe().Record.Tick(plat::LocalTimeNow(), 0, 4.2f + static_cast<float>(k % 7) * 0.001f,
                                TRecordEvent::None);
        }
    });
    const double cpu = CpuMs() - cpu0;
    OptionUninstall();
    // CPU time is the figure that holds on a busy machine: the wall time of a loaded one
    // counts the other processes' turns too.
    const double cpuPerLine = cpu * 1000 / kLines;
    bench::Report("record.line.wall.us", ms * 1000 / kLines);
    bench::Report("record.line.cpu.us", cpuPerLine);
    bench::Report("record.share_of_250us.percent", 100 * cpuPerLine / 250);
    // One tick a second: the share of one core that the record takes while monitoring.
    bench::Report("record.cpu.percent_of_core", 100 * cpuPerLine / 1e6);

    // The same lines written one open-append-close each, as an unbatched record would.
    const std::wstring path = L"C:/CvCalvaro/KVI/bench-unbatched.csv";
    const std::string line = "2026-12-13T14:00:05+01:00,4.203,0,,probe,,\r\n";
    const double ucpu0 = CpuMs();
    const double unbatched = bench::TimeMs([&] {
        for (int k = 0; k < 5000; ++k)
            plat::AppendToFile(path, line);
    });
    bench::Report("record.unbatched.line.wall.us", unbatched * 1000 / 5000);
    bench::Report("record.unbatched.line.cpu.us", (CpuMs() - ucpu0) * 1000 / 5000);
}

}  // namespace
