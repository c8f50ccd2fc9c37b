// The controller stand-in: its trace, its identity answers and its fault scenarios.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "can/CVCopInterface.h"
#include "sim/SimFaults.h"
#include "sim/SimNode.h"

namespace {

// Drives the simulated node through its CV_ calls and compares return codes, data read back and
// the recorded trace with exact expected values. The fixture tests share the simulator's global
// state, and those that need transfers get a board from Open first. A scenario is loaded ahead of
// Open, so its rules already stand when the first call is made. The test of the reading rules
// needs no board: it parses a scenario into an object of its own and questions that directly.
class SimNodeTest : public ::testing::Test {
  protected:
    // The exact trace, and the board number 1 in it, hold only if nothing is left over from an
    // earlier test.
    void SetUp() override { sim::Reset(); }

    // Each of the three calls adds its own trace line, so a call added here would break the trace
    // test. The checks are EXPECT because a googletest ASSERT cannot stand in a function that
    // returns a value.
    uint16_t Open() {
        uint16_t board = 0;
        EXPECT_EQ(CV_InitBoard(&board, 0, 0, 0, 0), 0);
        EXPECT_EQ(CV_InitInterface(board, 0, 0), 0);
        EXPECT_EQ(CV_AddNode(board, 2, 401, 0, 500, 3), 0);
        return board;
    }

