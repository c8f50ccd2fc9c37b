// The calibration table: its items read as the download reads them, its refusals and where
// the download stops for them, and the pairs text read back to the same single floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "config/KviCalTable.h"
#include "core/KviText.h"
#include "platform/headless/HeadlessControl.h"

namespace {

// Rows that look alike mark the edges. "a," yields two items, the second empty, while "a, " yields
// one, because a blank after the last comma drops the empty item. Blanks separate items as commas
// do, a doubled quote inside quotes stands for one, and an unclosed quote runs to the end of the
// text. Blank text gives no items rather than one empty item.
TEST(SplitCommaText, FollowsTheCommaTextRules) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> items;
    } rows[] = {
        {L"1,2,3", {L"1", L"2", L"3"}},
        {L"  a , b ,c  ", {L"a", L"b", L"c"}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"\"x, y\",z", {L"x, y", L"z"}},
        {L"\"say \"\"hi\"\"\",2", {L"say \"hi\"", L"2"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"a,", {L"a", L""}},
        {L"a, ", {L"a"}},
        {L",a", {L"", L"a"}},
        {L"\"open", {L"open"}},
        {L"", {}},
        {L"   ", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitCommaText(r.text), r.items) << Utf8(r.text);
}

constexpr TKviCalStop NONE = TKviCalStop::None, BEFORE = TKviCalStop::BeforeSending,
                      AFTER_CHANNEL = TKviCalStop::AfterChannel, AT_POINT = TKviCalStop::AtPoint;

// n pairs, ", R, T" each.
std::wstring Pairs(int n) {
    // Pairs(2) is ", 999, 1, 998, 2". The leading comma lets the text be appended straight after
    // the fifth item, "u", so the first resistance is item 5, counting from 0.
    std::wstring v;
    for (int k = 1; k <= n; ++k)
        v += L", " + std::to_wstring(1000 - k) + L", " + std::to_wstring(k);
    return v;
}

// The table name's bytes the controller receives.
std::string Latin1(const std::wstring& name) {
    // The cast keeps one byte for each character, which is the Latin-1 byte only up to U+00FF.
    // That is why the caller compares names only for tables without refusals.
    std::string bytes;
    for (wchar_t c : name)
        bytes += static_cast<char>(c);
    return bytes;
}

std::string Describe(const std::vector<TKviCalRefusal>& refusals) {
    // Indexed by the numeric value of the refusal's Kind, so the order must match the enum, and a
    // new kind needs a name here or the lookup runs past the array.
    static const char* const KINDS[] = {"NameTooLong",   "NameNotLatin1",  "CodeMissing",
                                        "CodeNotNumber", "CodeOutOfRange", "ItemCount",
                                        "TooManyPoints", "PointNotNumber"};
    std::ostringstream out;
    for (const TKviCalRefusal& r : refusals) {
        // tellp() is 0 until something has been written, so the first refusal gets no separator
        // before it.
        out << (out.tellp() ? "; " : "") << KINDS[static_cast<int>(r.Kind)];
        // Item, point and value are left out when 0, which keeps the expected texts short: an odd
        // count is just "ItemCount". Points count from 1, items from 0.
        if (r.Item) out << " item " << r.Item;
        if (r.Point) out << " point " << r.Point;
        if (r.Value != 0) out << " value " << r.Value;
    }
    return out.str();
}

class KviCalTableTest : public ::testing::Test {
  protected:
    // The decimal separator is set on the headless platform, outside the fixture, so it is reset
    // on both sides of a test and no test inherits another's comma.
    void SetUp() override { plat::headless::Reset(); }
    void TearDown() override { plat::headless::Reset(); }
};

// A table under a decimal comma quotes its numbers, as the comma text needs.
TEST_F(KviCalTableTest, ReadsCodesPairsAndRefusalsAsTheDownload) {
    struct Case {
        const char* what;
        wchar_t sep;
        std::wstring table;  // THERM:TABLE's value
        std::wstring name;
        int resLin, tempLin;
        size_t pairs;
        const char* refusals;
        TKviCalStop stop;
    };
    // Codes are checked against 0 to 3 before the fraction is cut off: 2.9 becomes 2, but -0.5 and
    // 3.5 are refused although they would truncate to 0 and 3. A refused or missing code reads -1,
    // an empty one 0. All refusals are collected in item order, and the stop is the earliest they
    // call for. In "1, 1, u, 10, 1, 20, 2, 30, x, ?, 4" the x is item 10, the temperature of point
    // 3. For a name beyond Latin-1 the value is the first such character's code, U+0100 being 256.
    const Case cases[] = {
        {"one point", L'.', L"m, s, 1, 2, Ohm/K, 1000.5, 4.2", L"A123", 1, 2, 1, "", NONE},
        {"codes truncated, empty code 0", L'.', L"m, s, 2.9, , u" + Pairs(2), L"", 2, 0, 2, "",
         NONE},
        {"negative zero code", L'.', L"m, s, -0, 3, u" + Pairs(1), L"", 0, 3, 1, "", NONE},
        {"255 points, 255-character name", L'.', L"m, s, 0, 0, u" + Pairs(255),
         std::wstring(254, L'B') + L"\u00FF", 0, 0, 255, "", NONE},
        {"no pair: the download takes it", L'.', L"m, s, 1, 1, u", L"", 1, 1, 0, "", NONE},
        {"decimal comma", L',', L"m, s, \"2,7\", 1, u, \"1000,5\", \"4,25\"", L"", 2, 1, 1, "",
         NONE},
        {"decimal point under a comma locale", L',', L"m, s, 1, 1, u, 1000.5, \"4,25\"", L"", 1, 1,
         1, "PointNotNumber item 5 point 1", AT_POINT},
        {"code not a number", L'.', L"m, s, abc, 1, u" + Pairs(1), L"", -1, 1, 1,
         "CodeNotNumber item 2", BEFORE},
        {"codes outside 0 to 3", L'.', L"m, s, -0.5, 3.5, u" + Pairs(1), L"", -1, -1, 1,
         "CodeOutOfRange item 2 value -0.5; CodeOutOfRange item 3 value 3.5", BEFORE},
        {"odd count", L'.', L"m, s, 1, 1, u, 10, 1, 20", L"", 1, 1, 1, "ItemCount", AFTER_CHANNEL},
        {"four items", L'.', L"m, s, 1, 1", L"", 1, 1, 0, "ItemCount", AFTER_CHANNEL},
        {"three items: no temperature code", L'.', L"m, s, 1", L"", 1, -1, 0,
         "CodeMissing item 3; ItemCount", BEFORE},
        {"a bad code stops before an odd count", L'.', L"m, s, 9, 1, u, 10", L"", -1, 1, 0,
         "CodeOutOfRange item 2 value 9; ItemCount", BEFORE},
        {"third temperature and fourth resistance", L'.',
         L"m, s, 1, 1, u, 10, 1, 20, 2, 30, x, ?, 4", L"", 1, 1, 4,
         "PointNotNumber item 10 point 3; PointNotNumber item 11 point 4", AT_POINT},
        {"256 points", L'.', L"m, s, 1, 1, u" + Pairs(256), L"", 1, 1, 256,
         "TooManyPoints value 256", BEFORE},
        {"name of 256 characters", L'.', L"m, s, 1, 1, u" + Pairs(1), std::wstring(256, L'A'), 1, 1,
         1, "NameTooLong value 256", BEFORE},
        {"name beyond Latin-1", L'.', L"m, s, 1, 1, u" + Pairs(1), L"A\u0100\u20AC", 1, 1, 1,
         "NameNotLatin1 value 256", BEFORE},
    };
    for (const Case& c : cases) {
        // Must come before the read, since the numbers are parsed with the separator in force.
        plat::headless::SetDecimalSeparator(c.sep);
        const TKviCalTable t = KviReadCalTable(SplitCommaText(c.table), c.name);
        EXPECT_EQ(t.ResLin, c.resLin) << c.what;
        EXPECT_EQ(t.TempLin, c.tempLin) << c.what;
        EXPECT_EQ(t.Pairs.size(), c.pairs) << c.what;
        EXPECT_EQ(Describe(t.Refusals), c.refusals) << c.what;
        EXPECT_EQ(t.Stop(), c.stop) << c.what;
        if (t.Refusals.empty()) {
            EXPECT_EQ(t.Name, Latin1(c.name)) << c.what;
        }
    }
}

// The values as the controller receives them, and the points that read.
TEST_F(KviCalTableTest, PointsAreTheSingleFloatsOfThePairsThatRead) {
    plat::headless::SetDecimalSeparator(L',');
    // The items after "u" form four pairs: (1000.5, 4.2), (7, x), (empty, 1e39) and (y, 5). Pairs
    // 2 and 4 each hold a text that is no number and give no point. In pair 3 the empty resistance
    // reads as 0, and 1e39 is a number but beyond the single-float range, so it becomes infinite.
    const TKviCalTable t =
        KviReadCalTable(SplitCommaText(L"m, s, 1, 1, u, \"1000,5\", \"4,2\", 7, x, , 1e39, y, 5"));
    ASSERT_EQ(t.Pairs.size(), 4u);
    // Compared with the double 4.2, while the point below is compared with 4.2f: narrowing happens
    // in Points(), not when the table is read.
    EXPECT_EQ(t.Pairs[0].Temperature.Value, 4.2);
    const std::vector<TKviCalPoint> p = t.Points();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Number, 1u);
    EXPECT_EQ(p[0].Resistance, 1000.5f);
    EXPECT_EQ(p[0].Temperature, 4.2f);
    // A point keeps the number of its pair, so the second point is number 3, not 2.
    EXPECT_EQ(p[1].Number, 3u);
    EXPECT_EQ(p[1].Resistance, 0.0f);
    EXPECT_TRUE(std::isinf(p[1].Temperature));
}

