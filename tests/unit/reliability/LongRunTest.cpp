// Long monitoring on the hardware path: the probe fails and recovers now and then, so control
// falls back to the block thermometer and returns, and the probe is reconfigured now and then.
// After a warm-up the option must hold no more heap memory, widgets, timers or open files than
// it did, whatever the number of ticks. The status memo is the one thing that grows: it keeps
// every line, and its size per hour is printed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "support/OptionFixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const std::wstring kActive = L"Temperature control active.";
const std::wstring kFallBack = L"User-thermometer error, swtiching control to block-thermometer.";
const std::wstring kReturn = L"User-thermometer OK, swtiching control back to user-thermometer.";

// Every 600 ticks the probe reads fail for 30 ticks (a fall-back on the fifth, a return five
// good ticks after), and every 3000 ticks the probe is reconfigured while it controls.
constexpr int kFaultPeriod = 600;
constexpr int kFaultFrom = 200;
constexpr int kFaultTicks = 30;
constexpr int kSetupPeriod = 3000;
constexpr int kSetupAt = 450;
constexpr int kWarmUp = 3000;

// The count is exact and the run deterministic, so nothing may grow; the slack is one small
// block. 110 switches and 11 setups fall in the measured part of the hour, so a leak of one
// byte a switch already fails it.
constexpr long long kHeapSlack = 64;

// Heap bytes in use; none where the allocator cannot tell.
std::optional<long long> HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    return static_cast<long long>(mallinfo2().uordblks);
#else
    return std::nullopt;
#endif
}

std::optional<int> OpenFiles() {
#ifdef _WIN32
    // Under Wine /proc/self/fd lists the Wine process's own descriptors, which come and go
    // with Wine's work, not the option's.
    return std::nullopt;
#else
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc/self/fd", ec);
    if (ec) return std::nullopt;
    int n = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
#endif
}

struct TSample {
    int ticks = 0;
    std::optional<long long> heap;  // without the memo's text
    long long memoBytes = 0;
    size_t memoLines = 0;
    int widgets = 0;
    size_t timers = 0;
    std::optional<int> files;
};

class LongRunTest : public TOptionFixture {
  protected:
    // The test's own records (CAN trace, host calls, debug lines) would grow with the run.
    void DropRecords() {
        sim::ClearTrace();
        std::vector<TFakeHostCall>().swap(host->calls);
        std::vector<std::wstring>().swap(plat::headless::DebugLines());
        std::vector<uint32_t>().swap(plat::headless::Counters().sleepLengths);
    }

    TSample Sample(bool installed = true) {
        DropRecords();
        TSample s;
        s.ticks = ticks_;
        if (installed) {
            const std::wstring& memo = St().frmKVI->szStatus->textCache;
            s.memoBytes = static_cast<long long>((memo.capacity() + 1) * sizeof(wchar_t));
            s.memoLines = Memo().size();
        }
        if (auto heap = HeapInUse()) s.heap = *heap - s.memoBytes;
        s.widgets = plat::headless::LiveWidgets();
        s.timers = plat::headless::LiveTimers();
        s.files = OpenFiles();
        return s;
    }

    static void Print(const TSample& s) {
        std::cout << "ticks " << s.ticks << ": heap without memo "
                  << (s.heap ? std::to_string(*s.heap) : "?") << " B, memo " << s.memoLines
                  << " lines " << s.memoBytes << " B, widgets " << s.widgets << ", timers "
                  << s.timers << ", open files " << (s.files ? std::to_string(*s.files) : "?")
                  << "\n";
    }

