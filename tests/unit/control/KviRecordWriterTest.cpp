// The record's writer on its own, with a clock and a status sink of the test's: every line it
// writes read back with the record format's own reading of it, what it keeps while its files
// cannot be written, and which old files it removes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "control/KviRecord.h"
#include "control/KviRecordFormat.h"
#include "core/KviDays.h"
#include "platform/headless/HeadlessControl.h"

namespace {

namespace fs = std::filesystem;

const std::wstring kDir = L"C:/KVI/";

plat::TLocalTime Local(int64_t utc, int offset) {
    const int64_t local = utc + int64_t{offset} * 60;
    const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t s = local - days * 86400;
    plat::TLocalTime t;
    CivilFromDays(days, t.Year, t.Month, t.Day);
    t.Hour = static_cast<int>(s / 3600);
    t.Minute = static_cast<int>(s / 60 % 60);
    t.Second = static_cast<int>(s % 60);
    t.OffsetMinutes = offset;
    return t;
}

class KviRecordWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);  // a case's own SetUp after the test's
        // Of this run alone: another checkout on the machine may run the same test meanwhile.
        root = fs::temp_directory_path() /
               ("kvi-record-writer-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(root);
        fs::create_directories(root / "C" / "KVI");
        plat::headless::SetDriveRoot(root.string());
        settings.sKviDir = kDir;
        settings.RecordDays = 30;
    }
    void TearDown() override {
        plat::headless::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    plat::TLocalTime Now() const { return Local(utc, offset); }
    std::string Read(const std::string& name) const {
        std::ifstream in(root / "C" / "KVI" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The files of the data directory, by name.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(root / "C" / "KVI"))
            out[e.path().filename().string()] = Read(e.path().filename().string());
        return out;
    }

    fs::path root;
    TKviSettings settings;
    int64_t utc = 0;
    int offset = 60;
    std::vector<std::wstring> status;
    TKviRecord record{[this] { return Now(); },
                      [this](const std::wstring& line) { status.push_back(line); }};
};

// What a line says, as the reader takes it.
struct TLine {
    int64_t utc;
    int offset;
    TRecordEventKind kind;
    std::optional<double> probe;
    std::string control, note;
};

