// An exception forced inside each handler of the probe window, with the whole option installed
// over the simulated node: it ends as one status line naming the handler, and the option goes
// on working (a new setup hands control to the probe, the timer watches again, Uninstall
// cleans up).
#include <algorithm>

#include "support/OptionFixture.h"

namespace {

constexpr int kEnter = 13;

class HandlerFaultTest : public TOptionFixture {
  protected:
    void SetUp() override {
        TOptionFixture::SetUp();
        PutExample("CvCalvaro", "1234.cfg");
    }
    bool Active() { return !Memo().empty() && Memo().back() == L"Temperature control active."; }
};

TEST_F(HandlerFaultTest, AFailureInsideAnyHandlerIsOneLineAndTheOptionKeepsWorking) {
    enum class TWhere { Click, Enter, Tick };
    const struct {
        const char* name;
        TWhere where;
        bool setUpFirst;     // the probe controls before the failure
        bool fallBackFirst;  // and the timer has handed control back to the block
        std::wstring line;   // the status line the boundary leaves
    } rows[] = {
        {"LoadCfgFile", TWhere::Click, false, false, L"btnContinue click failed: forced"},
        {"LoadCfgFile", TWhere::Enter, false, false, L"szSerial key failed: forced"},
        {"SetupTherm", TWhere::Click, false, false, L"btnContinue click failed: forced"},
        {"SetupTherm", TWhere::Enter, true, false, L"szSerial key failed: forced"},
        {"ReadTherm", TWhere::Tick, true, false, L"Timer tick failed: forced"},
        {"DisableUserPID", TWhere::Tick, true, false, L"Timer tick failed: forced"},
        {"EnableUserPID", TWhere::Tick, true, true, L"Timer tick failed: forced"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " in " +
                     (r.where == TWhere::Click   ? "click"
                      : r.where == TWhere::Enter ? "Enter"
                                                 : "tick"));
        sim::Reset();
        host->calls.clear();
        ASSERT_EQ(OptionInstall(1, 0, 0), 0);
        if (r.setUpFirst) {
            Continue(L"1234");
            ASSERT_TRUE(Active());
        }
        auto& calls = St().frmKVI->Calls;
        const TKviFormCalls probeCalls = calls;  // what the option connected
        const auto forced = [] { throw TInOutError("forced"); };
        if (r.fallBackFirst) {
            calls.ReadTherm = [](int32_t, float&) { return 1; };
            Run(6000);
            ASSERT_EQ(Memo().back(),
                      L"User-thermometer error, swtiching control to block-thermometer.");
            calls.ReadTherm = probeCalls.ReadTherm;
        }
        if (std::string(r.name) == "LoadCfgFile")
            calls.LoadCfgFile = [forced](const std::wstring&, const std::wstring&) {
                return forced(), 0;
            };
        if (std::string(r.name) == "SetupTherm")
            calls.SetupTherm = [forced](std::wstring&) { return forced(), 0; };
        if (std::string(r.name) == "ReadTherm")
            calls.ReadTherm = [forced](int32_t, float&) { return forced(), 0; };
        if (std::string(r.name) == "DisableUserPID") {
            calls.ReadTherm = [](int32_t, float&) { return 1; };
            calls.DisableUserPID = [forced] { return forced(), 0; };
        }
        if (std::string(r.name) == "EnableUserPID")
            calls.EnableUserPID = [forced] { return forced(), 0; };

        const size_t before = Memo().size();
        ASSERT_NO_THROW({
            if (r.where == TWhere::Click) Continue(L"1234");
            if (r.where == TWhere::Enter) {
                St().frmKVI->szSerial->SetText(L"1234");
                St().frmKVI->szSerial->PerformKeyDown(kEnter);
            }
            if (r.where == TWhere::Tick) Run(6000);
        });
        const auto memo = Memo();
        ASSERT_GT(memo.size(), before);
        EXPECT_NE(std::find(memo.begin() + static_cast<std::ptrdiff_t>(before), memo.end(), r.line),
                  memo.end());
        // The controls and the timer are back for the operator.
        EXPECT_TRUE(St().frmKVI->btnContinue->Enabled());
        EXPECT_TRUE(St().frmKVI->szSerial->Enabled());
        EXPECT_TRUE(St().frmKVI->Timer->Enabled());

        // Working again: a press hands control to the probe and the timer shows it.
        calls = probeCalls;
        Continue(L"1234");
        EXPECT_TRUE(Active());
        EXPECT_EQ(sim::ControlThermometer(), 3);
        Run(1100);
        EXPECT_EQ(St().frmKVI->editTemp->Text(), L"300.0");
        OptionUninstall();
        EXPECT_EQ(sim::ControlThermometer(), 0);
        EXPECT_EQ(sim::Trace().back(), "CV_ReleaseBoard(board 1)");
        EXPECT_EQ(host->CallsTo(L"DeleteMenuItem").size(), 2u);
    }
}

}  // namespace
