// The record of the probe thermometer and the option's events, over the whole option on the
// hardware path against the stand-in, with the headless backend's fake clock and local time.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "record/RecordPlot.h"
#include "control/KviRecord.h"
#include "core/KviStatus.h"
#include "support/OptionFixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kToday = "KVI-record-2026-12-13.csv";
// The probe fails on monitoring reads 3 to 9 (the validation reads it five times first): a
// fall-back on the fifth failed tick, a return on the fifth good one.
const std::string kFallBackScenario = "reading 4 fail from 8 to 14\n";

struct TRow {
    std::string time, probe, read, block, control, event, note;
};

class KviRecordTest : public TOptionFixture {
  protected:
    void SetUp() override {
        TOptionFixture::SetUp();
        PutExample("CvCalvaro", "1234.cfg");
        Probe().Settings.RecordDays = RECORD_DAYS_DEFAULT;
    }

    // Install, setup of probe 1234, `ms` of monitoring, Uninstall.
    void Life(uint32_t ms, const std::string& ini = "") {
        if (!ini.empty()) Put("CvCalvaro", "KVI.ini", ini);
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        ASSERT_EQ(Memo().back(), L"Temperature control active.");
        Run(ms);
        OptionUninstall();
    }

    std::vector<std::string> Lines(const std::string& name) {
        return LinesOf(Read("CvCalvaro", name));
    }
    static std::vector<std::string> LinesOf(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            EXPECT_FALSE(l.empty() || l.back() != '\r') << "lines end with CR LF: " << l;
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    // The rows of a file after its header (no cell of these tests is quoted).
    std::vector<TRow> Rows(const std::string& name) { return RowsOf(Read("CvCalvaro", name)); }
    static std::vector<TRow> RowsOf(const std::string& text) {
        std::vector<TRow> rows;
        auto lines = LinesOf(text);
        EXPECT_FALSE(lines.empty());
        if (lines.empty()) return rows;
        EXPECT_EQ(lines[0], RECORD_HEADER);
        for (size_t k = 1; k < lines.size(); ++k) {
            std::vector<std::string> c;
            std::istringstream in(lines[k]);
            for (std::string cell; std::getline(in, cell, ',');)
                c.push_back(cell);
            c.resize(7);
            rows.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
        }
        return rows;
    }
    static std::vector<std::string> Events(const std::vector<TRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            if (!r.event.empty() && r.event != "validation") out.push_back(r.event);
        return out;
    }
    fs::path Dir() const { return root / "C" / "CvCalvaro" / "KVI"; }
};

TEST_F(KviRecordTest, AFallBackAndAReturnAreRecordedWithTheReadingsAroundThem) {
    sim::LoadScenario(kFallBackScenario);
    Life(20000);
    const auto rows = Rows(kToday);
    EXPECT_EQ(Events(rows), (std::vector<std::string>{"install", "validation passed", "setup ok",
                                                      "fall-back", "return", "uninstall"}));
    EXPECT_EQ(rows.front().time, "2026-12-13T14:00:00+01:00");
    EXPECT_EQ(rows.front().note, "hardware");

    // The validation's five pairs as read, then its averages.
    std::vector<TRow> steps;
    for (const auto& r : rows)
        if (r.event == "validation") steps.push_back(r);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].block, "300.000");
    EXPECT_EQ(steps[0].probe, "300.000");
    EXPECT_EQ(steps[4].note, "step 4");
    auto verdict = std::find_if(rows.begin(), rows.end(),
                                [](const TRow& r) { return r.event == "validation passed"; });
    EXPECT_EQ(verdict->probe + " " + verdict->block + " " + verdict->note,
              "300.000 300.000 5 pairs");

    // Ticks: two good readings under the probe, five failures with the failure value as read,
    // the fifth switching to the block, then good readings again until the fifth switches back.
    auto fb = std::find_if(rows.begin(), rows.end(),
                           [](const TRow& r) { return r.event == "fall-back"; });
    ASSERT_GE(fb - rows.begin(), 6);
    for (auto r = fb - 4; r <= fb; ++r) {
        EXPECT_EQ(r->probe + "/" + r->read, "-9999.000/1") << r->time;
        EXPECT_EQ(r->control, r == fb ? "block" : "probe") << r->time;
    }
    EXPECT_EQ((fb - 5)->probe, "300.000");
    EXPECT_EQ((fb - 5)->control, "probe");
    auto ret = std::find_if(fb, rows.end(), [](const TRow& r) { return r.event == "return"; });
    ASSERT_NE(ret, rows.end());
    EXPECT_EQ(ret - fb, 7);  // two more failures, then five good readings
    EXPECT_EQ(ret->probe + "/" + ret->control, "300.000/probe");
    EXPECT_EQ((ret - 1)->control, "block");
    EXPECT_EQ(rows.back().control, "block");
    // One line a second while monitoring: the fall-back came four seconds after the first
    // failure.
    auto seconds = [](const TRow& r) {
        return std::stoi(r.time.substr(14, 2)) * 60 + std::stoi(r.time.substr(17, 2));
    };
    EXPECT_EQ(seconds(*fb) - seconds(*(fb - 4)), 4);
}

