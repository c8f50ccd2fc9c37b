// An Uninstall that arrives inside the two-second wait of a switch of the control thermometer
// (the setup's handover, the timer's fall-back, the timer's return): the interrupted switch
// must send nothing once Uninstall has released the board, and control ends on the block
// thermometer.
#include <functional>

#include "support/OptionFixture.h"

namespace {

// Counts trace lines containing `text`.
int TracedWith(const std::string& text) {
    int n = 0;
    for (const auto& l : sim::Trace())
        n += l.find(text) != std::string::npos;
    return n;
}

class SwitchWaitUninstallTest : public TOptionFixture {
  protected:
    // Runs Uninstall from the message loop once the trace holds `count` lines with `text`,
    // that is inside the wait that follows that transfer.
    void UninstallAfter(const std::string& text, int count) {
        watch = [this, text, count] {
            if (TracedWith(text) < count) {
                plat::headless::PostAt(plat::headless::Now() + 1, [this] { watch(); });
                return;
            }
            uninstalled = true;
            OptionUninstall();
        };
        plat::headless::PostAt(plat::headless::Now() + 1, [this] { watch(); });
    }
    std::function<void()> watch;
    bool uninstalled = false;
};

TEST_F(SwitchWaitUninstallTest, NothingIsSentAfterTheReleaseAndTheBlockControls) {
    // The read priority written just before each wait: 3 for the probe, 0 for the block.
    const std::string toProbe = "0x6B00/1, len 2, data 03 00) = 0";
    const std::string toBlock = "0x6B00/1, len 2, data 00 00) = 0";
    struct TCase {
        const char* name;
        std::string scenario;
        std::string text;
        int count;
    } cases[] = {
        {"the setup's handover", "", toProbe, 1},
        {"the timer's fall-back", "reading 4 fail from 6 to 100\n", toBlock, 1},
        {"the timer's return", "reading 4 fail from 6 to 10\n", toProbe, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        PutExample("CvCalvaro", "1234.cfg");
        sim::LoadScenario(c.scenario);
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        UninstallAfter(c.text, c.count);
        Continue(L"1234");
        Run(20000);
        ASSERT_TRUE(uninstalled);
        EXPECT_FALSE(St().frmKVI);
        const auto& trace = sim::Trace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), "CV_ReleaseBoard(board 1)");
        EXPECT_EQ(Traced("CV_ReleaseBoard"), 1);
        EXPECT_EQ(sim::ControlThermometer(), 0);
        EXPECT_EQ(host->CallsTo(L"DeleteMenuItem").size(), 2u);
        TearDown();
        uninstalled = false;
    }
}

// The host takes the option down and brings it up again inside the wait of the setup's
// handover. The interrupted setup finishes on the link it started with, which the new
// installation has replaced, and the window it ran in is freed later: the new window keeps
// its status memo.
TEST_F(SwitchWaitUninstallTest, AReinstallInsideTheHandoverLeavesTheNewWindowWhole) {
    PutExample("CvCalvaro", "1234.cfg");
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    TfrmKVI* first = St().frmKVI.get();
    const std::string toProbe = "0x6B00/1, len 2, data 03 00) = 0";
    watch = [this, toProbe] {
        if (TracedWith(toProbe) < 1) {
            plat::headless::PostAt(plat::headless::Now() + 1, [this] { watch(); });
            return;
        }
        uninstalled = true;
        OptionUninstall();
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    };
    plat::headless::PostAt(plat::headless::Now() + 1, [this] { watch(); });
    Continue(L"1234");
    ASSERT_TRUE(uninstalled);
    ASSERT_TRUE(St().frmKVI);
    ASSERT_NE(St().frmKVI.get(), first);
    EXPECT_FALSE(St().frmKVI->m_bUserWantsRedirection);

    EXPECT_FALSE(OptionCanUnload());  // installed; the first window is freed meanwhile
    Continue(L"5678");
    EXPECT_TRUE(MemoHas(L"Unable to load KVI configuration file."));
}

}  // namespace
