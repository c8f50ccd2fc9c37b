// Thermometer readings: the channel map, failures and simulation.
#include <cmath>

#include "CalvaroFixture.h"

namespace {

using CalvaroReadThermTest = CalvaroTest;

// Each subindex answers with its own number, 10.5 for 1 up to 90.5 for 9, so the value proves
// which one was read. The stages are crossed: the first reads subindex 7 and gives 70.5, the
// second reads 6 and gives 60.5.
TEST_F(CalvaroReadThermTest, EachChannelReadsItsSubindexStagesCrossed) {
    // The probe channel gives no reading until a table is loaded and the probe is on.
    ProbeOn();
    std::string scenario;
    for (int s = 1; s <= 9; ++s)
        scenario += "reading " + std::to_string(s) + " " + std::to_string(10 * s) + ".5\n";
    sim::LoadScenario(scenario);
    const struct {
        int32_t channel;
        int sub;
    } cases[] = {{BLOCK_THERM, 1},        {BACKUP_THERM, 2}, {NECK_THERM, 3},
                 {USER_THERM, 4},         {SWITCH_THERM, 5}, {FIRST_STAGE_THERM, 7},
                 {SECOND_STAGE_THERM, 6}, {MAGNET_THERM, 8}, {OPTION_THERM, 9}};
    for (const auto& c : cases) {
        sim::ClearTrace();
        float value = 0;
        EXPECT_EQ(CalvaroReadTherm(*CanComm, c.channel, value), 0) << c.channel;
        EXPECT_EQ(value, 10.0f * c.sub + 0.5f) << c.channel;
        EXPECT_EQ(Transfers(), std::vector<std::string>{R(0x6010, c.sub)}) << c.channel;
    }
}

TEST_F(CalvaroReadThermTest, NoReadingLeavesTheFailureValue) {
    sim::LoadScenario("reading 1 fail\n");
    const struct {
        int32_t channel;
        size_t transfers;
    } cases[] = {{CONTROL_THERM, 0}, {-1, 0}, {10, 0}, {BLOCK_THERM, 1}, {USER_THERM, 1}};
    for (const auto& c : cases) {
        sim::ClearTrace();
        float value = 42.0f;
        EXPECT_EQ(CalvaroReadTherm(*CanComm, c.channel, value), 1) << c.channel;
        // The failure value replaces the caller's 42, so an old reading cannot pass for a new one.
        EXPECT_EQ(value, -9999.0f) << c.channel;
        EXPECT_EQ(sim::Trace().size(), c.transfers) << c.channel;
    }
}

TEST_F(CalvaroReadThermTest, OddReadingsAreReturnedAsRead) {
    // The later rule wins where two apply.
    sim::LoadScenario("reading 1 0\nreading 1 nan from 1 to 1\nreading 1 -3.25 from 2 to 2\n");
    // NaN, negative and zero readings all count as success; judging them is left to the caller.
    float value = 0;
    EXPECT_EQ(CalvaroReadTherm(*CanComm, BLOCK_THERM, value), 0);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(CalvaroReadTherm(*CanComm, BLOCK_THERM, value), 0);
    EXPECT_EQ(value, -3.25f);
    EXPECT_EQ(CalvaroReadTherm(*CanComm, BLOCK_THERM, value), 0);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(CalvaroReadThermTest, SimulationAnswersThreeHundredPlusTheChannel) {
    CanComm->SystemSimulation = 3;
    const int before = sim::CallCount();
    // Channel 12 is answered with 312 here, although the hardware path refuses 10: simulation does
    // not check the range.
    for (int32_t channel : {0, 3, 8, 12}) {
        float value = 0;
        EXPECT_EQ(CalvaroReadTherm(*CanComm, channel, value), 0);
        EXPECT_EQ(value, 300.0f + channel);
    }
    EXPECT_EQ(sim::CallCount(), before);
}

TEST_F(CalvaroReadThermTest, ProbeFollowsTheBlockWithinTheDownloadedTable) {
    sim::LoadScenario("probe-offset 0.5\n");
    float value = 0;
    EXPECT_EQ(CalvaroReadTherm(*CanComm, USER_THERM, value), 1);  // no table, probe off
    ProbeOn();                                                    // table spans 1 K to 1000 K
    sim::SetBlockTemperature(4.2f);
    EXPECT_EQ(CalvaroReadTherm(*CanComm, USER_THERM, value), 0);
    EXPECT_FLOAT_EQ(value, 4.7f);
    sim::SetBlockTemperature(0.1f);
    EXPECT_EQ(CalvaroReadTherm(*CanComm, USER_THERM, value), 0);
    // Block 0.1 plus offset 0.5 is 0.6, below the table's lowest temperature, so the reading stays
    // at 1.0.
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(CalvaroDisableTherm(*CanComm), 0);
    EXPECT_EQ(CalvaroReadTherm(*CanComm, USER_THERM, value), 1);
}

}  // namespace
