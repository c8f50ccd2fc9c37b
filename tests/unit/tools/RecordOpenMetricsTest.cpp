// kvicheck record --openmetrics: a small record as OpenMetrics, series by series, with the
// option's metric names and time stamps.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "record/RecordOpenMetrics.h"
#include "record/RecordRead.h"

namespace {

// Install, a passed validation, probe 1234 set up, a failed reading, the fall-back (two lines
// in its second), the return, the uninstall; then a second install whose setup fails.
const char* const kRecord =
    "time,probe,read,block,control,event,note\r\n"
    "2026-12-13T14:00:00+01:00,,,,block,install,hardware\r\n"
    "2026-12-13T14:00:06+01:00,4.210,0,4.200,block,validation,step 0\r\n"
    "2026-12-13T14:00:10+01:00,4.210,,4.200,block,validation passed,5 pairs\r\n"
    "2026-12-13T14:00:12+01:00,,,,probe,setup ok,1234\r\n"
    "2026-12-13T14:00:13+01:00,4.200,0,,probe,,\r\n"
    "2026-12-13T14:00:14+01:00,-9999.000,1,,probe,,\r\n"
    "2026-12-13T14:00:15+01:00,-9999.000,1,,block,fall-back,\r\n"
    "2026-12-13T14:00:15+01:00,-9999.000,1,,block,,\r\n"
    "2026-12-13T14:00:20+01:00,4.206,0,,probe,return,\r\n"
    "2026-12-13T14:00:21+01:00,,,,block,uninstall,\r\n"
    "2026-12-13T15:00:00+01:00,,,,block,install,hardware\r\n"
    "2026-12-13T15:00:12+01:00,,,,block,setup failed,\"5\"\"6\"\r\n";

// 14:00:00 +01:00 on 13 December 2026.
constexpr int64_t T0 = 1797166800;

struct TExport {
    std::string text;
    size_t samples = 0;
    // Each series' samples, "value@seconds-after-T0", in the order written.
    std::map<std::string, std::vector<std::string>> series;
    std::vector<std::string> families;  // in the order of their TYPE lines
};

TExport Export(const TMetricLabels& labels = {}) {
    TRecord record;
    ParseRecordText(kRecord, record);
    TExport e;
    e.samples = WriteRecordOpenMetrics(record.Rows, record.Texts, labels,
                                       [&](const std::string& t) { e.text += t; });
    std::istringstream in(e.text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# TYPE ", 0) == 0) e.families.push_back(line.substr(7));
        if (line.empty() || line[0] == '#') continue;
        const size_t t = line.rfind(' '), v = line.rfind(' ', t - 1);
        e.series[line.substr(0, v)].push_back(line.substr(v + 1, t - v - 1) + "@" +
                                              std::to_string(std::stoll(line.substr(t + 1)) - T0));
    }
    return e;
}

TEST(RecordOpenMetrics, TheRecordBecomesTheMetricsFileSeriesWithTimeStamps) {
    const TExport e = Export({{"instance", "cryostat-a"}});
    // OpenMetrics: families one after the other, counters named without _total, one # EOF.
    EXPECT_EQ(e.families, (std::vector<std::string>{
                              "kvi_installed gauge", "kvi_probe_watched gauge",
                              "kvi_control_thermometer gauge", "kvi_probe_temperature_kelvin gauge",
                              "kvi_probe_reading_ok gauge", "kvi_fallbacks counter",
                              "kvi_probe_reading_failures counter", "kvi_validations counter"}));
    EXPECT_TRUE(e.text.ends_with("\n# EOF\n"));
    EXPECT_EQ(e.text.find("# EOF"), e.text.size() - 6);

    const std::string a = "{serial=\"1234\",instance=\"cryostat-a\"";
    // The fall-back counts at its line; the second line of that second adds no sample.
    EXPECT_EQ(e.series.at("kvi_fallbacks_total" + a + "}"),
              (std::vector<std::string>{"0@0", "0@6", "0@10", "0@12", "0@13", "0@14", "1@15",
                                        "1@20", "1@21"}));
    EXPECT_EQ(e.series.at("kvi_control_thermometer" + a + ",thermometer=\"block\"}"),
              (std::vector<std::string>{"1@0", "1@6", "1@10", "0@12", "0@13", "0@14", "1@15",
                                        "0@20", "1@21"}));
    // Monitoring readings only, a failed one as NaN.
    EXPECT_EQ(e.series.at("kvi_probe_temperature_kelvin" + a + "}"),
              (std::vector<std::string>{"4.2@13", "NaN@14", "NaN@15", "4.206@20"}));
    // Three lines with a failed reading, two of them in one second.
    EXPECT_EQ(e.series.at("kvi_probe_reading_failures_total" + a + "}").back(), "3@21");
    EXPECT_EQ(e.series.at("kvi_validations_total" + a + ",result=\"passed\"}").back(), "1@21");
    EXPECT_EQ(e.series.at("kvi_probe_watched" + a + "}"),
              (std::vector<std::string>{"0@0", "0@6", "0@10", "1@12", "1@13", "1@14", "1@15",
                                        "1@20", "0@21"}));
    EXPECT_EQ(e.series.at("kvi_installed" + a + "}").back(), "0@21");

    // The second install counts from 0 again, under the serial number its setup names (a
    // typed one, quoted as a label value), from its install line on.
    const std::string b = "{serial=\"5\\\"6\",instance=\"cryostat-a\"";
    EXPECT_EQ(e.series.at("kvi_installed" + b + "}"),
              (std::vector<std::string>{"1@3600", "1@3612"}));
    EXPECT_EQ(e.series.at("kvi_fallbacks_total" + b + "}"),
              (std::vector<std::string>{"0@3600", "0@3612"}));
    EXPECT_EQ(e.series.at("kvi_probe_watched" + b + "}").back(), "0@3612");
    size_t n = 0;
    for (const auto& [name, samples] : e.series)
        n += samples.size();
    EXPECT_EQ(e.samples, n);
}

TEST(RecordOpenMetrics, LabelsFromTheCommandLine) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"instance=cryostat-a", true},
        {"job=kvinsert", true},
        {"family=calvaro", true},
        {"_x9=", true},
        {"9x=1", false},
        {"a-b=1", false},
        {"noequals", false},
        {"__name__=x", false},
        {"serial=1", false},
        {"thermometer=probe", false},
        {"result=passed", false},
        {"=v", false},
    };
    for (const Case& c : cases) {
        std::pair<std::string, std::string> label;
        std::string why;
        EXPECT_EQ(ParseMetricLabel(c.text, label, why), c.ok) << c.text << ": " << why;
        EXPECT_EQ(why.empty(), c.ok) << c.text;
    }
    std::pair<std::string, std::string> label;
    std::string why;
    ASSERT_TRUE(ParseMetricLabel("instance=a=b \"c\"", label, why));
    EXPECT_EQ(label, (std::pair<std::string, std::string>{"instance", "a=b \"c\""}));
}

}  // namespace
