// The settings file, the probe configuration file and the serial numbers it refuses.
#include "ConfigTestSupport.h"
#include "core/KviErrors.h"
#include "core/KviFamily.h"
#include "core/KviText.h"

namespace kvitest {
namespace {

// Ends with a slash because file names are appended to it directly.
const std::wstring DIR = L"C:/CvCalvaro/KVI/";

// The sixteen bank fields in the order the controller takes them, with their defaults.
const std::pair<double TPidParams::*, double> BANK_FIELDS[16] = {
    {&TPidParams::NearKp, 2.5},   {&TPidParams::NearTi, 100},  {&TPidParams::NearTd, 200},
    {&TPidParams::MaxOut, 40},    {&TPidParams::MinOut, -20},  {&TPidParams::MinRate, 1},
    {&TPidParams::RampKp, 150.1}, {&TPidParams::RampTi, 45.1}, {&TPidParams::RampTd, 0.1},
    {&TPidParams::MaxIE, 500},    {&TPidParams::BrkTime, 10},  {&TPidParams::BrkRate, 1},
    {&TPidParams::RampAcc, 30},   {&TPidParams::TempBW, 4},    {&TPidParams::MinTempE, 5},
    {&TPidParams::InitIE, 1},
};

// Checks the handle and all sixteen fields, so a caller that expects one field to differ must
// first put that field back to its default in a copy.
void ExpectDefaults(const TPidParams& bank, const char* what) {
    EXPECT_EQ(bank.BankHandle, 0) << what;
    for (const auto& [field, def] : BANK_FIELDS)
        EXPECT_EQ(bank.*field, def) << what;
}

using KviLoadersTest = ConfigTest;

// Addresses are compared, not values, so Param(k) must refer to the very member in position k. The
// loop runs to PARAM_COUNT while the table holds sixteen rows, so the two must grow together.
TEST_F(KviLoadersTest, PidParamsAreAddressedInFieldOrder) {
    TPidParams p;
    for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
        EXPECT_EQ(&p.Param(k), &(p.*BANK_FIELDS[k].first)) << k;
        EXPECT_EQ(TPidParams::ParamDefault(k), BANK_FIELDS[k].second) << k;
    }
    EXPECT_STREQ(TPidParams::ParamName(0), L"NearKp");
    EXPECT_STREQ(TPidParams::ParamName(15), L"InitIE");
}

// The results seen here are 0 for a file that loads, 1 for one without any entry, 2 for a missing
// file and 3 for one with a line that is no setting. Result 3 does not discard the rest: the row
// with "not a setting" still takes SIMULATION and the serial number from the lines around it.
TEST_F(KviLoadersTest, SettingsFileCases) {
    const std::wstring loading = L"Loading initialization file C:/CvCalvaro/KVI/KVI.ini";
    const std::wstring illegal = L"Illegal or missing initialization file";
    const std::wstring sim = L"SIMULATION MODE";
    struct Case {
        const char* text;  // null: no file
        int32_t simulationBefore;
        int32_t result;
        int32_t simulationAfter;
        std::wstring serial;
        std::vector<std::wstring> lines;
    };
    // Settings count only above the first section header, so the keys under [GENERAL] are ignored.
    // The first of a repeated key wins, and $2 is hexadecimal 2. A negative SIMULATION leaves the
    // former value, here 3. The simulation line depends on the value after the load, not on the
    // file: it appears even with no file when the value was already 3.
    const Case cases[] = {
        {"SIMULATION=1\nKVI SERIAL=1234\n", 0, 0, 1, L"1234", {loading, sim}},
        {"[GENERAL]\nSIMULATION=1\nKVI SERIAL=1234\n", 0, 0, 0, L"", {loading}},
        {"simulation=0\nkvi serial=77\n", 3, 0, 0, L"77", {loading}},
        {nullptr, 3, 2, 3, L"", {loading, illegal, sim}},
        {nullptr, 0, 2, 0, L"", {loading, illegal}},
        {"SIMULATION=-2\n", 3, 0, 3, L"", {loading, sim}},
        {"SIMULATION=abc\nKVI SERIAL=\n", 0, 0, 0, L"", {loading}},
        {"SIMULATION=$2\nSIMULATION=0\n", 0, 0, 2, L"", {loading, sim}},
        {"SIMULATION=1\nnot a setting\nKVI SERIAL=9 ; last probe\n",
         0,
         3,
         1,
         L"9",
         {loading, illegal, sim}},
        {"; nothing but a comment\n[GENERAL]\n", 0, 1, 0, L"", {loading, illegal}},
        {"", 3, 1, 3, L"", {loading, illegal, sim}},
    };
    for (const auto& c : cases) {
        // Clears what the row before wrote; otherwise a row without a file would load that one.
        std::filesystem::remove_all(root_ / "C");
        if (c.text) WriteFile(DIR + L"KVI.ini", c.text);
        settings_.SystemSimulation = c.simulationBefore;
        // Must be gone after each load, even when the file is missing or names no serial number.
        settings_.KviConfig = L"stale";
        lines_.clear();
        // A std::string cannot be built from a null pointer, so the row without a file gets its
        // own label.
        const std::string what = c.text ? c.text : "(no file)";
        EXPECT_EQ(ini_.LoadIniFile(DIR, settings_), c.result) << what;
        EXPECT_EQ(settings_.SystemSimulation, c.simulationAfter) << what;
        EXPECT_EQ(settings_.KviConfig, c.serial) << what;
        EXPECT_EQ(lines_, c.lines) << what;
    }
}

// The two limits of the probe's watch: set, left out (the defaults), or refused with one line
// each that names the key, the text and the default.
TEST_F(KviLoadersTest, RecordDaysAreANumberOfDaysOrTheDefault) {
    const struct {
        const wchar_t* value;
        int32_t days;
        bool taken;
    } cases[] = {{L"30", 30, true},  {L"0", 0, true},      {L"365", 365, true},
                 {L"-1", 30, false}, {L"week", 30, false}, {L"", 30, false}};
    for (const auto& c : cases) {
        // Neither a default nor an expected result, so an output left unwritten would show. A
        // refused text returns false but still sets the 30 days.
        int32_t days = -7;
        EXPECT_EQ(RecordDaysOf(c.value, days), c.taken) << Utf8(c.value);
        EXPECT_EQ(days, c.days) << Utf8(c.value);
    }
}

TEST_F(KviLoadersTest, ProbeWatchLimits) {
    const std::wstring loading = L"Loading initialization file C:/CvCalvaro/KVI/KVI.ini";
    // Builds the whole expected line. The two helpers below fix the key and its default, so the
    // rows need only give the refused text, which the line quotes as it stands in the file.
    auto refused = [](const std::wstring& key, const std::wstring& text, const std::wstring& def) {
        return key + L" = \"" + text + L"\" in KVI.ini is out of range or not a number; using " +
               L"the default " + def + L".";
    };
    auto tolerance = [&](const std::wstring& text) {
        return refused(L"VALIDATION TOLERANCE", text, L"50");
    };
    auto count = [&](const std::wstring& text) { return refused(L"FALLBACK COUNT", text, L"5"); };
    struct Case {
        const char* text;
        float tolerance;
        int32_t count;
        std::vector<std::wstring> refusals;
    };
    // The tolerance must be above zero and finite as a single float: 1e60 would become infinite
    // and 1e-60 would become 0. The count must be a whole number from 1 to 60, and $10 is
    // hexadecimal 16. A refused first value is not replaced by a later good one: with "x" and then
    // 3 the tolerance is 50. A bad repeat is not even reported, as the row with 7 and then "none"
    // shows.
    const Case cases[] = {
        {"KVI SERIAL=1234\n", 50, 5, {}},
        {"VALIDATION TOLERANCE=2\nFALLBACK COUNT=3\n", 2, 3, {}},
        {"validation tolerance = 0.25\nfallback count = 60\n", 0.25f, 60, {}},
        {"FALLBACK COUNT=1\n", 50, 1, {}},
        {"VALIDATION TOLERANCE=1e-3\nFALLBACK COUNT=$10\n", 1e-3f, 16, {}},
        {"VALIDATION TOLERANCE=0\n", 50, 5, {tolerance(L"0")}},
        {"VALIDATION TOLERANCE=-3\n", 50, 5, {tolerance(L"-3")}},
        {"VALIDATION TOLERANCE=2,5\n", 50, 5, {tolerance(L"2,5")}},
        {"VALIDATION TOLERANCE=2 K\n", 50, 5, {tolerance(L"2 K")}},
        {"VALIDATION TOLERANCE=\n", 50, 5, {tolerance(L"")}},
        // Infinite and zero once the validation holds them in single precision.
        {"VALIDATION TOLERANCE=1e60\n", 50, 5, {tolerance(L"1e60")}},
        {"VALIDATION TOLERANCE=1e-60\n", 50, 5, {tolerance(L"1e-60")}},
        {"FALLBACK COUNT=0\n", 50, 5, {count(L"0")}},
        {"FALLBACK COUNT=61\n", 50, 5, {count(L"61")}},
        {"FALLBACK COUNT=2.5\n", 50, 5, {count(L"2.5")}},
        {"FALLBACK COUNT=three\n", 50, 5, {count(L"three")}},
        // The first of a key counts, as for every setting; one line per refused key.
        {"VALIDATION TOLERANCE=x\nFALLBACK COUNT=99\nVALIDATION TOLERANCE=3\n",
         50,
         5,
         {tolerance(L"x"), count(L"99")}},
        {"FALLBACK COUNT=7\nFALLBACK COUNT=none\n", 50, 7, {}},
        // Under a section they are not the settings'.
        {"[LIMITS]\nVALIDATION TOLERANCE=2\nFALLBACK COUNT=0\n", 50, 5, {}},
    };
    for (const auto& c : cases) {
        WriteFile(DIR + L"KVI.ini", c.text);
        // Both values differ from what any row expects for their field, so a limit that the load
        // leaves untouched fails the check, including in rows where the key is absent.
        settings_.ValidationTolerance = 7;  // what a former install left
        settings_.FallbackCount = 9;
        lines_.clear();
        // A refused limit does not change the result; it is told only by its line.
        EXPECT_EQ(ini_.LoadIniFile(DIR, settings_), 0) << c.text;
        EXPECT_EQ(settings_.ValidationTolerance, c.tolerance) << c.text;
        EXPECT_EQ(settings_.FallbackCount, c.count) << c.text;
        // The whole list is compared, so an extra, missing or reordered line fails.
        std::vector<std::wstring> lines = {loading};
        lines.insert(lines.end(), c.refusals.begin(), c.refusals.end());
        EXPECT_EQ(lines_, lines) << c.text;
    }
}

// The metrics file: off without the key, a .prom file by its full path or in the data
// directory, and nothing else (it is overwritten every second, so never the settings or a
// probe's file).
TEST_F(KviLoadersTest, MetricsFileIsAPromFileOrNone) {
    struct Case {
        const char* text;
        std::wstring path;  // empty: none written
        bool refused;
    };
    // A bare name is put in the data directory, and a full path is kept as written, slashes
    // included. The extension is matched without regard to case, but its spelling is kept. An
    // empty value turns the file off without a complaint. Refused are other extensions, a name
    // that is nothing but the extension, a path without a file name, a device name such as NUL
    // even with .prom after it, and characters that Windows file names cannot hold, in the
    // directory part too.
    const Case cases[] = {
        {"KVI SERIAL=1234\n", L"", false},
        {"METRICS FILE=\n", L"", false},
        {"METRICS FILE=kvi.prom\n", DIR + L"kvi.prom", false},
        {"metrics file = KVI-2.PROM\n", DIR + L"KVI-2.PROM", false},
        {"METRICS FILE=C:\\Program Files\\exporter\\textfile_inputs\\kvi.prom\n",
         L"C:\\Program Files\\exporter\\textfile_inputs\\kvi.prom", false},
        {"METRICS FILE=\\\\lab-pc\\metrics\\kvi.prom\n", L"\\\\lab-pc\\metrics\\kvi.prom", false},
        {"METRICS FILE=Z:/srv/textfile/kvi.prom\n", L"Z:/srv/textfile/kvi.prom", false},
        {"METRICS FILE=KVI.ini\n", L"", true},
        {"METRICS FILE=1234.cfg\n", L"", true},
        {"METRICS FILE=kvi.prom.txt\n", L"", true},
        {"METRICS FILE=.prom\n", L"", true},
        {"METRICS FILE=C:\\metrics\\\n", L"", true},
        {"METRICS FILE=C:\\metrics\\NUL.prom\n", L"", true},
        {"METRICS FILE=C:\\metrics\\*.prom\n", L"", true},
        {"METRICS FILE=C:\\a|b\\kvi.prom\n", L"", true},
    };
    for (const auto& c : cases) {
        WriteFile(DIR + L"KVI.ini", c.text);
        // A leftover path that must be cleared when the key is absent, empty or refused, as
        // otherwise the old file would go on being written.
        settings_.MetricsFile = L"C:/left/by/an/earlier/install.prom";
        lines_.clear();
        EXPECT_EQ(ini_.LoadIniFile(DIR, settings_), 0) << c.text;
        EXPECT_EQ(settings_.MetricsFile, c.path) << c.text;
        // An ASSERT rather than an EXPECT, because lines_.back() below is undefined on an empty
        // list.
        ASSERT_EQ(lines_.size(), c.refused ? 2u : 1u) << c.text;
        if (c.refused) {
            // Only the start and the end are compared, so the quoted text between them is not
            // checked here.
            EXPECT_TRUE(
                lines_.back().starts_with(L"METRICS FILE = \"") &&
                lines_.back().ends_with(
                    L"\" in KVI.ini does not name a .prom file; no metrics file is written."))
                << Utf8(lines_.back());
        }
    }
}

// The values must come out without the CR of each line end, or the serial number would not equal
// "1234". The directory differs from DIR, which shows that the path in the line comes from the
// argument.
TEST_F(KviLoadersTest, SettingsFixtureWithCrLfLines) {
    CopyFixture("KVI.ini", L"C:/CvGlacera/KVI/KVI.ini");
    EXPECT_EQ(ini_.LoadIniFile(L"C:/CvGlacera/KVI/", settings_), 0);
    EXPECT_EQ(settings_.SystemSimulation, 1);
    EXPECT_EQ(settings_.KviConfig, L"1234");
    EXPECT_EQ(lines_,
              (std::vector<std::wstring>{L"Loading initialization file C:/CvGlacera/KVI/KVI.ini",
                                         L"SIMULATION MODE"}));
}

// A file that exists but cannot be read throws, unlike a missing one, which returns 2. A caller
// must handle both ways of failing.
TEST_F(KviLoadersTest, UnreadableFilesRaiseFileError) {
    WriteFile(DIR + L"KVI.ini", "SIMULATION=1\n");
    plat::headless::SetUnreadable(DIR + L"KVI.ini", true);
    EXPECT_THROW(ini_.LoadIniFile(DIR, settings_), TFileError);
    WriteFile(DIR + L"1234.cfg", "[THERM]\nTABLE=1\n");
    plat::headless::SetUnreadable(DIR + L"1234.cfg", true);
    settings_.KviConfig = L"1234";
    EXPECT_THROW(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_),
                 TFileError);
}