TEST_F(KviRecordTest, ARefusedSwitchIsRecordedAndControlStaysWhereItWas) {
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"1234");
    sim::LoadScenario("reading 4 fail\nfail write 0x6038/7 nth 1\n");
    Run(14000);
    OptionUninstall();
    const auto rows = Rows(kToday);
    EXPECT_EQ(Events(rows), (std::vector<std::string>{"install", "validation passed", "setup ok",
                                                      "switch failed", "fall-back", "uninstall"}));
    for (const auto& r : rows) {
        if (r.event == "switch failed") {
            EXPECT_EQ(r.control, "probe");
        }
    }
}

// Everything outside the record is as it was without it: the memo, the host's calls, the CAN
// traffic and the diagnostic file.
TEST_F(KviRecordTest, TheRecordChangesNoStatusLineHostCallTransferOrDiagnosticFile) {
    struct TSeen {
        std::vector<std::wstring> memo;
        std::vector<std::wstring> hostCalls;
        std::vector<std::string> trace;
        std::string diagnostic;
    };
    auto live = [&](const std::string& ini) {
        sim::Reset();
        sim::LoadScenario(kFallBackScenario + "reading 4 nan from 30 to 31\n");
        Probe().KVICalData = TKVICalData();
        host->calls.clear();
        Put("CvCalvaro", "KVI.ini", ini);
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        Run(30000);
        St().frmKVI->btnContinue->PerformClick();  // Reconfigure while monitoring
        Run(5000);
        TSeen seen;
        seen.memo = Memo();
        OptionUninstall();
        for (const auto& c : host->calls)
            seen.hostCalls.push_back(c.method + L"|" + (c.texts.empty() ? L"" : c.texts.back()));
        seen.trace = sim::Trace();
        seen.diagnostic = Read("CvCalvaro", "diagnostic.txt");
        return seen;
    };
    const TSeen off = live("RECORD DAYS=0\n");
    EXPECT_FALSE(fs::exists(Dir() / kToday));
    const TSeen on = live("RECORD DAYS=30\n");
    ASSERT_TRUE(fs::exists(Dir() / kToday));
    EXPECT_EQ(on.memo, off.memo);
    EXPECT_EQ(on.hostCalls, off.hostCalls);
    EXPECT_EQ(on.trace, off.trace);
    EXPECT_EQ(on.diagnostic, off.diagnostic);
    EXPECT_GT(off.trace.size(), 100u);
    const auto events = Events(Rows(kToday));
    EXPECT_EQ(std::count(events.begin(), events.end(), "reconfigure ok"), 1);
}

TEST_F(KviRecordTest, TheDayChangeStartsANewFileWithItsOwnHeader) {
    // 23:59:30 local on 13 December.
    plat::headless::SetLocalClock(1797202770, 60);
    Life(30000);
    const auto before = Rows(kToday);
    const auto after = Rows("KVI-record-2026-12-14.csv");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before.front().event, "install");
    EXPECT_EQ(before.back().time, "2026-12-13T23:59:59+01:00");
    EXPECT_EQ(after.front().time, "2026-12-14T00:00:00+01:00");
    EXPECT_EQ(after.back().event, "uninstall");
}

