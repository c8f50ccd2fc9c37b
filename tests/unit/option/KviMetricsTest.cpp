// The metrics file over the whole option on the hardware path against the stand-in, with the
// headless backend's fake clock: what it shows through a fall-back and a return, what a file
// that cannot be written costs, and that it changes nothing else.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "control/KviMetrics.h"
#include "control/KviMetricsFormat.h"
#include "core/KviStatus.h"
#include "support/OptionFixture.h"

namespace {

namespace fs = std::filesystem;

// The probe fails on monitoring reads 3 to 9: a fall-back on the fifth failed tick, a return
// on the fifth good one.
const std::string kFallBackScenario = "reading 4 fail from 8 to 14\n";
const std::string kLabels = "{serial=\"1234\",family=\"calvaro\"}";

// One file's samples by their name and labels, after checking what every sample needs: a TYPE
// and a HELP line for its metric before it, and a counter's name ending in _total.
std::map<std::string, std::string> Samples(const std::string& text) {
    std::map<std::string, std::string> samples;
    std::map<std::string, std::string> types;
    std::set<std::string> helped;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_FALSE(line.empty()) << text;
        std::istringstream words(line);
        std::string hash, kind, name, type;
        if (line.rfind("# ", 0) == 0) {
            words >> hash >> kind >> name >> type;
            if (kind == "TYPE") types[name] = type;
            if (kind == "HELP") helped.insert(name);
            continue;
        }
        const size_t space = line.rfind(' ');
        const std::string series = line.substr(0, space);
        const std::string metric = series.substr(0, series.find('{'));
        EXPECT_TRUE(types.count(metric) && helped.count(metric)) << line;
        if (types[metric] == "counter") {
            EXPECT_TRUE(metric.ends_with("_total")) << line;
        }
        EXPECT_FALSE(samples.count(series)) << "twice: " << line;
        samples[series] = line.substr(space + 1);
    }
    return samples;
}

class KviMetricsTest : public TOptionFixture {
  protected:
    void SetUp() override {
        TOptionFixture::SetUp();
        PutExample("CvCalvaro", "1234.cfg");
        Put("CvCalvaro", "KVI.ini", "KVI SERIAL=1234\nMETRICS FILE=kvi.prom\n");
    }
    std::map<std::string, std::string> Now() { return Samples(Read("CvCalvaro", "kvi.prom")); }
    // A sample of the file as it is now, by its metric and the labels after the common two.
    std::string Value(const char* metric, const std::string& extra = "") {
        auto all = Now();
        std::string key = metric + kLabels;
        if (!extra.empty()) key.insert(key.size() - 1, "," + extra);
        auto it = all.find(key);
        return it == all.end() ? "(none: " + key + ")" : it->second;
    }
    fs::path Dir() const { return root / "C" / "CvCalvaro" / "KVI"; }
    // KVI_METRICS_SAMPLE=DIR keeps the file as it is now in DIR/<name>.prom, for Prometheus'
    // own checker (tests/scripts/monitoring-check.sh).
    void Keep(const std::string& name) {
        const char* dir = std::getenv("KVI_METRICS_SAMPLE");
        if (!dir) return;
        fs::copy_file(Dir() / "kvi.prom", fs::path(dir) / (name + ".prom"),
                      fs::copy_options::overwrite_existing);
    }
};