TEST_F(KviLoadersTest, ProbeFileOnEachFamily) {
    CopyFixture("1234.cfg", DIR + L"1234.cfg");
    const std::wstring table = L"1234,10,1.5,300,0.5,4,1000,100,1500,50,2000,10";
    // The braces turn the enumerators into int32_t, because a braced list in a range-based for
    // needs a single element type.
    for (int32_t family : {int32_t{CALVARO_EXE}, int32_t{ORIN_EXE}, 0, int32_t{GLACERA_EXE}}) {
        settings_.ParentProcess = family;
        settings_.KviConfig = L"1234";
        // The file sets no such table, so the load itself must empty this leftover from another
        // probe.
        cal_.MRThermTable = L"earlier probe";
        lines_.clear();
        EXPECT_EQ(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_), 0);
        EXPECT_EQ(lines_, std::vector<std::wstring>{
                              L"Loading configuration file C:/CvCalvaro/KVI/1234.cfg"});
        // The file's NearKp of 3 reaches only the family whose bank section it holds. The others
        // load the same file with result 0 and keep the default 2.5, while the THERM table is read
        // for every family.
        EXPECT_EQ(cal_.FS.NearKp, family == CALVARO_EXE ? 3 : 2.5) << family;
        // Puts the one field that may differ back to its default in a copy, so that the other
        // fifteen and the handle can be checked together.
        TPidParams fs = cal_.FS;
        fs.NearKp = 2.5;
        ExpectDefaults(fs, "FS");
        ExpectDefaults(cal_.NO, "NO");
        EXPECT_EQ(cal_.ThermTable, table);
        EXPECT_EQ(cal_.MRThermTable, L"");
    }
}