TEST_F(KviRecordTest, InstallRemovesTheFilesOlderThanTheSetting) {
    const char* const names[] = {"KVI-record-2026-12-13.csv",
                                 "KVI-record-2026-12-12.csv",
                                 "KVI-record-2026-11-13.csv",
                                 "KVI-record-2026-11-12.csv",
                                 "KVI-record-2025-01-01.csv",
                                 "KVI-record-notes.csv",
                                 "diagnostic.txt"};
    struct TCase {
        const char* ini;
        std::vector<bool> kept;  // per name above
        bool written;
    };
    const TCase cases[] = {
        {"", {true, true, true, false, false, true, true}, true},  // 30 days by default
        {"RECORD DAYS=30\n", {true, true, true, false, false, true, true}, true},
        {"RECORD DAYS=1\n", {true, true, false, false, false, true, true}, true},
        {"RECORD DAYS=-4\n", {true, true, true, false, false, true, true}, true},
        {"RECORD DAYS=none\n", {true, true, true, false, false, true, true}, true},
        // Off: nothing written, nothing removed.
        {"RECORD DAYS=0\n", {true, true, true, true, true, true, true}, false},
    };
    for (const auto& c : cases) {
        for (const char* n : names)
            Put("CvCalvaro", n, n[0] == 'K' && std::string(n) != kToday ? "old\r\n" : "");
        Put("CvCalvaro", "KVI.ini", c.ini);
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        for (size_t k = 0; k < std::size(names); ++k)
            EXPECT_EQ(fs::exists(Dir() / names[k]), c.kept[k]) << c.ini << names[k];
        EXPECT_EQ(Read("CvCalvaro", kToday).empty(), !c.written) << c.ini;
        OptionUninstall();
        for (const char* n : names)
            fs::remove(Dir() / n);
    }
}

TEST_F(KviRecordTest, AnUnwritableFileCostsOneLineAndMonitoringGoesOn) {
    fs::create_directory(Dir() / kToday);  // a name that cannot be opened as a file
    sim::LoadScenario(kFallBackScenario);
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"1234");
    Run(20000);
    const auto memo = Memo();
    const std::wstring failure =
        L"ERROR! Unable to write record file C:/CvCalvaro/KVI/KVI-record-2026-12-13.csv";
    EXPECT_EQ(std::count(memo.begin(), memo.end(), failure), 1);
    // It came with the install line, before anything the operator did.
    auto can = std::find(memo.begin(), memo.end(), L"CAN Network Initialized, Calvaro node = 2");
    ASSERT_NE(can, memo.end());
    EXPECT_EQ(*(can + 1), failure);
    EXPECT_TRUE(MemoHas(L"User-thermometer error, swtiching control to block-thermometer."));
    EXPECT_EQ(memo.back(), L"User-thermometer OK, swtiching control back to user-thermometer.");
    EXPECT_EQ(sim::ControlThermometer(), 3);
    // Writable again the next day: that day's file is written.
    plat::headless::SetLocalClock(1797202770 + 60, 60);  // 00:00:30 on the 14th
    Run(2000);
    OptionUninstall();
    EXPECT_FALSE(Rows("KVI-record-2026-12-14.csv").empty());
}

TEST_F(KviRecordTest, ACommaLocaleStillWritesPoints) {
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"1234");
    // The operator's locale, and the C library's own where the machine has one with a comma.
    plat::headless::SetDecimalSeparator(L',');
    const std::string was = std::setlocale(LC_NUMERIC, nullptr);
    const bool cComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    Run(3000);
    std::setlocale(LC_NUMERIC, was.c_str());
    EXPECT_EQ(St().frmKVI->editTemp->Text(), L"300,0");
    OptionUninstall();
    const auto rows = Rows(kToday);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 2].probe, "300.000") << (cComma ? "C locale de_DE" : "");
}

