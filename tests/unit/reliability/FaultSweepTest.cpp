// The whole life of the option on the hardware path, rerun with each of its CAN calls failing
// in turn and then answering short: whatever fails, nothing escapes, the operator is told,
// the memo's account of who controls matches the controller, and Uninstall still cleans up.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "support/OptionFixture.h"

namespace {

const std::wstring kActive = L"Temperature control active.";
const std::wstring kFailed = L"Failed to start temperature control.";
const std::wstring kFallBack = L"User-thermometer error, swtiching control to block-thermometer.";
const std::wstring kReturn = L"User-thermometer OK, swtiching control back to user-thermometer.";
const std::wstring kNoLink = L"Failed to connect to the Calvaro system (Calvaro)";
const std::wstring kBadTable = L"ERROR! Invalid KVI thermometer reading.";
const std::wstring kBadValidation = L"  Using System Thermometers.";
const std::wstring kSwitchFailed = L"ERROR! Switching the control thermometer failed.";
const std::wstring kRetried = L"Switching the control thermometer succeeded on retry.";
const std::wstring kNoHandover =
    L"ERROR! Unable to hand temperature control to the KVI thermometer.";

// The probe's readings fail on monitoring reads 1 to 5 (a fall-back) and are good from the
// sixth (a return); the validation's five probe reads come first.
const std::string kLifeScenario = "reading 4 fail from 6 to 10\n";

// Every position natively; under Wine, where the suite runs on every test run, a spread sample
// (a stride prime to the life's length, so the sample does not follow its periods).
// KVI_SWEEP_STRIDE=1 sweeps every position there too.
int Stride() {
    if (const char* s = std::getenv("KVI_SWEEP_STRIDE"); s && std::atoi(s) > 0) return std::atoi(s);
#ifdef _WIN32
    return 7;
#else
    return 1;
#endif
}

enum class TPhase { Install, Setup, Monitor, Reconfigure, Uninstall };

struct TLife {
    std::vector<std::wstring> memo;
    std::vector<std::string> trace;
    // Number of CAN calls made when each phase ended.
    int callsAfter[5] = {};
    int deletes = 0;
    // The controller's control thermometer in effect before the Uninstall, and at the end.
    uint8_t controlAfterSetup = 0, controlAfterMonitor = 0, controlBefore = 0, controlAfter = 0;
    // Whether the controller still uses the probe thermometer it regulates on.
    uint8_t probeAfter = 0;
    std::vector<uint8_t> selectedAfter;
    std::string escaped;  // what an exception that reached the test said
    size_t setupFrom = 0, reconfigureFrom = 0, monitorFrom = 0, uninstallFrom = 0;

    TPhase PhaseOf(int call) const {
        for (int p = 0; p < 5; ++p)
            if (call <= callsAfter[p]) return static_cast<TPhase>(p);
        return TPhase::Uninstall;
    }
};

class FaultSweepTest : public TOptionFixture {
  protected:
    TLife Live(const std::string& fault) {
        TLife life;
        sim::Reset();
        sim::LoadScenario(kLifeScenario + fault);
        Probe().KVICalData = TKVICalData();
        Probe().Settings.KviConfig.clear();
        host->calls.clear();
        try {
            Exe(L"calvaro.exe");
            EXPECT_EQ(OptionInstall(1, 0, 0), 0);
            life.callsAfter[0] = sim::CallCount();
            life.setupFrom = Memo().size();
            Continue(L"1234");
            life.callsAfter[1] = sim::CallCount();
            life.controlAfterSetup = sim::ControlThermometer();
            // Ten monitoring ticks, counted at the timer itself.
            life.monitorFrom = Memo().size();
            int ticks = 0;
            auto tick = St().frmKVI->Timer->OnTimer;
            St().frmKVI->Timer->OnTimer = [&ticks, tick] {
                ++ticks;
                tick();
            };
            for (int t = 0; ticks < 10 && t < 600; ++t)
                Run(100);
            EXPECT_EQ(ticks, 10);
            St().frmKVI->Timer->OnTimer = tick;
            life.callsAfter[2] = sim::CallCount();
            life.controlAfterMonitor = sim::ControlThermometer();
            life.reconfigureFrom = Memo().size();
            St().frmKVI->btnContinue->PerformClick();
            life.callsAfter[3] = sim::CallCount();
            life.memo = Memo();
            life.uninstallFrom = life.memo.size();
            life.controlBefore = sim::ControlThermometer();
            OptionUninstall();
            life.callsAfter[4] = sim::CallCount();
        } catch (const std::exception& e) {
            life.escaped = e.what();
        } catch (...) {
            life.escaped = "unknown exception";
        }
        life.trace = sim::Trace();
        life.controlAfter = sim::ControlThermometer();
        life.probeAfter = sim::ProbeState();
        life.selectedAfter = sim::Object(0x6038, 7);
        for (const auto& c : host->CallsTo(L"DeleteMenuItem"))
            life.deletes += !c.texts.empty();
        return life;
    }