// Every field in the fixture has its own value, so a bank of another family, a swapped field or an
// exchange of FS and NO would show. For base 2000 and field 3, MaxOut, FS holds 2000 + 3 + 1.25 =
// 2004.25 and NO holds 2104.25. Family 0 reads the same banks as ORIN_EXE, and the two tables are
// common to all.
TEST_F(KviLoadersTest, OnlyTheRunningFamilysBanksAreRead) {
    CopyFixture("allfamilies.cfg", DIR + L"P-7.cfg");
    const std::pair<int32_t, double> families[] = {
        {ORIN_EXE, 1000}, {0, 1000}, {CALVARO_EXE, 2000}, {GLACERA_EXE, 3000}};
    for (const auto& [family, base] : families) {
        settings_.ParentProcess = family;
        settings_.KviConfig = L"P-7";
        cal_.MinR = 0;
        EXPECT_EQ(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_), 0);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(cal_.FS.*BANK_FIELDS[k].first, base + k + 1.25) << family << " " << k;
            EXPECT_EQ(cal_.NO.*BANK_FIELDS[k].first, base + 100 + k + 1.25) << family << " " << k;
        }
        EXPECT_EQ(cal_.ThermTable, L"1,2,3,4,5,6,7");
        EXPECT_EQ(cal_.MRThermTable, L"9,8,7");
        EXPECT_EQ(cal_.MinR, 0);
        EXPECT_EQ(cal_.MaxR, 0);
    }
}

