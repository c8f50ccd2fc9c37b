// kvicheck as users run it, each job in a child process so that its peak memory is its own:
// a 50 MB file of key = value lines, thirty days of record summarised, and a curve of 100,000
// source points reduced to the table's 255 breakpoints.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "BenchReport.h"
#include "curve/Curve.h"
#include "Kvicheck.h"
#include "platform/headless/HeadlessControl.h"

namespace {

struct TChildFigures {
    double Ms = 0;
    double PeakMb = 0;
};

// Runs `job` in a child; its wall time and its peak resident memory.
TChildFigures InChild(const std::function<void()>& job) {
    const auto t0 = bench::TClock::now();
    // The child starts as a copy of this process: what the job changes, such as the drive root or
    // a captured variable, is gone when it exits.
    const pid_t pid = fork();
    if (pid == 0) {
        job();
        // _exit skips the exit handlers and static destructors inherited from the test run, and
        // with them the flush of stdio, which is why that is done by hand first.
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far.
    wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Linux counts ru_maxrss in KiB, so dividing by 1024 gives MiB. The time includes the fork and
    // the wait.
    return {bench::MsSince(t0), static_cast<double>(usage.ru_maxrss) / 1024};
}

std::filesystem::path Root() {
    const auto root = std::filesystem::temp_directory_path() / "kvicheck-bench";
    // The tests hand this root to SetDriveRoot and then name files under C:/KVI, so the folder C
    // plays the drive.
    std::filesystem::create_directories(root / "C" / "KVI");
    return root;
}

TEST(KvicheckBench, FiftyMegabytesOfKeyValueLines) {
    const auto root = Root();
    {
        // The enclosing block closes the stream, so the whole file is written out before its size
        // is taken and the child reads it.
        std::ofstream out(root / "C" / "KVI" / "big.cfg", std::ios::binary);
        std::string line;
        // 50u << 20 is 52428800 bytes; the last line may run past it, so the size is read back
        // from the file.
        for (size_t n = 0, bytes = 0; bytes < 50u << 20; ++n) {
            line = "Key" + std::to_string(n) + " = " + std::to_string(n * 0.5) + "\n";
            out << line;
            bytes += line.size();
        }
    }
    const double mb =
        static_cast<double>(std::filesystem::file_size(root / "C" / "KVI" / "big.cfg")) / (1 << 20);
    const TChildFigures f = InChild([&] {
        plat::headless::SetDriveRoot(root.string());
        std::ostringstream out, err;
        RunKvicheck({L"--quiet", L"C:/KVI/big.cfg"}, out, err);
    });
    bench::Report("kvicheck.check_50mb.ms", f.Ms);
    bench::Report("kvicheck.check_50mb.peak_mb", f.PeakMb);
    bench::Report("kvicheck.check_50mb.input_mb", mb);
    bench::Report("kvicheck.check_50mb.peak_per_input", f.PeakMb / mb);
    std::filesystem::remove_all(root);
}

TEST(KvicheckBench, ThirtyDaysOfRecordSummarised) {
    const auto root = Root();
    double bytes = 0;
    // A line a second while the probe controls, as the monitoring writes them.
    for (int day = 1; day <= 30; ++day) {
        char name[40];
        std::snprintf(name, sizeof name, "KVI-record-2026-11-%02d.csv", day);
        std::ofstream out(root / "C" / "KVI" / name, std::ios::binary);
        out << "time,probe,read,block,control,event,note\r\n";
        char line[96];
        // Each line is 44 bytes, so a day is about 3.8 million and the thirty files about 109 MiB.
        for (int s = 0; s < 86400; ++s) {
            std::snprintf(line, sizeof line,
                          "2026-11-%02dT%02d:%02d:%02d+01:00,4.2%02d,0,,probe,,\r\n", day, s / 3600,
                          s / 60 % 60, s % 60, s % 100);
            out << line;
        }
        bytes += static_cast<double>(out.tellp());
    }
    for (const bool all : {false, true}) {
        const TChildFigures f = InChild([&] {
            plat::headless::SetDriveRoot(root.string());
            std::ostringstream out, err;
            std::vector<std::wstring> args = {L"record", L"C:/KVI", L"--summary"};
            if (all)
                args.insert(args.end(),
                            {L"--from", L"2026-11-01T00:00", L"--to", L"2026-11-30T23:59:59"});
            RunKvicheck(args, out, err);
        });
        bench::Report(all ? "kvicheck.record_30_days.ms" : "kvicheck.record_last_day.ms", f.Ms);
        bench::Report(all ? "kvicheck.record_30_days.peak_mb" : "kvicheck.record_last_day.peak_mb",
                      f.PeakMb);
        // Only this run asks for the whole range that bytes adds up.
        if (all)
            bench::Report("kvicheck.record_30_days.peak_per_input", f.PeakMb / (bytes / (1 << 20)));
    }
    bench::Report("kvicheck.record_30_days.input_mb", bytes / (1 << 20));
    std::filesystem::remove_all(root);
}

TEST(KvicheckBench, HundredThousandSourcePointsTo255Breakpoints) {
    std::vector<TCurvePoint> p;
    const size_t n = 100000;
    for (size_t k = 0; k < n; ++k) {
        // Evenly spaced in log T: k = 0 gives 1.5 and the last k gives 1.5 * 200 = 300.
        const double t = 1.5 * std::pow(200.0, static_cast<double>(k) / (n - 1));
        p.push_back({t, 10 * std::exp(std::sqrt(200 / t)), 0});
    }
    std::vector<size_t> chosen;
    const TChildFigures f = InChild([&] { chosen = ChooseBreakpoints(p, 255, DefaultAxes(p)); });
    // Computed again here, since the child filled only its own copy of chosen and this one is
    // still empty.
    chosen = ChooseBreakpoints(p, 255, DefaultAxes(p));
    const double best = FitError(p, chosen, TAxes::LogLog).Max;
    // The same error measure for 255 breakpoints spaced evenly in log T, as the figure to compare
    // the chosen ones with.
    const double equal = FitError(p, EqualLogTBreakpoints(p, 255), TAxes::LogLog).Max;
    bench::Report("curve.choose_100k.ms", f.Ms);
    bench::Report("curve.choose_100k.peak_mb", f.PeakMb);
    bench::Report("curve.largest_error_chosen.mk", best * 1000);
    bench::Report("curve.largest_error_equal_log_t.mk", equal * 1000);
}

}  // namespace