    // Replaces out with just the bytes counted in len, so one vector can serve several reads and a
    // reply of length 0 leaves it empty. The return code is handed back unchecked because some
    // callers expect a refusal.
    int16_t Read(uint16_t board, uint16_t index, uint16_t sub, std::vector<uint8_t>& out) {
        uint8_t data[256] = {};
        uint8_t err[4];
        uint16_t len = 0;
        int16_t rc = CV_ReadSDO(board, 2, 1, index, sub, &len, data, err);
        out.assign(data, data + len);
        return rc;
    }
};

TEST_F(SimNodeTest, TraceShowsAScriptedSequenceExactly) {
    uint16_t board = Open();
    std::vector<uint8_t> v;
    ASSERT_EQ(Read(board, 0x2000, 0, v), 0);
    uint8_t one = 3;
    uint8_t err[4];
    ASSERT_EQ(CV_WriteSDO(board, 2, 1, 0x6800, 1, 1, &one, err), 0);
    CV_ReleaseBoard(board);
    const std::vector<std::string> expected = {
        "CV_InitBoard(board -> 1, 0, 0, 0, 0) = 0",
        "CV_InitInterface(board 1, 0, 0) = 0",
        "CV_AddNode(board 1, node 2, 401, 0, 500, 3) = 0",
        "CV_ReadSDO(board 1, node 2, sdo 1, 0x2000/0) = 0, len 1, data 00",
        "CV_WriteSDO(board 1, node 2, sdo 1, 0x6800/1, len 1, data 03) = 0",
        "CV_ReleaseBoard(board 1)",
    };
    // Comparing whole vectors makes an extra, missing or reordered call fail as well as a wrong
    // line.
    EXPECT_EQ(sim::Trace(), expected);
    EXPECT_EQ(sim::Object(0x6800, 1), std::vector<uint8_t>{3});
}

TEST_F(SimNodeTest, ControllerRefusesWrongWidthsUnknownObjectsAndOtherNodes) {
    uint16_t board = Open();
    // One buffer serves every row; the row's length decides how much of it is sent. The last row
    // sends the same 03 to 0x6800/1 as the first but with length 1, and its success shows that the
    // width alone caused the first refusal.
    uint8_t data[256] = {3, 0, 0, 0};
    uint8_t err[4];
    const struct {
        int32_t node;
        uint16_t index, sub, length;
        int16_t rc;
    } cases[] = {
        {2, 0x6800, 1, 2, 0x0607},   // one byte wide
        {2, 0x6801, 2, 1, 0x0607},   // a float
        {2, 0x6B00, 1, 1, 0x0607},   // sixteen bits
        {2, 0x6800, 5, 4, 0x0607},   // a name without its zero byte
        {2, 0x6999, 1, 1, 0x0602},   // no such object
        {21, 0x6800, 1, 1, 0x0602},  // the module has no table store
        {7, 0x6800, 1, 1, 0x0504},   // nobody there
        {2, 0x6800, 1, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CV_WriteSDO(board, c.node, 1, c.index, c.sub, c.length, data, err), c.rc)
            << c.index << "/" << c.sub;
    // Adding a node succeeds even with nobody at that number; only a search or a transfer shows
    // the absence.
    EXPECT_EQ(CV_AddNode(board, 7, 401, 0, 500, 3), 0);
    EXPECT_NE(CV_SearchNode(board, 7), 0);
}

TEST_F(SimNodeTest, BanksTablesAndSwitchesBehaveLikeTheController) {
    sim::LoadScenario("pid-subindices 12\n");
    uint16_t board = Open();
    uint8_t err[4];
    auto write = [&](uint16_t index, uint16_t sub, std::vector<uint8_t> v) {
        return CV_WriteSDO(board, 2, 1, index, sub, static_cast<uint16_t>(v.size()), v.data(), err);
    };
    std::vector<uint8_t> v;
    ASSERT_EQ(Read(board, 0x6025, 0, v), 0);
    EXPECT_EQ(v, std::vector<uint8_t>{12});
    // The scenario sets the count to 12, so 13 is the first subindex past the end.
    EXPECT_EQ(Read(board, 0x6025, 13, v), 0x0609);

    // Naming creates a bank under the lowest free handle from 3; the same name selects it again.
    EXPECT_EQ(write(0x6025, 2, {1}), 0);
    EXPECT_EQ(write(0x6025, 1, {'A', 0}), 0);
    ASSERT_EQ(Read(board, 0x6025, 2, v), 0);
    EXPECT_EQ(v, std::vector<uint8_t>{3});
    EXPECT_EQ(write(0x6025, 1, {'B', 0}), 0);
    ASSERT_EQ(Read(board, 0x6025, 2, v), 0);
    EXPECT_EQ(v, std::vector<uint8_t>{4});
    EXPECT_EQ(write(0x6025, 1, {'A', 0}), 0);
    ASSERT_EQ(Read(board, 0x6025, 2, v), 0);
    EXPECT_EQ(v, std::vector<uint8_t>{3});
    // The write carries no handle and acts on the bank selected last. That is why A is named again
    // just before: otherwise B, under handle 4, would be the one selected.
    EXPECT_EQ(write(0x6025, 3, {0}), 0);  // off: bank 3 goes, its handle is free again
    EXPECT_FALSE(sim::Bank(3).has_value());
    EXPECT_EQ(sim::Bank(4)->name, "B");

    // The probe thermometer needs a complete table; control goes to it only once it is on,
    // and takes effect at the refresh.
    EXPECT_EQ(write(0x6054, 2, {4}), 0x0800);
    EXPECT_EQ(write(0x6038, 7, {3}), 0x0800);
    EXPECT_EQ(write(0x6800, 1, {3}), 0);
    EXPECT_EQ(write(0x6801, 1, {1}), 0x0800);  // before the point count
    EXPECT_EQ(write(0x6800, 6, {1}), 0);
    EXPECT_EQ(write(0x6800, 4, {1}), 0x0800);  // point 1 missing
    EXPECT_EQ(write(0x6801, 1, {1}), 0);
    // Floats travel low byte first: 00 00 7A 44 is 0x447A0000, or 1000.0, and the next line's
    // 0x43960000 is 300.0.
    EXPECT_EQ(write(0x6801, 2, {0, 0, 0x7A, 0x44}), 0);
    EXPECT_EQ(write(0x6801, 3, {0, 0, 0x96, 0x43}), 0);  // 300
    EXPECT_EQ(write(0x6800, 4, {1}), 0);
    // The same two writes that were refused with 0x0800 at the start now pass, in this order:
    // thermometer on, then control to it.
    EXPECT_EQ(write(0x6054, 2, {4}), 0);
    EXPECT_EQ(write(0x6038, 7, {3}), 0);
    EXPECT_EQ(sim::ControlThermometer(), 0);
    EXPECT_EQ(write(0x6020, 4, {1}), 0);
    EXPECT_EQ(sim::ControlThermometer(), 3);
}

TEST_F(SimNodeTest, CallsWithoutAnOpenBoardFail) {
    std::vector<uint8_t> v;
    EXPECT_NE(Read(7, 0x1008, 0, v), 0);
    EXPECT_NE(CV_SearchNode(7, 2), 0);
}

TEST_F(SimNodeTest, ScenarioInjectsFaultsWhereItSays) {
    sim::LoadScenario(
        "# boot state and a failing second read of the device name\n"
        "boot-state 1\n"
        "fail read 0x1008/0 nth 2 code 9\n"
        "fail CV_SearchNode code 4\n"
        "short read 0x1009/0 length 0\n"
        "reading 4 nan from 2 to 2\n");
    uint16_t board = Open();
    std::vector<uint8_t> v;
    EXPECT_EQ(CV_SearchNode(board, 2), 4);
    // Without the boot-state rule this object reads 00, as the trace test shows.
    ASSERT_EQ(Read(board, 0x2000, 0, v), 0);
    EXPECT_EQ(v, std::vector<uint8_t>{1});
    EXPECT_EQ(Read(board, 0x1008, 0, v), 0);
    // The rule hits the second read alone; the first and third succeed.
    EXPECT_EQ(Read(board, 0x1008, 0, v), 9);
    EXPECT_EQ(Read(board, 0x1008, 0, v), 0);
    // A short read still returns success, so a caller can notice it only by the length.
    EXPECT_EQ(Read(board, 0x1009, 0, v), 0);
    EXPECT_TRUE(v.empty());
}

TEST(SimFaultsTest, ReadingRulesKeepToTheirTimeSincePowerUp) {
    // The probe fails from 300 s for 60 s, reads 9.5 from 500 s on, and reads nan only on its
    // third read if that comes before 100 s.
    sim::TFaults f = sim::ParseScenario(
        "reading 4 fail at-ms 300000 for-ms 60000\n"
        "reading 4 9.5 at-ms 500000\n"
        "reading 4 nan from 3 to 3 for-ms 100000\n",
        "s.txt");
    // Row order matters because the nan rule counts reads: the row at 2000 ms is the third. A
    // window includes its start and excludes its end, so 300000 plus 60000 fails at 359999 and
    // reads normally at 360000.
    const struct {
        long long upMs;
        int16_t rc;
        float value;  // the reading when it does not fail; nan: nan
    } reads[] = {
        {0, 0, 4.2f},   {1000, 0, 4.2f},   {2000, 0, NAN},    {299999, 0, 4.2f}, {300000, 5, 0},
        {359999, 5, 0}, {360000, 0, 4.2f}, {499999, 0, 4.2f}, {500000, 0, 9.5f}, {9000000, 0, 9.5f},
    };
    for (const auto& r : reads) {
        // Set afresh for each read, since ApplyReading overwrites it when a rule supplies a value.
        float v = 4.2f;
        EXPECT_EQ(f.ApplyReading(4, v, r.upMs), r.rc) << "at " << r.upMs << " ms";
        if (r.rc != 0) continue;
        // NaN compares unequal even to itself, so EXPECT_EQ could not check this row.
        if (std::isnan(r.value))
            EXPECT_TRUE(std::isnan(v)) << "at " << r.upMs << " ms";
        else
            EXPECT_EQ(v, r.value) << "at " << r.upMs << " ms";
    }
    float block = 4.2f;
    EXPECT_EQ(f.ApplyReading(1, block, 300000), 0);  // other channels are left alone
    EXPECT_EQ(block, 4.2f);
}

TEST_F(SimNodeTest, KthCallFailsWhateverItIs) {
    sim::LoadScenario("fail call 3 code 12\n");
    // The calls are written out because Open expects all three to succeed, and here the third must
    // return 12.
    uint16_t board = 0;
    EXPECT_EQ(CV_InitBoard(&board, 0, 0, 0, 0), 0);
    EXPECT_EQ(CV_InitInterface(board, 0, 0), 0);
    EXPECT_EQ(CV_AddNode(board, 2, 401, 0, 500, 3), 12);
}

TEST_F(SimNodeTest, BadScenarioLinesAreRefusedNamingTheLine) {
    const struct {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"boot-state 1\nexplode now\n", "line 2: not understood: explode now"},
        {"fail read 0x6010\n", "line 1"},
        {"fail CV_Nothing\n", "line 1"},
        {"boot-state 300\n", "line 1"},
        {"reading 12 4.2\n", "line 1"},
        {"fail call 0\n", "line 1"},
        {"fail write 0x6038/7 nth x\n", "line 1"},
        {"pid-handle 256\n", "line 1"},
        {"pid-handle\n", "line 1"},
        {"reading 4 fail for-ms 0\n", "line 1"},
        {"reading 4 fail at-ms -5\n", "line 1"},
        {"fail read 0x6010/4 at-ms 5\n", "line 1"},  // times belong to readings only
    };
    for (const auto& c : cases) {
        try {
            sim::LoadScenario(c.text, "s.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const sim::TScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            // Searching backwards from position 0 can match only at the very start, so the message
            // must begin with the scenario's name.
            EXPECT_EQ(std::string(e.what()).rfind("s.txt", 0), 0u) << e.what();
        }
    }
}

}  // namespace