TEST_F(KviLoadersTest, ProbeFileCases) {
    const std::wstring loading = L"Loading configuration file C:/CvCalvaro/KVI/77.cfg";
    const std::wstring illegal = L"Illegal or missing configuration file";
    struct Case {
        const char* text;  // null: no file
        int32_t result;
        double nearKp;
        std::wstring table;
        std::vector<std::wstring> lines;
    };
    // Neither "2,5" nor "0x10" is taken as a number, so the default 2.5 stands, without a line and
    // with result 0. A TABLE under [CA_THERM] is not the one under [THERM] and is ignored. Key
    // names ignore case, and exponents are read. A junk line gives result 3, yet the values before
    // and after it are both taken.
    const Case cases[] = {
        {"[CA_FSETTLE_PID]\nNearKp = 2,5\n[THERM]\nTABLE=1\n", 0, 2.5, L"1", {loading}},
        {"[CA_FSETTLE_PID]\nNearKp = 0x10\n", 0, 2.5, L"", {loading}},
        {"[CA_THERM]\nTABLE=1,2\n[CA_FSETTLE_PID]\nNEARKP=-1e-3\n", 0, -0.001, L"", {loading}},
        {"[CA_FSETTLE_PID]\nNearKp=7\njunk\n[THERM]\nTABLE=5\n", 3, 7, L"5", {loading, illegal}},
        {"; empty\n", 1, 2.5, L"", {loading, illegal}},
        {nullptr, 2, 2.5, L"", {loading, illegal}},
    };
    // Selects the family whose sections start with CA_, which the rows use.
    settings_.ParentProcess = CALVARO_EXE;
    for (const auto& c : cases) {
        std::filesystem::remove_all(root_ / "C");
        if (c.text) WriteFile(DIR + L"77.cfg", c.text);
        settings_.KviConfig = L"77";
        // Old values in every part a load resets. They must give way to defaults and empty tables
        // even when the file is missing, so that no probe runs on the data of the one before it:
        // NO.MaxOut goes from 99 back to 40.
        cal_.FS.BankHandle = 11;
        cal_.NO.BankHandle = 12;
        cal_.NO.MaxOut = 99;
        cal_.ThermTable = L"old";
        cal_.MRThermTable = L"old";
        cal_.MinR = 3;
        cal_.MaxR = 4;
        lines_.clear();
        const std::string what = c.text ? c.text : "(no file)";
        EXPECT_EQ(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_),
                  c.result)
            << what;
        EXPECT_EQ(lines_, c.lines) << what;
        EXPECT_EQ(cal_.FS.NearKp, c.nearKp) << what;
        EXPECT_EQ(cal_.FS.BankHandle, 0) << what;
        ExpectDefaults(cal_.NO, what.c_str());
        EXPECT_EQ(cal_.ThermTable, c.table) << what;
        EXPECT_EQ(cal_.MRThermTable, L"") << what;
        EXPECT_EQ(cal_.MinR, 3) << what;  // no part of a load touches the limits
        EXPECT_EQ(cal_.MaxR, 4) << what;
    }
}