// The significant digits of a number's text.
int SignificantDigits(const std::string& text) {
    // Leading zeros do not count and the exponent is cut off: "0.33333334" has 8 digits, "3.4e+38"
    // has 2, and "-0" has none, so the loop over shorter texts does not run for it.
    int digits = 0;
    for (char ch : text.substr(0, text.find('e')))
        if (ch >= '1' && ch <= '9')
            ++digits;
        else if (ch == '0' && digits)
            ++digits;
    return digits;
}

// Each number is the shortest text of its single float, and the pairs text reads back, through
// the download's reader, as the same floats.
TEST_F(KviCalTableTest, PairsTextReadsBackAsTheSameSingleFloats) {
    // 16777217 is 2^24 + 1, the first whole number a single float cannot hold, so it prints as
    // 16777216. The double sum 0.1 + 0.2 narrows to the same float as 0.3.
    const struct {
        double v;
        const char* text;
    } numbers[] = {
        {4.2, "4.2"},
        {0.1 + 0.2, "0.3"},
        {1234.56789, "1234.5679"},
        {16777217.0, "16777216"},
        {7e-7, "7e-07"},
        {-0.0, "-0"},
        {6061.583, "6061.583"},
        {1.0 / 3, "0.33333334"},
        {3.4e38, "3.4e+38"},
    };
    std::vector<TKviCalPoint> points;
    for (const auto& n : numbers) {
        const float f = static_cast<float>(n.v);
        const std::string text = KviCalNumberText(n.v);
        EXPECT_EQ(text, n.text) << n.v;
        // Proves the text is the shortest by printing the float with each smaller digit count and
        // requiring that it reads back as another float.
        for (int digits = 1; digits < SignificantDigits(text); ++digits) {
            std::ostringstream shorter;
            shorter << std::setprecision(digits) << f;
            EXPECT_NE(static_cast<float>(std::strtod(shorter.str().c_str(), nullptr)), f)
                << shorter.str();
        }
        points.push_back({points.size() + 1, f, -f});
    }
    const std::string pairs = KviCalPairsText(points);
    // rfind with start position 0 can match only at the beginning, so this checks a prefix.
    EXPECT_EQ(pairs.rfind(", 4.2, -4.2, 0.3, -0.3, 1234.5679, ", 0), 0u) << pairs;
    const TKviCalTable back = KviReadCalTable(SplitCommaText(L"m, s, 1, 1, u" + FromUtf8(pairs)));
    EXPECT_TRUE(back.Refusals.empty());
    const std::vector<TKviCalPoint> read = back.Points();
    ASSERT_EQ(read.size(), points.size());
    for (size_t k = 0; k < read.size(); ++k) {
        EXPECT_EQ(read[k].Resistance, points[k].Resistance) << k;
        EXPECT_EQ(read[k].Temperature, points[k].Temperature) << k;
    }
}

TEST_F(KviCalTableTest, TableOfProbeFileBytesWithItsLine) {
    const struct {
        std::string text;
        bool found;
        std::wstring value;
        size_t line;
    } cases[] = {
        {"[CA_FSETTLE_PID]\r\nNearKp = 1\r\n; note\r\n[THERM]\r\nTABLE = a, \"b c\", 1 ; x\r\n",
         true, L"a, \"b c\", 1", 5},
        {"[therm]\ntable=\n", true, L"", 2},
        {"[THERM]\nMR THERM = 1\n", false, L"", 0},
    };
    for (const auto& c : cases) {
        std::wstring value;
        size_t line = 0;
        EXPECT_EQ(KviCalTableOf({c.text.begin(), c.text.end()}, value, line), c.found) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
}

}  // namespace
