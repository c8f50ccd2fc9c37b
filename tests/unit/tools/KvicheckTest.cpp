// kvicheck over the broken example configurations: every fault found on its line, with the
// exit status; the banks and the table as the option itself loads and downloads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Kvicheck.h"
#include "config/KviIniFile.h"
#include "control/Calvaro.h"
#include "control/ThermSetup.h"
#include "core/KviGlobals.h"
#include "core/KviStatus.h"
#include "platform/headless/HeadlessControl.h"

namespace {

const std::string DATA = std::string(KVI_SOURCE_DIR) + "/tests/data/kvicheck/";
const std::wstring DIR = L"C:/KVI/";

class KvicheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() / ("kvicheck-" + std::string(info->name()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "C" / "KVI");
        plat::headless::SetDriveRoot(root_.string());
        ParentProcess = 0;
        KviConfig.clear();
    }
    void TearDown() override {
        plat::headless::Reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    static std::string ReadSource(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in) << path;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Puts bytes where "C:/KVI/<name>" leads.
    std::wstring Write(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ / "C" / "KVI" / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return DIR + std::wstring(name.begin(), name.end());
    }
    std::wstring Fixture(const std::string& name, const std::string& from = DATA) {
        return Write(name, ReadSource(from + name));
    }

    int Run(std::vector<std::wstring> args) {
        std::ostringstream out, err;
        const int rc = RunKvicheck(args, out, err);
        out_ = out.str();
        err_ = err.str();
        return rc;
    }
    // The finding lines of the text report: "path[:line]: error|warning: ... [code]".
    std::vector<std::string> Findings() const {
        std::vector<std::string> found;
        std::istringstream in(out_);
        for (std::string line; std::getline(in, line);)
            if (line.find(": error: ") != std::string::npos ||
                line.find(": warning: ") != std::string::npos)
                found.push_back(line);
        return found;
    }

    std::filesystem::path root_;
    std::string out_, err_;
};

struct TExpected {
    std::string severity;
    int line;  // 0: about the file as a whole
    std::string code;
};

TEST_F(KvicheckTest, EveryBrokenExampleIsFoundOnItsLine) {
    struct Case {
        std::string file;
        std::vector<TExpected> findings;
        int status;
    };
    const Case cases[] = {
        {"dropped-line.cfg", {{"error", 8, "dropped-line"}}, 2},
        {"misspelt-key.cfg", {{"warning", 9, "unknown-key"}}, 1},
        {"duplicate-key.cfg", {{"warning", 29, "duplicate-key"}}, 1},
        {"bank-not-number.cfg", {{"warning", 26, "bank-value-not-number"}}, 1},
        {"lin-code.cfg", {{"error", 46, "table-code"}}, 2},
        {"odd-items.cfg", {{"error", 46, "table-odd"}}, 2},
        {"bad-number.cfg", {{"error", 46, "table-number"}}, 2},
        {"resistance-order.cfg", {{"warning", 46, "table-order"}}, 1},
        {"temperature-order.cfg", {{"warning", 46, "table-order"}}, 1},
        {"too-many-points.cfg", {{"error", 46, "table-too-many"}}, 2},
        {"no-table.cfg", {{"error", 0, "table-missing"}}, 2},
        {"short-table.cfg", {{"error", 46, "table-short"}}, 2},
        // The empty resistance arrives as 0, which also breaks the falling resistances.
        {"empty-item.cfg",
         {{"warning", 46, "table-empty-item"}, {"warning", 46, "table-order"}},
         1},
        {"empty.cfg",
         {{"error", 0, "empty"},
          {"warning", 0, "bank-missing"},
          {"warning", 0, "bank-missing"},
          {"error", 0, "table-missing"}},
         2},
        {"binary.cfg", {{"error", 0, "binary"}}, 2},
    };
    for (const Case& c : cases) {
        const std::wstring path = Fixture(c.file);
        EXPECT_EQ(Run({path}), c.status) << c.file << "\n" << out_;
        const std::vector<std::string> found = Findings();
        ASSERT_EQ(found.size(), c.findings.size()) << c.file << "\n" << out_;
        for (size_t k = 0; k < found.size(); ++k) {
            const TExpected& e = c.findings[k];
            std::string head = "C:/KVI/" + c.file;
            if (e.line) head += ":" + std::to_string(e.line);
            head += ": " + e.severity + ": ";
            EXPECT_EQ(found[k].rfind(head, 0), 0u) << found[k];
            EXPECT_NE(found[k].find("[" + e.code + "]"), std::string::npos) << found[k];
        }
        // Every refused download is explained by a finding of its own.
        EXPECT_EQ(out_.find("[table-refused]"), std::string::npos) << c.file;
    }
}

// The item and point named by a table finding, and the linearisation codes and values the
// controller receives.
TEST_F(KvicheckTest, TableFindingsNameTheItemAndThePoint) {
    Run({Fixture("bad-number.cfg")});
    EXPECT_NE(out_.find("item 11 (temperature of point 3) \"4.2x\""), std::string::npos) << out_;
    EXPECT_NE(out_.find("download: refused"), std::string::npos);
    Run({Fixture("lin-code.cfg")});
    EXPECT_NE(out_.find("item 3 (resistance linearisation code) is 4, outside 0 to 3"),
              std::string::npos)
        << out_;
    Run({Fixture("empty-item.cfg")});
    EXPECT_NE(out_.find("item 8 (resistance of point 2) is empty"), std::string::npos) << out_;
    EXPECT_NE(out_.find("point 3 breaks the order of resistance"), std::string::npos) << out_;

    // A comma as the decimal separator makes every point of a "." table unreadable.
    plat::headless::SetDecimalSeparator(L',');
    EXPECT_EQ(Run({Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/")}), 2);
    EXPECT_NE(out_.find("item 6 (resistance of point 1) \"6061.583\" is not a number with this "
                        "computer's decimal separator \",\""),
              std::string::npos)
        << out_;
}

// The good example: clean, and the banks and the table exactly as LoadCfgFile and the download
// see them, on every family.
TEST_F(KvicheckTest, GoodExampleMatchesWhatTheOptionLoads) {
    const std::wstring path = Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    const std::wstring bankNotNumber = Fixture("bank-not-number.cfg");
    struct Case {
        const wchar_t* family;
        int32_t process;
        std::wstring file;
        int status;
    };
    const Case cases[] = {{L"calvaro", CALVARO_EXE, path, 0},
                          {L"orin", ORIN_EXE, path, 1},
                          {L"glacera", GLACERA_EXE, path, 1},
                          {L"calvaro", CALVARO_EXE, bankNotNumber, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run({L"--family", c.family, c.file}), c.status) << out_;
        ParentProcess = c.process;
        const std::wstring name = c.file.substr(DIR.size());
        KviConfig = name.substr(0, name.size() - 4);
        SetStatusSink(nullptr);
        TKviIniFile ini;
        ASSERT_EQ(ini.LoadCfgFile(DIR), 0);
        // Each bank is listed as its header and sixteen "name value source" lines.
        const TPidParams* banks[2] = {&KVICalData.FS, &KVICalData.NO};
        for (int b = 0; b < 2; ++b) {
            const size_t at =
                out_.find(b == 0 ? "  bank 0, fast-settle" : "  bank 1, no-overshoot");
            ASSERT_NE(at, std::string::npos) << out_;
            std::istringstream in(out_.substr(out_.find('\n', at) + 1));
            for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
                std::string fieldName, source;
                double value = 0;
                in >> fieldName >> value >> source;
                std::getline(in, source, '\n');
                const std::wstring expected = TPidParams::ParamName(k);
                EXPECT_EQ(fieldName, std::string(expected.begin(), expected.end()));
                EXPECT_DOUBLE_EQ(value, banks[b]->Param(k)) << fieldName;
            }
        }
        if (c.process != CALVARO_EXE) {
            EXPECT_NE(out_.find("NearKp    2.5           default"), std::string::npos) << out_;
        }
    }

    EXPECT_EQ(Run({path}), 0);
    EXPECT_NE(out_.find("C:/KVI/1234.cfg: clean (0 errors, 0 warnings)"), std::string::npos);
    EXPECT_NE(out_.find("NearKp    3.2           line 7"), std::string::npos) << out_;
    EXPECT_NE(out_.find("38 points, resistance linearisation code 1, temperature "
                        "linearisation code 1"),
              std::string::npos);
    EXPECT_NE(out_.find("       38       112.845           400"), std::string::npos) << out_;
    EXPECT_NE(out_.find("download: accepted"), std::string::npos);
    EXPECT_TRUE(Findings().empty()) << out_;
}

TEST_F(KvicheckTest, TableNamesTheControllerCannotHold) {
    struct Case {
        std::wstring name;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {std::wstring(256, L'a') + L".cfg", {"serial-not-plain", "table-name-long"}},
        {L"\u0100x.cfg", {"table-name-char"}},
        {L"CON.cfg", {"serial-not-plain"}},
        {L".cfg", {"serial-empty"}},
        {L"1234.txt", {"file-name"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run({DIR + c.name}), 2);
        for (const std::string& code : c.codes)
            EXPECT_NE(out_.find("[" + code + "]"), std::string::npos) << code << "\n" << out_;
    }
}

TEST_F(KvicheckTest, BadInputGivesAClearMessage) {
    EXPECT_EQ(Run({DIR + L"absent.cfg"}), 2);
    EXPECT_NE(out_.find("C:/KVI/absent.cfg: error: no such file"), std::string::npos) << out_;
    std::filesystem::create_directories(root_ / "C" / "KVI" / "dir.cfg");
    EXPECT_EQ(Run({DIR + L"dir.cfg"}), 2);
    EXPECT_NE(out_.find("error: this is a directory, not a file"), std::string::npos) << out_;
    EXPECT_EQ(Run({Fixture("binary.cfg")}), 2);
    EXPECT_NE(out_.find("not a text file (a NUL character at byte 0)"), std::string::npos);

    // A million lines, one in three without "=", a thousand unknown keys among the comments:
    // loaded and reported, the lists cut.
    std::string big;
    big.reserve(8u << 20);
    for (int k = 1; k <= 1000000; ++k)
        big += k % 1000 == 1 ? "Key" + std::to_string(k) + " = 1\n" : k % 3 ? ";\n" : "junk\n";
    const std::wstring path = Write("big.cfg", big);
    EXPECT_EQ(Run({path}), 2);
    EXPECT_NE(out_.find("1000000 lines, where a probe configuration has a few dozen"),
              std::string::npos);
    EXPECT_NE(out_.find("C:/KVI/big.cfg:3: error: \"junk\" is neither"), std::string::npos);
    EXPECT_NE(out_.find("note: 332950 more dropped-line findings not shown"), std::string::npos)
        << out_.substr(0, 2000);
    EXPECT_NE(out_.find("(333001 errors, 1003 warnings)"), std::string::npos);
    EXPECT_LT(out_.size(), 100000u);
}

TEST_F(KvicheckTest, ExitStatusIsTheWorstOfAllFilesAndJsonTellsTheSame) {
    const std::wstring good = Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    const std::wstring warn = Fixture("misspelt-key.cfg");
    const std::wstring bad = Fixture("dropped-line.cfg");
    EXPECT_EQ(Run({good, warn}), 1);
    EXPECT_EQ(Run({good, warn, bad}), 2);
    EXPECT_EQ(Run({L"--json", good, bad}), 2);
    EXPECT_EQ(out_.rfind("{\"family\":\"calvaro\",\"decimalSeparator\":\".\",\"files\":[", 0), 0u);
    EXPECT_NE(out_.find("\"points\":38,\"resistanceLinearisation\":1"), std::string::npos);
    EXPECT_NE(out_.find("{\"severity\":\"error\",\"line\":8,\"code\":\"dropped-line\","
                        "\"message\":\"\\\"NearTi     90\\\" is neither"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("],\"status\":2}\n"), std::string::npos);
    int depth = 0;
    for (char ch : out_) {
        depth += (ch == '{' || ch == '[') - (ch == '}' || ch == ']');
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

TEST_F(KvicheckTest, UsageErrors) {
    EXPECT_EQ(Run({}), 2);
    EXPECT_NE(err_.find("usage: kvicheck"), std::string::npos);
    EXPECT_EQ(Run({L"--family", L"mars", L"x.cfg"}), 2);
    EXPECT_NE(err_.find("unknown family \"mars\""), std::string::npos);
    EXPECT_EQ(Run({L"--family"}), 2);
    EXPECT_EQ(Run({L"--jsn", L"x.cfg"}), 2);
    EXPECT_EQ(Run({L"--help"}), 0);
    EXPECT_NE(out_.find("usage: kvicheck"), std::string::npos);
}

}  // namespace
