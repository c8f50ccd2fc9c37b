// Install, Uninstall and CommandMessage over the fake host and the simulated node.
#include "support/OptionFixture.h"

namespace {

using Kind = plat::TAutoArg::Kind;

// Takes the option through OptionInstall, OptionCommandMessage and OptionUninstall, and reads the
// outcome from the state behind St() and Probe(), the memo, the fake host's calls and the
// simulated node's trace. Install connects to the host before it sets up the CAN network, and a
// failure on the way undoes what was already built. The executable name, settings file and
// scenario have to be in place before Install, which reads them. Recorded calls pile up within a
// test, so some tests clear them before counting again.
class LifecycleTest : public TOptionFixture {};

TEST_F(LifecycleTest, InstallInSimulationBringsEverythingUpWithoutCanTraffic) {
    EXPECT_EQ(OptionInstall(7, 0, 1), 0);
    EXPECT_EQ(Probe().Settings.SystemSimulation, 3);
    EXPECT_EQ(St().Host.OptionID, 7);
    ASSERT_TRUE(St().frmKVI && St().frmAbout);
    EXPECT_TRUE(St().frmKVI->Visible());
    EXPECT_FALSE(St().frmAbout->Visible());
    // The memo calls the settings file illegal or missing, yet Install has returned 0: it goes on
    // without one.
    EXPECT_EQ(Memo(), (std::vector<std::wstring>{
                          L"Loading initialization file C:/CvCalvaro/KVI/KVI.ini",
                          L"Illegal or missing initialization file", L"SIMULATION MODE",
                          L"CAN Network Initialized, Calvaro node = 2"}));
    EXPECT_EQ(plat::headless::DebugLines(),
              (std::vector<std::wstring>{L"Installing KVI Option", L"Connecting to Sceptra",
                                         L"Connected...", L"Initializing CAN network",
                                         L"CAN Network Initialized, Calvaro node = 2",
                                         L"Option installed"}));
    // The memo reports node 2 although the trace is empty, so in simulation that line does not
    // prove that a board was opened.
    EXPECT_TRUE(sim::Trace().empty());
    auto menus = host->CallsTo(L"AddMenuItem");
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].texts, std::vector<std::wstring>{L"&Help,About Kelvane Insert"});
    EXPECT_EQ(menus[1].texts, std::vector<std::wstring>{L"&Measure,Kelvane Insert"});
    EXPECT_EQ(menus[0].kinds, (std::vector<Kind>{Kind::Int32Ref, Kind::Text, Kind::Int32Ref}));
    // The ids follow the order of the two menu calls, the help item first. OptionCommandMessage
    // later picks the window by these ids.
    EXPECT_EQ(St().dlgAboutID, 100);
    EXPECT_EQ(St().dlgKviID, 101);
}

TEST_F(LifecycleTest, OnlyTheLowByteOfTheSimulateFlagCounts) {
    // 256 is 0x100 and 0x1200 also ends in a zero byte, so both give level 0, while -1 has 0xFF
    // there and gives level 3 like 1 and 255.
    const struct {
        int32_t flag;
        int32_t level;
    } rows[] = {{0, 0}, {1, 3}, {255, 3}, {256, 0}, {-1, 3}, {0x1200, 0}};
    // The file has no SIMULATION entry, so the level comes from the flag alone.
    Put("CvCalvaro", "KVI.ini", "KVI SERIAL=9\n");
    for (const auto& r : rows) {
        EXPECT_EQ(OptionInstall(1, 0, r.flag), 0);
        EXPECT_EQ(Probe().Settings.SystemSimulation, r.level) << r.flag;
        // An Install over an installed option keeps the first one's state, so without this the
        // later rows would not test their own flag.
        OptionUninstall();
    }
}