TEST_F(KviLoadersTest, NoSerialNumberLeavesEverythingAlone) {
    // The file that an empty serial number would name. Were it opened, its TABLE would replace
    // "kept".
    WriteFile(DIR + L".cfg", "[THERM]\nTABLE=1\n");
    cal_.FS.BankHandle = 5;
    cal_.FS.NearKp = 9;
    cal_.ThermTable = L"kept";
    // KviConfig is not set in this test, which relies on it being empty in a new fixture. The load
    // then returns 0 and writes no line, so result 0 alone does not mean that a probe was loaded.
    EXPECT_EQ(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_), 0);
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(cal_.FS.BankHandle, 5);
    EXPECT_EQ(cal_.FS.NearKp, 9);
    EXPECT_EQ(cal_.ThermTable, L"kept");
}

TEST_F(KviLoadersTest, SerialNumbersThatLeaveTheDataDirectoryAreRefused) {
    settings_.ParentProcess = CALVARO_EXE;
    const std::string bank = "[CA_FSETTLE_PID]\nNearKp=3\n[THERM]\nTABLE=1\n";
    // The refusals cover path separators, a colon, two dots in a row, control characters,
    // wildcards and other characters Windows reserves. "1234." fails because the extension makes
    // it "1234..cfg". Device names are refused in any case and with anything after a dot, as in
    // "PRN.1234", and a blank before the dot does not help "aux .x". The last name has 252
    // characters, 256 with ".cfg", one more than a file name may have.
    const std::wstring refused[] = {
        L"../1234",  L"..\\1234", L"sub/1234", L"sub\\1234", L"C:1234",
        L"1234:alt", L"..",       L"...",      L"a..b",      L"1234.",
        L"CON",      L"nul",      L"Com1",     L"LPT9",      L"aux .x",
        L"PRN.1234", L"CONOUT$",  L"12\n34",   L"12\t34",    L"a*",
        L"a?",       L"a|b",      L"<a>",      L"\"a\"",     std::wstring(252, L'7'),
    };
    // Make the file each name would reach, where this file system can hold it.
    WriteFile(L"C:/CvCalvaro/1234.cfg", bank);
    // Gives the names with "sub/" a real file to reach, as the line above does for "../1234", so a
    // refusal cannot be mistaken for a file that is not there.
    WriteFile(DIR + L"sub/1234.cfg", bank);
    for (const auto& serial : refused) {
        EXPECT_FALSE(IsPlainFileName(serial + L".cfg")) << Utf8(serial);
        settings_.KviConfig = serial;
        cal_.FS.BankHandle = 3;
        lines_.clear();
#ifndef _WIN32
        // Here even device names are plain files, which the refusal must not open either.
        // (On Windows creating them would open the device.)
        if (serial.find_first_of(L"/\\") == std::wstring::npos && serial.size() < 200)
            std::ofstream(plat::headless::MapPath(DIR + serial + L".cfg")) << bank;
#endif
        // A refused name gives the same result and the same two lines as a missing file, so a
        // caller cannot tell them apart.
        EXPECT_EQ(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_), 2)
            << Utf8(serial);
        EXPECT_EQ(lines_, (std::vector<std::wstring>{
                              L"Loading configuration file " + DIR + serial + L".cfg",
                              L"Illegal or missing configuration file"}))
            << Utf8(serial);
        // The files hold NearKp 3 and TABLE 1, so the default and the empty table show that none
        // was read. The reset still takes place: the handle goes from 3 to 0.
        EXPECT_EQ(cal_.FS.NearKp, 2.5) << Utf8(serial);
        EXPECT_EQ(cal_.FS.BankHandle, 0) << Utf8(serial);
        EXPECT_EQ(cal_.ThermTable, L"") << Utf8(serial);
    }
}