TEST_F(KviMetricsTest, TheFileFollowsAFallBackAndTheReturnTickByTick) {
    sim::LoadScenario(kFallBackScenario);
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    // Nothing before the first tick.
    EXPECT_FALSE(fs::exists(Dir() / "kvi.prom"));
    Continue(L"1234");
    ASSERT_EQ(Memo().back(), L"Temperature control active.");
    Run(1000);
    EXPECT_EQ(Value("kvi_info", "version=\"" KVI_VERSION "\""), "1");
    EXPECT_EQ(Value("kvi_installed"), "1");
    EXPECT_EQ(Value("kvi_probe_watched"), "1");
    EXPECT_EQ(Value("kvi_control_thermometer", "thermometer=\"probe\""), "1");
    EXPECT_EQ(Value("kvi_control_thermometer", "thermometer=\"block\""), "0");
    EXPECT_EQ(Value("kvi_validations_total", "result=\"passed\""), "1");
    EXPECT_EQ(Value("kvi_validations_total", "result=\"failed\""), "0");
    EXPECT_EQ(Value("kvi_probe_temperature_kelvin"), "300");
    EXPECT_EQ(Value("kvi_probe_reading_ok"), "1");
    EXPECT_EQ(Value("kvi_fallbacks_total"), "0");
    EXPECT_EQ(Now().size(), 13u);
    Keep("probe-controls");

    // Each tick writes the file with its time, one second on.
    const int64_t first = std::stoll(Value("kvi_last_update_timestamp_seconds"));
    Run(1000);
    EXPECT_EQ(std::stoll(Value("kvi_last_update_timestamp_seconds")), first + 1);

    // Failed readings: counted, the temperature unknown; the fifth switches to the block.
    Run(4000);
    EXPECT_EQ(Value("kvi_probe_reading_ok"), "0");
    EXPECT_EQ(Value("kvi_probe_temperature_kelvin"), "NaN");
    EXPECT_EQ(Value("kvi_control_thermometer", "thermometer=\"probe\""), "1");
    Run(4000);
    EXPECT_EQ(Value("kvi_control_thermometer", "thermometer=\"block\""), "1");
    EXPECT_EQ(Value("kvi_fallbacks_total"), "1");
    EXPECT_EQ(Value("kvi_probe_watched"), "1");
    Keep("fell-back");
    Run(12000);
    EXPECT_EQ(Value("kvi_control_thermometer", "thermometer=\"probe\""), "1");
    EXPECT_EQ(Value("kvi_probe_reading_failures_total"), "7");
    EXPECT_EQ(Value("kvi_fallbacks_total"), "1");
    EXPECT_EQ(Value("kvi_probe_reading_ok"), "1");
    EXPECT_EQ(Value("kvi_record_lines_held"), "0");

    // Uninstall leaves a file that says the option left, with what it counted; no temporary
    // file stays behind.
    OptionUninstall();
    EXPECT_EQ(Value("kvi_installed"), "0");
    EXPECT_EQ(Value("kvi_probe_watched"), "0");
    EXPECT_EQ(Value("kvi_fallbacks_total"), "1");
    EXPECT_FALSE(fs::exists(Dir() / "kvi.prom.tmp"));
    Keep("uninstalled");
    // A new install counts from 0 again.
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Run(1000);
    EXPECT_EQ(Value("kvi_installed"), "1");
    EXPECT_EQ(Value("kvi_fallbacks_total"), "0");
    EXPECT_EQ(Value("kvi_probe_watched"), "0");
}

