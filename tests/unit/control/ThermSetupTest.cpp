// Thermometer setup and validation: the calibration list, the validation run and its file,
// and the handover, through the probe window over the simulated node.
#include "control/ThermSetup.h"

#include "control/Calvaro.h"
#include "support/OptionFixture.h"

namespace {

TEST(SplitCommaText, FollowsTheCommaTextRules) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> items;
    } rows[] = {
        {L"1,2,3", {L"1", L"2", L"3"}},
        {L"  a , b ,c  ", {L"a", L"b", L"c"}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"\"x, y\",z", {L"x, y", L"z"}},
        {L"\"say \"\"hi\"\"\",2", {L"say \"hi\"", L"2"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"a,", {L"a", L""}},
        {L"a, ", {L"a"}},
        {L",a", {L"", L"a"}},
        {L"\"open", {L"open"}},
        {L"", {}},
        {L"   ", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitCommaText(r.text), r.items) << Utf8(r.text);
}

class ThermSetupTest : public TOptionFixture {
  protected:
    // Installed on the hardware path against the simulated node, with probe 1234 on file.
    void InstallWithProbe(const std::wstring& exe = L"calvaro.exe") {
        Exe(exe);
        PutExample("CvCalvaro", "1234.cfg");
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    }
    std::vector<std::string> DiagLines() {
        std::string text = Read("CvCalvaro", "diagnostic.txt");
        std::vector<std::string> lines;
        size_t p = 0, e;
        while ((e = text.find("\r\n", p)) != std::string::npos) {
            lines.push_back(text.substr(p, e - p));
            p = e + 2;
        }
        return lines;
    }
};

TEST_F(ThermSetupTest, SimulatedRunPassesAndHandsControlToTheProbe) {
    PutExample("CvCalvaro", "1234.cfg");
    ASSERT_EQ(OptionInstall(1, 0, 1), 0);
    bool visibleDuringRun = false;
    plat::headless::PostAt(plat::headless::Now() + 3000, [&] {
        visibleDuringRun =
            St().frmKVI->pbProgress->Visible() && St().frmKVI->lblThermValidate->Visible();
    });
    Continue(L"1234");
    EXPECT_TRUE(visibleDuringRun);
    EXPECT_FALSE(St().frmKVI->pbProgress->Visible());
    EXPECT_FALSE(St().frmKVI->lblThermValidate->Visible());
    EXPECT_EQ(St().frmKVI->pbProgress->Position(), 0);
    EXPECT_TRUE(St().frmKVI->m_bUserWantsRedirection);
    auto memo = Memo();
    ASSERT_GE(memo.size(), 5u);
    EXPECT_EQ(
        std::vector<std::wstring>(memo.end() - 5, memo.end()),
        (std::vector<std::wstring>{
            L"Loading configuration file C:/CvCalvaro/KVI/1234.cfg",
            L"KVI configuration file sucessfully loaded.",
            L"Downloading thermometer calibration and activating temperature control.",
            L"Validating thermometer accuracy, please wait...", L"Temperature control active."}));
    EXPECT_TRUE(MemoHas(L"Validating thermometer accuracy, please wait..."));
    auto diag = DiagLines();
    ASSERT_GE(diag.size(), 3u);
    EXPECT_EQ(diag[4], "Calvaro CAN-node = 2");
    EXPECT_EQ(diag[diag.size() - 3], "USER  THERM AVG reading:\t303.00");
    EXPECT_EQ(diag[diag.size() - 2], "BLOCK THERM AVG reading:\t300.00");
    EXPECT_EQ(diag.back(), "USER / BLOCK THERM DELTA:\t3.00");
    EXPECT_TRUE(sim::Trace().empty());
    // The timer now shows the probe temperature every second.
    Run(1100);
    EXPECT_EQ(St().frmKVI->editTemp->Text(), L"303.0");
}

TEST_F(ThermSetupTest, HardwareRunDownloadsValidatesAndSwitchesInOrder) {
    InstallWithProbe();
    sim::ClearTrace();
    std::wstring sErr;
    Continue(L"1234");
    EXPECT_EQ(Memo().back(), L"Temperature control active.");
    // From the table's first write to the control refresh, in this order.
    std::vector<std::string> marks = {"0x6800/1", "0x6801/1", "0x6800/5", "0x6800/4",
                                      "0x6054/2", "0x6010/1", "0x6010/4", "0x6038/7",
                                      "0x6025/1", "0x6B00/1", "0x6020/4"};
    size_t at = 0;
    for (const auto& line : sim::Trace())
        if (at < marks.size() && line.find(marks[at]) != std::string::npos) ++at;
    EXPECT_EQ(at, marks.size()) << "stopped before " << (at < marks.size() ? marks[at] : "");
    EXPECT_EQ(sim::Object(0x6038, 7), std::vector<uint8_t>{3});
    EXPECT_EQ(sim::Object(0x6054, 2), std::vector<uint8_t>{4});
    EXPECT_GE(Probe().KVICalData.FS.BankHandle, 3);
    EXPECT_GE(Probe().KVICalData.NO.BankHandle, 3);
}

TEST_F(ThermSetupTest, DeltaOfExactlyFiftyPassesAndMoreFails) {
    const struct {
        const char* offset;
        bool passes;
    } rows[] = {{"50", true}, {"50.5", false}, {"-50", true}, {"-51", false}};
    for (const auto& r : rows) {
        sim::Reset();
        sim::LoadScenario(std::string("probe-offset ") + r.offset + "\n");
        InstallWithProbe();
        Continue(L"1234");
        EXPECT_EQ(Memo().back(), r.passes ? L"Temperature control active."
                                          : L"Failed to start temperature control.")
            << r.offset;
        if (!r.passes) {
            EXPECT_TRUE(MemoHas(L"  Using System Thermometers."));
            EXPECT_EQ(sim::Object(0x6054, 2), std::vector<uint8_t>{1});  // probe switched off
            EXPECT_FALSE(St().frmKVI->m_bUserWantsRedirection);
        }
        OptionUninstall();
    }
}

// A lab's VALIDATION TOLERANCE replaces the 50 K: with 2 K a probe 3 K off the block fails.
TEST_F(ThermSetupTest, ASetToleranceDecidesTheValidation) {
    const struct {
        const char* offset;
        bool passes;
    } rows[] = {{"1", true}, {"-2", true}, {"3", false}, {"-2.5", false}};
    for (const auto& r : rows) {
        sim::Reset();
        sim::LoadScenario(std::string("probe-offset ") + r.offset + "\n");
        Put("CvCalvaro", "KVI.ini", "VALIDATION TOLERANCE=2\n");
        InstallWithProbe();
        Continue(L"1234");
        EXPECT_EQ(Memo().back(), r.passes ? L"Temperature control active."
                                          : L"Failed to start temperature control.")
            << r.offset;
        EXPECT_EQ(MemoHas(L"  Using System Thermometers."), !r.passes) << r.offset;
        EXPECT_EQ(St().frmKVI->m_bUserWantsRedirection, r.passes) << r.offset;
        OptionUninstall();
    }
}

TEST_F(ThermSetupTest, EveryBlockReadingFailingNeverReadsTheProbe) {
    sim::LoadScenario("reading 1 fail\n");
    InstallWithProbe();
    sim::ClearTrace();
    Continue(L"1234");
    EXPECT_EQ(Memo().back(), L"Failed to start temperature control.");
    EXPECT_EQ(Traced("CV_ReadSDO(board 1, node 2, sdo 1, 0x6010/4)"), 0);
    auto diag = DiagLines();
    ASSERT_EQ(diag.size(), 10u);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(diag[5 + n],
                  "BLOCK THERM reading (" + std::to_string(n) + ") invalid, returned \"-9999\"");
}

TEST_F(ThermSetupTest, AFailedProbeReadingLeavesOnlyCompletePairsInTheAverages) {
    // The probe reads 303 but fails in the second step: four complete pairs remain.
    sim::LoadScenario("probe-offset 3\nreading 4 fail from 2 to 2\n");
    InstallWithProbe();
    Continue(L"1234");
    EXPECT_EQ(Memo().back(), L"Temperature control active.");
    auto diag = DiagLines();
    EXPECT_NE(
        std::find(diag.begin(), diag.end(), "USER  THERM reading (1) invalid, returned \"-9999\""),
        diag.end());
    EXPECT_EQ(diag[diag.size() - 3], "USER  THERM AVG reading:\t303.00");
    EXPECT_EQ(diag[diag.size() - 2], "BLOCK THERM AVG reading:\t300.00");
}

TEST_F(ThermSetupTest, NanAndNegativeReadingsAreLoggedAsTheirCase) {
    sim::LoadScenario("reading 4 nan from 1 to 1\nreading 1 -4.5 from 2 to 2\n");
    InstallWithProbe();
    Continue(L"1234");
    auto diag = DiagLines();
    EXPECT_NE(std::find(diag.begin(), diag.end(), "USER  THERM reading (0) returned NaN"),
              diag.end());
    EXPECT_NE(
        std::find(diag.begin(), diag.end(), "BLOCK THERM reading (1) invalid, returned \"-4.5\""),
        diag.end());
}

TEST_F(ThermSetupTest, ShortTablesAndOtherFamiliesDoNothingToTheController) {
    // Six items: no table.
    Put("CvCalvaro", "6.cfg", "[THERM]\nTABLE = a, b, 1, 1, c, 100\n");
    Exe(L"calvaro.exe");
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    sim::ClearTrace();
    Continue(L"6");
    EXPECT_TRUE(MemoHas(L"No thermometer table was detected for the Kelvane Insert."));
    EXPECT_EQ(Memo().back(), L"Failed to start temperature control.");
    EXPECT_TRUE(sim::Trace().empty());
    OptionUninstall();

    // Glacera: setup reports success and sends nothing.
    Exe(L"glacera.exe");
    Put("CvGlacera", "1234.cfg", Read("CvCalvaro", "6.cfg"));
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    sim::ClearTrace();
    Continue(L"1234");
    EXPECT_EQ(Memo().back(), L"Temperature control active.");
    EXPECT_TRUE(sim::Trace().empty());
    std::wstring sErr = L"x";
    EXPECT_EQ(Probe().CanComm->DisableTherm(sErr), 0);
    EXPECT_TRUE(sim::Trace().empty());
}

TEST_F(ThermSetupTest, UninstallInsideTheValidationEndsTheRunWithoutTouchingAnything) {
    InstallWithProbe();
    plat::headless::PostAt(plat::headless::Now() + 4500, [] { OptionUninstall(); });
    Continue(L"1234");  // the Uninstall arrives inside a wait of this press
    EXPECT_FALSE(St().frmKVI);
    // Nothing reached the controller after the board was released.
    const auto& trace = sim::Trace();
    auto released = std::find(trace.begin(), trace.end(), "CV_ReleaseBoard(board 1)");
    ASSERT_NE(released, trace.end());
    EXPECT_EQ(released + 1, trace.end());
    EXPECT_EQ(host->CallsTo(L"DeleteMenuItem").size(), 2u);
    // And the option comes up again normally.
    EXPECT_EQ(OptionInstall(1, 0, 1), 0);
    Continue(L"1234");
    EXPECT_EQ(Memo().back(), L"Temperature control active.");
}

TEST_F(ThermSetupTest, MonitoringFallsBackAfterFiveFailedReadingsAndReturns) {
    InstallWithProbe();
    Continue(L"1234");
    ASSERT_EQ(Memo().back(), L"Temperature control active.");
    // The probe reading fails for the next eight reads, then recovers.
    sim::LoadScenario("reading 4 fail from 1 to 8\n");
    Run(5200);
    EXPECT_TRUE(MemoHas(L"User-thermometer error, swtiching control to block-thermometer."));
    EXPECT_EQ(sim::Object(0x6038, 7), std::vector<uint8_t>{0});
    Run(12000);
    EXPECT_EQ(Memo().back(), L"User-thermometer OK, swtiching control back to user-thermometer.");
    EXPECT_EQ(sim::Object(0x6038, 7), std::vector<uint8_t>{3});
    EXPECT_EQ(host->CallsTo(L"LogError").size(), 2u);
}

TEST_F(ThermSetupTest, AFallbackCountOfOneFallsBackOnTheFirstFailedReading) {
    Put("CvCalvaro", "KVI.ini", "FALLBACK COUNT=1\n");
    InstallWithProbe();
    Continue(L"1234");
    ASSERT_EQ(Memo().back(), L"Temperature control active.");
    sim::LoadScenario("reading 4 fail from 1 to 8\n");
    Run(1100);  // one tick, one failed reading
    EXPECT_EQ(Memo().back(), L"User-thermometer error, swtiching control to block-thermometer.");
    EXPECT_EQ(sim::Object(0x6038, 7), std::vector<uint8_t>{0});
}

}  // namespace