    void Monitor(int totalTicks) {
        PutExample("CvCalvaro", "1234.cfg");
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        ASSERT_EQ(Memo().back(), kActive);
        auto tick = St().frmKVI->Timer->OnTimer;
        St().frmKVI->Timer->OnTimer = [this, tick] {
            ++ticks_;
            tick();
        };

        // A dozen samples: the warm-up's end, then evenly up to the end.
        const int sampleEvery =
            std::max(kSetupPeriod, totalTicks / 12 / kSetupPeriod * kSetupPeriod);
        std::vector<TSample> samples;
        samples.reserve(static_cast<size_t>(totalTicks / sampleEvery) + 2);  // not to be counted
        int setups = 1;
        int lastStep = -1;
        while (ticks_ < totalTicks) {
            // One step: a second of the fake clock, one tick. Setups tick inside their waits,
            // so events are keyed to the tick count.
            plat::headless::Advance(1000);
            plat::ProcessMessages();
            if (ticks_ == lastStep) continue;
            lastStep = ticks_;
            int inPeriod = ticks_ % kFaultPeriod;
            if (inPeriod == kFaultFrom) sim::LoadScenario("reading 4 fail\n");
            if (inPeriod == kFaultFrom + kFaultTicks) sim::LoadScenario("");
            if (ticks_ % kSetupPeriod == kSetupAt) {
                St().frmKVI->btnContinue->PerformClick();
                ++setups;
            }
            if (ticks_ == kWarmUp || ticks_ % sampleEvery == 0) {
                samples.push_back(Sample());
                Print(samples.back());
            }
            if (ticks_ % 100 == 0) DropRecords();
        }
        St().frmKVI->Timer->OnTimer = tick;

        // The run did what it meant to: every fault a fall-back and a return, every setup good.
        int fallBacks = 0, returns = 0, active = 0;
        for (const auto& l : Memo()) {
            fallBacks += l == kFallBack;
            returns += l == kReturn;
            active += l == kActive;
            EXPECT_EQ(l.find(L" failed: "), std::wstring::npos) << Utf8(l);
        }
        const int faults = (totalTicks - kFaultFrom - kFaultTicks) / kFaultPeriod + 1;
        EXPECT_EQ(fallBacks, faults);
        EXPECT_EQ(returns, faults);
        EXPECT_EQ(active, setups);
        EXPECT_EQ(sim::ControlThermometer(), 3);

        const TSample* base = nullptr;
        for (const auto& s : samples)
            if (s.ticks == kWarmUp) base = &s;
        ASSERT_NE(base, nullptr);
        const TSample& last = samples.back();
        ASSERT_GT(last.ticks, base->ticks);
        if (base->heap && last.heap) {
            EXPECT_LE(*last.heap - *base->heap, kHeapSlack)
                << "heap grew from tick " << base->ticks << " to " << last.ticks;
        }
        EXPECT_EQ(last.widgets, base->widgets);
        EXPECT_EQ(last.timers, base->timers);
        EXPECT_EQ(last.files, base->files);
        const double hours = (last.ticks - base->ticks) / 36000.0;
        std::cout << "memo growth: "
                  << static_cast<long long>((last.memoLines - base->memoLines) / hours)
                  << " lines an hour of ticks\n";

        OptionUninstall();
        EXPECT_EQ(sim::ControlThermometer(), 0);
    }

    int ticks_ = 0;
};

// The native twin of the emulator's cycles under Wine: Install and Uninstall again and again,
// in simulation and on the hardware path, with the menu items chosen and a setup now and then.
TEST_F(LongRunTest, InstallUninstallCyclesHoldNoMore) {
    PutExample("CvCalvaro", "1234.cfg");
    constexpr int kCycles = 60, kWarmUpCycles = 10;
    TSample base;
    for (int c = 1; c <= kCycles; ++c) {
        ASSERT_EQ(OptionInstall(1, 0, c % 2), 0) << "cycle " << c;
        OptionCommandMessage(St().dlgKviID, 0, 0);
        OptionCommandMessage(St().dlgAboutID, 0, 0);
        if (c <= 2 || c % 10 == 0 || c % 10 == 9) {
            Continue(L"1234");
            ASSERT_EQ(Memo().back(), kActive) << "cycle " << c;
            Run(3000);
        }
        OptionUninstall();
        ASSERT_EQ(sim::ControlThermometer(), 0) << "cycle " << c;
        DropRecords();
        if (c == kWarmUpCycles) base = Sample(false);
    }
    TSample last = Sample(false);
    Print(base);
    Print(last);
    if (base.heap && last.heap) {
        EXPECT_LE(*last.heap - *base.heap, kHeapSlack);
    }
    EXPECT_EQ(last.widgets, base.widgets);
    EXPECT_EQ(last.timers, base.timers);
    EXPECT_EQ(last.files, base.files);
}

// An hour at ten ticks a second: 36 000 ticks, under a second natively.
TEST_F(LongRunTest, AnHourOfMonitoringAtTenTicksASecondHoldsNoMore) {
    Monitor(36000);
}

// Ten such hours. Run with --gtest_also_run_disabled_tests (docs/reliability.md).
TEST_F(LongRunTest, DISABLED_TenHoursOfMonitoringAtTenTicksASecondHoldNoMore) {
    Monitor(360000);
}

}  // namespace
