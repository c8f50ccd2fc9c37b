// PID banks and the switching of the control thermometer, transfer for transfer.
#include <algorithm>

#include "CalvaroFixture.h"
#include "config/KviIniFile.h"
#include "core/KviText.h"

namespace {

namespace hl = plat::headless;

class CalvaroPidTest : public CalvaroTest {
  protected:
    void SetUp() override {
        CalvaroTest::SetUp();
        // Both banks from a probe file in which every value names the subindex it belongs at,
        // so each write shows which parameter it carried.
        TKviIniFile ini;
        ASSERT_EQ(ini.LoadCfgFile(FromUtf8(KVI_SOURCE_DIR "/tests/data/control/"), L"pid-banks",
                                  CALVARO_EXE, KVICalData),
                  0);
        // Clears what loading the file may have reported, so that later checks on status see only
        // lines from the routine under test.
        status.clear();
    }

    // The value pid-banks.cfg gives a subindex of the bank object (bank 0 fast-settle, 1
    // no-overshoot); a subindex past the sixteen parameters gets the system bank's 0 back.
    static float FileValue(int bank, int sub) {
        if (sub > 20) return 0.0f;
        // Subindex 5 holds 5.25 in bank 0 and -5.5 in bank 1, so a value at the wrong subindex or
        // from the other bank shows up. Quarters and halves are exact in a float, which allows
        // comparison with ==.
        return bank == 0 ? static_cast<float>(sub) + 0.25f : -static_cast<float>(sub) - 0.5f;
    }

    // Gives the trace form of a zero-terminated name: "P1" becomes "50 31 00".
    static std::string NameBytes(const std::string& name) {
        std::string s;
        for (char c : name)
            s += B(static_cast<uint8_t>(c)) + " ";
        return s + "00";
    }

    // One bank written for the first time: select the system bank, read its subindex count,
    // mode and parameters, name the new bank, read its handle, write mode and parameters, and
    // switch it on. Subindex 21, where there is one, gets back the system bank's value (0).
    static std::vector<std::string> FirstWrite(int bank, const std::string& name, int subs) {
        // With 20 subindices the list has 39 entries: 0 selects, 1 and 2 read count and mode, 3 to
        // 18 read the parameters, 19 writes the name, 20 reads the handle, 21 writes the mode, 22
        // to 37 write the parameters and 38 switches on. HandleRules cuts the list at these
        // positions, so a change here must be carried over there.
        std::vector<std::string> t = {W(0x6025, 2, B(bank)), R(0x6025, 0), R(0x6025, 4)};
        for (int i = 5; i <= subs; ++i)
            t.push_back(R(0x6025, i));
        t.push_back(W(0x6025, 1, NameBytes(name)));
        t.push_back(R(0x6025, 2));
        t.push_back(W(0x6025, 4, "01"));
        for (int i = 5; i <= subs; ++i)
            t.push_back(W(0x6025, i, F(FileValue(bank, i))));
        t.push_back(W(0x6025, 3, "03"));
        return t;
    }