    // Everything every run must show; `k` is the disturbed call.
    // Returns the problems found, empty when the run survived.
    std::vector<std::string> Check(const TLife& life, const TLife& base, int k, bool callFails) {
        std::vector<std::string> problems;
        auto problem = [&](const std::string& p) { problems.push_back(p); };
        if (!life.escaped.empty()) {
            problem("exception escaped: " + life.escaped);
            return problems;
        }
        for (const auto& l : life.memo)
            if (l.find(L" failed: ") != std::wstring::npos) problem("a handler failed: " + Utf8(l));

        const std::string call = k >= 1 && k <= static_cast<int>(base.trace.size())
                                     ? base.trace[static_cast<size_t>(k - 1)]
                                     : std::string("?");
        const TPhase phase = base.PhaseOf(k);
        auto has = [&](const std::wstring& line, size_t from, size_t to) {
            for (size_t i = from; i < to && i < life.memo.size(); ++i)
                if (life.memo[i] == line) return true;
            return false;
        };

        // A failed identification is reported as the failed link.
        if (phase == TPhase::Install) {
            bool linkFails = callFails || call.find("0x2000/0") != std::string::npos;
            if (linkFails && !has(kNoLink, 0, life.setupFrom))
                problem("no link failure line for a failed " + call);
        }
        // Each press ends with its verdict, and a failed one says why before it.
        for (auto [from, to] : {std::pair{life.setupFrom, life.monitorFrom},
                                std::pair{life.reconfigureFrom, life.uninstallFrom}}) {
            if (to <= from || (life.memo[to - 1] != kActive && life.memo[to - 1] != kFailed)) {
                problem("a press ended without its verdict");
                continue;
            }
            if (life.memo[to - 1] == kFailed && !has(kBadTable, from, to) &&
                !has(kBadValidation, from, to) && !has(kNoHandover, from, to))
                problem("a failed setup without its reason");
        }
        // A failed transfer of the table download is reported as such.
        if (callFails && (phase == TPhase::Setup || phase == TPhase::Reconfigure) &&
            (call.find("0x6800/") != std::string::npos ||
             call.find("0x6801/") != std::string::npos ||
             call.find("0x6054/2, len 1, data 04") != std::string::npos)) {
            size_t from = phase == TPhase::Setup ? life.setupFrom : life.reconfigureFrom;
            size_t to = phase == TPhase::Setup ? life.monitorFrom : life.uninstallFrom;
            if (!has(kBadTable, from, to) || !has(kFailed, from, to))
                problem("no download failure lines for a failed " + call);
        }
        // After each press and after the monitoring the memo's last word on who controls is what
        // the controller does.
        for (auto [to, control] : {std::pair{life.monitorFrom, life.controlAfterSetup},
                                   std::pair{life.reconfigureFrom, life.controlAfterMonitor},
                                   std::pair{life.uninstallFrom, life.controlBefore}}) {
            bool probeClaimed = false;
            for (size_t i = 0; i < to; ++i) {
                const auto& l = life.memo[i];
                if (l == kActive || l == kReturn) probeClaimed = true;
                if (l == kFailed || l == kFallBack) probeClaimed = false;
                if (l == kSwitchFailed) probeClaimed = !probeClaimed;  // the switch did not happen
                if (l == kRetried) probeClaimed = !probeClaimed;       // until a retry made it
            }
            if (probeClaimed != (control == 3))
                problem(std::string("the memo says the ") + (probeClaimed ? "probe" : "block") +
                        " controls, the controller uses thermometer " + std::to_string(control));
        }
        // Uninstall: block thermometer, board released, menu items removed. Only a refusal of
        // the Uninstall's own switch may leave the probe in control, and then with its
        // thermometer still on.
        const bool switchRefused = callFails && phase == TPhase::Uninstall &&
                                   (call.find("0x6038/7") != std::string::npos ||
                                    call.find("0x6020/4") != std::string::npos);
        if (life.controlAfter != 0 && !(switchRefused && life.probeAfter == 4))
            problem("control did not end with the block thermometer (thermometer " +
                    std::to_string(life.controlAfter) + ", probe state " +
                    std::to_string(life.probeAfter) + ")");
        if (life.controlAfter == 0 && life.selectedAfter != std::vector<uint8_t>{0})
            problem("the block thermometer controls but another one is selected");
        bool opened = false;
        for (const auto& l : life.trace)
            opened |= l.rfind("CV_InitBoard(board -> 1", 0) == 0 && l.back() == '0';
        if (opened && (life.trace.empty() || life.trace.back() != "CV_ReleaseBoard(board 1)"))
            problem("the board was not released last");
        if (life.deletes != 2) problem("menu items not removed");
        return problems;
    }

