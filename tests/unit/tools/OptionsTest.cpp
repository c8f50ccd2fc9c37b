// The option parser that every kvicheck verb reads its command line with: what each command
// line gives, or why it is refused, and the help's list of a table.
#include <gtest/gtest.h>

#include <sstream>

#include "Options.h"
#include "core/KviText.h"

namespace {

struct TArgs {
    std::wstring Name;
    bool Flag = false;
    int Count = 0;
    std::vector<std::wstring> Many;
    std::vector<std::wstring> Positionals;
};

TOptions Table(TArgs& a) {
    return {
        {L"--name", nullptr, "TEXT", "a text", SetText(a.Name)},
        {L"--flag", L"-f", nullptr, "a flag", SetFlag(a.Flag)},
        {L"--count", nullptr, "N", "a number, 1 to 9",
         [&a](const std::wstring& v, std::string& error) {
             if (v.size() != 1 || v[0] < L'1' || v[0] > L'9') {
                 error = "--count takes 1 to 9";
                 return false;
             }
             a.Count = v[0] - L'0';
             return true;
         }},
        {L"--many", L"-m", "ITEM", "given again, kept again",
         [&a](const std::wstring& v, std::string&) {
             a.Many.push_back(v);
             return true;
         }},
    };
}

// What a parse gives, in one line: the values, or the refusal.
std::string Parse(const std::vector<std::wstring>& argv) {
    TArgs a;
    std::string error;
    if (!ParseOptions(argv, Table(a), a.Positionals, error)) return "refused: " + error;
    std::ostringstream shown;
    shown << "name=" << Utf8(a.Name) << " flag=" << a.Flag << " count=" << a.Count << " many=";
    for (const std::wstring& m : a.Many)
        shown << "[" << Utf8(m) << "]";
    shown << " args=";
    for (const std::wstring& p : a.Positionals)
        shown << "[" << Utf8(p) << "]";
    return shown.str();
}

TEST(Options, EachCommandLineGivesItsValuesOrItsRefusal) {
    struct Case {
        std::vector<std::wstring> argv;
        std::string gives;
    };
    const Case cases[] = {
        {{}, "name= flag=0 count=0 many= args="},
        // Values, separate or after "=", and a value that looks like an option.
        {{L"--name", L"x y"}, "name=x y flag=0 count=0 many= args="},
        {{L"--name=a=b"}, "name=a=b flag=0 count=0 many= args="},
        {{L"--name=", L"z"}, "name= flag=0 count=0 many= args=[z]"},
        {{L"--name", L"--flag"}, "name=--flag flag=0 count=0 many= args="},
        {{L"--name", L"-"}, "name=- flag=0 count=0 many= args="},
        // Flags, by name or alias.
        {{L"-f", L"--count", L"3"}, "name= flag=1 count=3 many= args="},
        {{L"--flag", L"--flag"}, "name= flag=1 count=0 many= args="},
        // A repeated row is applied each time: collected, or the last one kept.
        {{L"--many", L"a", L"-m", L"b", L"--many=c"}, "name= flag=0 count=0 many=[a][b][c] args="},
        {{L"--count=2", L"--count", L"7"}, "name= flag=0 count=7 many= args="},
        // Positionals, in order, around options; "-", "" and after "--" everything.
        {{L"a", L"-", L"--flag", L"b"}, "name= flag=1 count=0 many= args=[a][-][b]"},
        {{L""}, "name= flag=0 count=0 many= args=[]"},
        {{L"x", L"--", L"--flag", L"-f", L"--", L"--bogus"},
         "name= flag=0 count=0 many= args=[x][--flag][-f][--][--bogus]"},
        // Refusals, each in the one wording all verbs share.
        {{L"--bogus"}, "refused: unknown option \"--bogus\""},
        {{L"--bogus=1"}, "refused: unknown option \"--bogus=1\""},
        {{L"-x"}, "refused: unknown option \"-x\""},
        {{L"--nam", L"x"}, "refused: unknown option \"--nam\""},
        {{L"--names", L"x"}, "refused: unknown option \"--names\""},
        {{L"---name", L"x"}, "refused: unknown option \"---name\""},
        {{L"--flag=yes"}, "refused: --flag takes no value"},
        {{L"-f="}, "refused: -f takes no value"},
        {{L"a", L"--name"}, "refused: --name needs a value: TEXT"},
        {{L"-m"}, "refused: -m needs a value: ITEM"},
        {{L"--count", L"0"}, "refused: --count takes 1 to 9"},
        {{L"--count="}, "refused: --count takes 1 to 9"},
        // The first argument refused is the one named.
        {{L"--count", L"x", L"--bogus"}, "refused: --count takes 1 to 9"},
        {{L"--bogus", L"--count", L"x"}, "refused: unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::wstring& a : c.argv)
            shown += "'" + Utf8(a) + "' ";
        EXPECT_EQ(Parse(c.argv), c.gives) << shown;
    }
}

// Each row is one line of the list, its help in the column the others use; "--" ends it.
TEST(Options, TheListHasALinePerRowAndOneForTheEndOfOptions) {
    TArgs a;
    const std::string list = OptionList(Table(a));
    const std::vector<std::string> heads = {"  --name TEXT", "  --flag, -f", "  --count N",
                                            "  --many, -m ITEM", "  --"};
    std::istringstream lines(list);
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);)
        read.push_back(line);
    ASSERT_EQ(read.size(), heads.size()) << list;
    const size_t column = read[0].find("a text");
    ASSERT_NE(column, std::string::npos) << list;
    for (size_t k = 0; k < heads.size(); ++k) {
        EXPECT_EQ(read[k].rfind(heads[k] + " ", 0), 0u) << read[k];
        EXPECT_EQ(read[k].find_first_not_of(' ', heads[k].size()), column) << read[k];
    }
}

}  // namespace
