#pragma once
// The record file's format in one place: its name, its columns, its words, its numbers and its
// times, as the option writes them (control/KviRecord.cpp) and kvicheck reads them back. It
// includes nothing of the option.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
struct TLocalTime;
}

// ---- File names -------------------------------------------------------------------------------

// "KVI-record-2026-12-13.csv", named after the local date of its lines.
inline constexpr wchar_t RECORD_FILE_HEAD[] = L"KVI-record-";
inline constexpr wchar_t RECORD_FILE_TAIL[] = L".csv";
// The length of a record file's name: the head, "YYYY-MM-DD" and the tail.
inline constexpr size_t RECORD_FILE_NAME_LENGTH = sizeof RECORD_FILE_HEAD / sizeof(wchar_t) - 1 +
                                                  10 + sizeof RECORD_FILE_TAIL / sizeof(wchar_t) -
                                                  1;

std::wstring RecordFileName(int year, int month, int day);
// The day (since 1970-01-01) that a record file's name gives; nothing for any other name, one
// with a date that does not exist ("KVI-record-2026-02-31.csv") included.
std::optional<int64_t> RecordFileDay(std::wstring_view name);

// ---- Lines ------------------------------------------------------------------------------------

// The first line of each file, and the place of each column in every line.
inline constexpr char RECORD_SEPARATOR = ',';
inline constexpr char RECORD_HEADER[] = "time,probe,read,block,control,event,note";
enum TRecordColumn : size_t {
    RECORD_TIME,
    RECORD_PROBE,
    RECORD_READ,
    RECORD_BLOCK,
    RECORD_CONTROL,
    RECORD_EVENT,
    RECORD_NOTE,
    RECORD_COLUMNS
};

// The control cell: the thermometer in control after the line.
inline constexpr char RECORD_CONTROL_PROBE[] = "probe";
inline constexpr char RECORD_CONTROL_BLOCK[] = "block";

// The event cell. A plain reading has none.
inline constexpr char RECORD_INSTALL[] = "install";
inline constexpr char RECORD_UNINSTALL[] = "uninstall";
inline constexpr char RECORD_VALIDATION[] = "validation";  // one reading step
inline constexpr char RECORD_VALIDATION_PASSED[] = "validation passed";
inline constexpr char RECORD_VALIDATION_FAILED[] = "validation failed";
inline constexpr char RECORD_SETUP_OK[] = "setup ok";
inline constexpr char RECORD_SETUP_FAILED[] = "setup failed";
inline constexpr char RECORD_RECONFIGURE_OK[] = "reconfigure ok";
inline constexpr char RECORD_RECONFIGURE_FAILED[] = "reconfigure failed";
inline constexpr char RECORD_FALL_BACK[] = "fall-back";
inline constexpr char RECORD_RETURN[] = "return";
inline constexpr char RECORD_SWITCH_FAILED[] = "switch failed";
inline constexpr char RECORD_LINES_DROPPED[] = "lines dropped";

// Notes the option writes itself (a setup's note is the probe's serial number).
inline constexpr char RECORD_NOTE_HARDWARE[] = "hardware";
inline constexpr char RECORD_NOTE_SIMULATION[] = "simulation";
inline constexpr char RECORD_NOTE_SWITCH_WAIT[] = "uninstall in the switch's wait";

// What an event cell says, for the record's readers.
enum class TRecordEventKind : uint8_t {
    None,
    Install,
    Uninstall,
    Validation,
    ValidationPassed,
    ValidationFailed,
    ValidationOther,  // any other text that begins with "validation"
    Setup,            // "setup ok", "setup failed"
    Reconfigure,      // "reconfigure ok", "reconfigure failed"
    FallBack,
    Return,
    SwitchFailed,
    LinesDropped,
    Other,
};
TRecordEventKind RecordEventKind(std::string_view event);
inline bool IsValidationEvent(TRecordEventKind k) {
    return k >= TRecordEventKind::Validation && k <= TRecordEventKind::ValidationOther;
}
inline bool IsSetupEvent(TRecordEventKind k) {
    return k == TRecordEventKind::Setup || k == TRecordEventKind::Reconfigure;
}

// ---- Cells ------------------------------------------------------------------------------------

// A reading: three decimals and "." whatever the locale, since other programs read the record;
// "NaN" for a value that is not a number.
std::string RecordNumberText(double v);
// A number cell as the option writes it, or with `decimal` ',' as a spreadsheet in a
// comma-decimal locale saves it. False for an empty cell or any other text.
bool ParseRecordNumber(std::string_view cell, char decimal, double& v);

// A text cell, quoted when it holds a separator, a quote or a line end.
std::string RecordCell(std::string_view text);
// The cells of a line that has quotes (separators inside them, doubled quotes), into `cells`,
// whose strings are reused from line to line.
void SplitQuotedRecordLine(std::string_view line, char separator, std::vector<std::string>& cells);

// ---- Times ------------------------------------------------------------------------------------

// "2026-12-13T14:00:05+01:00": a UTC second at `offset` minutes (local time minus UTC).
std::string RecordTimeText(int64_t utc, int offset);

// Seconds since 1970 (UTC) of a local time.
int64_t UtcOf(const plat::TLocalTime& t);

// A time as the record writes it, "2026-12-13T14:00:05+01:00", or as a person types it:
// "2026-12-13", "2026-12-13T14:00" or "2026-12-13 14:00:05", with an offset ("+01:00", "Z") or
// without. `local` is the local time in seconds since 1970 as if it were UTC; `offset` is empty
// when the text gives none.
struct TRecordTimeText {
    int64_t Local = 0;
    std::optional<int> Offset;
};
bool ParseRecordTime(std::string_view text, TRecordTimeText& time);
