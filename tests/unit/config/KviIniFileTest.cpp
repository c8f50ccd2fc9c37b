// The key-value file reader: grammar, encodings, look-ups, unread entries, number conversion.
#include <cmath>
#include <limits>

#include "ConfigTestSupport.h"
#include "config/KviNumberSyntax.h"
#include "core/KviErrors.h"

namespace kvitest {
namespace {

const std::wstring FILE_PATH = L"C:/CvCalvaro/KVI/test.cfg";

class KviIniFileTest : public ConfigTest {
  protected:
    // Rewrites the same file on each call and reads it into list_. The load returns 3 when it
    // dropped a line, but goes on to the end of the file.
    int32_t Load(const std::string& bytes) {
        WriteFile(FILE_PATH, bytes);
        return ini_.CalLoadFromFile(FILE_PATH, list_);
    }
    std::vector<std::wstring> list_;
};

TEST_F(KviIniFileTest, GrammarGivesEntriesInFileOrder) {
    struct Case {
        std::string text;
        std::vector<std::wstring> entries;
        int32_t result;
    };
    // The section name runs from after a [, or from the start of the line, to the first ]. So A =
    // B[1] opens section 1 despite its equals sign, ABC] opens ABC, and [a]b]=1 opens a. In ]x[=1
    // the ] comes first, so the line is an ordinary entry. An empty name as in [] is dropped and
    // leaves section S in force. Spaces inside the brackets stay, while keys and values lose
    // blanks and control characters at both ends. Comments and blank lines do not count as
    // dropped.
    const Case cases[] = {
        {"[THERM]\nTABLE = 1,2,3\n", {L"THERM:TABLE=1,2,3"}, 0},
        {"Key = a = b", {L"Key=a = b"}, 0},
        {"Key = 5 ; note\n;only a comment\n   ; indented comment\n", {L"Key=5"}, 0},
        {"[ THERM ]\nTABLE=1", {L" THERM :TABLE=1"}, 0},
        {"A = B[1]\nK=v", {L"1:K=v"}, 0},
        {"ABC]\nK=v", {L"ABC:K=v"}, 0},
        {"[a]b]=1\nK=v", {L"a:K=v"}, 0},
        {"]x[=1\nK=[x", {L"]x[=1", L"K=[x"}, 0},
        {"[S]\n[]\nK=v", {L"S:K=v"}, 3},
        {"[x\nK=v", {L"K=v"}, 3},
        {"; c\n\n[S]\n  \t\n[T]", {}, 0},
        {"\tK \x01= \x02v w\x1f \n", {L"K=v w"}, 0},
        {"=v\nk=\n", {L"=v", L"k="}, 0},
        {"a=1\rb=2\r\nc=3\n\rd=4", {L"a=1", L"b=2", L"c=3", L"d=4"}, 0},
        {"x=0\n[A]\nx=1\n[B]\ny=2\n", {L"x=0", L"A:x=1", L"B:y=2"}, 0},
        {"[Sec]\nKey=1\nKEY=2", {L"Sec:Key=1", L"Sec:KEY=2"}, 0},
        {"no equals\nK=v\nstill none", {L"K=v"}, 3},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        // The stale entry shows that a load empties the list first. The expected entries get the
        // unread marker, character 127, that the reader leaves on their ends.
        list_ = {L"left over"};
        EXPECT_EQ(Load(c.text), c.result) << c.text;
        EXPECT_EQ(list_, Unread(c.entries)) << c.text;
    }
}

// The second value is a space, 9998 b and a c, 10000 characters in all. The cut takes off the c
// and the trim the space, leaving 9998; trimming first would have kept the c.
TEST_F(KviIniFileTest, ValueIsCutToItsFirst9999CharactersBeforeTrimming) {
    Load("K=" + std::string(10000, 'a') + "\nL= " + std::string(9998, 'b') + "c\n");
    ASSERT_EQ(list_.size(), 2u);
    EXPECT_EQ(list_[0], L"K=" + std::wstring(9999, L'a') + wchar_t(127));
    EXPECT_EQ(list_[1], L"L=" + std::wstring(9998, L'b') + wchar_t(127));
}

TEST_F(KviIniFileTest, ByteOrderMarksSelectTheEncoding) {
    // "K=Käse€" and a character outside the basic plane, each as its encoding writes it.
    const std::wstring expectedValue =
        std::wstring(L"K\u00e4se\u20ac") + (sizeof(wchar_t) == 2
                                                ? std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}
                                                : std::wstring{wchar_t(0x1F600)});
    const std::wstring expected = L"S:K=" + expectedValue + wchar_t(127);
    // Splits each unit into its high and low byte by shifting, so the result does not depend on
    // the byte order of the machine.
    auto utf16 = [](bool be) {
        std::u16string text = u"[S]\r\nK=K\u00e4se\u20ac\U0001F600\r\n";
        std::string bytes = be ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : text) {
            char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += be ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    const std::string utf8 = "\xEF\xBB\xBF[S]\nK=K\xC3\xA4se\xE2\x82\xAC\xF0\x9F\x98\x80\n";
    for (const std::string& bytes : {utf8, utf16(false), utf16(true)}) {
        EXPECT_EQ(Load(bytes), 0);
        EXPECT_EQ(list_, std::vector<std::wstring>{expected});
    }
    // Without a mark the bytes are the ANSI code page: 0xE4 is "ä" and 0x80 the euro sign.
    EXPECT_EQ(Load("[S]\nK=K\xE4se\x80"), 0);
    EXPECT_EQ(list_, std::vector<std::wstring>{L"S:K=K\u00e4se\u20ac" + std::wstring(1, 127)});
    // The same bytes as UTF-8 would have been two characters, so the mark alone decides.
    EXPECT_EQ(Load("K=\xC3\xA4"), 0);
    EXPECT_EQ(list_, std::vector<std::wstring>{L"K=\u00c3\u00a4" + std::wstring(1, 127)});
}

// Each byte that cannot be decoded becomes one U+FFFD: FF, C0 and 80 give three, and E2 82, a
// character cut short by the end of the file, gives two. The load still returns 0.
TEST_F(KviIniFileTest, MalformedUtf8AndUtf16StillLoad) {
    EXPECT_EQ(Load("\xEF\xBB\xBFK=a\xFF\xC0\x80z\xE2\x82"), 0);
    EXPECT_EQ(list_, std::vector<std::wstring>{L"K=a\uFFFD\uFFFD\uFFFDz\uFFFD\uFFFD" +
                                               std::wstring(1, 127)});
    // The length is given because the zero bytes would end a C string after K. The nine bytes are
    // the mark, three whole units and the lone w, which becomes U+FFFD.
    EXPECT_EQ(Load(std::string("\xFF\xFEK\0=\0v\0w", 9)), 0);  // odd trailing byte
    EXPECT_EQ(list_, std::vector<std::wstring>{L"K=v\uFFFD" + std::wstring(1, 127)});
}

// An empty path returns 0, a file that is not there 2. Both empty the list, so entries of an
// earlier load do not survive.
TEST_F(KviIniFileTest, PathsThatGiveNoFile) {
    list_ = {L"stale"};
    EXPECT_EQ(ini_.CalLoadFromFile(L"", list_), 0);
    EXPECT_TRUE(list_.empty());
    list_ = {L"stale"};
    EXPECT_EQ(ini_.CalLoadFromFile(L"C:/CvCalvaro/KVI/none.cfg", list_), 2);
    EXPECT_TRUE(list_.empty());
}

TEST_F(KviIniFileTest, FileThatCannotBeReadRaisesFileError) {
    WriteFile(FILE_PATH, "K=v\n");
    plat::headless::SetUnreadable(FILE_PATH, true);
    EXPECT_THROW(ini_.CalLoadFromFile(FILE_PATH, list_), TFileError);
}

TEST_F(KviIniFileTest, IntegerLookUps) {
    struct Case {
        std::wstring value;
        bool converts;
        int32_t expected;
    };
    // Decimal text is held to the signed 32-bit range, so 2147483648 fails, but hexadecimal may
    // fill all 32 bits: $FFFFFFFF is -1, and $100000000, which needs 33 bits, fails. The prefixes
    // $, x and 0x may follow a sign, and a prefix without digits is no number.
    const Case cases[] = {
        {L"42", true, 42},
        {L"+7", true, 7},
        {L"-13", true, -13},
        {L"0", true, 0},
        {L"2147483647", true, 2147483647},
        {L"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {L"2147483648", false, 0},
        {L"-2147483649", false, 0},
        {L"$1F", true, 31},
        {L"x1f", true, 31},
        {L"X1F", true, 31},
        {L"0x1F", true, 31},
        {L"0X1f", true, 31},
        {L"-$10", true, -16},
        {L"$FFFFFFFF", true, -1},
        {L"$100000000", false, 0},
        {L"12abc", false, 0},
        {L"1 2", false, 0},
        {L"1.0", false, 0},
        {L"$", false, 0},
        {L"0x", false, 0},
        {L"+", false, 0},
        {L"$G", false, 0},
        {L"", false, 0},
    };
    for (const auto& c : cases) {
        // The list is built afresh for each look-up, because the one before took the marker off.
        // With a default, a failed conversion writes the default, here -9; without one the
        // variable keeps its 555.
        list_ = Unread({L"S:K=" + c.value});
        int32_t withDefault = 555;
        ini_.CalibrateGet(list_, L"s:k", withDefault, -9);
        EXPECT_EQ(withDefault, c.converts ? c.expected : -9) << c.value;
        list_ = Unread({L"S:K=" + c.value});
        int32_t kept = 555;
        ini_.CalibrateGet(list_, L"S:K", kept);
        EXPECT_EQ(kept, c.converts ? c.expected : 555) << c.value;
    }
}

TEST_F(KviIniFileTest, RealLookUpsUseThePointInEveryLocale) {
    struct Case {
        std::wstring value;
        bool converts;
        double expected;
    };
    // Overflow and underflow differ: 1e400 is refused, 1e-400 is taken as 0. Digits may be missing
    // on one side of the point, but not on both.
    const Case cases[] = {
        {L"2.5", true, 2.5},  {L"-1e3", true, -1000}, {L"+1E-2", true, 0.01}, {L"7", true, 7},
        {L".5", true, 0.5},   {L"5.", true, 5},       {L"1e-400", true, 0},   {L"0.1", true, 0.1},
        {L"2,5", false, 0},   {L"1e", false, 0},      {L"e5", false, 0},      {L".", false, 0},
        {L"1e400", false, 0}, {L"inf", false, 0},     {L"nan", false, 0},     {L"0x10", false, 0},
        {L"1.2.3", false, 0}, {L"1 000", false, 0},   {L"", false, 0},
    };
    for (wchar_t sep : {L'.', L','}) {
        plat::headless::SetDecimalSeparator(sep);
        for (const auto& c : cases) {
            list_ = Unread({L"K=" + c.value});
            double withDefault = 555;
            ini_.CalibrateGet(list_, L"k", withDefault, -9.5);
            EXPECT_EQ(withDefault, c.converts ? c.expected : -9.5) << c.value;
            list_ = Unread({L"K=" + c.value});
            double kept = 555;
            ini_.CalibrateGet(list_, L"K", kept);
            EXPECT_EQ(kept, c.converts ? c.expected : 555) << c.value;
        }
    }
}

TEST_F(KviIniFileTest, TextLookUpsAndMissingNames) {
    Load("[THERM]\nTABLE = 1, 2 ,3\nEMPTY=\n");
    std::wstring s = L"old";
    ini_.CalibrateGet(list_, L"therm:table", s, L"def");
    EXPECT_EQ(s, L"1, 2 ,3");
    // An empty value is treated like a missing name: the default is written, or without one the
    // old text is kept.
    ini_.CalibrateGet(list_, L"THERM:EMPTY", s, L"def");
    EXPECT_EQ(s, L"def");
    ini_.CalibrateGet(list_, L"TABLE", s, L"def2");  // a key under a section needs its section
    EXPECT_EQ(s, L"def2");
    s = L"kept";
    ini_.CalibrateGet(list_, L"THERM:EMPTY", s);
    ini_.CalibrateGet(list_, L"THERM:NONE", s);
    EXPECT_EQ(s, L"kept");
    std::vector<std::wstring> empty;
    ini_.CalibrateGet(empty, L"X", s, L"d");
    EXPECT_EQ(s, L"d");
}

// Entries count from 0, so the first K is 1. Taking the marker off that entry alone leaves the
// duplicate k=second marked, which is how CalFileValidate can later report it.
TEST_F(KviIniFileTest, IndexFindsTheFirstOfDuplicatesAndMarksOnlyIt) {
    Load("A=1\n[S]\nK=first\nk=second\nK2=x\n");
    EXPECT_EQ(ini_.CalibrateIndex(list_, L"s:K"), 1);
    EXPECT_EQ(list_, (std::vector<std::wstring>{L"A=1\x7f", L"S:K=first", L"S:k=second\x7f",
                                                L"S:K2=x\x7f"}));
    // A match does not depend on the marker. The name must match up to the equals sign, so the
    // section alone or a name with its value gives -1.
    EXPECT_EQ(ini_.CalibrateIndex(list_, L"S:K"), 1);  // a second look-up finds it again
    EXPECT_EQ(ini_.CalibrateIndex(list_, L"S"), -1);
    EXPECT_EQ(ini_.CalibrateIndex(list_, L"S:K=first"), -1);
    EXPECT_EQ(ini_.CalibrateIndex(list_, L"A=1"), -1);
}

TEST_F(KviIniFileTest, ValidateReportsEveryUnreadEntryOnce) {
    const std::wstring path = L"C:/CvCalvaro/KVI/KVI.ini";
    WriteFile(path, "SIMULATION=1\nSIMULATION=0\nSIMULATON=2\nKVI SERIAL=\n");
    ASSERT_EQ(ini_.CalLoadFromFile(path, list_), 0);
    int32_t sim = -1;
    std::wstring serial = L"x";
    // This reads the first SIMULATION and so leaves the second marked. KVI SERIAL has an empty
    // value and gives the default, yet it counts as read and is not reported.
    ini_.CalibrateGet(list_, L"SIMULATION", sim, -1);
    ini_.CalibrateGet(list_, L"KVI SERIAL", serial, L"");
    EXPECT_EQ(sim, 1);
    EXPECT_EQ(ini_.CalFileValidate(path, list_), 0);
    EXPECT_EQ(lines_, (std::vector<std::wstring>{
                          L"KVI.ini Misspelled or duplicate key in line: SIMULATION=0",
                          L"KVI.ini Misspelled or duplicate key in line: SIMULATON=2"}));
    EXPECT_EQ(list_, (std::vector<std::wstring>{L"SIMULATION=1", L"SIMULATION=0", L"SIMULATON=2",
                                                L"KVI SERIAL="}));
    // The validation took the remaining markers off, so a second call has nothing to report.
    lines_.clear();
    EXPECT_EQ(ini_.CalFileValidate(path, list_), 0);
    EXPECT_TRUE(lines_.empty());

    list_ = Unread({L"S:K=v"});
    ini_.CalFileValidate(L"C:\\data\\probe.cfg", list_);
    EXPECT_EQ(lines_,
              std::vector<std::wstring>{L"probe.cfg Misspelled or duplicate key in line: S:K=v"});
}

TEST_F(KviIniFileTest, DValUsesTheLocaleSeparator) {
    struct Case {
        wchar_t sep;
        std::wstring text;
        int32_t err;
        double x;
    };
    // Unlike the CalibrateGet look-ups, dVal follows the locale: 2.5 fails under a comma. An empty
    // text is 0 without error, while blanks alone are an error. Overflow is an error too, and a
    // failed text sets x to 0.
    const Case cases[] = {
        {L'.', L"", 0, 0},
        {L'.', L"abc", 1, 0},
        {L'.', L"2.5", 0, 2.5},
        {L'.', L"  -2.5e1 ", 0, -25},
        {L'.', L"2,5", 1, 0},
        {L'.', L"+3", 0, 3},
        {L',', L"2,5", 0, 2.5},
        {L',', L"2.5", 1, 0},
        {L',', L" -1,5E2\t", 0, -150},
        {L',', L"1e999", 1, 0},
        {L',', L"1,2,3", 1, 0},
        {L',', L"   ", 1, 0},
        {L',', L"1 5", 1, 0},
        {L',', L"-", 1, 0},
    };
    for (const auto& c : cases) {
        plat::headless::SetDecimalSeparator(c.sep);
        double x = 99;
        int32_t i = 99;
        dVal(c.text, x, i);
        EXPECT_EQ(i, c.err) << c.text;
        EXPECT_EQ(x, c.x) << c.text;
    }
}

TEST_F(KviIniFileTest, IniReaders) {
    const std::wstring path = L"C:/CvCalvaro/KVI/reader.ini";
    WriteFile(path,
              "[Main]\nOn=1\nOnToo=17\nOff=0\nYes=yes\nWord=ERROR\nEmpty=\nReal=2,5\n"
              "Int=$1F\nBadInt=12abc\nText=hello world\n");
    plat::TIniFile f(path);
    plat::headless::SetDecimalSeparator(L',');
    // A number other than 0 is true. The text yes and an empty value are false even with true as
    // default, but a missing key or the value ERROR gives the default.
    EXPECT_TRUE(ini_.IniReadBoolean(f, L"Main", L"On", false));
    EXPECT_TRUE(ini_.IniReadBoolean(f, L"Main", L"OnToo", false));
    EXPECT_FALSE(ini_.IniReadBoolean(f, L"Main", L"Off", true));
    EXPECT_FALSE(ini_.IniReadBoolean(f, L"Main", L"Yes", true));
    EXPECT_FALSE(ini_.IniReadBoolean(f, L"Main", L"Empty", true));
    EXPECT_TRUE(ini_.IniReadBoolean(f, L"Main", L"Missing", true));
    EXPECT_TRUE(ini_.IniReadBoolean(f, L"Main", L"Word", true));
    EXPECT_EQ(ini_.IniReadDouble(f, L"Main", L"Real", 1), 2.5);
    EXPECT_EQ(ini_.IniReadDouble(f, L"Main", L"Missing", 1.5), 1.5);
    // Text that is no number raises TConvertError instead of giving the default, and so does an
    // empty value, though IniReadString returns that as it is.
    EXPECT_THROW(ini_.IniReadDouble(f, L"Main", L"Text", 1), TConvertError);
    EXPECT_THROW(ini_.IniReadDouble(f, L"Main", L"Empty", 1), TConvertError);
    EXPECT_EQ(ini_.IniReadInteger(f, L"Main", L"Int", 0), 31);
    EXPECT_EQ(ini_.IniReadInteger(f, L"Main", L"Word", 8), 8);
    EXPECT_THROW(ini_.IniReadInteger(f, L"Main", L"BadInt", 0), TConvertError);
    EXPECT_EQ(ini_.IniReadString(f, L"Main", L"Text", L"d"), L"hello world");
    EXPECT_EQ(ini_.IniReadString(f, L"Main", L"Word", L"d"), L"d");
    EXPECT_EQ(ini_.IniReadString(f, L"Other", L"Text", L"d"), L"d");
    EXPECT_EQ(ini_.IniReadString(f, L"Main", L"Empty", L"d"), L"");
    plat::headless::SetDecimalSeparator(L'.');
    EXPECT_THROW(ini_.IniReadDouble(f, L"Main", L"Real", 1), TConvertError);
}

// Hostile files: whatever they hold, the load ends with a clear result and nothing breaks.
TEST_F(KviIniFileTest, BinaryAndOversizedFilesLoad) {
    std::string binary;
    // A fixed seed gives the same noise on each run. The bytes come from bits 16 to 23, since the
    // low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int k = 0; k < 200000; ++k) {
        seed = seed * 1103515245u + 12345u;
        binary += static_cast<char>(seed >> 16);
    }
    int32_t r = Load(binary);
    EXPECT_TRUE(r == 0 || r == 3);
    for (const auto& e : list_)
        EXPECT_NE(e.find(L'='), std::wstring::npos);
    for (const char* bom : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        r = Load(bom + binary);
        EXPECT_TRUE(r == 0 || r == 3) << r;
    }

    // A value of 1048576 characters is cut to 9999; the same length without an equals sign is one
    // dropped line.
    EXPECT_EQ(Load("[THERM]\nTABLE=" + std::string(1 << 20, '7')), 0);
    std::wstring table;
    ini_.CalibrateGet(list_, L"THERM:TABLE", table, L"");
    EXPECT_EQ(table, std::wstring(9999, L'7'));
    EXPECT_EQ(Load(std::string(1 << 20, 'x')), 3);
    EXPECT_TRUE(list_.empty());
}

// Large files are read in pieces; lines, CR LF pairs and characters must survive every cut.
TEST_F(KviIniFileTest, LargeFilesGiveTheSameEntriesInEveryEncoding) {
    std::u16string text = u"[S\u00e9]\r\n";
    std::vector<std::wstring> expected;
    // Value lengths from 0 to 36 and three line ends in turn vary the line lengths, so the cuts
    // between pieces can fall at different places, such as between CR and LF or inside a two-byte
    // character.
    for (int k = 0; k < 30000; ++k) {
        std::string key = "key" + std::to_string(k), value(k % 37, static_cast<char>('a' + k % 26));
        for (char ch : key + " = " + value)
            text += static_cast<char16_t>(ch);
        text += k % 3 == 0 ? u"\u00fc\r\n" : k % 3 == 1 ? u"\u00fc\n" : u"\u00fc\r";
        expected.push_back(L"S\u00e9:" + std::wstring(key.begin(), key.end()) + L"=" +
                           std::wstring(value.begin(), value.end()) + L"\u00fc");
    }
    std::string ansi, utf8 = "\xEF\xBB\xBF", le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t u : text) {
        ansi += static_cast<char>(u);
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else {
            // Two bytes are enough, as no character here is above U+00FC, which becomes C3 BC.
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
        le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    }
    for (const std::string& bytes : {ansi, utf8, le, be}) {
        ASSERT_EQ(Load(bytes), 0);
        ASSERT_EQ(list_.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(list_[k], expected[k] + wchar_t(127)) << k;
        // The entry holds letters, so v gets the default. The marker comes off all the same, as
        // the last check shows: an entry is read once it is found, whether or not it converts.
        int32_t v = -1;
        ini_.CalibrateGet(list_, L"S\u00e9:KEY29999", v, -1);
        EXPECT_EQ(v, -1);  // the value is not a number
        EXPECT_EQ(list_[29999].back(), L'\u00fc');
    }
}

// The traced load gives the same entries as the plain one, and where every entry and dropped
// line stood, in every line-end style and across the pieces a large file is read in.
TEST_F(KviIniFileTest, TracedLoadTellsTheLineOfEveryEntryAndDroppedLine) {
    const std::string text =
        "; head\r\n[S]\r\nA = 1\rno equals ; c\n\nB=2\n  [x\nC=" + std::string(10000, 'c') + "\n";
    WriteFile(FILE_PATH, text);
    std::vector<std::wstring> plain;
    const int32_t plainResult = ini_.CalLoadFromFile(FILE_PATH, plain);
    TKviLoadTrace trace;
    EXPECT_EQ(ini_.CalLoadFromFile(FILE_PATH, list_, trace), plainResult);
    EXPECT_EQ(plainResult, 3);
    EXPECT_EQ(list_, plain);
    EXPECT_EQ(trace.EntryLines, (std::vector<size_t>{3, 6, 8}));
    EXPECT_EQ(trace.CutEntries, (std::vector<size_t>{2}));
    ASSERT_EQ(trace.Dropped.size(), 2u);
    EXPECT_EQ(trace.Dropped[0].Line, 4u);
    EXPECT_EQ(trace.Dropped[0].Text, L"no equals");
    EXPECT_EQ(trace.Dropped[1].Line, 7u);
    EXPECT_EQ(trace.Dropped[1].Text, L"[x");
    EXPECT_EQ(trace.DroppedCount, 2u);
    EXPECT_EQ(trace.LineCount, 8u);

    // Past the first piece of 64 KiB, with only the first dropped line kept.
    std::string big;
    // Odd lines are entries and even lines are dropped, 10000 of each. The key carries its line
    // number, so each entry can be checked against EntryLines.
    for (int k = 1; k <= 20000; ++k)
        big += k % 2 ? "k" + std::to_string(k) + "=v\r\n" : "drop" + std::to_string(k) + "\n";
    WriteFile(FILE_PATH, big);
    // Limits the kept texts, not the count: DroppedCount still reaches 10000.
    trace.KeepDropped = 1;
    EXPECT_EQ(ini_.CalLoadFromFile(FILE_PATH, list_, trace), 3);
    ASSERT_EQ(list_.size(), 10000u);
    ASSERT_EQ(trace.EntryLines.size(), 10000u);
    for (size_t k = 0; k < list_.size(); ++k)
        ASSERT_EQ(list_[k], L"k" + std::to_wstring(trace.EntryLines[k]) + L"=v" + wchar_t(127));
    ASSERT_EQ(trace.Dropped.size(), 1u);
    EXPECT_EQ(trace.Dropped[0].Line, 2u);
    EXPECT_EQ(trace.DroppedCount, 10000u);
    EXPECT_EQ(trace.LineCount, 20000u);
    EXPECT_TRUE(trace.CutEntries.empty());

    // A missing file also empties the trace that the load before left.
    EXPECT_EQ(ini_.CalLoadFromFile(L"C:/CvCalvaro/KVI/none.cfg", list_, trace), 2);
    EXPECT_TRUE(trace.EntryLines.empty() && trace.Dropped.empty() && trace.LineCount == 0);
}

}  // namespace
}  // namespace kvitest