    static size_t Count(const std::vector<std::string>& t, const std::string& prefix) {
        // A match at position 0 is required, so text further along an entry is not counted.
        return std::count_if(t.begin(), t.end(),
                             [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

    static void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
};

// Counts from 6 to 21 are accepted at the values tried, while 5, 0 and 22 are refused as soon as
// the count has been read, before a name is written.
TEST_F(CalvaroPidTest, BankWrittenFirstTimeForEachSubindexCount) {
    const struct {
        int subs;
        int32_t result;
        size_t transfers;  // when refused: the select and the count read
    } cases[] = {{20, 0, 0}, {21, 0, 0}, {10, 0, 0}, {6, 0, 0}, {5, 1, 2}, {0, 1, 2}, {22, 1, 2}};
    for (const auto& c : cases) {
        sim::Reset();
        sim::LoadScenario("pid-subindices " + std::to_string(c.subs));
        CanComm->hboard = 0;
        std::wstring err;
        ASSERT_EQ(CanComm->InitComm(err), 0);
        sim::ClearTrace();
        // The record outlives the loop pass. A handle left from the previous case would make the
        // enable skip the name and the handle read.
        KVICalData.FS.BankHandle = 0;
        EXPECT_EQ(CalvaroEnablePID(*CanComm, KVICalData.FS, 0, "CalvaroFSPid"), c.result) << c.subs;
        auto expected = FirstWrite(0, "CalvaroFSPid", c.subs);
        if (c.transfers) expected.resize(c.transfers);
        EXPECT_EQ(Transfers(), expected) << c.subs;
        if (c.result != 0) {
            EXPECT_EQ(KVICalData.FS.BankHandle, 0);
            continue;
        }
        EXPECT_EQ(KVICalData.FS.BankHandle, 3);
        auto bank = sim::Bank(3);
        ASSERT_TRUE(bank.has_value());
        EXPECT_EQ(bank->name, "CalvaroFSPid");
        EXPECT_EQ(bank->state, 3);
        // Subindices 5 to 20 map to params[0] to params[15]. The limit of 20 leaves out subindex
        // 21, which has no place among the sixteen parameters.
        for (int i = 5; i <= std::min(c.subs, 20); ++i)
            EXPECT_EQ(bank->params[i - 5], FileValue(0, i));
    }
}

TEST_F(CalvaroPidTest, TwentySubindicesTakeNineteenReadsAndTwentyWrites) {
    ASSERT_EQ(CalvaroEnablePID(*CanComm, KVICalData.NO, 1, "CalvaroNOPID"), 0);
    const auto t = Transfers();
    // Reads: count, mode, sixteen parameters and the handle. Writes: select, name, mode, sixteen
    // parameters and the switch-on.
    EXPECT_EQ(Count(t, "R "), 19u);
    EXPECT_EQ(Count(t, "W "), 20u);
    EXPECT_EQ(t, FirstWrite(1, "CalvaroNOPID", 20));
}

TEST_F(CalvaroPidTest, SubindexTwentyOneIsWrittenBackAsRead) {
    sim::LoadScenario("pid-subindices 21");
    ASSERT_EQ(CalvaroEnablePID(*CanComm, KVICalData.FS, 0, "CalvaroFSPid"), 0);
    const auto& trace = sim::Trace();
    auto find = [&](const std::string& what) {
        return *std::find_if(trace.begin(), trace.end(), [&](const std::string& s) {
            return s.find(what) != std::string::npos;
        });
    };
    const std::string read = find("CV_ReadSDO(board 1, node 2, sdo 1, 0x6025/21)");
    const std::string write = find("CV_WriteSDO(board 1, node 2, sdo 1, 0x6025/21,");
    // The write line goes on after its data, so it is cut to 16 characters: "data " plus four hex
    // bytes with their spaces, 5 + 11. The read line ends with its data and needs no cut.
    EXPECT_EQ(read.substr(read.find("data ")), write.substr(write.find("data "), 16));
}

TEST_F(CalvaroPidTest, HandleRules) {
    // A handle below 3 is refused and kept, so the next enable fails too, without a name.
    sim::LoadScenario("pid-handle 2");
    // The handle is stored in the record before it is judged, so it stays there although the call
    // fails.
    EXPECT_EQ(CalvaroEnablePID(*CanComm, KVICalData.FS, 0, "CalvaroFSPid"), 1);
    EXPECT_EQ(KVICalData.FS.BankHandle, 2);
    auto upToHandle = FirstWrite(0, "CalvaroFSPid", 20);
    upToHandle.resize(21);  // ends with the handle read
    EXPECT_EQ(Transfers(), upToHandle);

    sim::ClearTrace();
    EXPECT_EQ(CalvaroEnablePID(*CanComm, KVICalData.FS, 0, "CalvaroFSPid"), 1);
    auto readsOnly = upToHandle;
    // The second attempt stops after the select, the count, the mode and the sixteen parameter
    // reads, 19 transfers, because the kept handle 2 is refused before anything is written to the
    // bank.
    readsOnly.resize(19);
    EXPECT_EQ(Transfers(), readsOnly);

    // Disable does not judge the handle: it switches that bank off and clears the record.
    sim::ClearTrace();
    EXPECT_EQ(CalvaroDisablePid(*CanComm, KVICalData.FS), 0);
    EXPECT_EQ(KVICalData.FS.BankHandle, 0);
    EXPECT_EQ(Transfers(), (std::vector<std::string>{W(0x6025, 2, "02"), W(0x6025, 3, "00")}));
    sim::ClearTrace();
    EXPECT_EQ(CalvaroDisablePid(*CanComm, KVICalData.FS), 0);  // no bank: nothing sent
    EXPECT_TRUE(sim::Trace().empty());

    // A handle already held skips the name: the data go to the bank step 1 selected.
    sim::LoadScenario("");
    // No bank 5 has been created here; the number only marks the record as already holding a
    // handle. The values therefore land in bank 1, which the first write selected.
    KVICalData.NO.BankHandle = 5;
    sim::ClearTrace();
    EXPECT_EQ(CalvaroEnablePID(*CanComm, KVICalData.NO, 1, "CalvaroNOPID"), 0);
    EXPECT_EQ(KVICalData.NO.BankHandle, 5);
    auto reuse = FirstWrite(1, "CalvaroNOPID", 20);
    reuse.erase(reuse.begin() + 19, reuse.begin() + 21);  // no name write, no handle read
    EXPECT_EQ(Transfers(), reuse);
    EXPECT_EQ(sim::Bank(1)->params[0], FileValue(1, 5));

    // A failed switch-off keeps the handle.
    sim::LoadScenario("fail write 0x6025/3 code 4");
    // The node's code 4 is turned into 1. Keeping the handle means that a later disable still
    // knows which bank to switch off.
    EXPECT_EQ(CalvaroDisablePid(*CanComm, KVICalData.NO), 1);
    EXPECT_EQ(KVICalData.NO.BankHandle, 5);
}

// Runs a full cycle, because the second switch to the probe must not depend on anything left from
// the first. The same expected list serves both times, which holds only if disabling clears both
// handles and frees both banks.
TEST_F(CalvaroPidTest, SwitchToTheProbeAndBackAndToTheProbeAgain) {
    ProbeOn();
    const uint32_t start = hl::Now();
    size_t transfersDuringWait = 0;
    // The callback fires halfway through the 2000 wait inside the enable call and notes how many
    // transfers have gone out by then.
    hl::PostAt(start + 1000, [&] { transfersDuringWait = sim::Trace().size(); });
    EXPECT_EQ(CalvaroEnableUserPID(*CanComm, KVICalData), 0);

    std::vector<std::string> enable;
    // Handles 4 to 7 are switched off first, each by a select and a write of 0 to subindex 3,
    // whether or not such a bank exists.
    for (int h = 4; h <= 7; ++h) {
        enable.push_back(W(0x6025, 2, B(h)));
        enable.push_back(W(0x6025, 3, "00"));
    }
    // The probe is selected as control thermometer before either bank is written. Disabling goes
    // the other way round: banks off first, then the selection.
    enable.push_back(W(0x6038, 7, "03"));
    Append(enable, FirstWrite(0, "CalvaroFSPid", 20));
    Append(enable, FirstWrite(1, "CalvaroNOPID", 20));
    enable.push_back(W(0x6B00, 1, "03 00"));
    enable.push_back(W(0x6020, 4, "01"));
    EXPECT_EQ(Transfers(), enable);
    EXPECT_EQ(transfersDuringWait, enable.size() - 1);  // the refresh comes after the wait
    EXPECT_GE(hl::Now() - start, 2000u);
    EXPECT_EQ(KVICalData.FS.BankHandle, 3);
    // The no-overshoot bank is created second, while handle 3 is taken, and so gets 4.
    EXPECT_EQ(KVICalData.NO.BankHandle, 4);
    EXPECT_EQ(sim::ControlThermometer(), USER_THERM);
    EXPECT_TRUE(status.empty());

    sim::ClearTrace();
    EXPECT_EQ(CalvaroDisableUserPID(*CanComm, KVICalData), 0);
    const std::vector<std::string> disable = {
        W(0x6025, 2, "03"), W(0x6025, 3, "00"),    W(0x6025, 2, "04"), W(0x6025, 3, "00"),
        W(0x6038, 7, "00"), W(0x6B00, 1, "00 00"), W(0x6020, 4, "01")};
    EXPECT_EQ(Transfers(), disable);
    EXPECT_EQ(KVICalData.FS.BankHandle, 0);
    EXPECT_EQ(KVICalData.NO.BankHandle, 0);
    EXPECT_EQ(sim::ControlThermometer(), BLOCK_THERM);
    EXPECT_FALSE(sim::Bank(3).has_value());

    // Back to the probe: both names are written again and new handles read.
    sim::ClearTrace();
    EXPECT_EQ(CalvaroEnableUserPID(*CanComm, KVICalData), 0);
    EXPECT_EQ(Transfers(), enable);
    EXPECT_EQ(KVICalData.FS.BankHandle, 3);
    EXPECT_EQ(KVICalData.NO.BankHandle, 4);
}

// Only a refused thermometer selection ends a switch early. After other failures the sequence runs
// on to the final write to 0x6020/4, and the result is 1 only if that last write is refused; a
// bank or read priority failure still returns 0.
TEST_F(CalvaroPidTest, FailuresInASwitch) {
    const std::string selectLine = "W 0x6038/7 ";
    const struct {
        bool enable;
        const char* scenario;
        int32_t result;
        const wchar_t* status;
        bool stopsAtSelection;
        int32_t fsHandle, noHandle;
    } cases[] = {
        {true, "fail write 0x6038/7 code 6", 1, nullptr, true, 0, 0},
        {false, "fail write 0x6038/7 code 6", 1, nullptr, true, 0, 0},
        {true, "fail write 0x6025/3 nth 5 code 7", 0,
         L"SetupTherm: failed ti initialize PID bank for CalvaroPID Error Code: 7", false, 3, 4},
        {true, "fail write 0x6025/3 nth 1 code 7", 0, nullptr, false, 3, 4},
        {true, "fail write 0x6025/1 nth 1 code 7", 0, nullptr, false, 0, 3},
        {true, "fail write 0x6B00/1 code 8", 0,
         L"Failed to set read priority for KVI thermometer channel! The interval is unchanged.",
         false, 3, 4},
        {false, "fail write 0x6B00/1 code 8", 0, nullptr, false, 0, 0},
        {true, "fail write 0x6020/4 code 9", 1, nullptr, false, 3, 4},
        {false, "fail write 0x6020/4 code 9", 1, nullptr, false, 0, 0},
    };
    for (const auto& c : cases) {
        sim::Reset();
        CanComm->hboard = 0;
        std::wstring err;
        ASSERT_EQ(CanComm->InitComm(err), 0);
        ProbeOn();
        // The node has been reset, so handles from the previous case would refer to banks that are
        // gone.
        KVICalData.FS.BankHandle = KVICalData.NO.BankHandle = 0;
        if (!c.enable) {
            ASSERT_EQ(CalvaroEnableUserPID(*CanComm, KVICalData), 0);
        }
        // Loaded only after the preparing calls, so that the failure hits the switch under test
        // and not ProbeOn or the enable that precedes a disable.
        sim::LoadScenario(c.scenario);
        sim::ClearTrace();
        status.clear();
        const uint32_t start = hl::Now();
        EXPECT_EQ(c.enable ? CalvaroEnableUserPID(*CanComm, KVICalData)
                           : CalvaroDisableUserPID(*CanComm, KVICalData),
                  c.result)
            << c.scenario;
        const auto t = Transfers();
        if (c.stopsAtSelection) {
            EXPECT_EQ(t.back(), selectLine + (c.enable ? "03" : "00") + " = 6");
            EXPECT_EQ(hl::Now(), start);  // no wait
        } else {
            // Only the start of the entry is compared, since in the code 9 cases it ends in " =
            // 9".
            EXPECT_EQ(t.back().rfind("W 0x6020/4 01", 0), 0u) << c.scenario;
            EXPECT_GE(hl::Now() - start, 2000u);
        }
        if (c.status) {
            EXPECT_EQ(status, std::vector<std::wstring>{c.status});
        } else {
            EXPECT_TRUE(status.empty()) << c.scenario;
        }
        EXPECT_EQ(KVICalData.FS.BankHandle, c.fsHandle) << c.scenario;
        EXPECT_EQ(KVICalData.NO.BankHandle, c.noHandle) << c.scenario;
    }
}

// Simulation keeps the handle bookkeeping and the wait but makes no calls. Both records get 3,
// unlike the 3 and 4 of the hardware path.
TEST_F(CalvaroPidTest, SimulationSwitchesWithoutTraffic) {
    CanComm->SystemSimulation = 3;
    const int before = sim::CallCount();
    const uint32_t start = hl::Now();
    EXPECT_EQ(CalvaroEnableUserPID(*CanComm, KVICalData), 0);
    EXPECT_EQ(KVICalData.FS.BankHandle, 3);
    EXPECT_EQ(KVICalData.NO.BankHandle, 3);
    EXPECT_GE(hl::Now() - start, 2000u);
    EXPECT_EQ(CalvaroDisableUserPID(*CanComm, KVICalData), 0);
    EXPECT_EQ(KVICalData.FS.BankHandle, 0);
    EXPECT_EQ(KVICalData.NO.BankHandle, 0);
    EXPECT_EQ(sim::CallCount(), before);
}

}  // namespace
