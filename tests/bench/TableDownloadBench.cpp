// A 255-point table download against the stand-in, first with no latency (what the option and
// the stand-in cost per transfer), then with every SDO transfer held for 250 us, the time of an
// expedited SDO transfer on the 1 Mbit/s bus.
#include "BenchReport.h"
#include "control/CalvaroFixture.h"

namespace {

using TableDownloadBench = CalvaroTest;

TEST_F(TableDownloadBench, TableOf255Points) {
    std::vector<std::wstring> table = {L"", L"", L"1", L"1", L""};
    for (int k = 1; k <= 255; ++k) {
        table.push_back(std::to_wstring(1000 + k) + L".5");
        table.push_back(std::to_wstring(k) + L".25");
    }
    KviConfig = L"A123";
    auto download = [&] {
        sim::ClearTrace();
        return bench::TimeMs(
            [&] { ASSERT_EQ(CalvaroSendCalTable(*CanComm, 3, table, KviConfig), 0); });
    };

    sim::LoadScenario("latency-us 0");
    download();  // warm-up
    const double quick = download();
    const size_t transfers = sim::Trace().size();
    ASSERT_EQ(transfers, 770u);
    bench::Report("table.transfers", static_cast<double>(transfers));
    bench::Report("table.nolatency.ms", quick);
    bench::Report("table.nolatency.us_per_transfer", quick * 1000 / transfers);

    sim::LoadScenario("latency-us 250");
    const double slow = download();
    const double bare = bench::BareSpinsMs(770, 250);
    bench::Report("table.latency250.ms", slow);
    bench::Report("table.latency250.bare_spins_ms", bare);
    bench::Report("table.latency250.over_bare_us_per_transfer", (slow - bare) * 1000 / transfers);
}

}  // namespace
