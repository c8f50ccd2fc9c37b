// kvicheck --record: the record files read back and drawn. The picture is checked for what it
// shows (series, marks, labels, axis range, gaps), not for its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Kvicheck.h"
#include "RecordGenerator.h"
#include "record/RecordPlot.h"
#include "platform/headless/HeadlessControl.h"

namespace {

// A night on 13 December 2026 at +01:00: installed at 00:00:00, set up at 00:00:12, monitoring
// a probe at about 4.2 until 06:00, with two fall-backs (01:00:10 for 8 s, 03:00:10 for 65 s),
// and the option not installed from 04:00:00 to 04:30:00.
std::string Night(bool fallBacks) {
    std::ostringstream o;
    o << "time,probe,read,block,control,event,note\r\n";
    auto t = [](int s) {
        char b[40];
        std::snprintf(b, sizeof b, "2026-12-13T%02d:%02d:%02d+01:00", s / 3600, s / 60 % 60,
                      s % 60);
        return std::string(b);
    };
    o << t(0) << ",,,,block,install,hardware\r\n";
    for (int n = 0; n < 5; ++n)
        o << t(6 + n) << ",4.210,0,4.180,block,validation,step " << n << "\r\n";
    o << t(11) << ",4.210,,4.180,block,validation passed,5 pairs\r\n";
    o << t(12) << ",,,,probe,setup ok,1234\r\n";
    bool probe = true, gap = false;
    // A line a second around the fall-backs, every ten seconds elsewhere (enough for the
    // drawing, and quick to read).
    auto near = [](int s) { return std::abs(s - 3610) < 300 || std::abs(s - 3 * 3600) < 300; };
    for (int s = 13; s < 6 * 3600; s += near(s) ? 1 : 10) {
        if (s >= 4 * 3600 && s < 4 * 3600 + 1800) {
            if (!gap) {
                o << t(4 * 3600) << ",,,,block,uninstall,\r\n";
                o << t(4 * 3600 + 1799) << ",,,,block,install,hardware\r\n";
                o << t(4 * 3600 + 1799) << ",,,,probe,setup ok,1234\r\n";
                probe = gap = true;
            }
            continue;
        }
        const bool failed =
            fallBacks && ((s >= 3606 && s < 3614) || (s >= 3 * 3600 + 6 && s < 3 * 3600 + 71));
        std::string event;
        if (fallBacks && (s == 3610 || s == 3 * 3600 + 10)) event = "fall-back", probe = false;
        if (fallBacks && (s == 3618 || s == 3 * 3600 + 75)) event = "return", probe = true;
        o << t(s) << "," << (failed ? "-9999.000,1" : "4.2" + std::to_string(s % 7) + "0,0") << ",,"
          << (probe ? "probe" : "block") << "," << event << ",\r\n";
    }
    o << t(6 * 3600) << ",,,,block,uninstall,\r\n";
    return o.str();
}

int Count(const std::string& svg, const std::string& what) {
    int n = 0;
    for (size_t p = svg.find(what); p != std::string::npos; p = svg.find(what, p + 1))
        ++n;
    return n;
}

// A time at +01:00 unless it says otherwise.
int64_t At(const std::string& text) {
    int64_t utc = 0;
    EXPECT_TRUE(ParseCommandTime(text, TRecordOffsets(60), utc)) << text;
    return utc;
}

TEST(RecordPlot, ANightWithTwoFallBacksShowsWhenHowLongAndTheReadingsAround) {
    TRecord record;
    ParseRecordText(Night(true), record);
    ASSERT_EQ(record.BadLines, 0);
    const std::string svg =
        RecordSvg(record, At("2026-12-13T00:00"), At("2026-12-13T06:00"), "KVI record");
    EXPECT_NE(svg.find("2 fall-backs to the block thermometer: 01:00:10 for 8 s; 03:00:10 for 1 "
                       "min 5 s"),
              std::string::npos);
    EXPECT_NE(svg.find("2026-12-13 00:00 to 2026-12-13 06:00 (local time, UTC+01:00)"),
              std::string::npos);
    // Each switch marked and labelled, in the night's view and in its close-up.
    EXPECT_EQ(Count(svg, "class=\"fall-back\""), 4);
    EXPECT_EQ(Count(svg, "class=\"return\""), 4);
    EXPECT_NE(svg.find(">fall-back 01:00:10, 8 s on block<"), std::string::npos);
    EXPECT_NE(svg.find(">fall-back 03:00:10, 1 min 5 s on block<"), std::string::npos);
    EXPECT_NE(svg.find(">return 03:01:15<"), std::string::npos);
    EXPECT_EQ(Count(svg, "class=\"fall-back-period\""), 2 + 2);
    EXPECT_EQ(Count(svg, "id=\"close-up-"), 2);
    // The probe line breaks at the failures and at the gap; the failed readings (8 + 65) are
    // crossed in the night's view and again in the close-ups.
    EXPECT_GE(Count(svg, "<polyline class=\"probe\""), 4);
    EXPECT_EQ(Count(svg, "class=\"probe-failed\""), 2 * 73);
    EXPECT_EQ(Count(svg, "class=\"validation-block\""), 5);
    // The control band has both thermometers, and the gap is hatched.
    EXPECT_GT(Count(svg, "class=\"control-probe\""), 0);
    EXPECT_GT(Count(svg, "class=\"control-block\""), 0);
    EXPECT_GE(Count(svg, "class=\"not-installed\""), 1);
    // Hourly time labels over six hours; the value axis spans the readings.
    for (const char* hour : {"00", "01", "02", "03", "04", "05", "06"})
        EXPECT_NE(
            svg.find("class=\"x-label\" text-anchor=\"middle\">" + std::string(hour) + ":00<"),
            std::string::npos)
            << hour;
    EXPECT_NE(svg.find(">4.2"), std::string::npos);
    EXPECT_EQ(svg.find("9999"), std::string::npos);  // failure values do not stretch the axis
}

TEST(RecordPlot, ANightWithoutFallBackSaysSoAndHasNoCloseUp) {
    TRecord record;
    ParseRecordText(Night(false), record);
    const std::string svg =
        RecordSvg(record, At("2026-12-13T00:00"), At("2026-12-13T06:00"), "KVI record");
    EXPECT_NE(svg.find("No fall-back"), std::string::npos);
    EXPECT_EQ(Count(svg, "class=\"fall-back"), 0);
    EXPECT_EQ(Count(svg, "class=\"probe-failed\""), 0);
    EXPECT_EQ(Count(svg, "close-up"), 0);
    EXPECT_EQ(Count(svg, "class=\"control-block\""), 1);  // the validation only
}

// A fall-back of two hours, the first forty minutes of it failed readings, in a record of a
// line a second: more readings than the picture has pixel columns. Each column keeps its lowest
// and highest reading, so the two stray readings in the middle still show in the close-up.
TEST(RecordPlot, ThinnedSeriesKeepTheirExtremes) {
    std::ostringstream o;
    auto t = [](int s) {
        char b[40];
        std::snprintf(b, sizeof b, "2026-12-13T%02d:%02d:%02d+01:00", s / 3600, s / 60 % 60,
                      s % 60);
        return std::string(b);
    };
    o << t(0) << ",,,,block,install,hardware\n" << t(1) << ",,,,probe,setup ok,1234\n";
    const int fallBack = 600, recovered = 3000, back = 7800, end = 8400;
    for (int s = 2; s <= end; ++s) {
        const char* value = s == 5000 ? "4.500" : s == 5001 ? "3.900" : "4.200";
        const bool failed = s >= fallBack && s < recovered;
        o << t(s) << "," << (failed ? std::string("-9999.000,1") : value + std::string(",0"))
          << ",," << (s >= fallBack && s < back ? "block" : "probe") << ","
          << (s == fallBack ? "fall-back"
              : s == back   ? "return"
                            : "")
          << ",\n";
    }
    TRecord record;
    ParseRecordText(o.str(), record);
    ASSERT_EQ(record.BadLines, 0);
    const std::string svg =
        RecordSvg(record, At("2026-12-13T00:00"), At("2026-12-13T02:20"), "KVI record");
    ASSERT_EQ(Count(svg, "id=\"close-up-"), 1);

    // 2400 failed readings in each panel, thinned to a cross a column.
    EXPECT_GT(Count(svg, "class=\"probe-failed\""), 100);
    EXPECT_LT(Count(svg, "class=\"probe-failed\""), 2 * 400);
    // The close-up's 4800 readings are thinned; what is left still holds both strays.
    std::vector<double> ys;
    const std::regex circle("<circle [^>]*cy=\"([^\"]+)\"[^>]*class=\"probe-reading\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle);
         it != std::sregex_iterator(); ++it)
        ys.push_back(std::stod((*it)[1]));
    EXPECT_GT(ys.size(), 100u);
    EXPECT_LE(ys.size(), 2 * 1100u);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    ASSERT_EQ(ys.size(), 3u);  // 4.5, 4.2 and 3.9, top to bottom
    EXPECT_NEAR(ys[1] - ys[0], ys[2] - ys[1], 0.2);
}

// A file someone edited may hold any number: one no thermometer reads leaves the axis to the
// others, and every coordinate of the picture stays a number.
TEST(RecordPlot, AValueNoThermometerReadsStretchesNoAxis) {
    TRecord record;
    ParseRecordText(
        "2026-12-13T14:00:00+01:00,,,,block,install,hardware\n"
        "2026-12-13T14:00:12+01:00,,,,probe,setup ok,1234\n"
        "2026-12-13T14:00:13+01:00,4.200,0,,probe,,\n"
        "2026-12-13T14:00:14+01:00,1.7e308,0,,probe,,\n"
        "2026-12-13T14:00:15+01:00,inf,0,,probe,,\n"
        "2026-12-13T14:00:16+01:00,4.210,0,,probe,,\n",
        record);
    ASSERT_EQ(record.Rows.size(), 6u);
    const std::string svg =
        RecordSvg(record, At("2026-12-13T14:00"), At("2026-12-13T14:01"), "KVI record");
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_NE(svg.find("class=\"y-label\" text-anchor=\"end\">4.2"), std::string::npos);
}

TEST(RecordPlot, TimesReadWithAndWithoutOffset) {
    struct TCase {
        const char* text;
        bool ok;
        const char* sameAs;  // in UTC
    };
    const TCase cases[] = {
        {"2026-12-13T14:00:05+01:00", true, "2026-12-13T13:00:05Z"},
        {"2026-12-13T14:00", true, "2026-12-13T13:00:00Z"},  // the record's offset, +01:00
        {"2026-12-13 14:00:05", true, "2026-12-13T13:00:05Z"},
        {"2026-12-13", true, "2026-12-12T23:00Z"},
        {"2026-12-13T08:30:00-05:30", true, "2026-12-13T14:00Z"},
        {"2028-02-29", true, "2028-02-28T23:00Z"},
        {"2026-13-01", false, ""},
        {"2026-02-30T00:00", false, ""},
        {"2026-02-29", false, ""},
        {"2026-04-31", false, ""},
        {"2026-12-13T14", false, ""},
        {"yesterday", false, ""},
        {"2026-12-13T14:00+1", false, ""},
        {"2026-12-13T14:00+01:60", false, ""},
    };
    const TRecordOffsets offsets(60);
    for (const auto& c : cases) {
        int64_t utc = 0, want = 0;
        EXPECT_EQ(ParseCommandTime(c.text, offsets, utc), c.ok) << c.text;
        if (!c.ok) continue;
        ParseCommandTime(c.sameAs, offsets, want);
        EXPECT_EQ(utc, want) << c.text;
    }
}

// Files under a drive root of their own, named as the option's paths are ("C:/rec").
class RecordCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        root = std::filesystem::temp_directory_path() /
               ("kvicheck-record-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "C" / "rec");
        plat::headless::SetDriveRoot(root.string());
        std::ofstream(root / "C" / "rec" / "KVI-record-2026-12-13.csv", std::ios::binary)
            << Night(true);
        std::ofstream(root / "C" / "rec" / "KVI-record-2026-12-14.csv", std::ios::binary)
            << "time,probe,read,block,control,event,note\r\n"
               "2026-12-14T01:59:59+01:00,,,,block,install,hardware\r\n"
               "2026-12-14T02:00:00+01:00,,,,block,uninstall,\r\n";
        std::ofstream(root / "C" / "rec" / "diagnostic.txt") << "not a record\n";
    }
    void TearDown() override {
        plat::headless::Reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    int Run(std::vector<std::wstring> args) {
        out.str("");
        err.str("");
        return gen::RunRecordLine(args, out, err);
    }
    static std::wstring P(const std::string& rel) {
        return L"C:/" + std::wstring(rel.begin(), rel.end());
    }
    std::string Svg() const {
        std::ifstream in(root / "C" / "night.svg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path root;
    std::ostringstream out, err;
};

TEST_F(RecordCommandTest, DrawsTheLastDayOfTheRecordOrTheAskedPeriod) {
    // By default the 24 hours up to the record's last line: only the second fall-back.
    ASSERT_EQ(Run({L"--record", P("rec"), L"--plot", P("night.svg")}), 0) << err.str();
    EXPECT_NE(out.str().find("in 2 files"), std::string::npos) << out.str();
    EXPECT_NE(Svg().find("2026-12-13 02:00 to 2026-12-14 02:00"), std::string::npos);
    EXPECT_NE(Svg().find("1 fall-back to the block thermometer: 03:00:10 for 1 min 5 s"),
              std::string::npos);

    ASSERT_EQ(Run({L"--record=" + P("rec") + L"/", L"--plot=" + P("night.svg"), L"--from",
                   L"2026-12-13T00:00", L"--to", L"2026-12-13T06:00:00+01:00"}),
              0)
        << err.str();
    EXPECT_NE(Svg().find("2026-12-13 00:00 to 2026-12-13 06:00"), std::string::npos);
    EXPECT_NE(Svg().find("2 fall-backs"), std::string::npos);
}

// Only the days a period needs are read; junk is told apart from a record; a record shorter than
// a day fills the picture; one file may stand for the record.
TEST_F(RecordCommandTest, ReadsTheDaysAskedAndSaysWhatItCannotUse) {
    for (int d = 15; d <= 42; ++d) {
        const int month = d <= 30 ? 11 : 12, day = d <= 30 ? d : d - 30;
        char name[40], line[80];
        std::snprintf(name, sizeof name, "KVI-record-2026-%02d-%02d.csv", month, day);
        std::snprintf(line, sizeof line, "2026-%02d-%02dT12:00:00+01:00,4.2,0,,probe,,\r\n", month,
                      day);
        std::ofstream(root / "C" / "rec" / name, std::ios::binary) << line;
    }
    ASSERT_EQ(Run({L"--record", P("rec"), L"--plot", P("night.svg"), L"--from", L"2026-12-13T00:00",
                   L"--to", L"2026-12-13T12:00"}),
              0)
        << err.str();
    EXPECT_NE(out.str().find("in 3 files"), std::string::npos) << out.str();

    std::filesystem::create_directories(root / "C" / "junk");
    std::ofstream(root / "C" / "junk" / "KVI-record-2026-12-13.csv") << "hello\nworld\n";
    EXPECT_EQ(Run({L"--record", P("junk"), L"--plot", P("night.svg")}), KVICHECK_ERRORS);
    EXPECT_NE(err.str().find("holds no record line\nkvicheck: KVI-record-2026-12-13.csv: not a "
                             "record: none of its 2 lines reads as a record line\n"),
              std::string::npos)
        << err.str() << out.str();

    // Thirty-six seconds of record, given as the file itself.
    std::filesystem::create_directories(root / "C" / "short");
    std::ofstream(root / "C" / "short" / "KVI-record-2026-12-13.csv")
        << "time,probe,read,block,control,event,note\n"
           "2026-12-13T10:00:05+01:00,,,,block,install,hardware\n"
           "2026-12-13T10:00:41+01:00,4.2,0,,probe,,\n";
    ASSERT_EQ(Run({L"--record", P("short/KVI-record-2026-12-13.csv"), L"--plot", P("night.svg")}),
              0)
        << err.str();
    EXPECT_NE(out.str().find("2 drawn from 2026-12-13 10:00 to 2026-12-13 10:00"),
              std::string::npos)
        << out.str();
}

// The morning summary: what happened in the period, and an exit status a task can act on.
TEST_F(RecordCommandTest, SummaryListsWhatHappenedAndExitsForAScheduledTask) {
    // At the record's last line: the last 24 hours hold the second fall-back, its failed
    // readings, the setup after the option was installed again.
    plat::headless::SetLocalClock(At("2026-12-14T02:00:00"), 60);
    EXPECT_EQ(Run({L"record", P("rec"), L"--summary"}), KVICHECK_WARNINGS) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("fall-backs to the block thermometer: 1\n  2026-12-13T03:00:10+01:00 for "
                        "1 min 5 s (ended by return)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(", failed: 65\n"), std::string::npos) << text;
    EXPECT_NE(text.find("setups: 1\n  2026-12-13T04:29:59+01:00 setup ok, probe 1234\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("control: probe 3 h 28 min, block "), std::string::npos) << text;

    // The whole night as JSON: both fall-backs and the passed validation.
    EXPECT_EQ(Run({L"record", P("rec"), L"--summary", L"--json", L"--from", L"2026-12-13T00:00"}),
              KVICHECK_WARNINGS);
    const std::string json = out.str();
    EXPECT_EQ(json.rfind("{\"schemaVersion\":2,\"from\":\"2026-12-13T00:00:00+01:00\"", 0), 0u)
        << json;
    EXPECT_NE(json.find("\"fallBacks\":[{\"start\":\"2026-12-13T01:00:10+01:00\",\"seconds\":8,"
                        "\"endedBy\":\"return\"},{"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"validations\":[{\"time\":\"2026-12-13T00:00:11+01:00\",\"passed\":true"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(",\"status\":1}\n"), std::string::npos);

    // A quiet night: nothing to act on.
    std::filesystem::create_directories(root / "C" / "quiet");
    std::ofstream(root / "C" / "quiet" / "KVI-record-2026-12-13.csv", std::ios::binary)
        << Night(false);
    EXPECT_EQ(Run({L"record", P("quiet"), L"--summary"}), KVICHECK_CLEAN) << out.str();
    EXPECT_NE(out.str().find("nothing to act on"), std::string::npos);
    // --json belongs to the summary.
    EXPECT_EQ(Run({L"record", P("quiet"), L"--plot", P("night.svg"), L"--json"}),
              KVICHECK_BAD_ARGUMENT);
}

TEST_F(RecordCommandTest, UsageErrorsExitWithTheBadArgumentCode) {
    struct Case {
        std::vector<std::wstring> args;
        std::string message;  // on standard error
    };
    const Case bad[] = {
        {{L"--record", P("rec")}, "--record needs a directory or a file"},
        {{L"--record", P("rec"), L"--plot"}, "--plot needs a value: FILE.svg"},
        {{L"--record", P("none"), L"--plot", P("night.svg")}, "no record file"},
        {{L"--record", P("rec"), L"--plot", P("night.svg"), L"--from", L"noon"},
         "--from: not a time: \"noon\""},
        {{L"--record", P("rec"), L"--plot", P("night.svg"), L"--json"}, "--json only with"},
        {{L"--record", P("rec"), L"--plot", P("night.svg"), L"--from", L"2026-12-13T03:00", L"--to",
          L"2026-12-13T02:00"},
         "--to must come after --from"},
        {{L"--record", P("rec"), L"--plot", P("no/such/dir/x.svg")}, "cannot write"},
        {{L"--record", P("rec"), L"--summary=yes"}, "--summary takes no value"},
        {{L"--record", P("rec"), L"--sumary"}, "unknown option \"--sumary\""},
        {{L"record", P("rec"), P("quiet"), L"--summary"}, "the record is one directory or file"},
        {{L"--record", P("rec"), P("quiet"), L"--summary"}, "the record is one directory or file"},
        {{L"record", P("rec"), L"--openmetrics", P("x.om"), L"--label", L"__name__=x"},
         "--label \"__name__=x\""},
    };
    for (const Case& c : bad) {
        EXPECT_EQ(Run(c.args), KVICHECK_BAD_ARGUMENT) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.message << "\n" << err.str();
    }
}

// The texts of a picture's <text> elements of one class: where they stand, and what they say.
struct TSvgText {
    double x, y;
    bool endAnchored;
    std::string text;
};
std::vector<TSvgText> Texts(const std::string& svg, const std::string& cls) {
    std::vector<TSvgText> out;
    const std::regex text("<text x=\"([^\"]+)\" y=\"([^\"]+)\" class=\"" + cls +
                          "\"([^>]*)>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]),
                       (*it)[3].str().find("text-anchor=\"end\"") != std::string::npos, (*it)[4]});
    return out;
}

// A month with a fall-back every day, each a different length: the labels that fit are drawn
// apart from each other, with their dates, the longest fall-backs first, and every other
// fall-back is listed under the picture.
TEST_F(RecordCommandTest, AMonthOfFallBacksKeepsItsLabelsApartAndListsTheRest) {
    const gen::TClock winter{{{0, 60}}};
    gen::TRun month{"2026-11-01T00:00:00+01:00", "2026-11-30T23:59:59+01:00", true, {}, 20};
    std::vector<std::pair<int, std::string>> falls;  // seconds on block, "date time"
    for (int k = 0; k < 30; ++k) {
        char at[40];
        std::snprintf(at, sizeof at, "2026-11-%02dT%02d:00:00+01:00", k + 1, 3 + 5 * (k % 4));
        const int seconds = 65 + 10 * (k * 11 % 30);  // each length once
        month.FallBacks.push_back({at, seconds});
        falls.emplace_back(seconds,
                           std::string(at).substr(0, 10) + " " + std::string(at).substr(11, 8));
    }
    std::filesystem::create_directories(root / "C" / "month");
    for (const auto& [name, text] : gen::Record(winter, {month}))
        std::ofstream(root / "C" / "month" / name, std::ios::binary) << text;
    ASSERT_EQ(Run({L"record", P("month"), L"--plot", P("night.svg"), L"--from", L"2026-11-01T00:00",
                   L"--to", L"2026-12-01T00:00"}),
              0)
        << err.str();
    const std::string svg = Svg();

    // The main plot's labels (above its bottom), none on another in its row.
    constexpr double MAIN_BOTTOM = 92 + 330, LABEL_CHAR_PX = 6.8;
    std::vector<TSvgText> labels;
    for (const char* cls : {"label fall-back", "label return", "label setup"})
        for (const TSvgText& t : Texts(svg, cls))
            if (t.y < MAIN_BOTTOM) labels.push_back(t);
    ASSERT_GT(labels.size(), 10u);
    for (size_t a = 0; a < labels.size(); ++a)
        for (size_t b = a + 1; b < labels.size(); ++b) {
            if (labels[a].y != labels[b].y) continue;
            auto span = [&](const TSvgText& t) {
                const double w = LABEL_CHAR_PX * static_cast<double>(t.text.size());
                return t.endAnchored ? std::make_pair(t.x - w, t.x) : std::make_pair(t.x, t.x + w);
            };
            const auto sa = span(labels[a]), sb = span(labels[b]);
            EXPECT_TRUE(sa.second <= sb.first || sb.second <= sa.first)
                << labels[a].text << " / " << labels[b].text;
        }

    // Each fall-back once: labelled above, with its date, or listed below.
    std::string listed;
    for (const TSvgText& t : Texts(svg, "unlabelled"))
        listed += t.text + "\n";
    std::sort(falls.rbegin(), falls.rend());
    size_t labelled = 0;
    for (size_t k = 0; k < falls.size(); ++k) {
        const auto& [seconds, at] = falls[k];
        const int n =
            static_cast<int>(std::count_if(labels.begin(), labels.end(), [&](const auto& t) {
                return t.text.rfind("fall-back " + at + ",", 0) == 0;
            }));
        const bool inList = listed.find(at + " for ") != std::string::npos;
        EXPECT_EQ(n + inList, 1) << at;
        labelled += n;
        // The four longest keep their labels and have their close-ups, dated.
        if (k < 4) {
            EXPECT_EQ(n, 1) << at << " is among the longest";
            EXPECT_NE(svg.find("class=\"close-up-title\" fill=\"#c62828\">" + at + "+01:00, "),
                      std::string::npos)
                << at;
        }
    }
    EXPECT_GT(labelled, 10u);
    EXPECT_LT(labelled, 30u);
    // Ticks a week apart, by date.
    EXPECT_NE(svg.find("class=\"x-label\" text-anchor=\"middle\">2026-11-"), std::string::npos);
    if (const char* keep = std::getenv("KVI_RECORD_MONTH"))
        std::ofstream(keep, std::ios::binary) << svg;
}

}  // namespace
