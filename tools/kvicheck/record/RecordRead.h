#pragma once
// The option's record files (KVI-record-*.csv) read back: which files there are, what each one
// held, their lines as compact rows, and the times in them. A record is large (a line a second
// while the probe controls), so a line is parsed in place, without a string of its own, and a
// row keeps its control, event and note as numbers into a table of the few texts a record holds.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/KviText.h"  // FileNameOf
#include "control/KviRecordFormat.h"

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
    int Offset = 0;                             // minutes, local minus UTC, as the line says
    TRecordEventKind Kind = TRecordEventKind::None;
    bool ProbeControls = false;  // the control cell is "probe"
    bool HasProbe = false, ProbeValid = false, HasBlock = false;
};

// A record file, with the day its name gives (local date), or NO_RECORD_DAY.
constexpr int64_t NO_RECORD_DAY = INT64_MIN;
struct TRecordFile {
    std::wstring Path;
    int64_t Day = NO_RECORD_DAY;  // days since 1970-01-01
};

// What one file held, so that every file read is accounted for.
struct TRecordFileReport {
    enum class TState { Read, NotARecord, Unreadable };
    std::wstring Path;
    int64_t Day = NO_RECORD_DAY;
    TState State = TState::Read;
    std::string Why;             // NotARecord, Unreadable: the reason
    size_t Lines = 0;            // record lines read
    size_t BadLines = 0;         // lines that are not record lines
    size_t FirstBadLine = 0;     // the number of the first of them
    bool ByteOrderMark = false;  // the option writes none: another program saved the file
    bool Semicolons = false;     // ";" separators and decimal commas, as a spreadsheet saves
    bool CutShort = false;       // the last line ends without a line end and cannot be read
    // Whether the summary has to say more than the number of lines.
    bool Clean() const {
        return State == TState::Read && !BadLines && !ByteOrderMark && !Semicolons && !CutShort;
    }
};
// "not a record: empty", "re-saved by a spreadsheet ...", ...: what a file that is not clean
// makes the summary say, without its name; "" for a clean file.
std::string RecordFileNote(const TRecordFileReport& report);

struct TRecord {
    std::vector<TRecordRow> Rows;  // in time order
    TRecordTexts Texts;
    std::vector<TRecordFileReport> Files;  // in the order read
    int BadLines = 0;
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
    // The rows of one file's text, in file order; a byte-order mark, the header and empty lines
    // are skipped, malformed lines counted. A file a spreadsheet re-saved with ";" separators and
    // decimal commas is read as such. Says what the text held.
    TRecordFileReport Parse(std::string_view text);
    // The files that can hold lines of [from, to] (UTC seconds), in the order given; a file
    // whose name gives no day is always read. A file that cannot be read is reported, not
    // thrown.
    void ReadFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to);

    std::vector<TRecordFileReport> Files;  // of ReadFiles, in the order read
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
// The rows of one file's text added to `into`, in file order.
void ParseRecordText(std::string_view text, TRecord& into);
// Sorts rows that are out of time order (a record put together by hand); equal times keep
// their order.
void SortRecordRows(std::vector<TRecordRow>& rows);
// The rows of [from, to] of rows in time order.
std::span<const TRecordRow> RecordRowsIn(std::span<const TRecordRow> rows, int64_t from,
                                         int64_t to);

// The offsets from UTC that a record's lines carry, by time: what the clock of the measurement
// PC said, whatever the clock of the machine kvicheck runs on says.
class TRecordOffsets {
  public:
    explicit TRecordOffsets(int fallback = 0) : fallback_(fallback) {}
    // A line, in time order.
    void Add(int64_t utc, int offset);
    bool Empty() const { return changes_.empty(); }
    // The offset in force at `utc`: that of the last line at or before it, or the first line's.
    int At(int64_t utc) const;
    // The UTC second of a local time (seconds since 1970 as if local were UTC), read in the
    // offset in force at that instant. Of a local time that came twice (the hour the clocks go
    // back) the first; of one the clocks skipped, the offset before the change.
    int64_t Resolve(int64_t local) const;
    // The offsets in force over [from, to], in time order, each with when it took over.
    std::vector<std::pair<int64_t, int>> Within(int64_t from, int64_t to) const;

  private:
    int fallback_;
    std::vector<std::pair<int64_t, int>> changes_;  // (utc, offset) where the offset changed
};

// A fall-back to the block thermometer and what ended it.
struct TFallBack {
    int64_t Start = 0, End = 0;
    int StartOffset = 0, EndOffset = 0;  // as their lines say
    std::string EndedBy;  // "return", "setup ...", "reconfigure ...", "uninstall", "install" (a
                          // host that stopped without an uninstall), or "" (still on the block)
};
// The fall-backs of rows in time order, a row at a time.
class TFallBackFinder {
  public:
    explicit TFallBackFinder(const TRecordTexts& texts) : texts_(texts) {}
    void Add(const TRecordRow& r);
    // The fall-backs; one still open ends at `lastUtc`, the time of the last row.
    std::vector<TFallBack> Finish(int64_t lastUtc, int lastOffset);

  private:
    const TRecordTexts& texts_;
    std::vector<TFallBack> found_;
    bool open_ = false;
};
std::vector<TFallBack> FallBacks(std::span<const TRecordRow> rows, const TRecordTexts& texts);

// "2026-12-13T14:00:05+01:00" of a UTC second shown at `offset`.
std::string RecordTimeOf(int64_t utc, int offset);
// "2026-12-13", "14:00:05" or "14:00", "+01:00": parts of a UTC second shown at `offset`.
std::string RecordDate(int64_t utc, int offset);
std::string RecordClock(int64_t utc, int offset, bool seconds);
std::string RecordOffsetText(int offset);
// "8 s", "1 min 5 s", "3 h 28 min", "50 d 19 h".
std::string RecordDuration(int64_t seconds);

// A time of the command line: with an offset, as it says; without one, in the offset the
// record's lines carry at that instant (`offsets`).
bool ParseCommandTime(std::string_view text, const TRecordOffsets& offsets, int64_t& utc);
