#pragma once
// kvicheck record --summary: what happened in a period of the record and what the record lacks,
// as text for a morning's look or as JSON, with an exit status a scheduled task can act on.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RecordRead.h"
#include "RecordTimeline.h"

// The summary's JSON layout; raised whenever a field changes meaning or goes away.
constexpr int RECORD_SUMMARY_SCHEMA_VERSION = 2;

struct TRecordSummary {
    struct TEventAt {
        int64_t Utc = 0;
        int Offset = 0;  // as its line says
        std::string Event, Note;
    };
    // A period that runs to now whose newest line is older than RECORD_STALE_SECONDS while the
    // option was installed.
    struct TStale {
        int64_t Newest = 0;
        int Offset = 0;
        int64_t Age = 0;
        bool Monitoring = false;
    };
    int64_t From = 0, To = 0;
    int FromOffset = 0, ToOffset = 0;  // in force then
    bool ToNow = false;
    std::vector<TRecordFileReport> Files;  // every file read
    std::vector<TRecordGap> Gaps;          // in the period; a stale record's end is not one
    std::optional<TStale> Stale;
    std::vector<TFallBack> FallBacks;         // that started in the period
    size_t Readings = 0, FailedReadings = 0;  // monitoring readings of the probe
    std::vector<TEventAt> Validations, Setups, Dropped;
    std::array<int64_t, 4> Seconds{};  // of the period, by TTimelineState
};

// The summary of [from, to], a row at a time: no row is kept, so a month of record costs no
// more memory than a day. It takes every row read, those around the period too, for the state
// the period starts in and the gaps across its ends.
class TRecordSummariser {
  public:
    TRecordSummariser(const TRecordTexts& texts, int64_t from, int64_t to);
    // The rows, in time order.
    void Add(const TRecordRow& r);
    // `files`: the files read. `now`: when the period runs to now, which makes an old newest
    // line stale.
    TRecordSummary Finish(const std::vector<TRecordFileReport>& files, std::optional<int64_t> now);

  private:
    const TRecordTexts& texts_;
    TRecordSummary s_;
    TRecordTimeline timeline_;
    TRecordOffsets offsets_;
    TFallBackFinder fallBacks_;
};

TRecordSummary SummariseRecord(const TRecord& record, int64_t from, int64_t to,
                               std::optional<int64_t> now);
// KVICHECK_WARNINGS for anything to look at (a fall-back, a failed validation, a gap, a stale
// record, a file not read as the option wrote it, lines the option dropped), else
// KVICHECK_CLEAN.
int SummaryStatus(const TRecordSummary& summary);
void PrintRecordSummary(std::ostream& out, const TRecordSummary& summary, bool json);
