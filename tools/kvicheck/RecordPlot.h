#pragma once
// kvicheck --record DIR --plot FILE.svg: the option's record files (KVI-record-*.csv) read
// back and drawn as one picture: the probe temperature against time, the validations' block
// readings, the controlling thermometer as a band, each fall-back and return marked, gaps
// where the option was not installed, and a close-up of the readings around each fall-back.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TRecordRow {
    int64_t Utc = 0;  // seconds since 1970
    int Offset = 0;   // minutes, local minus UTC
    double Probe = 0, Block = 0;
    bool HasProbe = false, ProbeValid = false, HasBlock = false;
    std::string Control, Event, Note;
};

struct TRecord {
    std::vector<TRecordRow> Rows;  // in time order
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
// The rows of the files that can hold lines of [from, to] (UTC seconds), in time order; a file
// whose name gives no day is always read.
TRecord ReadRecordFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to);
// Every record file of `dir`, in time order.
TRecord ReadRecord(const std::wstring& dir);
// The rows of one file's text (header and malformed lines skipped, counted in BadLines).
void ParseRecordText(std::string_view text, TRecord& into);

// A fall-back to the block thermometer and what ended it.
struct TFallBack {
    int64_t Start = 0, End = 0;
    std::string EndedBy;  // "return", "setup", "uninstall", or "" (still on the block)
};
std::vector<TFallBack> FallBacks(std::span<const TRecordRow> rows);

// "2026-12-13T14:00:05+01:00" of a UTC second at `offset` minutes.
std::string RecordTimeOf(int64_t utc, int offset);

// "2026-12-13T14:00:05+01:00"; also "2026-12-13", "2026-12-13T14:00" and "2026-12-13 14:00:05",
// with or without an offset ("+01:00", "Z"); without one, `defaultOffset` applies.
bool ParseRecordTime(const std::string& text, int defaultOffset, int64_t& utc, int& offset);

// The picture of [from, to] (UTC seconds), times shown at `offset` minutes.
std::string RecordSvg(const TRecord& record, int64_t from, int64_t to, int offset,
                      const std::string& title);

// The "RECORD DAYS" value of a settings file as the option takes it (through its own look-up):
// the days the record is kept, 0 for no record. `warning` is set, and the default returned,
// for a value the option does not take as it is (not a number, negative).
int32_t RecordDaysSetting(const std::wstring& value, std::string& warning);

// True when the arguments ask for the record's picture.
bool IsRecordCommand(const std::vector<std::wstring>& args);
// kvicheck --record DIR --plot FILE.svg [--from TIME] [--to TIME]: 0 written, 2 otherwise.
int RunRecordPlot(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);
