// The controller stand-in: its trace, its identity answers and its fault scenarios.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "can/CVCopInterface.h"
#include "sim/SimNode.h"

namespace {

class SimNodeTest : public ::testing::Test {
  protected:
    void SetUp() override { sim::Reset(); }

    uint16_t Open() {
        uint16_t board = 0;
        EXPECT_EQ(CV_InitBoard(&board, 0, 0, 0, 0), 0);
        EXPECT_EQ(CV_InitInterface(board, 0, 0), 0);
        EXPECT_EQ(CV_AddNode(board, 2, 401, 0, 500, 3), 0);
        return board;
    }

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
    EXPECT_EQ(sim::Trace(), expected);
    EXPECT_EQ(sim::Object(0x6800, 1), std::vector<uint8_t>{3});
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
    ASSERT_EQ(Read(board, 0x2000, 0, v), 0);
    EXPECT_EQ(v, std::vector<uint8_t>{1});
    EXPECT_EQ(Read(board, 0x1008, 0, v), 0);
    EXPECT_EQ(Read(board, 0x1008, 0, v), 9);
    EXPECT_EQ(Read(board, 0x1008, 0, v), 0);
    EXPECT_EQ(Read(board, 0x1009, 0, v), 0);
    EXPECT_TRUE(v.empty());
}

TEST_F(SimNodeTest, KthCallFailsWhateverItIs) {
    sim::LoadScenario("fail call 3 code 12\n");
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
    };
    for (const auto& c : cases) {
        try {
            sim::LoadScenario(c.text, "s.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const sim::TScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("s.txt", 0), 0u) << e.what();
        }
    }
}

}  // namespace