// Each kind of line across the night the clocks go back and the midnight after, read back
// through the format's own reading: the file of each local date, the time and offset of each
// line, its event, its reading, its control and its note.
TEST_F(KviRecordWriterTest, EveryLineReadsBackAsWrittenAcrossAClockChangeAndMidnight) {
    using K = TRecordEventKind;
    const int64_t change = 1792890000;  // 2026-10-25T01:00:00Z: 03:00+02:00 is 02:00+01:00
    std::vector<TLine> want;
    auto at = [&](int64_t t) {
        utc = t;
        offset = t < change ? 120 : 60;
    };
    at(change - 12);
    record.Install(settings);
    want.push_back({utc, 120, K::Install, {}, "block", "hardware"});
    at(change - 6);
    record.ValidationStep(0, 0, 4.18f, 0, 4.21f);
    want.push_back({utc, 120, K::Validation, 4.21f, "block", "step 0"});
    at(change - 5);
    record.ValidationStep(1, 3, 4.18f, RECORD_NOT_READ, 0);
    want.push_back({utc, 120, K::Validation, {}, "block", "step 1 block read 3"});
    at(change - 4);
    record.ValidationEnd(true, 5, 4.21f, 4.18f);
    want.push_back({utc, 120, K::ValidationPassed, 4.21f, "block", "5 pairs"});
    at(change - 3);
    record.Setup(false, true, true, L"12,\"34\"");
    want.push_back({utc, 120, K::Setup, {}, "probe", "12,\"34\""});
    at(change - 1);
    record.Tick(Now(), 0, 4.2f, TRecordEvent::None);
    want.push_back({utc, 120, K::None, 4.2f, "probe", ""});
    at(change);
    record.SwitchStart(Now(), 1, -9999.0f, TRecordEvent::FallBack);
    record.Tick(Now(), 1, -9999.0f, TRecordEvent::FallBack);
    want.push_back({utc, 60, K::FallBack, -9999.0f, "block", ""});
    at(change + 3);
    record.Tick(Now(), 2, std::nanf(""), TRecordEvent::None);
    want.push_back({utc, 60, K::None, std::nan(""), "block", ""});
    at(change + 4);
    record.SwitchStart(Now(), 0, 4.2f, TRecordEvent::Return);
    record.Tick(Now(), 0, 4.2f, TRecordEvent::SwitchFailed);
    want.push_back({utc, 60, K::SwitchFailed, 4.2f, "block", ""});
    at(change + 7);
    record.SwitchStart(Now(), 0, 4.2f, TRecordEvent::Return);
    record.Tick(Now(), 0, 4.2f, TRecordEvent::Return);
    want.push_back({utc, 60, K::Return, 4.2f, "probe", ""});
    // 23:59:59+01:00, and the first second of the 26th.
    at(change + 22 * 3600 - 1);
    record.Setup(true, false, false, L"1234");
    want.push_back({utc, 60, K::Reconfigure, {}, "block", "1234"});
    at(change + 22 * 3600);
    record.ValidationEnd(false, 0, 0, 0);
    want.push_back({utc, 60, K::ValidationFailed, {}, "block", "0 pairs"});
    record.Uninstall();
    want.push_back({utc, 60, K::Uninstall, {}, "block", ""});

    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    std::vector<TLine> got;
    for (const auto& [name, text] : files) {
        const auto day = RecordFileDay(std::wstring(name.begin(), name.end()));
        ASSERT_TRUE(day) << name;
        std::istringstream in(text);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, std::string(RECORD_HEADER) + "\r");
        std::vector<std::string> cells;
        while (std::getline(in, line)) {
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            SplitQuotedRecordLine(line, RECORD_SEPARATOR, cells);
            ASSERT_EQ(cells.size(), size_t{RECORD_COLUMNS}) << line;
            TRecordTimeText time;
            ASSERT_TRUE(ParseRecordTime(cells[RECORD_TIME], time)) << line;
            ASSERT_TRUE(time.Offset) << line;
            // Each line in the file of its own local date.
            EXPECT_EQ(time.Local / 86400, *day) << name << ": " << line;
            double probe = 0;
            const bool hasProbe = ParseRecordNumber(cells[RECORD_PROBE], '.', probe);
            got.push_back({time.Local - *time.Offset * 60, *time.Offset,
                           RecordEventKind(cells[RECORD_EVENT]),
                           hasProbe ? std::optional<double>(probe) : std::nullopt,
                           cells[RECORD_CONTROL], cells[RECORD_NOTE]});
        }
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].utc, want[k].utc);
        EXPECT_EQ(got[k].offset, want[k].offset);
        EXPECT_EQ(got[k].kind, want[k].kind);
        ASSERT_EQ(got[k].probe.has_value(), want[k].probe.has_value());
        if (want[k].probe && std::isnan(*want[k].probe)) {
            EXPECT_TRUE(std::isnan(*got[k].probe));
        } else if (want[k].probe) {
            EXPECT_NEAR(*got[k].probe, *want[k].probe, 0.0005);
        }
        EXPECT_EQ(got[k].control, want[k].control);
        EXPECT_EQ(got[k].note, want[k].note);
    }
    // The clocks as the lines give them, around the change.
    EXPECT_NE(files.at("KVI-record-2026-10-25.csv")
                  .find("2026-10-25T02:59:59+02:00,4.200,0,,probe,,\r\n"
                        "2026-10-25T02:00:00+01:00,-9999.000,1,,block,fall-back,\r\n"),
              std::string::npos);
}

// Install removes the files more than RecordDays before today by the date in their names, and
// only files whose name is a record file's with a date that exists.
TEST_F(KviRecordWriterTest, InstallRemovesOldFilesByTheDateTheirNameGives) {
    utc = 1797166800;  // 2026-12-13T14:00:00+01:00
    const std::pair<const char*, bool> names[] = {
        {"KVI-record-2026-11-13.csv", true},   // 30 days before
        {"KVI-record-2026-11-12.csv", false},  // 31
        {"KVI-record-2026-02-31.csv", true},   // no such day: not a record file
        {"KVI-record-2026-11-31.csv", true},  {"KVI-record-2026-13-01.csv", true},
        {"KVI-record-2025-1-01.csv", true},   {"KVI-record-2025-01-01.txt", true},
    };
    for (const auto& [name, kept] : names)
        std::ofstream(root / "C" / "KVI" / name) << "old\r\n";
    record.Install(settings);
    for (const auto& [name, kept] : names)
        EXPECT_EQ(fs::exists(root / "C" / "KVI" / name), kept) << name;
    record.Uninstall();
}