// Two hours of monitoring a probe near 4.2 that drifts slowly, with two fall-backs: the record
// read back by kvicheck tells when control fell back, for how long, and what the probe read.
// KVI_RECORD_SAMPLE=DIR keeps the record and its picture there.
TEST_F(KviRecordTest, TwoHoursWithTwoFallBacksGiveARecordAndItsPicture) {
    std::ostringstream scn;
    scn << "block-temperature 4.2\nreading 4 4.21 from 1 to 5\n";
    // Monitoring reads start at 6; they fail on reads 1806 to 1813 and 5006 to 5070.
    for (int from = 6; from < 7400; from += 60) {
        const double v = 4.2 + 0.012 * std::sin(from / 700.0) + 0.002 * ((from / 60) % 3);
        scn << "reading 4 " << v << " from " << from << " to " << from + 59 << "\n";
    }
    scn << "reading 4 fail from 1806 to 1813\nreading 4 fail from 5006 to 5070\n";
    sim::LoadScenario(scn.str());
    Life(2 * 3600 * 1000);

    TRecord record = ReadRecord(L"C:/CvCalvaro/KVI/");
    ASSERT_EQ(record.Files.size(), 1u);
    ASSERT_EQ(record.BadLines, 0);
    const int64_t from = record.Rows.front().Utc, to = record.Rows.back().Utc;
    const std::string svg = RecordSvg(record, from, to, "KVI record");
    // Setup ends at 14:00:12 and monitoring read n comes about n - 6 s later; each switch
    // waits 2 s, so the first fall-back lasts 8 failed and 5 good readings plus its own wait.
    EXPECT_NE(svg.find("2 fall-backs to the block thermometer: 14:30:17 for 10 s; 15:23:41 for "
                       "1 min 7 s"),
              std::string::npos)
        << svg.substr(0, 1200);
    EXPECT_NE(svg.find(">fall-back 14:30:17, 10 s on block<"), std::string::npos);
    EXPECT_NE(svg.find(">return 15:24:48<"), std::string::npos);
    EXPECT_EQ(svg.find("class=\"switch-failed\""), std::string::npos);

    if (const char* keep = std::getenv("KVI_RECORD_SAMPLE")) {
        fs::copy_file(Dir() / kToday, fs::path(keep) / "record.csv",
                      fs::copy_options::overwrite_existing);
        std::ofstream(fs::path(keep) / "record.svg", std::ios::binary) << svg;
    }
}

// What kept the record from the disk, from the end of the setup for `holdMs`: afterwards the
// files hold what they would have held without it, in order, and the memo has two more lines.
TEST_F(KviRecordTest, HeldLinesReachTheirFilesInOrderOnceTheFilesTakeThemAgain) {
    const std::string kTomorrow = "KVI-record-2026-12-14.csv";
    const int64_t k2358 = 1797202680;  // 23:58:00 local on the 13th
    struct TCase {
        const char* name;
        int64_t utc;
        std::vector<std::string> held;  // files that refuse; none: a nearly full disk
    };
    const TCase cases[] = {
        {"a file held by another program", 1797166800, {kToday}},
        {"both days' files held across midnight", k2358, {kToday, kTomorrow}},
        {"the day before's file held past midnight", k2358, {kToday}},
        {"a full disk", 1797166800, {}},
    };
    struct TOutcome {
        std::map<std::string, std::string> files;
        std::vector<std::wstring> memo;
        std::string released;
    };
    auto hold = [](const TCase& c, bool on) {
        for (const auto& f : c.held)
            plat::headless::SetUnwritable(L"C:/CvCalvaro/KVI/" + std::wstring(f.begin(), f.end()),
                                          on);
        // Room for a part of a line: every append fails after writing some.
        if (c.held.empty())
            plat::headless::SetAppendRoom(on ? std::optional<size_t>(20) : std::nullopt);
    };
    auto life = [&](const TCase& c, bool held) {
        SetUp();
        plat::headless::SetLocalClock(c.utc, 60);
        sim::LoadScenario(kFallBackScenario);
        TOutcome out;
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        if (held) hold(c, true);
        Run(150000);
        // Let go right after a tick: its line is the last to wait.
        for (const size_t n = sim::Trace().size(); sim::Trace().size() == n;)
            Run(100);
        out.released = RecordTimeText(plat::LocalTimeNow());
        if (held) hold(c, false);
        Run(5000);
        out.memo = Memo();
        OptionUninstall();
        for (const auto& e : fs::directory_iterator(Dir())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("KVI-record-", 0) == 0) out.files[name] = Read("CvCalvaro", name);
        }
        TearDown();
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TOutcome free = life(c, false), held = life(c, true);
        EXPECT_EQ(held.files, free.files);

        // Late: the lines of the held files from the setup's end to the release.
        std::string setupOk;
        int late = 0;
        for (const auto& [name, text] : free.files) {
            const bool isHeld =
                c.held.empty() || std::find(c.held.begin(), c.held.end(), name) != c.held.end();
            for (const auto& r : RowsOf(text)) {
                if (r.event == "setup ok") setupOk = r.time;
                late += isHeld && !setupOk.empty() && r.time > setupOk && r.time <= held.released;
            }
        }
        ASSERT_GT(late, 100);

        const std::wstring first =
            L"C:/CvCalvaro/KVI/" + std::wstring(kToday.begin(), kToday.end());
        std::vector<std::wstring> memo = held.memo;
        auto failed =
            std::find(memo.begin(), memo.end(), L"ERROR! Unable to write record file " + first);
        ASSERT_NE(failed, memo.end());
        memo.erase(failed);
        auto again = std::find(memo.begin(), memo.end(),
                               L"Record file " + first + L" written again; " +
                                   std::to_wstring(late) + L" lines written late.");
        ASSERT_NE(again, memo.end()) << (memo.empty() ? L"" : memo.back());
        memo.erase(again);
        EXPECT_EQ(memo, free.memo);
    }
}

