// The configuration reader against inih on one 100,000-line probe file: our load alone, our
// load with the 34 look-ups of a probe load, and inih parsing the same file with a handler that
// only counts (inih keeps nothing; our reader keeps every entry and its read marker). inih
// reads lines of at most 200 characters, so it cuts the calibration table's line. Then the
// probe load of a million-line file.
#include <ini.h>

#include <fstream>
#include <sstream>

#include "BenchReport.h"
#include "config/ConfigTestSupport.h"
#include "config/KviReader.h"
#include "core/KviFamily.h"

namespace kvitest {
namespace {

// Sections of 50 entries with a comment now and then, and probe 1234's real entries last,
// so every look-up runs through the whole list.
std::string ProbeFileOf(size_t lines) {
    std::ifstream in(std::string(KVI_SOURCE_DIR) + "/examples/1234.cfg", std::ios::binary);
    std::stringstream probe;
    probe << in.rdbuf();
    const std::string tail = probe.str();
    const size_t tailLines = static_cast<size_t>(std::count(tail.begin(), tail.end(), '\n'));
    std::string text;
    text.reserve(lines * 28);
    for (size_t n = 0; n + tailLines < lines; ++n) {
        if (n % 50 == 0)
            text += "[NOISE" + std::to_string(n / 50) + "]\n";
        else if (n % 50 == 25)
            text += "; calibration point " + std::to_string(n) + "\n";
        else
            text += "Key" + std::to_string(n) + " = " +
                    std::to_string(static_cast<double>(n) * 0.5) + "\n";
    }
    return text + tail;
}

int CountEntry(void* user, const char*, const char*, const char*) {
    ++*static_cast<size_t*>(user);
    return 1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int ROUNDS = 5;

using ParserBench = ConfigTest;

TEST_F(ParserBench, HundredThousandLineProbeFile) {
    const std::string text = ProbeFileOf(100000);
    WriteFile(L"C:/CvCalvaro/KVI/big.cfg", text);
    const std::string native = plat::headless::MapPath(L"C:/CvCalvaro/KVI/big.cfg");
    settings_.ParentProcess = CALVARO_EXE;
    settings_.KviConfig = L"big";

    // The entry list the loaders use; CalLoadFromFile copies it into strings for its callers.
    TKviEntries list;
    auto loadOnly = [&] {
        list = {};
        return bench::TimeMs([&] { KviLoadEntries(L"C:/CvCalvaro/KVI/big.cfg", list); });
    };
    int32_t result = -1;
    auto probeLoad = [&] {
        return bench::TimeMs([&] {
            result = ini_.LoadCfgFile(L"C:/CvCalvaro/KVI/", settings_.KviConfig,
                                      settings_.ParentProcess, cal_);
        });
    };
    size_t inihEntries = 0;
    int inihResult = -1;
    auto inih = [&] {
        inihEntries = 0;
        return bench::TimeMs(
            [&] { inihResult = ini_parse(native.c_str(), CountEntry, &inihEntries); });
    };

    // Warm-up: the file in the page cache, the allocator's pools grown.
    loadOnly();
    probeLoad();
    inih();
    // Then rounds of all three in turn, each figure the median of its rounds: a single timing
    // mostly measures whether the allocator found its memory already mapped or had the system
    // supply fresh pages (tens of microseconds each on a virtual machine), not the parsing. The
    // first round, what a single timing gave, is reported too.
    std::vector<double> ourTimes, probeTimes, inihTimes, freeTimes;
    size_t entries = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        ourTimes.push_back(loadOnly());
        entries = list.size();
        // What the probe load pays on top of inih by keeping the entries: giving them back.
        freeTimes.push_back(bench::TimeMs([&] { list = {}; }));
        probeTimes.push_back(probeLoad());
        inihTimes.push_back(inih());
    }
    const double ours = Median(ourTimes), oursProbe = Median(probeTimes),
                 theirs = Median(inihTimes), freeList = Median(freeTimes);

    ASSERT_EQ(result, 0);
    // inih reads lines of 200 characters: it reports an error at the long calibration table.
    const auto tableLine =
        1 + std::count(text.begin(), text.begin() + static_cast<long>(text.find("TABLE =")), '\n');
    ASSERT_TRUE(inihResult == 0 || inihResult >= tableLine) << inihResult;
    EXPECT_EQ(cal_.NO.InitIE, 1);
    EXPECT_FALSE(cal_.ThermTable.empty());
    bench::Report("parser.inih_entries", static_cast<double>(inihEntries));
    bench::Report("parser.lines", 100000);
    bench::Report("parser.bytes", static_cast<double>(text.size()));
    bench::Report("parser.entries", static_cast<double>(entries));
    bench::Report("parser.ours_load.ms", ours);
    bench::Report("parser.ours_probe_load.ms", oursProbe);
    bench::Report("parser.inih.ms", theirs);
    bench::Report("parser.ours_free_list.ms", freeList);
    bench::Report("parser.ratio_load", ours / theirs);
    bench::Report("parser.ratio_probe_load", oursProbe / theirs);
    bench::Report("parser.first_ratio_load", ourTimes[0] / inihTimes[0]);
    bench::Report("parser.first_ratio_probe_load", probeTimes[0] / inihTimes[0]);
}

TEST_F(ParserBench, MillionLineProbeFile) {
    WriteFile(L"C:/CvCalvaro/KVI/huge.cfg", ProbeFileOf(1000000));
    settings_.ParentProcess = CALVARO_EXE;
    settings_.KviConfig = L"huge";
    int32_t result = -1;
    std::vector<double> times;
    for (int round = 0; round <= 3; ++round)
        times.push_back(bench::TimeMs([&] {
            result = ini_.LoadCfgFile(L"C:/CvCalvaro/KVI/", settings_.KviConfig,
                                      settings_.ParentProcess, cal_);
        }));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(cal_.NO.InitIE, 1);
    bench::Report("parser.million_probe_load.first.ms", times[0]);
    times.erase(times.begin());
    bench::Report("parser.million_probe_load.ms", Median(times));
}

}  // namespace
}  // namespace kvitest
