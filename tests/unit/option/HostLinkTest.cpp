// The host link: family from the executable's name, connection, and the shapes of host calls.
#include <gtest/gtest.h>

#include "core/KviFamily.h"
#include "option/SCinterface.h"
#include "support/FakeHost.h"

namespace {

using Kind = plat::TAutoArg::Kind;

// Runs the host link against a fake host that records the calls it gets. The executable's path
// gives a family and a ProgID, SCiConnectToSceptra creates the host object from them and notes the
// outcome in link_, and the later calls go through that link. A test therefore sets the executable
// path, and any failure it wants, before it connects.
class HostLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        host = InstallFakeHost();
    }
    // Also runs after tests whose link never came up, so the release has to accept an unconnected
    // link.
    void TearDown() override { SCiReleaseSceptra(link_); }
    std::shared_ptr<TFakeHostState> host;
    THostLink link_;
    int32_t family_ = 0;
};

// The file name decides, whatever its letter case or slashes. The text after the first dot does
// not matter here, so calvaro.exe.bak matches, but an extra character before it, even a space,
// prevents a match.
TEST(HostFamily, ExecutableNamesSelectTheFamily) {
    const struct {
        const wchar_t* path;
        int32_t family;
        const wchar_t* progId;
    } cases[] = {
        {L"C:\\Sceptra\\ORINSCT.EXE", ORIN_EXE, L"CV.SCEPTRA.ORIN.1"},
        {L"D:/any/where/calvaro.exe", CALVARO_EXE, L"CV.SCEPTRA.CALVARO.1"},
        {L"C:\\x\\Glacera.Exe", GLACERA_EXE, L"CV.SCEPTRA.GLACERA.1"},
        {L"C:\\x\\calvaro.exe.bak", CALVARO_EXE, L"CV.SCEPTRA.CALVARO.1"},
        {L"C:\\x\\calvaro", CALVARO_EXE, L"CV.SCEPTRA.CALVARO.1"},
        {L"C:\\x\\calvaro64.exe", 0, L""},
        {L"C:\\calvaro.exe\\host.exe", 0, L""},
        {L"C:\\x\\calvaro .exe", 0, L""},
        {L"C:\\x\\xcalvaro.exe", 0, L""},
        {L"", 0, L""},
    };
    for (const auto& c : cases) {
        // The stale text shows that a path without a family clears progId rather than leaving it
        // alone.
        std::wstring progId = L"stale";
        EXPECT_EQ(SCiFamilyOf(c.path, progId), c.family) << Utf8(c.path);
        EXPECT_EQ(progId, c.progId) << Utf8(c.path);
    }
}

TEST_F(HostLinkTest, ConnectsOnceAndProbesChamberTemperatureExceptOnOrin) {
    plat::headless::SetExecutablePath(L"C:\\Sceptra\\calvaro.exe");
    EXPECT_EQ(SCiConnectToSceptra(link_, family_), 0);
    EXPECT_TRUE(link_.SceptraLoaded);
    EXPECT_EQ(family_, CALVARO_EXE);
    EXPECT_EQ(host->createdProgId, L"CV.SCEPTRA.CALVARO.1");
    ASSERT_EQ(host->CallsTo(L"GetChamberTemp").size(), 1u);
    EXPECT_EQ(host->calls[0].kinds, (std::vector<Kind>{Kind::DoubleRef, Kind::Int32Ref}));
    EXPECT_TRUE(link_.GetChamberTempValid);
    EXPECT_EQ(plat::headless::DebugLines(),
              (std::vector<std::wstring>{L"Connecting to Sceptra", L"Connected..."}));

    // A second call while connected changes nothing and says nothing.
    EXPECT_EQ(SCiConnectToSceptra(link_, family_), 0);
    // Both connects return 0, so the counts are what show that no second object was created.
    EXPECT_EQ(host->created, 1);
    EXPECT_EQ(plat::headless::DebugLines().size(), 2u);

    double t = 0;
    int32_t state = 0;
    EXPECT_EQ(SCiGetChamberTemperature(link_, t, state), 0);
    EXPECT_DOUBLE_EQ(t, 295.5);
    EXPECT_EQ(state, 1);
}