TEST_F(LifecycleTest, HardwareInstallOpensTheFamilyNodeAndOffersTheRememberedSerial) {
    Exe(L"ORINSCT.EXE");
    Put("CvOrin", "KVI.ini", "KVI SERIAL=77\nSIMULATION=0\n");
    EXPECT_EQ(OptionInstall(1, 0x10010, 0), 0);
    EXPECT_EQ(St().frmKVI->OwnerWindow(), 0x10010);
    EXPECT_EQ(St().frmKVI->szSerial->Text(), L"77");
    EXPECT_EQ(St().frmKVI->szSerial->TextColor(), plat::TTextColor::WindowText);
    // The text says Calvaro for the Orin family too; the node number, 21 instead of 2, tells them
    // apart.
    EXPECT_TRUE(MemoHas(L"CAN Network Initialized, Calvaro node = 21"));
    EXPECT_EQ(Traced("CV_InitBoard"), 1);
    EXPECT_EQ(Traced("CV_SetOperational(board 1, node 21)"), 1);
    EXPECT_TRUE(host->CallsTo(L"GetChamberTemp").empty());  // never on Orin
}

TEST_F(LifecycleTest, FailedCanLinkIsReportedAndTheOptionStaysInstalled) {
    const struct {
        const wchar_t* exe;
        const wchar_t* line;
    } rows[] = {{L"calvaro.exe", L"Failed to connect to the Calvaro system (Calvaro)"},
                {L"glacera.exe", L"Failed to connect to the Calvaro system (Torvex module)"}};
    for (const auto& r : rows) {
        sim::LoadScenario("fail CV_SearchNode code 7\n");
        Exe(r.exe);
        // A dead CAN link does not fail the Install: the windows and menu items are there, and the
        // memo carries the error.
        EXPECT_EQ(OptionInstall(1, 0, 0), 0);
        EXPECT_TRUE(MemoHas(r.line)) << Utf8(r.exe);
        EXPECT_EQ(host->CallsTo(L"AddMenuItem").size(), 2u);
        OptionUninstall();
        // The next row counts its own two menu calls, so those of this row have to go.
        host->calls.clear();
        sim::Reset();
    }
}

TEST_F(LifecycleTest, UnreachableHostShowsTheErrorBoxAndCreatesNothing) {
    Exe(L"calvaro64.exe");
    // A host that cannot be reached gives the return value 1 and an error box, not an exception,
    // and Install stops before it creates the CAN object.
    EXPECT_EQ(OptionInstall(1, 0, 1), 1);
    EXPECT_EQ(
        plat::headless::ErrorBoxes(),
        std::vector<std::wstring>{L"System error, unable to activate Kelvane Insert Option."});
    EXPECT_FALSE(St().frmKVI);
    EXPECT_FALSE(Probe().CanComm);
    EXPECT_TRUE(host->calls.empty());
    // Uninstall and CommandMessage with nothing installed do nothing.
    EXPECT_EQ(OptionCommandMessage(0, 0, 0), 0);
    // A real Uninstall returns 1 as well, so the empty call list is what shows that nothing was
    // done.
    EXPECT_EQ(OptionUninstall(), 1);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(LifecycleTest, UninstallTakesEverythingDownAndReleasesTheBoard) {
    EXPECT_EQ(OptionInstall(5, 0, 0), 0);
    int32_t about = St().dlgAboutID, kvi = St().dlgKviID;
    // Drops the calls Install made, so the trace checked below belongs to the Uninstall.
    sim::ClearTrace();
    EXPECT_EQ(OptionUninstall(), 1);
    auto deleted = host->CallsTo(L"DeleteMenuItem");
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].texts, std::vector<std::wstring>{L"&Help,About Kelvane Insert"});
    EXPECT_EQ(deleted[1].texts, std::vector<std::wstring>{L"&Measure,Kelvane Insert"});
    EXPECT_EQ(St().dlgAboutID, about);  // left for the next Install
    EXPECT_EQ(St().dlgKviID, kvi);
    // The release has to be the last board call, after whatever the teardown still sends.
    EXPECT_EQ(sim::Trace().back(), "CV_ReleaseBoard(board 1)");
    EXPECT_FALSE(St().frmKVI || St().frmAbout || Probe().KviIni);
    EXPECT_TRUE(Probe().CanComm);  // closed, not freed
    EXPECT_FALSE(St().Host.SceptraLoaded);
    EXPECT_EQ(host->alive, 0);
    EXPECT_EQ(St().Host.OptionID, 0);
    // A second Uninstall finds nothing to do.
    host->calls.clear();
    EXPECT_EQ(OptionUninstall(), 1);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(LifecycleTest, CommandMessageShowsTheWindowOfItsMenuItem) {
    OptionInstall(1, 0, 1);
    // Starting from a minimized window shows that the command restores it, not just that it is
    // visible.
    St().frmKVI->SetWindowState(plat::TWindowState::Minimized);
    EXPECT_EQ(OptionCommandMessage(St().dlgKviID, 0, 0), 0);
    EXPECT_EQ(St().frmKVI->WindowState(), plat::TWindowState::Normal);
    EXPECT_FALSE(St().frmAbout->Visible());
    EXPECT_EQ(OptionCommandMessage(St().dlgAboutID, 0, 0), 0);
    EXPECT_TRUE(St().frmAbout->Visible());
    EXPECT_EQ(host->CallsTo(L"LogError").size(), 1u);  // the about box's version line
    // Hidden again so that an unknown id opening the about box would be noticed.
    St().frmAbout->Hide();
    EXPECT_EQ(OptionCommandMessage(12345, 0, 0), 0);
    EXPECT_FALSE(St().frmAbout->Visible());
}

