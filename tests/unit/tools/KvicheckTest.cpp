// kvicheck over the broken example configurations: every fault found on its line, with the
// exit status; the banks and the table as the option itself loads and downloads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Kvicheck.h"
#include "check/CheckCommand.h"
#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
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
    // Puts bytes where "C:/KVI/<name>" leads; `name` is UTF-8, as the file system keeps it.
    std::wstring Write(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ / "C" / "KVI" / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return DIR + FromUtf8(name);
    }
    std::wstring Fixture(const std::string& name, const std::string& from = DATA) {
        return Write(name, ReadSource(from + name));
    }

    int Run(std::vector<std::wstring> args, const std::string& input = {}) {
        std::ostringstream out, err;
        std::istringstream in(input);
        const int rc = RunCheck(args, out, err, in);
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
        // The option refuses an empty file before it looks for banks or a table.
        {"empty.cfg", {{"error", 0, "empty"}}, 2},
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
    EXPECT_NE(out_.find("point 2 breaks the order of resistance"), std::string::npos) << out_;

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
                          {L"orin", ORIN_EXE, path, 0},
                          {L"glacera", GLACERA_EXE, path, 0},
                          {L"calvaro", CALVARO_EXE, bankNotNumber, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run({L"--family", c.family, c.file}), c.status) << out_;
        const std::wstring name = c.file.substr(DIR.size());
        SetStatusSink(nullptr);
        TKviIniFile ini;
        TKVICalData KVICalData;
        ASSERT_EQ(ini.LoadCfgFile(DIR, name.substr(0, name.size() - 4), c.process, KVICalData), 0);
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
            // Banks that family never sends draw no warning, only a note saying so.
            EXPECT_EQ(out_.find("[bank-missing]"), std::string::npos) << out_;
            EXPECT_NE(out_.find("downloads neither the banks nor the table"), std::string::npos)
                << out_;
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
    };
    // The files are not there: the name alone is judged, and the argument is unreadable.
    for (const Case& c : cases) {
        EXPECT_EQ(Run({DIR + c.name}), KVICHECK_BAD_ARGUMENT);
        for (const std::string& code : c.codes)
            EXPECT_NE(out_.find("[" + code + "]"), std::string::npos) << code << "\n" << out_;
    }
}

