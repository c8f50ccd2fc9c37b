// The handover as the whole option runs it, through the probe window over the simulated node:
// the window's progress during a run, an Uninstall inside the run, and the monitoring timer's
// fall-back and return. The handover on its own is ThermSetupTest.
#include "control/ThermSetup.h"

#include "control/Calvaro.h"
#include "support/OptionFixture.h"
#include "support/TextLines.h"

namespace {

class ThermSetupOptionTest : public TOptionFixture {
  protected:
    // Installed on the hardware path against the simulated node, with probe 1234 on file.
    void InstallWithProbe(const std::wstring& exe = L"calvaro.exe") {
        Exe(exe);
        PutExample("CvCalvaro", "1234.cfg");
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    }
    std::vector<std::string> DiagLines() { return CrlfLines(Read("CvCalvaro", "diagnostic.txt")); }
};

TEST_F(ThermSetupOptionTest, SimulatedRunPassesAndHandsControlToTheProbe) {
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

TEST_F(ThermSetupOptionTest, UninstallInsideTheValidationEndsTheRunWithoutTouchingAnything) {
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

TEST_F(ThermSetupOptionTest, MonitoringFallsBackAfterFiveFailedReadingsAndReturns) {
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

TEST_F(ThermSetupOptionTest, AFallbackCountOfOneFallsBackOnTheFirstFailedReading) {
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