// Uninstall tries once more; what it still cannot write it says, also to the debugger, since
// its window goes.
TEST_F(KviRecordTest, UninstallTriesOnceMoreAndSaysWhatItCouldNotWrite) {
    const std::wstring path = L"C:/CvCalvaro/KVI/KVI-record-2026-12-13.csv";
    size_t ticks = 0;
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed before the Uninstall" : "still held");
        SetUp();
        sim::LoadScenario(kFallBackScenario);
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        const size_t before = Rows(kToday).size();
        plat::headless::SetUnwritable(path, true);
        Run(30000);
        ASSERT_TRUE(MemoHas(L"ERROR! Unable to write record file " + path));
        if (freed) plat::headless::SetUnwritable(path, false);
        OptionUninstall();
        const auto rows = Rows(kToday);
        const auto& debug = plat::headless::DebugLines();
        auto lost = std::find_if(debug.begin(), debug.end(), [](const std::wstring& l) {
            return l.find(L"lost.") != std::wstring::npos;
        });
        if (freed) {
            EXPECT_EQ(lost, debug.end());
            EXPECT_EQ(Events(std::vector<TRow>(rows.begin() + static_cast<std::ptrdiff_t>(before),
                                               rows.end())),
                      (std::vector<std::string>{"fall-back", "return", "uninstall"}));
            ticks = rows.size() - before - 1;
            EXPECT_GT(ticks, 20u);
        } else {
            EXPECT_EQ(rows.size(), before);
            ASSERT_NE(lost, debug.end());
            EXPECT_EQ(*lost, L"ERROR! Unable to write record file " + path + L": " +
                                 std::to_wstring(ticks + 1) + L" lines lost.");
        }
        TearDown();
    }
}

// An Uninstall inside the two-second wait of the timer's switch: that tick's line comes before
// the uninstall line, and a new installation made in the same wait does not get it.
TEST_F(KviRecordTest, TheTickOfASwitchThatUninstallInterruptsIsWrittenBeforeIt) {
    const std::string toProbe = "0x6B00/1, len 2, data 03 00) = 0";
    const std::string toBlock = "0x6B00/1, len 2, data 00 00) = 0";
    struct TCase {
        const char* name;
        std::string scenario, text, event, control;
        int count;
        bool reinstall;
    } cases[] = {
        {"the fall-back", "reading 4 fail from 8 to 100\n", toBlock, "fall-back", "block", 1,
         false},
        {"the return", kFallBackScenario, toProbe, "return", "probe", 2, false},
        {"the fall-back, installed again", "reading 4 fail from 8 to 100\n", toBlock, "fall-back",
         "block", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sim::LoadScenario(c.scenario);
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        Continue(L"1234");
        std::function<void()> watch = [&] {
            int n = 0;
            for (const auto& l : sim::Trace())
                n += l.find(c.text) != std::string::npos;
            if (n < c.count) {
                plat::headless::PostAt(plat::headless::Now() + 1, [&] { watch(); });
                return;
            }
            OptionUninstall();
            if (c.reinstall) {
                EXPECT_EQ(OptionInstall(1, 0, 0), 0);
            }
        };
        plat::headless::PostAt(plat::headless::Now() + 1, [&] { watch(); });
        Run(20000);
        if (c.reinstall) OptionUninstall();
        const auto rows = Rows(kToday);
        auto un = std::find_if(rows.begin(), rows.end(),
                               [](const TRow& r) { return r.event == "uninstall"; });
        ASSERT_NE(un, rows.end());
        ASSERT_NE(un, rows.begin());
        const TRow& tick = *(un - 1);
        EXPECT_EQ(tick.event + "/" + tick.control + "/" + tick.note,
                  c.event + "/" + c.control + "/uninstall in the switch's wait");
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [&](const TRow& r) { return r.time == tick.time; }),
                  1);
        if (c.reinstall) {
            EXPECT_EQ(Events(std::vector<TRow>(un + 1, rows.end())),
                      (std::vector<std::string>{"install", "uninstall"}));
        } else {
            EXPECT_EQ(un + 1, rows.end());
        }
        TearDown();
    }
}

}  // namespace
