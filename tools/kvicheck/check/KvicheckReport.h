#pragma once
// What kvicheck finds in one file, and the text helpers its checks share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Kvicheck.h"
#include "config/KviCalData.h"
#include "config/KviCalTable.h"
#include "config/KviIniFile.h"
#include "core/KviSettings.h"
#include "core/KviText.h"

// The lists of findings are cut so that a hostile file gives a report one can read.
constexpr size_t MAX_LISTED = 50;

enum class TSeverity { Note, Warning, Error };

struct TFinding {
    TSeverity Severity = TSeverity::Note;
    size_t Line = 0;  // 0: the file as a whole
    std::string Code;
    std::wstring Message;
    size_t Point = 0;  // the calibration point it names, or 0
};

struct TParam {
    std::wstring Name, Key;
    double Value = 0;
    bool FromDefault = true;
    size_t Line = 0;
};

struct TBank {
    std::wstring Title, Section;
    TParam Params[TPidParams::PARAM_COUNT];
};

struct TTable {
    bool Present = false;
    size_t Line = 0;
    size_t Items = 0;
    int ResLin = -1, TempLin = -1;
    size_t Points = 0;
    std::vector<TKviCalPoint> Values;  // the points that parse, as sent
    std::wstring Units;                // item 5, free text such as "Ohm/K"
    bool Downloads = false;
};

// What the option makes of the settings file.
struct TSettings {
    int32_t Simulation = -1;
    size_t SimulationLine = 0;
    std::wstring Serial;
    size_t SerialLine = 0;
    enum class TCfg { NotChecked, Found, Missing } SerialCfg = TCfg::NotChecked;
    int32_t RecordDays = RECORD_DAYS_DEFAULT;
    size_t RecordDaysLine = 0;
    float ValidationTolerance = MAX_THERM_DELTA;
    size_t ValidationToleranceLine = 0;
    int32_t FallbackCount = FALLBACK_COUNT_DEFAULT;
    size_t FallbackCountLine = 0;
    std::wstring MetricsFile;  // the full path the option writes; empty: none
    size_t MetricsFileLine = 0;
};

enum class TFileKind { Configuration, Settings };

struct TReport {
    TFileKind Kind = TFileKind::Configuration;
    std::wstring Path, Serial;
    std::wstring Dir;         // the directory the file sits in, as named; empty: the current one
    bool FromStdin = false;   // read from standard input: no directory to look into
    bool NotRead = false;     // the argument itself could not be read
    int32_t LoadResult = -1;  // -1: not loaded
    std::wstring LoadMeaning;
    size_t Lines = 0, Entries = 0, Dropped = 0;
    bool Analysed = false;
    TBank Banks[2];
    TTable Table;
    bool HasMrTherm = false;
    size_t MrThermLine = 0;
    TSettings Settings;
    std::vector<TFinding> Findings;
    std::unordered_map<std::string, size_t> Omitted;
    std::unordered_map<std::string, size_t> Listed;
    size_t Errors = 0, Warnings = 0;

    void Add(TSeverity sev, size_t line, const std::string& code, std::wstring message,
             size_t point = 0);
    // Counts a finding past the listing limit without building its message; false when the
    // finding is still to be listed with Add.
    bool CountedOnly(TSeverity sev, const std::string& code);
    int Status() const {
        return NotRead    ? KVICHECK_BAD_ARGUMENT
               : Errors   ? KVICHECK_ERRORS
               : Warnings ? KVICHECK_WARNINGS
                          : KVICHECK_CLEAN;
    }
};

std::wstring Num(double v, int digits = 15);
// The value in double quotes, cut when long.
std::wstring Quote(std::wstring_view s);
size_t EditDistance(const std::wstring& a, const std::wstring& b);

// Warns of every entry that no look-up has read: a repeated key, a known key under a section
// where it is not looked up, or an unknown one with the nearest known key. Entries named in
// `elsewhere` (upper case) are counted only, as read in another setting.
// Returns how many entries were in `elsewhere`. Over either kind of entry list.
template <class TList>
size_t CheckUnread(TReport& r, TList& sList, const std::vector<size_t>& lines,
                   const std::vector<std::wstring>& known,
                   const std::unordered_set<std::wstring>& elsewhere);

// The settings file's own checks, over its loaded entries.
void CheckSettings(TReport& r, TKviIniFile& ini, std::vector<std::wstring>& sList,
                   const std::vector<size_t>& lines);