TEST_F(KviLoadersTest, OrdinarySerialNumbersWork) {
    settings_.ParentProcess = CALVARO_EXE;
    // Near misses of the refused names: CONSOLE, COM10 and nul1 only begin like device names,
    // single dots and a leading dot or blank are allowed, and 251 characters plus ".cfg" make
    // exactly 255.
    const std::wstring accepted[] = {
        L"1234",    L"KVI-0042_b", L"12 34", L" 12",     L"1.2.3",
        L"CONSOLE", L"COM10",      L"nul1",  L".hidden", std::wstring(251, L'7')};
    for (const auto& serial : accepted) {
        EXPECT_TRUE(IsPlainFileName(serial + L".cfg")) << Utf8(serial);
        // NearKp 3 is not the default, so finding it proves that the file was opened under exactly
        // this name, the leading blank of " 12" included.
        WriteFile(DIR + serial + L".cfg", "[CA_FSETTLE_PID]\nNearKp=3\n");
        settings_.KviConfig = serial;
        EXPECT_EQ(ini_.LoadCfgFile(DIR, settings_.KviConfig, settings_.ParentProcess, cal_), 0)
            << Utf8(serial);
        EXPECT_EQ(cal_.FS.NearKp, 3) << Utf8(serial);
    }
}

}  // namespace
}  // namespace kvitest