TEST_F(KviMetricsTest, AFileThatCannotBeWrittenCostsOneLineAndChangesNothingElse) {
    struct TSeen {
        std::vector<std::wstring> memo;
        std::vector<std::string> trace;
        std::string record;
    };
    auto live = [&](const std::string& ini, const std::function<void()>& during) {
        sim::Reset();
        sim::LoadScenario(kFallBackScenario);
        Probe().KVICalData = TKVICalData();
        Put("CvCalvaro", "KVI.ini", "KVI SERIAL=1234\nRECORD DAYS=30\n" + ini);
        fs::remove(Dir() / "KVI-record-2026-12-13.csv");
        plat::headless::SetLocalClock(1797166800, 60);
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        during();
        TSeen seen;
        seen.memo = Memo();
        OptionUninstall();
        seen.trace = sim::Trace();
        seen.record = Read("CvCalvaro", "KVI-record-2026-12-13.csv");
        return seen;
    };
    const TSeen off = live("", [&] { Run(26000); });
    // The file held by a reader for three ticks, then for good: one line for the lasting
    // failure and one when it works again.
    const std::wstring path = L"C:/CvCalvaro/KVI/kvi.prom";
    const std::wstring failure = L"ERROR! Unable to write metrics file " + path;
    const std::wstring again = L"Metrics file " + path + L" written again.";
    std::vector<std::wstring> memoDuring;
    const TSeen held = live("METRICS FILE=kvi.prom\n", [&] {
        plat::headless::SetUnwritable(path, true);
        Run(2000);
        plat::headless::SetUnwritable(path, false);
        Run(1000);
        plat::headless::SetUnwritable(path, true);
        Run(15000);
        memoDuring = Memo();
        plat::headless::SetUnwritable(path, false);
        Run(8000);
    });
    EXPECT_EQ(std::count(memoDuring.begin(), memoDuring.end(), failure), 1);
    std::vector<std::wstring> metricsLines;
    for (const auto& l : held.memo)
        if (l.find(L"etrics file") != std::wstring::npos) metricsLines.push_back(l);
    EXPECT_EQ(metricsLines, (std::vector<std::wstring>{failure, again}));
    // Control, CAN traffic and record are those of a run without the file.
    std::vector<std::wstring> rest;
    for (const auto& l : held.memo)
        if (l.find(L"etrics file") == std::wstring::npos) rest.push_back(l);
    EXPECT_EQ(rest, off.memo);
    EXPECT_EQ(held.trace, off.trace);
    EXPECT_EQ(held.record, off.record);
    EXPECT_GT(off.trace.size(), 100u);
    EXPECT_EQ(std::count(off.memo.begin(), off.memo.end(),
                         L"User-thermometer OK, swtiching control back to user-thermometer."),
              1);

    // A folder that does not exist: the same one line, and the monitoring goes on.
    const TSeen missing = live("METRICS FILE=C:/no/such/folder/kvi.prom\n", [&] { Run(26000); });
    std::vector<std::wstring> lines;
    for (const auto& l : missing.memo)
        if (l.find(L"etrics file") != std::wstring::npos) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::wstring>{
                         L"ERROR! Unable to write metrics file C:/no/such/folder/kvi.prom"}));
    EXPECT_EQ(missing.trace, off.trace);
}

TEST_F(KviMetricsTest, ATypedSerialNumberIsQuotedAsALabelValue) {
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"12\"3\\4\n5");
    Run(1000);
    const auto all = Now();
    EXPECT_EQ(all.count("kvi_installed{serial=\"12\\\"3\\\\4\\n5\",family=\"calvaro\"}"), 1u)
        << Read("CvCalvaro", "kvi.prom");
}

TEST_F(KviMetricsTest, WithoutTheKeyNoFileIsWritten) {
    Put("CvCalvaro", "KVI.ini", "KVI SERIAL=1234\n");
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"1234");
    Run(3000);
    OptionUninstall();
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".prom"), std::string::npos) << e.path();
}

TEST_F(KviMetricsTest, HeldRecordLinesAreShown) {
    Put("CvCalvaro", "KVI.ini", "KVI SERIAL=1234\nRECORD DAYS=30\nMETRICS FILE=kvi.prom\n");
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    // Refused from the validation's verdict on, which is written at once.
    plat::headless::SetUnwritable(L"C:/CvCalvaro/KVI/KVI-record-2026-12-13.csv", true);
    Continue(L"1234");
    Run(1000);
    const int64_t first = std::stoll(Value("kvi_record_lines_held"));
    Run(10000);
    EXPECT_GE(first, 1);
    EXPECT_EQ(std::stoll(Value("kvi_record_lines_held")), first + 10);
    plat::headless::SetUnwritable(L"C:/CvCalvaro/KVI/KVI-record-2026-12-13.csv", false);
    Run(1000);
    EXPECT_EQ(Value("kvi_record_lines_held"), "0");
}

}  // namespace
