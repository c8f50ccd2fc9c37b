// The morning summary of a record that lacks pieces, against what was written down by hand from
// the generator's list of events. KVI_RECORD_NIGHTS=DIR keeps the generated files there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "Kvicheck.h"
#include "RecordGenerator.h"
#include "platform/headless/HeadlessControl.h"

namespace {

namespace fs = std::filesystem;

// The clocks go back at 03:00 on 25 October 2026 (01:00 UTC): +02:00 before, +01:00 after.
const gen::TClock kAutumn{{{0, 120}, {gen::TClock::Utc("2026-10-25T01:00:00+00:00"), 60}}};

// Three runs of the option over the night the clocks go back:
// - installed at 18:00 on the 24th, uninstalled at 20:00:00 (last reading 19:59:59);
// - installed again at 20:30, fall-backs at 22:15:00 and at 01:30:00+02:00 (65 s on the block
//   each, 65 failed readings each), until the host stops after its reading at 03:30:00+01:00;
// - installed again at 05:10:00+01:00 without an uninstall before, readings until 06:00:00,
//   after which the option stops while writing its next line.
// Someone re-saved the file of the 24th in a spreadsheet; the file of the 23rd is empty.
const std::vector<gen::TRun> kNight = {
    {"2026-10-24T18:00:00+02:00", "2026-10-24T19:59:59+02:00", true, {}},
    {"2026-10-24T20:30:00+02:00",
     "2026-10-25T03:30:00+01:00",
     false,
     {{"2026-10-24T22:15:00+02:00"}, {"2026-10-25T01:30:00+02:00"}}},
    {"2026-10-25T05:10:00+01:00", "2026-10-25T06:00:00+01:00", false, {}},
};

class RecordSummaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        // Of this run alone: another checkout on the machine may run the same test meanwhile.
        root = fs::temp_directory_path() /
               ("kvicheck-summary-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(root);
        fs::create_directories(root / "C" / "rec");
        plat::headless::SetDriveRoot(root.string());
    }
    void TearDown() override {
        plat::headless::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(root / "C" / "rec" / name, std::ios::binary) << text;
    }
    // The night's files as the option wrote them, and then as people and programs left them.
    void WriteNight() {
        auto files = gen::Record(kAutumn, kNight);
        ASSERT_EQ(files.size(), 2u);
        files["KVI-record-2026-10-24.csv"] =
            gen::SpreadsheetResave(files["KVI-record-2026-10-24.csv"]);
        files["KVI-record-2026-10-25.csv"] += "2026-10-25T06:00:01+01:00,4.2";
        files["KVI-record-2026-10-23.csv"] = "";
        for (const auto& [name, text] : files)
            Put(name, text);
        if (const char* keep = std::getenv("KVI_RECORD_NIGHTS"))
            for (const auto& [name, text] : files)
                std::ofstream(fs::path(keep) / name, std::ios::binary) << text;
    }
    void Now(const std::string& time) {
        plat::headless::SetLocalClock(gen::TClock::Utc(time),
                                      kAutumn.Offset(gen::TClock::Utc(time)));
    }
    int Run(std::vector<std::wstring> args) {
        out.str("");
        err.str("");
        return gen::RunRecordLine(args, out, err);
    }
    fs::path root;
    std::ostringstream out, err;
};

// The morning task at 07:00 on the 25th: the 24 hours before, from 08:00+02:00 on the 24th.
//
// Lines of the file of the 24th: 8 (install, 5 validation steps, verdict, setup) + 7187 readings
// (18:00:13 to 19:59:59) + 1 uninstall + 8 + 12587 readings (20:30:13 to 23:59:59) = 19791.
// Of the 25th: 16201 readings (00:00:00+02:00 to 03:30:00+01:00, 4.5 hours) + 8 + 2988
// readings (05:10:13 to 06:00:00) = 19197, and the line cut short.
// Readings: 7187 + 12587 + 16201 + 2988 = 38963, of which 2 x 65 failed.
// Control over the 86400 s: not installed 08:00 to 18:00 and 20:00 to 20:30 (37800 s); block
// for each setup's 12 s (3 x 12) and each fall-back's 65 s (166 s); no data from 03:30 to
// 05:10 (6000 s, no uninstall) and after the newest line, 06:00:00, to now (3600 s); the probe
// the rest: 7188 + 6288 + 11635 + 10735 + 2988 = 38834 s.
const char* const kMorning =
    R"(record from 2026-10-24T08:00:00+02:00 to 2026-10-25T07:00:00+01:00 (now)