// What kept the record from the disk for a stretch of ticks: afterwards the files hold what they
// would have held without it, in order, and the status sink has heard two lines.
TEST_F(KviRecordWriterTest, HeldLinesReachTheirFilesInOrderOnceTheFilesTakeThemAgain) {
    const std::wstring today = kDir + L"KVI-record-2026-12-13.csv",
                       tomorrow = kDir + L"KVI-record-2026-12-14.csv";
    struct TCase {
        const char* name;
        std::vector<std::wstring> held;  // none: a nearly full disk
        int late;                        // of the 240 ticks held, those of held files
    };
    // Held from just after the install at 23:58:00 for 240 ticks, a second apart: 119 of them
    // on the 13th, 121 on the 14th.
    const TCase cases[] = {
        {"today's file held across midnight", {today}, 119},
        {"both days' files held across midnight", {today, tomorrow}, 240},
        {"a full disk that takes part of every append", {}, 240},
    };
    const int heldTicks = 240;
    const int64_t k2358 = 1797202680;  // 23:58:00+01:00 on the 13th
    auto life = [&](const TCase& c, bool held) {
        SetUp();
        status.clear();
        utc = k2358;
        record.Install(settings);
        auto hold = [&](bool on) {
            for (const auto& f : c.held)
                plat::headless::SetUnwritable(f, on);
            if (c.held.empty())
                plat::headless::SetAppendRoom(on ? std::optional<size_t>(20) : std::nullopt);
        };
        if (held) hold(true);
        for (int k = 1; k <= heldTicks + 10; ++k) {
            if (held && k == heldTicks + 1) hold(false);
            ++utc;
            // A fall-back and a return on the way, written at once while the files take them.
            const TRecordEvent event = k == 100   ? TRecordEvent::FallBack
                                       : k == 200 ? TRecordEvent::Return
                                                  : TRecordEvent::None;
            if (event != TRecordEvent::None) record.SwitchStart(Now(), 0, 4.2f, event);
            record.Tick(Now(), 0, 4.2f, event);
        }
        record.Uninstall();
        auto files = Files();
        TearDown();
        return files;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto free = life(c, false);
        EXPECT_TRUE(status.empty());
        const auto held = life(c, true);
        EXPECT_EQ(held, free);
        // The install line came before the files were held.
        ASSERT_EQ(status.size(), 2u);
        EXPECT_EQ(status[0], L"ERROR! Unable to write record file " + today);
        EXPECT_EQ(status[1], L"Record file " + today + L" written again; " +
                                 std::to_wstring(c.late) + L" lines written late.");
    }
}

