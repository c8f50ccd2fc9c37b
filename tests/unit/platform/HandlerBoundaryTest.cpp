// The one catch boundary of window, control and timer handlers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/KviErrors.h"
#include "core/KviStatus.h"
#include "platform/Widgets.h"

namespace {

// Passes throwing handlers to plat::RunHandler and collects the status lines it writes through a
// sink set for each test. An exception has to end there as one line with the handler's name,
// followed by the recovery.
class HandlerBoundaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetStatusSink([this](const std::wstring& l) { lines.push_back(l); });
    }
    // The sink captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetStatusSink(nullptr); }
    std::vector<std::wstring> lines;
};

TEST_F(HandlerBoundaryTest, EveryKindOfExceptionBecomesOneLineAndTheRecovery) {
    struct TRow {
        std::function<void()> thrower;
        std::wstring line;
    };
    // The message bytes C3 BC are UTF-8 and must arrive as the single character U+00FC. A thrown
    // int has no message and gets a fixed text.
    const std::vector<TRow> rows = {
        {[] { throw TFileError("Cannot open file \"C:/M\xC3\xBCller.cfg\""); },
         L"x failed: Cannot open file \"C:/M\u00FCller.cfg\""},
        {[] { throw std::length_error("too long"); }, L"x failed: too long"},
        {[] { throw 42; }, L"x failed: unknown error"},
    };
    for (const auto& r : rows) {
        lines.clear();
        int recovered = 0;
        EXPECT_NO_THROW(plat::RunHandler(L"x", r.thrower, [&] { ++recovered; }));
        EXPECT_EQ(lines, std::vector<std::wstring>{r.line});
        EXPECT_EQ(recovered, 1);
    }
}

TEST_F(HandlerBoundaryTest, ASuccessfulHandlerRecoversNothingAndAFailingRecoveryIsContained) {
    int recovered = 0;
    plat::RunHandler(
        L"x", [] {}, [&] { ++recovered; });
    EXPECT_EQ(recovered, 0);
    EXPECT_TRUE(lines.empty());

    // Now the handler, the report and the recovery all throw, and still nothing may get out.
    SetStatusSink([](const std::wstring&) { throw std::runtime_error("sink gone"); });
    EXPECT_NO_THROW(plat::RunHandler(
        L"x", [] { throw std::runtime_error("a"); }, [] { throw std::runtime_error("b"); }));
}

}  // namespace