// Findings about what the option never reaches, or that blame the wrong thing, are not made.
TEST_F(KvicheckTest, NoFindingAboutWhatTheOptionNeverReaches) {
    // A path that is no file gets no advice to rename it; a file that is there does.
    for (const std::wstring& path : {std::wstring(L"nope"), std::wstring(L"/dev/null")}) {
        EXPECT_EQ(Run({path}), KVICHECK_BAD_ARGUMENT) << out_;
        EXPECT_EQ(out_.find("rename"), std::string::npos) << out_;
        EXPECT_EQ(Findings().size(), 1u) << out_;
    }
    Run({Write("1234.txt", ReadSource(std::string(KVI_SOURCE_DIR) + "/examples/1234.cfg"))});
    EXPECT_NE(out_.find("rename the file to \"1234.txt.cfg\""), std::string::npos) << out_;
    auto tableFindings = [&] {
        std::vector<std::string> found;
        for (const std::string& f : Findings())
            if (f.find("[table-") != std::string::npos) found.push_back(f);
        return found;
    };
    // A table cut by the reader is named as cut, not as a table with a value missing.
    std::string table = "[THERM]\nTABLE = m, s, 1, 1, Ohm/K";
    for (int k = 0; table.size() < 10100; ++k)
        table += ", " + std::to_string(5000 - k) + ".123, " + std::to_string(k + 1) + ".5";
    Run({Write("cut.cfg", table + "\n")});
    EXPECT_EQ(out_.find("[value-cut]"), std::string::npos) << out_;
    const std::vector<std::string> found = tableFindings();
    ASSERT_EQ(found.size(), 1u) << out_;
    EXPECT_NE(found[0].find("C:/KVI/cut.cfg:2: error: THERM:TABLE is longer than the 9999 "
                            "characters the reader keeps"),
              std::string::npos)
        << found[0];
    // A resistance of 0 or below is no reading.
    Run({Write("zero.cfg", "[THERM]\nTABLE = m, s, 1, 1, Ohm/K, 50, 1, 0, 2, -3, 3\n")});
    EXPECT_NE(out_.find("item 8 (resistance of point 2) is 0: a thermometer's resistance is above "
                        "0"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("item 10 (resistance of point 3) is -3"), std::string::npos) << out_;
}

TEST_F(KvicheckTest, BadInputGivesAClearMessage) {
    EXPECT_EQ(Run({DIR + L"absent.cfg"}), KVICHECK_BAD_ARGUMENT);
    EXPECT_NE(out_.find("C:/KVI/absent.cfg: error: no such file"), std::string::npos) << out_;
    std::filesystem::create_directories(root_ / "C" / "KVI" / "dir.cfg");
    EXPECT_EQ(Run({DIR + L"dir.cfg"}), KVICHECK_BAD_ARGUMENT);
    EXPECT_NE(out_.find("error: the directory holds no .cfg file and no KVI.ini"),
              std::string::npos)
        << out_;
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
    EXPECT_NE(out_.find("1000000 lines, where these files have a few dozen"), std::string::npos);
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
    EXPECT_EQ(out_.rfind("{\"schemaVersion\":1,\"family\":\"calvaro\",\"decimalSeparator\":\".\","
                         "\"files\":[",
                         0),
              0u)
        << out_;
    EXPECT_NE(out_.find("\"points\":38,\"resistanceLinearisation\":1"), std::string::npos);
    EXPECT_NE(out_.find("{\"point\":38,\"resistance\":112.84500122070312,\"temperature\":400}"),
              std::string::npos);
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

// The exit code tells clean, warnings, errors and a bad call apart, whatever the output form.
TEST_F(KvicheckTest, ExitCodesTellTheWorstOutcome) {
    const std::wstring good = Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    const std::wstring warn = Fixture("misspelt-key.cfg");
    const std::wstring bad = Fixture("dropped-line.cfg");
    struct Case {
        std::vector<std::wstring> args;
        int status;
        std::string message;  // on standard error
    };
    const Case cases[] = {
        {{good}, KVICHECK_CLEAN, ""},
        {{L"--quiet", warn}, KVICHECK_WARNINGS, ""},
        {{L"--json", good, warn, bad}, KVICHECK_ERRORS, ""},
        {{bad, DIR + L"absent.cfg"}, KVICHECK_BAD_ARGUMENT, ""},
        {{}, KVICHECK_BAD_ARGUMENT, "no file given"},
        {{L"--jsn", good}, KVICHECK_BAD_ARGUMENT, "unknown option \"--jsn\""},
        {{L"--family", L"mars", good}, KVICHECK_BAD_ARGUMENT, "unknown family \"mars\""},
        {{L"--family"}, KVICHECK_BAD_ARGUMENT, "--family needs a value"},
        {{L"--quiet=yes", good}, KVICHECK_BAD_ARGUMENT, "--quiet takes no value"},
        {{L"-", L"-"}, KVICHECK_BAD_ARGUMENT, "standard input"},
        {{L"--plot", DIR + L"p.svg", good, warn},
         KVICHECK_BAD_ARGUMENT,
         "--plot draws the table of one .cfg file; 2 were given"},
        {{L"--plot", DIR + L"no-such-dir/p.svg", good},
         KVICHECK_BAD_ARGUMENT,
         "cannot write the plot"},
        {{L"--help"}, KVICHECK_CLEAN, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += std::string(a.begin(), a.end()) + " ";
        EXPECT_EQ(Run(c.args), c.status) << shown << "\n" << out_ << err_;
        if (!c.message.empty()) {
            EXPECT_NE(err_.find(c.message), std::string::npos) << shown << "\n" << err_;
            // A call that cannot be parsed also shows how to call.
            const bool parse = c.message.find("plot") == std::string::npos &&
                               c.message.find("standard input") == std::string::npos;
            EXPECT_EQ(err_.find("usage: kvicheck") != std::string::npos, parse) << shown;
        }
    }
    // The banks Glacera never sends are not missed.
    EXPECT_EQ(Run({L"--family=glacera", good}), KVICHECK_CLEAN) << out_;
    EXPECT_EQ(Run({L"--", L"--json"}), KVICHECK_BAD_ARGUMENT);  // a file of that name
    EXPECT_NE(out_.find("--json: error: no such file"), std::string::npos) << out_;
}

TEST_F(KvicheckTest, QuietPrintsFindingsOnlyAndVersionItsVersion) {
    const std::wstring good = Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    const std::wstring warn = Fixture("misspelt-key.cfg");
    EXPECT_EQ(Run({L"-q", good}), KVICHECK_CLEAN);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(Run({L"--quiet", good, warn}), KVICHECK_WARNINGS);
    std::istringstream lines(out_);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(line.rfind("C:/KVI/misspelt-key.cfg:9: warning: ", 0), 0u) << line;
    EXPECT_EQ(count, 1) << out_;

    EXPECT_EQ(Run({L"--version"}), KVICHECK_CLEAN);
    EXPECT_TRUE(std::regex_match(out_, std::regex("kvicheck [0-9]+(\\.[0-9]+){2,3}\n"))) << out_;
}

// "-" reads standard input; --stdin-name says which kind of file it is.
TEST_F(KvicheckTest, StandardInputIsCheckedLikeAFile) {
    EXPECT_EQ(Run({L"-"}, ReadSource(DATA + "dropped-line.cfg")), KVICHECK_ERRORS);
    EXPECT_NE(out_.find("-:8: error: \"NearTi     90\" is neither"), std::string::npos) << out_;
    // CR LF line ends pass through as they are.
    EXPECT_EQ(Run({L"-q", L"-"}, "[THERM]\r\nTABLE = a, b, 1, 1, u, 10, 1, 5, 2\r\n"),
              KVICHECK_WARNINGS)
        << out_;
    EXPECT_EQ(Run({L"--stdin-name", L"KVI.ini", L"-"}, "SIMULATON=1\n"), KVICHECK_WARNINGS);
    EXPECT_NE(out_.find("-:1: warning: no look-up reads \"SIMULATON\" (did you mean SIMULATION?)"),
              std::string::npos)
        << out_;
    // Standard input has no directory whose probe files could be looked for.
    EXPECT_EQ(Run({L"--stdin-name", L"KVI.ini", L"-"}, "KVI SERIAL=999\n"), KVICHECK_CLEAN) << out_;
}

// A UTF-16 file with a lone surrogate: the JSON report is still UTF-8 that any parser takes.
TEST_F(KvicheckTest, JsonIsValidUtf8WhateverTheFileHolds) {
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[THERM]\nTABLE = x\nK\xD800y = 1\n"))
        utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    Run({L"--json", Write("77.cfg", utf16)});
    ASSERT_NE(out_.find("K\xEF\xBF\xBDy"), std::string::npos) << out_;
    // Every byte sequence decodes without a replacement of its own.
    const std::wstring back = FromUtf8(out_);
    EXPECT_EQ(Utf8(back), out_);
}

// Standard input has the files' size limit: an endless input is read only past the limit.
TEST_F(KvicheckTest, StandardInputStopsAtTheFileSizeLimit) {
    struct TEndless : std::streambuf {
        size_t served = 0;
        char block[4096];
        TEndless() { std::fill(std::begin(block), std::end(block), '\n'); }
        int_type underflow() override {
            served += sizeof block;
            setg(block, block, block + sizeof block);
            return traits_type::to_int_type(block[0]);
        }
    } endless;
    std::istream in(&endless);
    std::ostringstream out, err;
    EXPECT_EQ(RunCheck({L"-"}, out, err, in), KVICHECK_ERRORS);
    EXPECT_NE(out.str().find("-: error: the input is longer than 67108864 bytes"),
              std::string::npos)
        << out.str();
    EXPECT_LT(endless.served, (64u << 20) + (1u << 20));
}

// A directory stands for its KVI.ini and its .cfg files, the settings first; nothing else.
TEST_F(KvicheckTest, DirectoryChecksEverySettingsAndConfigurationFile) {
    Write("KVI.ini", "KVI SERIAL=1234\n");
    Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    Fixture("misspelt-key.cfg");
    Write("notes.txt", "junk\n");
    Write("old.cfg.bak", "junk\n");
    std::filesystem::create_directories(root_ / "C" / "KVI" / "sub.cfg");
    std::filesystem::create_directories(root_ / "C" / "KVI" / "deeper");
    std::ofstream(root_ / "C" / "KVI" / "deeper" / "bad.cfg") << "junk\n";

    EXPECT_EQ(Run({L"C:/KVI"}), KVICHECK_WARNINGS) << out_;
    std::vector<std::string> checked;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(": clean (");
        const size_t warned = line.find(": warnings (");
        if (at != std::string::npos || warned != std::string::npos)
            checked.push_back(line.substr(0, std::min(at, warned)));
    }
    EXPECT_EQ(checked, (std::vector<std::string>{"C:/KVI/KVI.ini", "C:/KVI/1234.cfg",
                                                 "C:/KVI/misspelt-key.cfg"}))
        << out_;
    EXPECT_NE(out_.find("KVI SERIAL: 1234 (line 1), 1234.cfg found"), std::string::npos);

    // A trailing separator and the JSON form see the same files.
    EXPECT_EQ(Run({L"--json", L"C:/KVI/"}), KVICHECK_WARNINGS);
    EXPECT_NE(out_.find("\"path\":\"C:/KVI/KVI.ini\",\"kind\":\"settings\""), std::string::npos)
        << out_;
    EXPECT_NE(out_.find("\"serialConfiguration\":\"found\""), std::string::npos) << out_;
    EXPECT_NE(out_.find("\"path\":\"C:/KVI/misspelt-key.cfg\",\"kind\":\"configuration\""),
              std::string::npos);
}

// Names are UTF-8 on this file system: a folder with a non-ASCII name in it is walked.
TEST_F(KvicheckTest, FolderWithNonAsciiNamesIsWalked) {
    Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    Write("Notiz f\xC3\xBCr Probe.txt", "notes\n");
    EXPECT_EQ(Run({L"C:/KVI"}), KVICHECK_CLEAN) << out_ << err_;
    EXPECT_NE(out_.find("C:/KVI/1234.cfg: clean"), std::string::npos) << out_;
}

// A file with a non-ASCII name is opened under its own name, never under a look-alike.
TEST_F(KvicheckTest, NonAsciiFileNameOpensThatFile) {
    const std::wstring good = Write(
        "sp\xC3\xA4"
        "ce.cfg",
        ReadSource(std::string(KVI_SOURCE_DIR) + "/examples/1234.cfg"));
    Write("sp_ce.cfg", "junk\n");
    EXPECT_EQ(Run({good}), KVICHECK_CLEAN) << out_;
    EXPECT_NE(out_.find("C:/KVI/sp\xC3\xA4"
                        "ce.cfg: clean"),
              std::string::npos)
        << out_;
#ifndef _WIN32
    // The folder part needs the fixture's names written as UTF-8, and on Windows the fixture's
    // narrow path goes through the ANSI code page instead; there the listing is not this test's.
    Write(
        "M\xC3\xBC"
        "ller.cfg",
        ReadSource(std::string(KVI_SOURCE_DIR) + "/examples/1234.cfg"));
    EXPECT_EQ(Run({L"C:/KVI"}), KVICHECK_ERRORS) << out_;
    EXPECT_NE(out_.find("C:/KVI/M\xC3\xBC"
                        "ller.cfg: clean"),
              std::string::npos)
        << out_;
#endif
}

TEST_F(KvicheckTest, SettingsFileFindings) {
    Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/");
    struct Case {
        std::string text;
        std::vector<TExpected> findings;
        std::string shown;  // in the report, "" for none
    };
    const Case cases[] = {
        {"; comment\nKVI SERIAL=1234\nSIMULATION=0\nRECORD DAYS=7\n",
         {},
         "RECORD DAYS: 7 (line 4)"},
        {"simulation=0\nkvi serial=1234\n", {}, "SIMULATION: 0, hardware (line 1)"},
        {"SIMULATON=1\nKVI SERIAL=1234\n",
         {{"warning", 1, "unknown-key"}},
         "did you mean SIMULATION?"},
        {"RECORD DAY=7\n", {{"warning", 1, "unknown-key"}}, "did you mean RECORD DAYS?"},
        {"[GENERAL]\nSIMULATION=1\nKVI SERIAL=1234\n",
         {{"warning", 2, "key-in-section"}, {"warning", 3, "key-in-section"}},
         "SIMULATION stands under the section [GENERAL]"},
        {"SIMULATION=yes\n",
         {{"warning", 1, "simulation-value"}},
         "SIMULATION: not set: the host's simulation request applies (line 1)"},
        {"SIMULATION=3\n", {}, "simulation-on"},
        {"KVI SERIAL=999\n", {{"warning", 1, "serial-no-cfg"}}, "no 999.cfg in C:/KVI/"},
        {"KVI SERIAL=../1234\n", {{"warning", 1, "serial-not-plain"}}, ""},
        {"RECORD DAYS=-1\n", {{"warning", 1, "record-days-value"}}, "RECORD DAYS: 30 (line 1)"},
        {"RECORD DAYS=two\n", {{"warning", 1, "record-days-value"}}, ""},
        {"KVI SERIAL=1234\nKVI SERIAL=77\n", {{"warning", 2, "duplicate-key"}}, ""},
        {"junk\nKVI SERIAL=1234\n", {{"warning", 1, "dropped-line"}}, "applies the other lines"},
        {"; only a comment\n", {{"warning", 0, "empty"}}, "RECORD DAYS: 30 (default)"},
        {"VALIDATION TOLERANCE=2.5\nFALLBACK COUNT=3\n",
         {},
         "VALIDATION TOLERANCE: 2.5 K (line 1)"},
        {"VALIDATION TOLERANCE=2.5\nFALLBACK COUNT=3\n", {}, "FALLBACK COUNT: 3 (line 2)"},
        {"KVI SERIAL=1234\n", {}, "VALIDATION TOLERANCE: 50 K (default)"},
        {"KVI SERIAL=1234\n", {}, "FALLBACK COUNT: 5 (default)"},
        {"VALIDATION TOLERANCE=0\n",
         {{"warning", 1, "validation-tolerance-value"}},
         "VALIDATION TOLERANCE: 50 K (line 1)"},
        {"VALIDATION TOLERANCE=2,5\n", {{"warning", 1, "validation-tolerance-value"}}, ""},
        {"FALLBACK COUNT=61\n",
         {{"warning", 1, "fallback-count-value"}},
         "FALLBACK COUNT: 5 (line 1)"},
        {"FALLBACK COUNT=0\n", {{"warning", 1, "fallback-count-value"}}, ""},
        {"FALLBACK COUNT=many\n", {{"warning", 1, "fallback-count-value"}}, ""},
        {"FALLBACK COUNTS=3\n", {{"warning", 1, "unknown-key"}}, "did you mean FALLBACK COUNT?"},
        {"KVI SERIAL=1234\n", {}, "METRICS FILE: none\n"},
        {"METRICS FILE=kvi.prom\n", {}, "METRICS FILE: C:/KVI/kvi.prom (line 1)"},
        {"METRICS FILE=C:\\KVI\\kvi.prom\n", {}, "METRICS FILE: C:\\KVI\\kvi.prom (line 1)"},
        {"METRICS FILE=KVI.ini\n", {{"warning", 1, "metrics-file-name"}}, "METRICS FILE: none"},
        {"METRICS FILE=C:/nowhere/kvi.prom\n",
         {{"warning", 1, "metrics-file-unwritable"}},
         "its folder C:/nowhere/ does not exist"},
        {"METRICS FILE=taken.prom\n",
         {{"warning", 1, "metrics-file-unwritable"}},
         "C:/KVI/taken.prom: it is not a file"},
    };
    std::filesystem::create_directory(root_ / "C" / "KVI" / "taken.prom");
    for (const Case& c : cases) {
        const std::wstring path = Write("KVI.ini", c.text);
        const int status = c.findings.empty() ? KVICHECK_CLEAN : KVICHECK_WARNINGS;
        EXPECT_EQ(Run({path}), status) << c.text << "\n" << out_;
        const std::vector<std::string> found = Findings();
        ASSERT_EQ(found.size(), c.findings.size()) << c.text << "\n" << out_;
        for (size_t k = 0; k < found.size(); ++k) {
            const TExpected& e = c.findings[k];
            std::string head = "C:/KVI/KVI.ini";
            if (e.line) head += ":" + std::to_string(e.line);
            head += ": " + e.severity + ": ";
            EXPECT_EQ(found[k].rfind(head, 0), 0u) << found[k];
            EXPECT_NE(found[k].find("[" + e.code + "]"), std::string::npos) << found[k];
        }
        EXPECT_NE(out_.find(c.shown), std::string::npos) << c.text << "\n" << out_;
    }
    // The trial write of the metrics file's folder leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "KVI" / "kvi.prom.tmp"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "KVI" / "kvi.prom"));
    // The example settings file names a probe whose file sits beside it.
    const std::string examples = std::string(KVI_SOURCE_DIR) + "/examples/";
    Write("KVI.ini", ReadSource(examples + "KVI.ini"));
    EXPECT_EQ(Run({L"C:/KVI/"}), KVICHECK_CLEAN) << out_;
    // Any other .ini name is a settings file the option never reads.
    EXPECT_EQ(Run({Write("kvi-old.ini", "KVI SERIAL=1234\n")}), KVICHECK_WARNINGS);
    EXPECT_NE(out_.find("[file-name]"), std::string::npos);
}

// ---- The calibration curve ------------------------------------------------------------------

struct TSvgPicture {
    std::string text;
    size_t Count(const std::string& cls) const {
        size_t n = 0;
        for (size_t at = text.find("class=\"" + cls + "\""); at != std::string::npos;
             at = text.find("class=\"" + cls + "\"", at + 1))
            ++n;
        return n;
    }
    // The texts of the <text> elements of a class.
    std::vector<std::string> Texts(const std::string& cls) const {
        std::vector<std::string> found;
        const std::regex re("<text class=\"" + cls + "\"[^>]*>([^<]*)</text>");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
             it != std::sregex_iterator(); ++it)
            found.push_back((*it)[1]);
        return found;
    }
    // The tooltips of the drawn points, in drawing order.
    std::vector<std::string> PointTitles() const {
        std::vector<std::string> found;
        const std::regex re("<circle class=\"point\"[^>]*><title>([^<]*)</title>");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
             it != std::sregex_iterator(); ++it)
            found.push_back((*it)[1]);
        return found;
    }
};

