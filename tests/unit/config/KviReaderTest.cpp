// The reader's own entry list: the same entries and look-up results as the list of strings that
// TKviIniFile's callers keep, on the same files and the same sequence of look-ups.
#include "ConfigTestSupport.h"
#include "config/KviReader.h"

namespace kvitest {
namespace {

const std::wstring FILE_PATH = L"C:/CvCalvaro/KVI/reader.cfg";

using KviReaderTest = ConfigTest;

// Every look-up in turn on one list, with what each gave, then the unread report.
template <class TList>
std::vector<std::wstring> LookUps(TList& list, const std::vector<std::wstring>& names) {
    std::vector<std::wstring> seen;
    for (const std::wstring& name : names) {
        int32_t num = -7;
        double real = -7.5;
        std::wstring text = L"kept";
        const int32_t idx = KviCalibrateIndex(list, name);
        KviCalibrateGet(list, name, num);
        KviCalibrateGet(list, name, real);
        KviCalibrateGet(list, name, text);
        seen.push_back(name + L" " + std::to_wstring(idx) + L" " + std::to_wstring(num) + L" " +
                       std::to_wstring(real) + L" [" + text + L"]");
    }
    const std::vector<int32_t> first = KviFirstNamedAll(list, names);
    for (size_t j = 0; j < names.size(); ++j) {
        std::wstring_view value = L"none";
        const bool taken = KviTakeValue(list, first[j], names[j].size(), value);
        seen.push_back(std::to_wstring(first[j]) + L" " + std::to_wstring(taken) + L" [" +
                       std::wstring(value) + L"]");
    }
    return seen;
}

TEST_F(KviReaderTest, EntryListAndStringListAgreeOnEveryLookUp) {
    struct Case {
        std::string text;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"[S]\nK=1\nk=2\nK2=$1F\nR=2.5\nT= a b \n", {L"s:k", L"S:K2", L"S:R", L"S:T", L"S"}},
        {"x=0\n[A]\nx=1\nx=\n", {L"X", L"a:x", L"A:X=1", L""}},
        {"=v\nk=\n[a=b]\nK=v\n", {L"", L"k", L"a", L"a=b:K"}},
        // A DEL in the file cuts its entry at the first look-up, as the marker would.
        {"K=a\177b\nL\177M=1\n[S\177T]\nN=2\n", {L"K", L"L\x7fM", L"L", L"S\x7fT:N", L"S"}},
        {"K=" + std::string(10000, '4') + "\n", {L"K"}},
        {"no entries", {L"K"}},
    };
    for (const auto& c : cases) {
        WriteFile(FILE_PATH, c.text);
        std::vector<std::wstring> strings;
        const int32_t stringsResult = ini_.CalLoadFromFile(FILE_PATH, strings);
        TKviEntries entries;
        EXPECT_EQ(KviLoadEntries(FILE_PATH, entries), stringsResult) << c.text;
        EXPECT_EQ(entries.Strings(), strings) << c.text;

        EXPECT_EQ(LookUps(entries, c.names), LookUps(strings, c.names)) << c.text;
        EXPECT_EQ(entries.Strings(), strings) << c.text;
        lines_.clear();
        KviCalFileValidate(FILE_PATH, strings);
        const std::vector<std::wstring> stringsReport = lines_;
        lines_.clear();
        KviCalFileValidate(FILE_PATH, entries);
        EXPECT_EQ(lines_, stringsReport) << c.text;
        EXPECT_EQ(entries.Strings(), strings) << c.text;
    }
}

TEST_F(KviReaderTest, ReloadingReplacesTheEntriesAndTheTraceAddsUp) {
    WriteFile(FILE_PATH, "[S]\nA=1\nB=2\n");
    TKviEntries entries;
    ASSERT_EQ(KviLoadEntries(FILE_PATH, entries), 0);
    EXPECT_EQ(KviLoadEntries(L"C:/CvCalvaro/KVI/none.cfg", entries), 2);
    EXPECT_TRUE(entries.empty());
    TKviLoadTrace trace;
    EXPECT_EQ(KviParseEntries({'A', '=', '1', '\n', 'x'}, entries, &trace), 3);
    EXPECT_EQ(entries.Strings(), Unread({L"A=1"}));
    EXPECT_EQ(trace.EntryLines, std::vector<size_t>{1});
    EXPECT_EQ(trace.DroppedCount, 1u);
}

}  // namespace
}  // namespace kvitest