TEST_F(LifecycleTest, SecondInstallKeepsOneWindowOneLinkAndOnePairOfMenuItems) {
    OptionInstall(1, 0, 0);
    // Kept to compare identity: the second Install must not replace the window.
    TfrmKVI* first = St().frmKVI.get();
    EXPECT_EQ(OptionInstall(2, 0, 0), 0);
    EXPECT_EQ(St().frmKVI.get(), first);
    EXPECT_EQ(host->CallsTo(L"AddMenuItem").size(), 2u);
    EXPECT_EQ(Traced("CV_InitBoard"), 1);
    // The second Install returns 0, but its id 2 is not taken over.
    EXPECT_EQ(St().Host.OptionID, 1);
}

TEST_F(LifecycleTest, InstallAfterUninstallReconnectsAndReadsTheSettingsAgain) {
    OptionInstall(1, 0, 1);
    OptionUninstall();
    Put("CvCalvaro", "KVI.ini", "KVI SERIAL=4321\n");
    EXPECT_EQ(OptionInstall(1, 0, 1), 0);
    EXPECT_EQ(host->created, 2);
    EXPECT_EQ(Probe().Settings.KviConfig, L"4321");
    EXPECT_EQ(St().frmKVI->szSerial->Text(), L"4321");
}

TEST_F(LifecycleTest, UnreadableSettingsFileFailsTheInstallAndLeavesNothingBehind) {
    Put("CvCalvaro", "KVI.ini", "SIMULATION=1\n");
    plat::headless::SetUnreadable(L"C:/CvCalvaro/KVI/KVI.ini", true);
    // The exception passes through OptionInstall to the caller. By then the host object exists, so
    // the checks below look for its release too.
    EXPECT_THROW(OptionInstall(1, 0, 0), TFileError);
    EXPECT_FALSE(St().frmKVI || St().frmAbout || Probe().KviIni);
    EXPECT_FALSE(St().Host.SceptraLoaded);
    EXPECT_EQ(host->alive, 0);
    EXPECT_TRUE(host->CallsTo(L"AddMenuItem").empty());
    // Once the file can be read, Install starts afresh.
    plat::headless::SetUnreadable(L"C:/CvCalvaro/KVI/KVI.ini", false);
    EXPECT_EQ(OptionInstall(1, 0, 0), 0);
    // The flag is 0 here, so SIMULATION=1 in the file is enough to turn simulation on.
    EXPECT_TRUE(MemoHas(L"SIMULATION MODE"));
    EXPECT_EQ(host->CallsTo(L"AddMenuItem").size(), 2u);
}

