// Thermometer setup and validation on their own: the calibration list, the validation run and
// its file, and the handover, as the option composes them (TKviProbe) over the simulated node,
// with a view in place of the probe window. The window's side is ThermSetupOptionTest.
#include "control/ThermSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/KviProbe.h"
#include "core/KviFamily.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
#include "platform/headless/HeadlessControl.h"
#include "sim/SimNode.h"
#include "support/TextLines.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the probe window: counts what the run shows and holds the redirection flag.
class TTestView final : public TThermView {
  public:
    void ShowValidation(int32_t) override { ++shown; }
    void StepValidation() override {}
    void HideValidation() override { ++hidden; }
    bool UserWantsRedirection() const override { return redirected; }
    void SetUserWantsRedirection(bool on) override { redirected = on; }

    int shown = 0, hidden = 0;
    bool redirected = false;
};

class ThermSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        sim::Reset();
        // Of this run alone: another checkout on the machine may run the same test meanwhile.
        root = fs::temp_directory_path() /
               ("kvi-handover-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(fs::file_time_type::clock::now().time_since_epoch().count()));
        for (const char* d : {"CvCalvaro", "CvGlacera"})
            fs::create_directories(root / "C" / d / "KVI");
        plat::headless::SetDriveRoot(root.string());
        status.clear();
        SetStatusSink([this](const std::wstring& line) { status.push_back(line); });
        // What a new Install starts from: a fresh probe side and a window not yet redirected.
        view = TTestView();
        probe = std::make_unique<TKviProbe>();
        probe->ViewSlot.View = &view;
    }
    void TearDown() override {
        if (probe->CanComm) probe->CanComm->CloseComm();
        SetStatusSink(nullptr);
        plat::headless::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A file in a family's data directory, e.g. Put("CvCalvaro", "KVI.ini", "...").
    void Put(const std::string& dir, const std::string& name, const std::string& text) {
        std::ofstream(root / "C" / dir / "KVI" / name, std::ios::binary) << text;
    }
    void PutExample(const std::string& dir, const std::string& name) {
        std::ifstream in(std::string(KVI_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
        std::ofstream(root / "C" / dir / "KVI" / name, std::ios::binary) << in.rdbuf();
    }
    // As Install and Continue prepare a run of `family`: the settings file and probe
    // `serial`'s configuration read, the link on the hardware path carrying the handover.
    void Open(int32_t family, const std::wstring& serial) {
        probe->Settings.ParentProcess = family;
        probe->Settings.sKviDir = KviFamily(family).DataDir;
        TKviIniFile ini;
        ini.LoadIniFile(probe->Settings.sKviDir, probe->Settings);
        ASSERT_EQ(ini.LoadCfgFile(probe->Settings.sKviDir, serial, family, probe->KVICalData), 0);
        probe->CanComm = std::make_shared<TCanComm>(family, 0);
        probe->CanComm->Handover = &probe->Handover;
        std::wstring sErr;
        ASSERT_EQ(probe->CanComm->InitComm(sErr), 0);
        sim::ClearTrace();
    }
    int32_t SetupTherm() {
        std::wstring sErr;
        return probe->CanComm->SetupTherm(sErr);
    }
    bool StatusHas(const std::wstring& line) const {
        return std::find(status.begin(), status.end(), line) != status.end();
    }
    std::vector<std::string> DiagLines() {
        std::ifstream in(root / "C" / "CvCalvaro" / "KVI" / "diagnostic.txt", std::ios::binary);
        return CrlfLines(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    int Traced(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : sim::Trace())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

    fs::path root;
    std::unique_ptr<TKviProbe> probe;
    TTestView view;
    std::vector<std::wstring> status;
};

TEST_F(ThermSetupTest, HardwareRunDownloadsValidatesAndSwitchesInOrder) {
    PutExample("CvCalvaro", "1234.cfg");
    Open(CALVARO_EXE, L"1234");
    EXPECT_EQ(SetupTherm(), 0);
    EXPECT_TRUE(view.redirected);
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.hidden, 1);
    // From the table's first write to the control refresh, in this order.
    std::vector<std::string> marks = {"0x6800/1", "0x6801/1", "0x6800/5", "0x6800/4",
                                      "0x6054/2", "0x6010/1", "0x6010/4", "0x6038/7",
                                      "0x6025/1", "0x6B00/1", "0x6020/4"};
    size_t at = 0;
    for (const auto& line : sim::Trace())
        if (at < marks.size() && line.find(marks[at]) != std::string::npos) ++at;
    EXPECT_EQ(at, marks.size()) << "stopped before " << (at < marks.size() ? marks[at] : "");
    EXPECT_EQ(sim::Object(0x6038, 7), std::vector<uint8_t>{3});
    EXPECT_EQ(sim::Object(0x6054, 2), std::vector<uint8_t>{4});
    EXPECT_GE(probe->KVICalData.FS.BankHandle, 3);
    EXPECT_GE(probe->KVICalData.NO.BankHandle, 3);
}

// The default 50 K, and a lab's VALIDATION TOLERANCE in its place: with 2 K a probe 3 K off
// the block fails.
TEST_F(ThermSetupTest, TheToleranceDecidesTheValidation) {
    const struct {
        const char* ini;
        const char* offset;
        bool passes;
    } rows[] = {
        {"", "50", true},
        {"", "50.5", false},
        {"", "-50", true},
        {"", "-51", false},
        {"VALIDATION TOLERANCE=2\n", "1", true},
        {"VALIDATION TOLERANCE=2\n", "-2", true},
        {"VALIDATION TOLERANCE=2\n", "3", false},
        {"VALIDATION TOLERANCE=2\n", "-2.5", false},
    };
    for (const auto& r : rows) {
        TearDown();
        SetUp();
        sim::LoadScenario(std::string("probe-offset ") + r.offset + "\n");
        Put("CvCalvaro", "KVI.ini", r.ini);
        PutExample("CvCalvaro", "1234.cfg");
        Open(CALVARO_EXE, L"1234");
        EXPECT_EQ(SetupTherm(), r.passes ? 0 : 1) << r.ini << r.offset;
        EXPECT_EQ(view.redirected, r.passes) << r.ini << r.offset;
        EXPECT_EQ(StatusHas(L"  Using System Thermometers."), !r.passes) << r.ini << r.offset;
        if (!r.passes) {  // probe switched off
            EXPECT_EQ(sim::Object(0x6054, 2), std::vector<uint8_t>{1}) << r.ini << r.offset;
        }
    }
}

TEST_F(ThermSetupTest, EveryBlockReadingFailingNeverReadsTheProbe) {
    sim::LoadScenario("reading 1 fail\n");
    PutExample("CvCalvaro", "1234.cfg");
    Open(CALVARO_EXE, L"1234");
    EXPECT_EQ(SetupTherm(), 1);
    EXPECT_EQ(Traced("CV_ReadSDO(board 1, node 2, sdo 1, 0x6010/4)"), 0);
    auto diag = DiagLines();
    ASSERT_EQ(diag.size(), 10u);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(diag[5 + n],
                  "BLOCK THERM reading (" + std::to_string(n) + ") invalid, returned \"-9999\"");
}

TEST_F(ThermSetupTest, AFailedProbeReadingLeavesOnlyCompletePairsInTheAverages) {
    // The probe reads 303 but fails in the second step: four complete pairs remain.
    sim::LoadScenario("probe-offset 3\nreading 4 fail from 2 to 2\n");
    PutExample("CvCalvaro", "1234.cfg");
    Open(CALVARO_EXE, L"1234");
    EXPECT_EQ(SetupTherm(), 0);
    auto diag = DiagLines();
    EXPECT_NE(
        std::find(diag.begin(), diag.end(), "USER  THERM reading (1) invalid, returned \"-9999\""),
        diag.end());
    EXPECT_EQ(diag[diag.size() - 3], "USER  THERM AVG reading:\t303.00");
    EXPECT_EQ(diag[diag.size() - 2], "BLOCK THERM AVG reading:\t300.00");
}

TEST_F(ThermSetupTest, NanAndNegativeReadingsAreLoggedAsTheirCase) {
    sim::LoadScenario("reading 4 nan from 1 to 1\nreading 1 -4.5 from 2 to 2\n");
    PutExample("CvCalvaro", "1234.cfg");
    Open(CALVARO_EXE, L"1234");
    SetupTherm();
    auto diag = DiagLines();
    EXPECT_NE(std::find(diag.begin(), diag.end(), "USER  THERM reading (0) returned NaN"),
              diag.end());
    EXPECT_NE(
        std::find(diag.begin(), diag.end(), "BLOCK THERM reading (1) invalid, returned \"-4.5\""),
        diag.end());
}

TEST_F(ThermSetupTest, ShortTablesAndOtherFamiliesDoNothingToTheController) {
    // Six items: no table.
    const std::string six = "[THERM]\nTABLE = a, b, 1, 1, c, 100\n";
    Put("CvCalvaro", "6.cfg", six);
    Open(CALVARO_EXE, L"6");
    EXPECT_EQ(SetupTherm(), 1);
    EXPECT_TRUE(StatusHas(L"No thermometer table was detected for the Kelvane Insert."));
    EXPECT_FALSE(view.redirected);
    EXPECT_TRUE(sim::Trace().empty());
    probe->CanComm->CloseComm();

    // Glacera: setup reports success and sends nothing.
    Put("CvGlacera", "1234.cfg", six);
    Open(GLACERA_EXE, L"1234");
    EXPECT_EQ(SetupTherm(), 0);
    EXPECT_TRUE(sim::Trace().empty());
    std::wstring sErr = L"x";
    EXPECT_EQ(probe->CanComm->DisableTherm(sErr), 0);
    EXPECT_TRUE(sim::Trace().empty());
}

}  // namespace
