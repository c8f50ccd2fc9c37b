// Each verb's --help, through kvicheck's own entry point, against the table its command line is
// read with: every option listed with its value and help, and no option named that no verb has.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "Kvicheck.h"
#include "check/KvicheckArgs.h"
#include "core/KviText.h"
#include "curve/CurveArgs.h"
#include "record/RecordArgs.h"

namespace {

// The tables bound to arguments that outlive every case.
TOptions CheckTable() {
    static TKvicheckArgs args;
    return KvicheckOptions(args);
}
TOptions CurveTable() {
    static TCurveArgs args;
    return CurveOptions(args);
}
TOptions RecordTable() {
    static TRecordArgs args;
    return RecordOptions(args);
}

struct THelpCase {
    const char* Name;
    std::vector<std::wstring> Call;
    TOptions (*Table)();
};

std::string Head(const TOption& o) {
    std::string head = "  " + Utf8(o.Name);
    if (o.Alias) head += ", " + Utf8(o.Alias);
    if (o.Value) head += std::string(" ") + o.Value;
    return head;
}

class KvicheckHelp : public ::testing::TestWithParam<THelpCase> {};

TEST_P(KvicheckHelp, ListsEveryOptionOfTheVerbsTable) {
    const THelpCase& c = GetParam();
    const TOptions options = c.Table();
    std::ostringstream out, err;
    ASSERT_EQ(RunKvicheck(c.Call, out, err), KVICHECK_CLEAN) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string help = out.str();

    // The list: a line per row, in the table's order, then "--", and no other line like them.
    std::vector<std::string> listed;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  -", 0) == 0) listed.push_back(line);
    ASSERT_EQ(listed.size(), options.size() + 1) << help;
    for (size_t k = 0; k < options.size(); ++k) {
        EXPECT_EQ(listed[k].rfind(Head(options[k]) + " ", 0), 0u) << listed[k];
        EXPECT_NE(listed[k].find(options[k].Help), std::string::npos) << listed[k];
    }
    EXPECT_EQ(listed.back().rfind("  -- ", 0), 0u) << listed.back();

    // The hand-written synopsis and prose name only options that some verb takes.
    std::set<std::string> known = {"--"};
    for (TOptions (*table)() : {CheckTable, CurveTable, RecordTable})
        for (const TOption& o : table())
            known.insert(Utf8(o.Name));
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
        EXPECT_TRUE(known.count(it->str())) << it->str() << " in\n" << help;
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, KvicheckHelp,
    ::testing::Values(THelpCase{"check", {L"--help"}, CheckTable},
                      THelpCase{"check_verb", {L"check", L"-h"}, CheckTable},
                      THelpCase{"curve", {L"curve", L"--help"}, CurveTable},
                      THelpCase{"record", {L"record", L"--help"}, RecordTable},
                      THelpCase{
                          "record_old_spelling", {L"--record", L"C:/rec", L"-h"}, RecordTable}),
    [](const ::testing::TestParamInfo<THelpCase>& info) { return std::string(info.param.Name); });

}  // namespace
