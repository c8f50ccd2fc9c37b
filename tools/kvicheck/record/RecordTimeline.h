#pragma once
// What the record says of each moment: the option not installed, installed with the probe or
// the block thermometer in control, or no data: a stretch the record should hold lines of and
// does not. Built a row at a time; a month of record makes a few stretches, one a switch.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "RecordRead.h"

// While the probe is monitored the option writes a line every tick, a second apart (three after
// a switch's wait); no line for longer than this is a gap.
constexpr int64_t RECORD_GAP_SECONDS = 30;
// Plain readings reach the file a minute at a time; while the option is installed, a newest line
// older than this means that the record has stopped.
constexpr int64_t RECORD_STALE_SECONDS = 5 * 60;

enum class TTimelineState : uint8_t { NotInstalled, Probe, Block, NoData };

// Why the record has no data for a while.
enum class TGapCause : uint8_t {
    NoUninstall,   // an install with no uninstall before it
    Silent,        // no line for longer than RECORD_GAP_SECONDS while the probe was monitored
    Unread,        // the day of a file that could not be read as a record
    RecordStarts,  // before the record's first line, which is no install
    RecordEnds,    // after the record's last line, while the option was installed
};

struct TRecordStretch {
    int64_t From = 0, To = 0;
    TTimelineState State = TTimelineState::NoData;
};

struct TRecordGap {
    int64_t Start = 0, End = 0;
    int StartOffset = 0, EndOffset = 0;  // of the lines at its ends
    TGapCause Cause = TGapCause::Silent;
    std::wstring File;  // Unread: the file's name
};
// "the option or the host stopped without an uninstall", ...
std::string GapText(const TRecordGap& gap);
// "no uninstall", "silent", "unread", "record starts", "record ends": the JSON's word.
const char* GapCauseWord(TGapCause cause);

class TRecordTimeline {
  public:
    // The rows, in time order.
    void Add(const TRecordRow& r);
    // Ends the timeline over [begin, end]: before the first row no data (not installed when it
    // is an install), after the last its state for RECORD_STALE_SECONDS and then no data while
    // the option was installed. Each day of `files` that could not be read as a record is no
    // data, its bounds read in `offsets`.
    void Finish(int64_t begin, int64_t end, const std::vector<TRecordFileReport>& files,
                const TRecordOffsets& offsets);

    const std::vector<TRecordStretch>& Stretches() const { return stretches_; }
    // In time order.
    const std::vector<TRecordGap>& Gaps() const { return gaps_; }
    // Seconds of each state (by TTimelineState) within [from, to].
    std::array<int64_t, 4> Seconds(int64_t from, int64_t to) const;

    bool Any() const { return any_; }
    int64_t FirstUtc() const { return first_; }
    int64_t LastUtc() const { return last_; }
    int LastOffset() const { return lastOffset_; }
    // After the last row: the option installed, the probe monitored (a line due every tick).
    bool Installed() const { return installed_; }
    bool Monitoring() const { return monitoring_; }

  private:
    void Push(int64_t from, int64_t to, TTimelineState state);
    void Paint(int64_t from, int64_t to, TTimelineState state);

    std::vector<TRecordStretch> stretches_;
    std::vector<TRecordGap> gaps_;
    // Silent gaps of this installation that a "lines dropped" line may yet explain: the option
    // thinned what it held while it could not write, so its late lines are far apart.
    struct TPending {
        size_t stretch;
        TTimelineState state;
    };
    std::vector<TPending> pending_;
    bool any_ = false, firstInstall_ = false;
    int64_t first_ = 0, last_ = 0;
    int firstOffset_ = 0, lastOffset_ = 0;
    // A record that starts without an install line starts installed.
    bool installed_ = true, monitoring_ = false, probe_ = false;
};