files read: 3
  KVI-record-2026-10-23.csv: not a record: empty
  KVI-record-2026-10-24.csv: 19791 lines; re-saved by a spreadsheet (";" separators, decimal commas) and read as such
  KVI-record-2026-10-25.csv: 19197 lines; cut short: its last line ends without a line end and was not read
stale: the newest line, 2026-10-25T06:00:00+01:00, is 1 h 0 min old, and the option was installed and monitoring the probe: the option or the host stopped writing
gaps in the record: 1
  2026-10-25T03:30:00+01:00 to 2026-10-25T05:10:00+01:00 (1 h 40 min): the option or the host stopped without an uninstall
fall-backs to the block thermometer: 2
  2026-10-24T22:15:00+02:00 for 1 min 5 s (ended by return)
  2026-10-25T01:30:00+02:00 for 1 min 5 s (ended by return)
probe readings: 38963, failed: 130
validations: 3
  2026-10-24T18:00:11+02:00 validation passed (5 pairs)
  2026-10-24T20:30:11+02:00 validation passed (5 pairs)
  2026-10-25T05:10:11+01:00 validation passed (5 pairs)
setups: 3
  2026-10-24T18:00:12+02:00 setup ok, probe 1234
  2026-10-24T20:30:12+02:00 setup ok, probe 1234
  2026-10-25T05:10:12+01:00 setup ok, probe 1234
control: probe 10 h 47 min, block 2 min 46 s; not installed 10 h 30 min; no data 2 h 40 min
to look at: 2 fall-backs, 1 gap, a stale record, 3 files not read as the option wrote them
)";

const char* const kMorningJson =
    R"({"schemaVersion":2,"from":"2026-10-24T08:00:00+02:00","to":"2026-10-25T07:00:00+01:00","toNow":true,)"
    R"("files":[{"name":"KVI-record-2026-10-23.csv","state":"not a record","lines":0,"badLines":0,"resaved":false,"cutShort":false,"note":"not a record: empty"},)"
    R"({"name":"KVI-record-2026-10-24.csv","state":"read","lines":19791,"badLines":0,"resaved":true,"cutShort":false,"note":"re-saved by a spreadsheet (\";\" separators, decimal commas) and read as such"},)"
    R"({"name":"KVI-record-2026-10-25.csv","state":"read","lines":19197,"badLines":0,"resaved":false,"cutShort":true,"note":"cut short: its last line ends without a line end and was not read"}],)"
    R"("stale":{"newest":"2026-10-25T06:00:00+01:00","seconds":3600,"monitoring":true},)"
    R"("gaps":[{"start":"2026-10-25T03:30:00+01:00","end":"2026-10-25T05:10:00+01:00","seconds":6000,"cause":"no uninstall","text":"the option or the host stopped without an uninstall"}],)"
    R"("fallBacks":[{"start":"2026-10-24T22:15:00+02:00","seconds":65,"endedBy":"return"},{"start":"2026-10-25T01:30:00+02:00","seconds":65,"endedBy":"return"}],)"
    R"("readings":38963,"failedReadings":130,)"
    R"("validations":[{"time":"2026-10-24T18:00:11+02:00","passed":true,"note":"5 pairs"},{"time":"2026-10-24T20:30:11+02:00","passed":true,"note":"5 pairs"},{"time":"2026-10-25T05:10:11+01:00","passed":true,"note":"5 pairs"}],)"
    R"("setups":[{"time":"2026-10-24T18:00:12+02:00","event":"setup ok","probe":"1234"},{"time":"2026-10-24T20:30:12+02:00","event":"setup ok","probe":"1234"},{"time":"2026-10-25T05:10:12+01:00","event":"setup ok","probe":"1234"}],)"
    R"("linesDropped":[],"probeSeconds":38834,"blockSeconds":166,"notInstalledSeconds":37800,"noDataSeconds":9600,"status":1})"
    "\n";