// A new user's first look: the help names the record's summary, and one of a thing is not
// "1 things".
TEST_F(KvicheckTest, SettingsCountsReadAsWords) {
    EXPECT_EQ(Run({L"--help"}), KVICHECK_CLEAN);
    EXPECT_NE(out_.find("kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(Run({Write("KVI.ini", "RECORD DAYS=-1\n")}), KVICHECK_WARNINGS);
    EXPECT_NE(out_.find("(1 line, 1 entry, 0 dropped)"), std::string::npos) << out_;
    EXPECT_NE(out_.find("C:/KVI/KVI.ini: warnings (0 errors, 1 warning)"), std::string::npos)
        << out_;
}

class KvicheckPlotTest : public KvicheckTest {
  protected:
    TSvgPicture Plot(const std::wstring& cfg, int status) {
        EXPECT_EQ(Run({L"--quiet", L"--plot", DIR + L"curve.svg", cfg}), status) << out_ << err_;
        return {ReadSource((root_ / "C" / "KVI" / "curve.svg").string())};
    }
};

TEST_F(KvicheckPlotTest, GoodTableDrawsEveryPointWithNamesAndUnits) {
    const TSvgPicture svg =
        Plot(Fixture("1234.cfg", std::string(KVI_SOURCE_DIR) + "/examples/"), KVICHECK_CLEAN);
    EXPECT_EQ(svg.text.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.text.find("</svg>\n"), std::string::npos);
    EXPECT_EQ(svg.Count("point"), 38u);
    EXPECT_EQ(svg.Count("curve"), 1u);
    EXPECT_EQ(svg.Count("mark"), 0u);
    const auto titles = svg.PointTitles();
    ASSERT_EQ(titles.size(), 38u);
    EXPECT_EQ(titles.front(), "point 1: 6061.58 Ohm at 1.8 K");
    EXPECT_EQ(titles.back(), "point 38: 112.845 Ohm at 400 K");
    EXPECT_EQ(svg.Texts("title"),
              std::vector<std::string>{"Calibration table &quot;1234&quot;: 38 points"});
    const auto subtitle = svg.Texts("subtitle");
    ASSERT_EQ(subtitle.size(), 1u);
    EXPECT_NE(subtitle[0].find("resistance linearisation code 1, temperature linearisation code 1"),
              std::string::npos);
    EXPECT_EQ(svg.Texts("axis-label x"), std::vector<std::string>{"Temperature (K), logarithmic"});
    EXPECT_EQ(svg.Texts("axis-label y"),
              std::vector<std::string>{"Sensor reading, resistance (Ohm), logarithmic"});
    // Decades and their 2 and 5 on both axes, covering the data.
    const auto xTicks = svg.Texts("tick-label x");
    EXPECT_EQ(xTicks.front(), "1");
    EXPECT_EQ(xTicks.back(), "1000");
    const auto yTicks = svg.Texts("tick-label y");
    EXPECT_EQ(yTicks.front(), "100");
    EXPECT_EQ(yTicks.back(), "10000");
    EXPECT_EQ(svg.Texts("finding").size(), 0u);
}

// One pair swapped at the head of a 30-point table: the order comes from the whole table, so
// point 1 is named for both columns and the good points after it are not.
TEST_F(KvicheckPlotTest, TableOrderNamesThePointThatBreaksIt) {
    std::string table = "TABLE = \"m\", \"s\", 1, 1, \"Ohm/K\"";
    for (int k = 1; k <= 30; ++k) {
        const double res = 1000.0 / k, temp = 2.0 * k;
        table += k == 1 ? ", 2, 1000" : ", " + std::to_string(res) + ", " + std::to_string(temp);
    }
    const std::wstring cfg = Write("30.cfg", "[THERM]\n" + table + "\n");
    const TSvgPicture svg = Plot(cfg, KVICHECK_WARNINGS);
    EXPECT_EQ(svg.Texts("mark-label"), std::vector<std::string>{"1"}) << out_;
    Run({cfg});
    std::vector<std::string> order;
    for (const std::string& f : Findings())
        if (f.find("[table-order]") != std::string::npos) order.push_back(f);
    ASSERT_EQ(order.size(), 2u) << out_;
    EXPECT_NE(order[0].find("point 1 breaks the order of resistance (falling through the table): "
                            "2 does not come before point 2's 500"),
              std::string::npos)
        << order[0];
    EXPECT_NE(order[1].find("point 1 breaks the order of temperature (rising"), std::string::npos)
        << order[1];

    // A point out of place in the middle is named alone, its neighbours not.
    table = "TABLE = \"m\", \"s\", 1, 1, \"Ohm/K\", 50, 1, 40, 2, 45, 3, 30, 4, 20, 5";
    Run({Write("31.cfg", "[THERM]\n" + table + "\n")});
    std::vector<std::string> found;
    for (const std::string& f : Findings())
        if (f.find("[table-") != std::string::npos) found.push_back(f);
    ASSERT_EQ(found.size(), 1u) << out_;
    EXPECT_NE(
        found[0].find("point 3 breaks the order of resistance (falling through the table): 45 "
                      "does not lie between point 2's 40 and point 4's 30"),
        std::string::npos)
        << found[0];
}

// What the picture says: why nothing was checked, how many findings it leaves out, and long
// findings kept inside the picture.
TEST_F(KvicheckPlotTest, CaptionsTellEverythingAndStayInside) {
    TSvgPicture svg = Plot(Fixture("binary.cfg"), KVICHECK_ERRORS);
    EXPECT_TRUE(svg.Texts("caption-head") ==
                std::vector<std::string>{"Findings (marked points in red):"})
        << svg.text;
    ASSERT_FALSE(svg.Texts("finding").empty());
    EXPECT_NE(svg.Texts("finding")[0].find("not a text file"), std::string::npos);

    // 198 points out of order: 50 listed in the report, 20 of them in the caption, 178 more.
    std::string table = "[THERM]\nTABLE = m, s, 1, 1, Ohm/K";
    for (int k = 0; k < 200; ++k)
        table += k % 2 ? ", 10, " + std::to_string(k + 1) : ", 20, " + std::to_string(k + 1);
    svg = Plot(Write("saw.cfg", table + "\n"), KVICHECK_WARNINGS);
    EXPECT_EQ(svg.Texts("finding-more"), std::vector<std::string>{"and 178 more"}) << out_;

    // No caption line is longer than the chart is wide at the caption's font size.
    for (const std::string& line : svg.Texts("finding"))
        EXPECT_LE(FromUtf8(line).size(), 120u) << line;
}

// Every point a finding names is ringed and labelled; a point that does not parse is named in
// the caption, not drawn.
TEST_F(KvicheckPlotTest, BrokenTablesMarkTheNamedPoints) {
    struct Case {
        std::string file;
        int status;
        size_t points;
        std::vector<std::string> marks;  // the labels of the rings
        std::string caption;             // a finding line under the chart
    };
    const Case cases[] = {
        {"resistance-order.cfg",
         KVICHECK_WARNINGS,
         38,
         {"4"},
         "point 4 breaks the order of resistance"},
        {"temperature-order.cfg",
         KVICHECK_WARNINGS,
         38,
         {"6"},
         "point 6 breaks the order of temperature"},
        {"bad-number.cfg", KVICHECK_ERRORS, 37, {}, "point 3: item 11 (temperature of point 3)"},
        {"empty-item.cfg", KVICHECK_WARNINGS, 38, {"2"}, "item 8 (resistance of point 2)"},
        {"odd-items.cfg", KVICHECK_ERRORS, 37, {}, "one value is missing or extra"},
        {"no-table.cfg", KVICHECK_ERRORS, 0, {}, "there is no [THERM] section"},
    };
    for (const Case& c : cases) {
        const TSvgPicture svg = Plot(Fixture(c.file), c.status);
        EXPECT_EQ(svg.Count("point"), c.points) << c.file;
        EXPECT_EQ(svg.Texts("mark-label"), c.marks) << c.file;
        EXPECT_EQ(svg.Count("mark"), c.marks.size()) << c.file;
        // A long finding is wrapped over lines of its own.
        std::string captions;
        for (const std::string& f : svg.Texts("finding"))
            captions += f + " ";
        EXPECT_NE(captions.find(c.caption), std::string::npos) << c.file << "\n" << svg.text;
        if (c.points == 0) {
            EXPECT_EQ(svg.Texts("empty"), std::vector<std::string>{"No point to draw"});
        }
    }
}

}  // namespace
