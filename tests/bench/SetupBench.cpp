// One whole probe setup on the hardware path against the stand-in (probe 1234 of examples/):
// table download, validation readings, bank and control switches. The headless clock is fake,
// so the 12 s of waits cost nothing and what is timed is the option's own work and the
// stand-in's, per SDO transfer.
#include "BenchReport.h"
#include "support/OptionFixture.h"

namespace {

class SetupBench : public TOptionFixture {
  protected:
    // Installs, presses Continue for probe 1234 with the stand-in holding every transfer for
    // latencyUs, and times the Continue. `transfers`: the SDO transfers it made.
    double Setup(int latencyUs, size_t& transfers) {
        sim::Reset();
        sim::LoadScenario("latency-us " + std::to_string(latencyUs));
        Exe(L"calvaro.exe");
        PutExample("CvCalvaro", "1234.cfg");
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        sim::ClearTrace();
        const double ms = bench::TimeMs([&] { Continue(L"1234"); });
        EXPECT_EQ(Memo().back(), L"Temperature control active.");
        transfers = 0;
        for (const auto& line : sim::Trace())
            transfers += line.rfind("CV_ReadSDO", 0) == 0 || line.rfind("CV_WriteSDO", 0) == 0;
        OptionUninstall();
        return ms;
    }
};

TEST_F(SetupBench, WholeSetupOnTheStandIn) {
    size_t transfers = 0;
    Setup(0, transfers);  // warm-up
    const double quick = Setup(0, transfers);
    ASSERT_GT(transfers, 0u);
    bench::Report("setup.transfers", static_cast<double>(transfers));
    bench::Report("setup.nolatency.ms", quick);
    bench::Report("setup.nolatency.us_per_transfer", quick * 1000 / transfers);

    const double slow = Setup(250, transfers);
    const double bare = bench::BareSpinsMs(static_cast<int>(transfers), 250);
    bench::Report("setup.latency250.ms", slow);
    bench::Report("setup.latency250.bare_spins_ms", bare);
    bench::Report("setup.latency250.over_bare_us_per_transfer", (slow - bare) * 1000 / transfers);
}

}  // namespace