TEST_F(RecordSummaryTest, TheMorningSummaryNamesEveryMissingPieceAndExitsOne) {
    WriteNight();
    Now("2026-10-25T07:00:00+01:00");
    EXPECT_EQ(Run({L"record", L"C:/rec", L"--summary"}), KVICHECK_WARNINGS) << err.str();
    EXPECT_EQ(out.str(), kMorning);
    EXPECT_EQ(Run({L"record", L"C:/rec", L"--summary", L"--json"}), KVICHECK_WARNINGS);
    EXPECT_EQ(out.str(), kMorningJson);
    // The record named anywhere among the options, by --record or after "--", is the same.
    const std::vector<std::vector<std::wstring>> spellings = {
        {L"record", L"--summary", L"C:/rec"},
        {L"record", L"--summary", L"--", L"C:/rec"},
        {L"record", L"--record=C:/rec", L"--summary"},
        {L"--summary", L"--record", L"C:/rec"},
    };
    for (const auto& args : spellings) {
        EXPECT_EQ(Run(args), KVICHECK_WARNINGS) << args[1] << " " << err.str();
        EXPECT_EQ(out.str(), kMorning) << args[1];
    }
}

// The day the clocks go back has 25 hours, and the times typed without an offset are read in the
// one in force then. The record ends at 06:00:00 while the option was installed: past it, a
// given --to makes no stale record but a gap to the end of the period.
TEST_F(RecordSummaryTest, TimesWithoutAnOffsetAreReadInTheOffsetInForceThen) {
    WriteNight();
    Now("2026-10-26T07:00:00+01:00");
    ASSERT_EQ(Run({L"record", L"C:/rec", L"--summary", L"--json", L"--from", L"2026-10-25T00:00",
                   L"--to", L"2026-10-26T00:00"}),
              KVICHECK_WARNINGS)
        << err.str();
    const std::string json = out.str();
    // 90000 s: the probe 00:00 to 01:30 (5400 s), 01:31:05+02:00 to 03:30:00+01:00 (10735 s)
    // and 05:10:12 to 06:00:00 (2988 s); the block 65 + 12 s; no data 6000 + 64800 s.
    for (
        const char* part :
        {R"("from":"2026-10-25T00:00:00+02:00","to":"2026-10-26T00:00:00+01:00","toNow":false)",
         R"("stale":null)",
         R"({"start":"2026-10-25T06:00:00+01:00","end":"2026-10-26T00:00:00+01:00","seconds":64800,"cause":"record ends")",
         R"("fallBacks":[{"start":"2026-10-25T01:30:00+02:00","seconds":65,"endedBy":"return"}])",
         R"("readings":19189,"failedReadings":65)",
         R"("probeSeconds":19123,"blockSeconds":77,"notInstalledSeconds":0,"noDataSeconds":70800)"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;

    // From 01:00 (+02:00, in force then): the fall-back at 01:30:00+02:00 is in, and the 24
    // hours after it reach past now, so the period runs to now.
    Now("2026-10-25T07:00:00+01:00");
    ASSERT_EQ(Run({L"record", L"C:/rec", L"--summary", L"--from", L"2026-10-25T01:00"}),
              KVICHECK_WARNINGS);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("record from 2026-10-25T01:00:00+02:00 to 2026-10-25T07:00:00+01:00 "
                         "(now)\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("fall-backs to the block thermometer: 1\n  2026-10-25T01:30:00+02:00 for "
                        "1 min 5 s (ended by return)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nstale: the newest line, 2026-10-25T06:00:00+01:00, is 1 h 0 min old"),
              std::string::npos)
        << text;
}

// What makes the morning task's exit status, each alone: a quiet night is 0, and each missing
// piece, or a fall-back, makes it 1.
TEST_F(RecordSummaryTest, EachMissingPieceAloneMakesTheStatusOne) {
    const gen::TClock winter{{{0, 60}}};
    const std::vector<gen::TRun> quiet = {
        {"2026-12-13T18:00:00+01:00", "2026-12-14T06:59:59+01:00", true, {}, 5}};
    struct TCase {
        const char* name;
        const char* now;
        std::function<void(std::map<std::string, std::string>&)> spoil;
        int status;
        const char* says;
    };
    const TCase cases[] = {
        {"a quiet night", "2026-12-14T07:30:00+01:00", [](auto&) {}, KVICHECK_CLEAN,
         "nothing to act on\n"},
        {"a night re-saved by a spreadsheet", "2026-12-14T07:30:00+01:00",
         [](auto& f) {
             f["KVI-record-2026-12-13.csv"] =
                 gen::SpreadsheetResave(f["KVI-record-2026-12-13.csv"]);
         },
         KVICHECK_WARNINGS, "KVI-record-2026-12-13.csv: 4326 lines; re-saved by a spreadsheet"},
        {"a file that only a byte-order mark tells from the option's", "2026-12-14T07:30:00+01:00",
         [](auto& f) { f["KVI-record-2026-12-14.csv"].insert(0, "\xEF\xBB\xBF"); },
         KVICHECK_WARNINGS,
         "KVI-record-2026-12-14.csv: 5041 lines; re-saved by another program (it starts with a "
         "byte-order mark)\n"},
        {"a stale record: the option stopped writing at midnight", "2026-12-14T07:30:00+01:00",
         [](auto& f) { f.erase("KVI-record-2026-12-14.csv"); }, KVICHECK_WARNINGS,
         "stale: the newest line, 2026-12-13T23:59:58+01:00, is 7 h 30 min old"},
        {"a silent half hour while monitoring", "2026-12-14T07:30:00+01:00",
         [](auto& f) {
             std::string& day = f["KVI-record-2026-12-14.csv"];
             const size_t a = day.find("2026-12-14T02:00:03"), b = day.find("2026-12-14T02:30:03");
             day.erase(a, b - a);
         },
         KVICHECK_WARNINGS,
         "  2026-12-14T01:59:58+01:00 to 2026-12-14T02:30:03+01:00 (30 min 5 s): no line while the "
         "probe was monitored"},
        {"a line that is not a record line", "2026-12-14T07:30:00+01:00",
         [](auto& f) { f["KVI-record-2026-12-14.csv"] += "hello\r\n"; }, KVICHECK_WARNINGS,
         "5041 lines; 1 line that is not a record line (the first: line 5043)"},
        {"an unreadable day", "2026-12-14T07:30:00+01:00",
         [](auto& f) { f["KVI-record-2026-12-14.csv"] = "hello\r\nworld\r\n"; }, KVICHECK_WARNINGS,
         "KVI-record-2026-12-14.csv: not a record: none of its 2 lines reads as a record line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "C" / "rec");
        fs::create_directories(root / "C" / "rec");
        auto files = gen::Record(winter, quiet);
        c.spoil(files);
        for (const auto& [name, text] : files)
            Put(name, text);
        plat::headless::SetLocalClock(gen::TClock::Utc(c.now), 60);
        EXPECT_EQ(Run({L"record", L"C:/rec", L"--summary"}), c.status) << out.str();
        EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
    }
}

// The picture of the night: the stretch from 03:30 to 05:10 is no data, hatched apart from the
// half hour the option was not installed, and neither thermometer controls in it.
TEST_F(RecordSummaryTest, ThePictureDrawsTheGapAsNoData) {
    WriteNight();
    const std::string from = "2026-10-24T18:00:00+02:00", to = "2026-10-25T06:00:00+01:00";
    ASSERT_EQ(
        Run({L"record", L"C:/rec", L"--plot", L"C:/night.svg", L"--from",
             std::wstring(from.begin(), from.end()), L"--to", std::wstring(to.begin(), to.end())}),
        0)
        << err.str();
    std::ifstream in(root / "C" / "night.svg", std::ios::binary);
    const std::string svg(std::istreambuf_iterator<char>(in), {});
    // The main plot is 1100 px wide from x = 70, over the 13 hours.
    const int64_t t0 = gen::TClock::Utc(from), t1 = gen::TClock::Utc(to);
    auto x = [&](const std::string& time) {
        return 70 + 1100.0 * static_cast<double>(gen::TClock::Utc(time) - t0) /
                        static_cast<double>(t1 - t0);
    };
    std::map<std::string, std::vector<std::pair<double, double>>> rects;
    const std::regex rect(
        "<rect x=\"([^\"]+)\" y=\"([^\"]+)\" width=\"([^\"]+)\" "
        "height=\"[^\"]+\" class=\"([a-z-]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
         ++it)
        if (std::stod((*it)[2]) < 450)  // the main plot and its band
            rects[(*it)[4]].emplace_back(std::stod((*it)[1]),
                                         std::stod((*it)[1]) + std::stod((*it)[3]));
    using TSpans = std::vector<std::pair<double, double>>;
    auto near = [](const TSpans& got, double a, double b) {
        return std::any_of(got.begin(), got.end(), [&](const auto& s) {
            return std::abs(s.first - a) < 0.2 && std::abs(s.second - b) < 0.2;
        });
    };
    EXPECT_TRUE(
        near(rects["no-data"], x("2026-10-25T03:30:00+01:00"), x("2026-10-25T05:10:00+01:00")));
    EXPECT_EQ(rects["no-data"].size(), 1u);
    EXPECT_TRUE(near(rects["not-installed"], x("2026-10-24T20:00:00+02:00"),
                     x("2026-10-24T20:30:00+02:00")));
    EXPECT_EQ(rects["not-installed"].size(), 1u);
    for (const char* band : {"control-probe", "control-block"})
        for (const auto& [a, b] : rects[band])
            EXPECT_TRUE(b <= x("2026-10-25T03:30:00+01:00") + 0.2 ||
                        a >= x("2026-10-25T05:10:00+01:00") - 0.2)
                << band << " " << a << " to " << b;
    EXPECT_GT(rects["control-probe"].size(), 3u);
}

// A new user's first look: the help names the summary, and one of a thing is not "1 things"
// (the check's counts: KvicheckTest.SettingsCountsReadAsWords).
TEST_F(RecordSummaryTest, TheHelpNamesTheSummaryAndCountsReadAsWords) {
    EXPECT_EQ(Run({L"--help"}), KVICHECK_CLEAN);
    EXPECT_NE(out.str().find("kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to "
                             "TIME]\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(Run({L"record", L"--help"}), KVICHECK_CLEAN);
    EXPECT_NE(out.str().find("--summary"), std::string::npos);
    EXPECT_NE(out.str().find("2 no record line in any file"), std::string::npos);

    Put("KVI-record-2026-12-13.csv",
        "time,probe,read,block,control,event,note\r\n"
        "2026-12-13T10:00:00+01:00,,,,block,install,hardware\r\n");
    ASSERT_EQ(Run({L"record", L"C:/rec", L"--plot", L"C:/one.svg"}), 0) << err.str();
    EXPECT_EQ(out.str().rfind("kvicheck: 1 record line in 1 file; 1 drawn", 0), 0u) << out.str();
}

}  // namespace
