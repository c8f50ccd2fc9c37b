// The validation diagnostic file: its exact bytes, replacement per run, and a vanished file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/DiagFile.h"
#include "platform/headless/HeadlessControl.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own directory standing in for the drives: SetDriveRoot makes
// C:/CvCalvaro/KVI/ land in root/C/CvCalvaro/KVI, so the tests can check through std::filesystem
// what TDiagFile wrote.
class DiagFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        // The test's name keeps the directories of different tests apart. The seed can repeat
        // between runs, so leftovers are removed before the folders are made.
        root = fs::temp_directory_path() /
               ("kvi-diag-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "C" / "CvCalvaro" / "KVI");
        plat::headless::SetDriveRoot(root.string());
        plat::headless::SetDateTimeText(L"13.12.2026 14:05:09");
    }
    void TearDown() override {
        // With an error code, a failed removal is not thrown and does not fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Binary mode keeps the CR LF pairs visible on Windows too. A file that cannot be opened gives
    // an empty string.
    std::string Contents() {
        std::ifstream in(root / "C" / "CvCalvaro" / "KVI" / "diagnostic.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path root;
    std::wstring sKviDir = L"C:/CvCalvaro/KVI/";
    TDiagFile diag;
};

TEST_F(DiagFileTest, RunWritesHeadAndLinesExactly) {
    ASSERT_TRUE(diag.InitDiagDatafile(sKviDir));
    diag.LogDiagData(L"Calvaro CAN-node = 2");
    diag.LogDiagData(L"BLOCK THERM reading (0)", 300.0f);
    diag.LogDiagData(L"USER  THERM reading (0)", 4.2f);
    diag.LogDiagData(L"USER  THERM reading (1) invalid, returned \"-9999\"");
    diag.LogDiagData(L"USER / BLOCK THERM DELTA", -3.0f);
    // Each line is on disk before the file is closed.
    EXPECT_NE(Contents().find("DELTA:\t-3.00\r\n"), std::string::npos);
    diag.CloseDiagData();
    // A line with a value gets a colon, a tab and two decimals, so 4.2f becomes "4.20"; a line
    // without one gets only its CR LF.
    EXPECT_EQ(Contents(),
              "KVI therm diagnostic validation file.\r\n"
              "13.12.2026 14:05:09\r\n"
              "\r\n"
              "\r\n"
              "Calvaro CAN-node = 2\r\n"
              "BLOCK THERM reading (0):\t300.00\r\n"
              "USER  THERM reading (0):\t4.20\r\n"
              "USER  THERM reading (1) invalid, returned \"-9999\"\r\n"
              "USER / BLOCK THERM DELTA:\t-3.00\r\n");
}

TEST_F(DiagFileTest, SecondRunReplacesTheFirstAndUsesTheLocaleSeparator) {
    ASSERT_TRUE(diag.InitDiagDatafile(sKviDir));
    diag.LogDiagData(L"first run", 1.0f);
    diag.CloseDiagData();
    // Changed between the runs, so the second run's 300.0f must come out as "300,00".
    plat::headless::SetDecimalSeparator(L',');
    ASSERT_TRUE(diag.InitDiagDatafile(sKviDir));
    diag.LogDiagData(L"BLOCK THERM AVG reading", 300.0f);
    diag.CloseDiagData();
    std::string text = Contents();
    EXPECT_EQ(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("BLOCK THERM AVG reading:\t300,00\r\n"), std::string::npos);
}

TEST_F(DiagFileTest, MissingDirectoryGivesNoFileAndLinesAreDropped) {
    sKviDir = L"C:/NoSuchDir/KVI/";
    EXPECT_FALSE(diag.InitDiagDatafile(sKviDir));
    EXPECT_NO_THROW(diag.LogDiagData(L"x", 1.0f));
    // Checks the parent folder, so creating any part of the missing path would fail here.
    EXPECT_FALSE(fs::exists(root / "C" / "NoSuchDir"));
}

TEST_F(DiagFileTest, FileRemovedDuringTheRunTakesNoMoreLines) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not let another program remove a file held open for writing";
#endif
    ASSERT_TRUE(diag.InitDiagDatafile(sKviDir));
    // On POSIX systems this removes the name even while the file is open; neither the next line
    // nor the close may bring it back.
    fs::remove(root / "C" / "CvCalvaro" / "KVI" / "diagnostic.txt");
    EXPECT_NO_THROW(diag.LogDiagData(L"lost", 2.0f));
    EXPECT_NO_THROW(diag.CloseDiagData());
    EXPECT_FALSE(fs::exists(root / "C" / "CvCalvaro" / "KVI" / "diagnostic.txt"));
}

}  // namespace