// A long outage: past the bound the plain readings are thinned, evenly, before any event goes;
// the file says how many lines it lacks.
TEST_F(KviRecordWriterTest, ALongOutageThinsPlainReadingsBeforeAnyEventAndTheFileSaysHowManyWent) {
    struct TCase {
        const char* name;
        int eventEvery;  // a fall-back or a return every this many ticks
        int hours;
    };
    const TCase cases[] = {{"readings with a switch an hour", 1800, 28},
                           {"nothing but switches", 1, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        status.clear();
        utc = 1797166800;  // 2026-12-13T14:00:00+01:00
        const std::wstring days[] = {kDir + L"KVI-record-2026-12-13.csv",
                                     kDir + L"KVI-record-2026-12-14.csv",
                                     kDir + L"KVI-record-2026-12-15.csv"};
        for (const auto& d : days)
            plat::headless::SetUnwritable(d, true);
        record.Install(settings);
        const int ticks = c.hours * 3600;
        int events = 0;
        auto tick = [&](int k) {
            ++utc;
            TRecordEvent ev = TRecordEvent::None;
            if (k % c.eventEvery == 0)
                ev = (k / c.eventEvery) % 2 ? TRecordEvent::FallBack : TRecordEvent::Return;
            if (ev != TRecordEvent::None) {
                record.SwitchStart(Now(), 0, 4.2f, ev);
                ++events;
            }
            record.Tick(Now(), 0, 4.2f, ev);
        };
        for (int k = 1; k <= ticks; ++k)
            tick(k);
        for (const auto& d : days)
            plat::headless::SetUnwritable(d, false);
        tick(ticks + 1);
        record.Uninstall();

        struct TRow {
            int64_t utc;
            std::string event, note;
        };
        std::vector<TRow> rows;
        size_t bytes = 0;
        for (const auto& [name, text] : Files()) {
            std::istringstream in(text);
            std::string line;
            std::getline(in, line);
            std::vector<std::string> cells;
            while (std::getline(in, line)) {
                line.pop_back();
                SplitQuotedRecordLine(line, RECORD_SEPARATOR, cells);
                TRecordTimeText time;
                ASSERT_TRUE(ParseRecordTime(cells[RECORD_TIME], time));
                rows.push_back(
                    {time.Local - *time.Offset * 60, cells[RECORD_EVENT], cells[RECORD_NOTE]});
            }
            bytes += text.size() - std::strlen(RECORD_HEADER) - 2;
        }
        ASSERT_GE(rows.size(), 4u);
        for (size_t k = 1; k + 2 < rows.size(); ++k)
            ASSERT_LT(rows[k - 1].utc, rows[k].utc) << k;
        // The tick after the release, what went, the uninstall.
        const TRow& gone = rows[rows.size() - 2];
        EXPECT_EQ(gone.event, RECORD_LINES_DROPPED);
        EXPECT_EQ(rows.back().event, RECORD_UNINSTALL);
        const size_t heldLines = rows.size() - 3;
        const int dropped = 1 + ticks - static_cast<int>(heldLines);  // the install line, ticks
        ASSERT_GT(dropped, 0);
        EXPECT_LE(bytes - 200, RECORD_HELD_BYTES);  // less the last three lines
        ASSERT_EQ(status.size(), 2u);
        EXPECT_EQ(status[0], L"ERROR! Unable to write record file " + days[0]);
        EXPECT_EQ(status[1], L"Record file " + days[0] + L" written again; " +
                                 std::to_wstring(heldLines) + L" lines written late, " +
                                 std::to_wstring(dropped) + L" dropped.");
        int kept = 0;
        int64_t widest = 0;
        for (size_t k = 0; k < heldLines; ++k) {
            kept += !rows[k].event.empty() && rows[k].event != RECORD_INSTALL;
            if (k > 0) widest = std::max(widest, rows[k].utc - rows[k - 1].utc);
        }
        if (c.eventEvery > 1) {
            // Every event is there, and the readings are thinned all along, not cut off.
            EXPECT_EQ(gone.note, std::to_string(dropped) + " readings");
            EXPECT_EQ(rows.front().event, RECORD_INSTALL);
            EXPECT_EQ(kept, events);
            EXPECT_GT(widest, 1);
            EXPECT_LE(widest, 16);
        } else {
            // The oldest went: what is left runs up to the release without a hole.
            EXPECT_EQ(gone.note, "0 readings and " + std::to_string(dropped) + " events");
            EXPECT_EQ(kept, static_cast<int>(heldLines));
            EXPECT_EQ(widest, 1);
            EXPECT_EQ(rows[heldLines].utc - rows[heldLines - 1].utc, 1);
        }
        TearDown();
    }
}

TEST(KviRecordText, TimesCarryTheirOffsetAndFilesTheLocalDate) {
    struct TCase {
        plat::TLocalTime t;
        const char* text;
        const wchar_t* file;
    };
    const TCase cases[] = {
        {{2026, 12, 13, 14, 0, 5, 60}, "2026-12-13T14:00:05+01:00", L"KVI-record-2026-12-13.csv"},
        {{2027, 1, 2, 3, 4, 5, 0}, "2027-01-02T03:04:05+00:00", L"KVI-record-2027-01-02.csv"},
        {{2026, 3, 8, 23, 59, 59, -330}, "2026-03-08T23:59:59-05:30", L"KVI-record-2026-03-08.csv"},
        {{2026, 6, 30, 0, 0, 0, 840}, "2026-06-30T00:00:00+14:00", L"KVI-record-2026-06-30.csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordTimeText(c.t), c.text);
        EXPECT_EQ(RecordFileName(c.t), c.file);
    }
}

}  // namespace
