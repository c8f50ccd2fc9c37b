#pragma once
// The option's record files (KVI-record-*.csv) read back: which files there are, their lines as
// compact rows, and the times in them. A record is large (a line a second while the probe
// controls), so a line is parsed in place, without a string of its own, and a row keeps its
// control, event and note as numbers into a table of the few texts a record holds.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a line's event says, for the rows' readers; the text itself is in the table.
enum class TRecordEventKind : uint8_t {
    None,              // ""
    Install,           // "install"
    Uninstall,         // "uninstall"
    Validation,        // "validation": one reading step of a validation
    ValidationPassed,  // "validation passed"
    ValidationFailed,  // "validation failed"
    ValidationOther,   // any other text that begins with "validation"
    Setup,             // "setup ...", the end of a setup from the probe window
    Reconfigure,       // "reconfigure ..."
    FallBack,          // "fall-back"
    Return,            // "return"
    SwitchFailed,      // "switch failed"
    Other,
};
TRecordEventKind RecordEventKind(std::string_view event);
inline bool IsValidationEvent(TRecordEventKind k) {
    return k >= TRecordEventKind::Validation && k <= TRecordEventKind::ValidationOther;
}
inline bool IsSetupEvent(TRecordEventKind k) {
    return k == TRecordEventKind::Setup || k == TRecordEventKind::Reconfigure;
}

// The distinct texts of a record's control, event and note cells; number 0 is "".
class TRecordTexts {
  public:
    TRecordTexts();
    // The number of `text`, which is added when it is new.
    uint32_t Add(std::string_view text);
    const std::string& operator[](uint32_t k) const { return texts_[k]; }
    size_t Size() const { return texts_.size(); }

  private:
    std::vector<std::string> texts_;
    std::map<std::string, uint32_t, std::less<>> numbers_;
};

struct TRecordRow {
    int64_t Utc = 0;  // seconds since 1970
    double Probe = 0, Block = 0;
    uint32_t Control = 0, Event = 0, Note = 0;  // numbers into the record's texts
    int Offset = 0;                             // minutes, local minus UTC
    TRecordEventKind Kind = TRecordEventKind::None;
    bool ProbeControls = false;  // the control cell is "probe"
    bool HasProbe = false, ProbeValid = false, HasBlock = false;
};

struct TRecord {
    std::vector<TRecordRow> Rows;  // in time order
    TRecordTexts Texts;
    int Files = 0;
    int BadLines = 0;
};

// A record file, with the day its name gives (local date), or NO_RECORD_DAY.
constexpr int64_t NO_RECORD_DAY = INT64_MIN;
struct TRecordFile {
    std::wstring Path;
    int64_t Day = NO_RECORD_DAY;  // days since 1970-01-01
};

// The record files of a directory (KVI-record-*.csv, oldest first), or the one file `path`
// names; empty when there is none.
std::vector<TRecordFile> RecordFiles(const std::wstring& path);

// Reads record lines one at a time and hands each row on, keeping none: a pass over a month of
// record holds one file's bytes at a time.
class TRecordReader {
  public:
    using TSink = std::function<void(const TRecordRow&)>;
    // Row numbers refer to `texts`, which must outlive the reader.
    TRecordReader(TRecordTexts& texts, TSink sink);
    // The rows of one file's text, in file order; header and empty lines are skipped, malformed
    // ones counted in BadLines.
    void Parse(std::string_view text);
    // The files that can hold lines of [from, to] (UTC seconds), in the order given; a file
    // whose name gives no day is always read. Throws the platform's file error.
    void ReadFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to);

    int Files = 0;
    int BadLines = 0;

  private:
    // The number of a cell's text, through the one the column had on the line before.
    uint32_t Text(int column, std::string_view cell);

    TRecordTexts& texts_;
    TSink sink_;
    std::vector<std::string> quoted_;  // cells of a line with quotes, reused
    uint32_t last_[3] = {0, 0, 0};
};

// The rows of the files that can hold lines of [from, to] (UTC seconds), in time order; a file
// whose name gives no day is always read.
TRecord ReadRecordFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to);
// Every record file of `dir`, in time order.
TRecord ReadRecord(const std::wstring& dir);
// The rows of one file's text added to `into` (header and malformed lines skipped, counted in
// BadLines), in file order.
void ParseRecordText(std::string_view text, TRecord& into);
// Sorts rows that are out of time order (a record put together by hand); equal times keep
// their order.
void SortRecordRows(std::vector<TRecordRow>& rows);
// The rows of [from, to] of rows in time order.
std::span<const TRecordRow> RecordRowsIn(const std::vector<TRecordRow>& rows, int64_t from,
                                         int64_t to);

// A fall-back to the block thermometer and what ended it.
struct TFallBack {
    int64_t Start = 0, End = 0;
    std::string EndedBy;  // "return", "setup ...", "reconfigure ...", "uninstall", or "" (still
                          // on the block)
};
// The fall-backs of rows in time order, a row at a time.
class TFallBackFinder {
  public:
    explicit TFallBackFinder(const TRecordTexts& texts) : texts_(texts) {}
    void Add(const TRecordRow& r);
    // The fall-backs; one still open ends at `lastUtc`, the time of the last row.
    std::vector<TFallBack> Finish(int64_t lastUtc);

  private:
    const TRecordTexts& texts_;
    std::vector<TFallBack> found_;
    bool open_ = false;
};
std::vector<TFallBack> FallBacks(std::span<const TRecordRow> rows, const TRecordTexts& texts);

// "2026-12-13T14:00:05+01:00" of a UTC second at `offset` minutes.
std::string RecordTimeOf(int64_t utc, int offset);
// "2026-12-13", "14:00:05" or "14:00", "+01:00": parts of a UTC second shown at `offset`.
std::string RecordDate(int64_t utc, int offset);
std::string RecordClock(int64_t utc, int offset, bool seconds);
std::string RecordOffsetText(int offset);

// "2026-12-13T14:00:05+01:00"; also "2026-12-13", "2026-12-13T14:00" and "2026-12-13 14:00:05",
// with or without an offset ("+01:00", "Z"); without one, `defaultOffset` applies.
bool ParseRecordTime(std::string_view text, int defaultOffset, int64_t& utc, int& offset);

// The "RECORD DAYS" value of a settings file as the option takes it (through its own look-up):
// the days the record is kept, 0 for no record. `warning` is set, and the default returned,
// for a value the option does not take as it is (not a number, negative).
int32_t RecordDaysSetting(const std::wstring& value, std::string& warning);