    void Sweep(const std::string& kind, const std::string& directive, const std::string& option) {
        const TLife base = Live("");
        const int N = base.callsAfter[4];
        ASSERT_GT(N, 100);
        ASSERT_TRUE(Check(base, base, 0, false).empty());
        int survived = 0, swept = 0;
        for (int k = 1, stride = Stride(); k <= N; k += stride) {
            ++swept;
            const std::string fault = directive + " " + std::to_string(k) + " " + option + "\n";
            const TLife life = Live(fault);
            auto problems = Check(life, base, k, directive.rfind("fail", 0) == 0);
            if (problems.empty()) {
                ++survived;
                continue;
            }
            std::ostringstream all;
            for (const auto& p : problems)
                all << "\n  " << p;
            ADD_FAILURE() << kind << " at call " << k << " ("
                          << base.trace[static_cast<size_t>(k - 1)] << "):" << all.str();
        }
        std::cout << kind << ": " << survived << " of " << swept << " positions survived (" << N
                  << " calls)\n";
        EXPECT_EQ(survived, swept);
    }

    void SetUp() override {
        TOptionFixture::SetUp();
        PutExample("CvCalvaro", "1234.cfg");
    }
};

TEST_F(FaultSweepTest, TheUndisturbedLifeFallsBackReturnsAndEndsOnTheBlock) {
    const TLife life = Live("");
    ASSERT_EQ(life.escaped, "");
    auto count = [&](const std::wstring& line) {
        return std::count(life.memo.begin(), life.memo.end(), line);
    };
    EXPECT_EQ(count(kActive), 2);
    EXPECT_EQ(count(kFallBack), 1);
    EXPECT_EQ(count(kReturn), 1);
    EXPECT_EQ(life.controlBefore, 3);
    EXPECT_EQ(life.controlAfter, 0);
    EXPECT_EQ(life.trace.back(), "CV_ReleaseBoard(board 1)");
    EXPECT_EQ(life.deletes, 2);
}

TEST_F(FaultSweepTest, ARefusedFallBackIsReportedAndTriedAgain) {
    ASSERT_EQ(OptionInstall(1, 0, 0), 0);
    Continue(L"1234");
    ASSERT_EQ(Memo().back(), kActive);
    sim::LoadScenario("reading 4 fail\nfail write 0x6038/7 nth 1\n");
    Run(6000);
    auto memo = Memo();
    ASSERT_GE(memo.size(), 2u);
    EXPECT_EQ(memo[memo.size() - 2], kFallBack);
    EXPECT_EQ(memo.back(), kSwitchFailed);
    EXPECT_EQ(sim::ControlThermometer(), 3);
    // Five more failed readings, and the switch goes through.
    Run(8000);
    memo = Memo();
    EXPECT_EQ(memo.back(), kRetried);
    EXPECT_EQ(std::count(memo.begin(), memo.end(), kFallBack), 1);
    EXPECT_EQ(sim::ControlThermometer(), 0);
}

TEST_F(FaultSweepTest, EveryFailingCallIsSurvived) {
    Sweep("failing call", "fail call", "code 5");
}

TEST_F(FaultSweepTest, EveryEmptyAnswerIsSurvived) {
    Sweep("empty answer", "short call", "length 0");
}

}  // namespace