// A host may answer its menu calls and the chamber probe with anything: those results are not
// used, so they are never converted. The results that are used still are.
TEST_F(LifecycleTest, UnusedHostAnswersThatAreNoNumbersChangeNothing) {
    host->textAnswers = {L"AddMenuItem", L"DeleteMenuItem", L"GetChamberTemp"};
    EXPECT_EQ(OptionInstall(1, 0, 1), 0);
    EXPECT_EQ(host->CallsTo(L"AddMenuItem").size(), 2u);
    // The probe counts as valid because the call itself succeeded, whatever it answered.
    EXPECT_TRUE(St().Host.GetChamberTempValid);
    EXPECT_EQ(OptionUninstall(), 1);
    EXPECT_EQ(host->CallsTo(L"DeleteMenuItem").size(), 2u);
    EXPECT_FALSE(St().frmKVI || St().frmAbout || Probe().KviIni || St().Host.SceptraLoaded);
    EXPECT_EQ(host->alive, 0);
    // The next Install builds everything again.
    EXPECT_EQ(OptionInstall(1, 0, 1), 0);
    ASSERT_TRUE(St().frmKVI);
    // Two items for each of the two Installs, as the calls were not cleared in between.
    EXPECT_EQ(host->CallsTo(L"AddMenuItem").size(), 4u);

    double temp = 0;
    int32_t state = 0;
    // The same text answer that connecting ignored throws here, where the result is used.
    EXPECT_THROW(SCiGetChamberTemperature(St().Host, temp, state), TAutomationError);
    host->textAnswers = {L"LogError"};
    EXPECT_THROW(SCiLogError(St().Host, INFO_MESSAGE, L"f", L"m"), TAutomationError);
}

TEST_F(LifecycleTest, AFailedInstallRemovesTheMenuItemItHadAdded) {
    // The help item is added first, so failing the second one leaves exactly one item to take
    // back.
    host->failingMenus.insert(L"&Measure,Kelvane Insert");
    EXPECT_THROW(OptionInstall(1, 0, 1), TAutomationError);
    auto deleted = host->CallsTo(L"DeleteMenuItem");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].texts, std::vector<std::wstring>{L"&Help,About Kelvane Insert"});
    EXPECT_FALSE(St().frmKVI || St().frmAbout || Probe().KviIni || St().Host.SceptraLoaded);

    // Failing at the first item leaves nothing to remove.
    host->calls.clear();
    host->failingMenus = {L"&Help,About Kelvane Insert"};
    EXPECT_THROW(OptionInstall(1, 0, 1), TAutomationError);
    EXPECT_TRUE(host->CallsTo(L"DeleteMenuItem").empty());
}

// COM may unload the library only when nothing the option built is left: not while installed,
// and not while a window closed inside one of its own handlers waits to be freed.
TEST_F(LifecycleTest, TheLibraryCanUnloadOnlyWhenNothingIsLeft) {
    EXPECT_TRUE(OptionCanUnload());
    OptionInstall(1, 0, 1);
    EXPECT_FALSE(OptionCanUnload());
    // Uninstall from inside a handler of the probe window: the window waits to be freed.
    bool insideHandler = true;
    St().frmKVI->btnContinue->OnClick = [&insideHandler] {
        OptionUninstall();
        insideHandler = OptionCanUnload();
    };
    // The handler belongs to a button of the window being uninstalled. Freeing the window at once
    // would destroy the function still running, so it has to outlive the click.
    St().frmKVI->btnContinue->PerformClick();
    EXPECT_FALSE(insideHandler);
    EXPECT_FALSE(St().frmKVI);
    EXPECT_FALSE(St().Host.SceptraLoaded);
    EXPECT_TRUE(OptionCanUnload()) << "the handler has returned: the window can go now";
}

}  // namespace
