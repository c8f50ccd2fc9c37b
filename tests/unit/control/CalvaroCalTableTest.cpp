// The calibration table download and the probe thermometer switch, transfer for transfer.
#include "CalvaroFixture.h"

namespace {

using Strings = std::vector<std::wstring>;
using CalvaroCalTableTest = CalvaroTest;

// Entries 0, 1 and 4 carry nothing the download uses.
Strings Table(const std::wstring& res, const std::wstring& temp, const Strings& points) {
    // Entry 2 ends up at 0x6800/7 and entry 3 at 0x6800/8. From entry 5 on, the entries are pairs,
    // one pair for each point: the first number goes to 0x6801/2, the temperature to 0x6801/3.
    Strings t = {L"x", L"y", res, temp, L"z"};
    t.insert(t.end(), points.begin(), points.end());
    return t;
}

// The whole setup in order: table number, point count, the two codes, index and two values for the
// point, the name with its closing zero byte, then 0x6800/4, and the probe switch last. Comparing
// complete lists catches a changed order as well as a changed byte.
TEST_F(CalvaroCalTableTest, OnePointTableA123IsSentExactly) {
    KviConfig = L"A123";
    EXPECT_EQ(CalvaroSetupTherm(*CanComm, Table(L"1", L"2", {L"1000.5", L"4.2"}), KviConfig), 0);
    const std::vector<std::string> expected = {
        W(0x6800, 1, "03"),    W(0x6800, 6, "01"),
        W(0x6800, 7, "01"),    W(0x6800, 8, "02"),
        W(0x6801, 1, "01"),    W(0x6801, 2, F(1000.5f)),
        W(0x6801, 3, F(4.2f)), W(0x6800, 5, "41 31 32 33 00"),
        W(0x6800, 4, "01"),    W(0x6054, 2, "04"),
    };
    EXPECT_EQ(Transfers(), expected);
    const sim::TSimTable t = sim::CalTable(3);
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(t.name, "A123");
    EXPECT_EQ(sim::ProbeState(), 4);
}

TEST_F(CalvaroCalTableTest, LocaleDecimalSeparatorAndEmptyEntries) {
    plat::headless::SetDecimalSeparator(L',');
    KviConfig = L"";
    // This step ends with the name; the writes to 0x6800/4 and 0x6054/2 are added by
    // CalvaroSetupTherm. The code 2,7 is cut to 2, an empty code counts as 0, and an empty name
    // still sends its closing zero.
    EXPECT_EQ(CalvaroSendCalTable(*CanComm, 3, Table(L"2,7", L"", {L"1000,5", L"4,25"}), KviConfig),
              0);
    const std::vector<std::string> expected = {
        W(0x6800, 1, "03"), W(0x6800, 6, "01"),       W(0x6800, 7, "02"),     W(0x6800, 8, "00"),
        W(0x6801, 1, "01"), W(0x6801, 2, F(1000.5f)), W(0x6801, 3, F(4.25f)), W(0x6800, 5, "00"),
    };
    EXPECT_EQ(Transfers(), expected);
}

// The checks come in stages. Codes, the point limit and the name are judged before any transfer,
// an odd number of point entries only after the table is selected, and each point value when its
// turn comes, so a bad point leaves the earlier ones already sent.
TEST_F(CalvaroCalTableTest, BadInputStopsWhereItIsFound) {
    const std::vector<std::string> head = {W(0x6800, 1, "03"), W(0x6800, 6, "03"),
                                           W(0x6800, 7, "01"), W(0x6800, 8, "01")};
    auto point = [](int k, float r, float t) {
        return std::vector<std::string>{W(0x6801, 1, B(k)), W(0x6801, 2, F(r)), W(0x6801, 3, F(t))};
    };
    std::vector<std::string> thirdBad = head;
    for (auto& p : {point(1, 10, 1), point(2, 20, 2)})
        thirdBad.insert(thirdBad.end(), p.begin(), p.end());
    // The index and first value of point 3 are out before its temperature x is refused: 4 + 3 + 3
    // + 2 = 12 transfers.
    thirdBad.push_back(W(0x6801, 1, "03"));
    thirdBad.push_back(W(0x6801, 2, F(30)));

    Strings tooMany = Table(L"1", L"1", {});
    for (int k = 1; k <= 256; ++k) {
        tooMany.push_back(std::to_wstring(k));
        tooMany.push_back(L"1");
    }
    // Codes are range-checked before they are cut to whole numbers: 3.9 and -0.5 would become 3
    // and 0, both accepted codes, yet both are refused.
    const struct {
        const char* what;
        Strings table;
        std::wstring config;
        std::vector<std::string> transfers;
    } cases[] = {
        {"code 3.9", Table(L"3.9", L"1", {L"10", L"1"}), L"S", {}},
        {"code -0.5", Table(L"-0.5", L"1", {L"10", L"1"}), L"S", {}},
        {"code abc", Table(L"abc", L"1", {L"10", L"1"}), L"S", {}},
        {"temperature code nan", Table(L"1", L"nan", {L"10", L"1"}), L"S", {}},
        {"temperature code 4", Table(L"1", L"4", {L"10", L"1"}), L"S", {}},
        {"eight entries", Table(L"1", L"1", {L"10", L"1", L"20"}), L"S", {W(0x6800, 1, "03")}},
        {"third temperature", Table(L"1", L"1", {L"10", L"1", L"20", L"2", L"30", L"x"}), L"S",
         thirdBad},
        {"256 points", tooMany, L"S", {}},
        {"name of 256 characters", Table(L"1", L"1", {L"10", L"1"}), std::wstring(256, L'A'), {}},
        {"name character above 255", Table(L"1", L"1", {L"10", L"1"}), L"A\u0100", {}},
    };
    for (const auto& c : cases) {
        sim::ClearTrace();
        KviConfig = c.config;
        EXPECT_EQ(CalvaroSetupTherm(*CanComm, c.table, KviConfig), 1) << c.what;
        EXPECT_EQ(Transfers(), c.transfers) << c.what;
    }
}

TEST_F(CalvaroCalTableTest, LongestTableAndNameFit) {
    Strings t = Table(L"0", L"3", {});
    for (int k = 1; k <= 255; ++k) {
        t.push_back(std::to_wstring(k));
        t.push_back(std::to_wstring(k) + L".5");
    }
    // The name is at its limit of 255 characters, and its last one is the highest that fits in a
    // single byte.
    KviConfig = std::wstring(254, L'B') + L"\u00FF";
    EXPECT_EQ(CalvaroSetupTherm(*CanComm, t, KviConfig), 0);
    // Three writes for each of 255 points, five for table number, count, two codes and name, and
    // two for 0x6800/4 and the probe switch: 772.
    EXPECT_EQ(sim::Trace().size(), 3u * 255 + 5 + 2);
    const sim::TSimTable table = sim::CalTable(3);
    EXPECT_EQ(table.count, 255);
    EXPECT_EQ(table.points.at(255), std::make_pair(255.0f, 255.5f));
    EXPECT_EQ(table.name.size(), 255u);
    EXPECT_EQ(static_cast<uint8_t>(table.name.back()), 0xFF);
}

TEST_F(CalvaroCalTableTest, AFailingWriteEndsTheStepWithItsResult) {
    const Strings table = Table(L"1", L"2", {L"10", L"1", L"20", L"2"});
    // A refused write is counted too. The second write to 0x6801/2 is transfer 9: four for the
    // head, three for point 1, then the index of point 2. Failures up to the name return 1, while
    // the last two writes hand back the node's own code, here 7 or -9.
    const struct {
        const char* scenario;
        int32_t result;
        size_t transfers;
    } cases[] = {
        {"fail write 0x6800/1 code 7", 1, 1},    {"fail write 0x6800/6 code 7", 1, 2},
        {"fail write 0x6800/8 code 7", 1, 4},    {"fail write 0x6801/2 nth 2 code 7", 1, 9},
        {"fail write 0x6800/5 code 7", 1, 11},   {"fail write 0x6800/4 code 7", 7, 12},
        {"fail write 0x6054/2 code -9", -9, 13},
    };
    KviConfig = L"S";
    for (const auto& c : cases) {
        sim::Reset();
        sim::LoadScenario(c.scenario);
        std::wstring err;
        CanComm->hboard = 0;
        ASSERT_EQ(CanComm->InitComm(err), 0);
        // Drops whatever opening the link left in the trace, so the counts start at the first
        // write of the download.
        sim::ClearTrace();
        EXPECT_EQ(CalvaroSetupTherm(*CanComm, table, KviConfig), c.result) << c.scenario;
        EXPECT_EQ(sim::Trace().size(), c.transfers) << c.scenario;
    }
}

TEST_F(CalvaroCalTableTest, DisableSwitchesTheProbeOff) {
    ProbeOn();
    EXPECT_EQ(CalvaroDisableTherm(*CanComm), 0);
    EXPECT_EQ(Transfers(), std::vector<std::string>{W(0x6054, 2, "01")});
    EXPECT_EQ(sim::ProbeState(), 1);
    EXPECT_TRUE(sim::CalTable(3).complete);  // the table stays
    sim::LoadScenario("fail write 0x6054/2 code 33");
    EXPECT_EQ(CalvaroDisableTherm(*CanComm), 33);
}

// In simulation the table is still checked, so an odd number of point entries and a code of 9 give
// 1, but the call counter must not move.
TEST_F(CalvaroCalTableTest, SimulationOnlyParses) {
    CanComm->SystemSimulation = 3;
    const int before = sim::CallCount();
    EXPECT_EQ(CalvaroSetupTherm(*CanComm, Table(L"1", L"2", {L"10", L"1"}), KviConfig), 0);
    EXPECT_EQ(CalvaroSetupTherm(*CanComm, Table(L"1", L"2", {L"10", L"1", L"20"}), KviConfig), 1);
    EXPECT_EQ(CalvaroSetupTherm(*CanComm, Table(L"9", L"2", {L"10", L"1"}), KviConfig), 1);
    EXPECT_EQ(CalvaroDisableTherm(*CanComm), 0);
    EXPECT_EQ(sim::CallCount(), before);
}

}  // namespace