TEST_F(HostLinkTest, OrinGetsNoChamberProbeAndNoChamberTemperature) {
    plat::headless::SetExecutablePath(L"C:\\Sceptra\\ORINSCT.EXE");
    SCiConnectToSceptra(link_, family_);
    EXPECT_TRUE(link_.SceptraLoaded);
    EXPECT_EQ(family_, ORIN_EXE);
    EXPECT_TRUE(host->CallsTo(L"GetChamberTemp").empty());
    double t = 1;
    int32_t state = 2;
    // The refusal is decided on this side of the link: the host still sees no call.
    EXPECT_EQ(SCiGetChamberTemperature(link_, t, state), -1);
    EXPECT_TRUE(host->CallsTo(L"GetChamberTemp").empty());
}

TEST_F(HostLinkTest, UnknownHostOrRefusedCreationLeavesTheLinkDown) {
    plat::headless::SetExecutablePath(L"C:\\x\\calvaro64.exe");
    SCiConnectToSceptra(link_, family_);
    EXPECT_FALSE(link_.SceptraLoaded);
    EXPECT_EQ(family_, 0);
    EXPECT_EQ(host->created, 0);
    // The line ends the attempt and does not mean success, so SceptraLoaded is what tells whether
    // there is a link.
    EXPECT_EQ(plat::headless::DebugLines().back(), L"Connected...");

    host->refusedProgIds.insert(L"CV.SCEPTRA.GLACERA.1");
    plat::headless::SetExecutablePath(L"C:\\x\\glacera.exe");
    SCiConnectToSceptra(link_, family_);
    EXPECT_FALSE(link_.SceptraLoaded);
    // The family comes from the name before the object is created, so it is set even when the
    // creation is refused.
    EXPECT_EQ(family_, GLACERA_EXE);
}

TEST_F(HostLinkTest, FailingChamberProbeIsSwallowed) {
    host->failing.insert(L"GetChamberTemp");
    plat::headless::SetExecutablePath(L"C:\\x\\glacera.exe");
    EXPECT_EQ(SCiConnectToSceptra(link_, family_), 0);
    EXPECT_TRUE(link_.SceptraLoaded);
    EXPECT_FALSE(link_.GetChamberTempValid);
}

TEST_F(HostLinkTest, LogErrorSendsTheHostItsShapesAndReportsHostErrors) {
    EXPECT_EQ(SCiLogError(link_, INFO_MESSAGE, L"f", L"m"), 1);  // not connected: nothing sent
    EXPECT_TRUE(host->calls.empty());

    plat::headless::SetExecutablePath(L"C:\\x\\calvaro.exe");
    SCiConnectToSceptra(link_, family_);
    link_.OptionID = 42;
    EXPECT_EQ(SCiLogError(link_, WARNING_MESSAGE, L"OnTimer()", L"text"), 0);
    auto log = host->CallsTo(L"LogError");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kinds, (std::vector<Kind>{Kind::Int32Ref, Kind::Int32, Kind::Text, Kind::Text,
                                               Kind::Currency}));
    EXPECT_EQ(log[0].texts, (std::vector<std::wstring>{L"OnTimer()", L"text"}));
    // The by-reference argument adds no number. Currency counts in ten-thousandths, so 50000
    // stands for 5.0000.
    EXPECT_EQ(log[0].numbers, (std::vector<int64_t>{1, 50000}));

    // Unlike the chamber probe made while connecting, a failed log call reaches the caller as an
    // exception.
    host->failing.insert(L"LogError");
    EXPECT_THROW(SCiLogError(link_, INFO_MESSAGE, L"f", L"m"), TAutomationError);
}

}  // namespace
