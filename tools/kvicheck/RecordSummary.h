#pragma once
// kvicheck record --summary: what happened in a period of the record, as text for a morning's
// look or as JSON, with an exit status a scheduled task can act on.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "RecordRead.h"

struct TRecordSummary {
    struct TEventAt {
        int64_t Utc = 0;
        std::string Event, Note;
    };
    int64_t From = 0, To = 0;
    int Offset = 0;  // minutes, the record's last in the period
    std::vector<TFallBack> FallBacks;
    size_t Readings = 0, FailedReadings = 0;  // monitoring readings of the probe
    std::vector<TEventAt> Validations, Setups;
    int64_t ProbeSeconds = 0, BlockSeconds = 0;  // in control while the option was installed
};

// The summary of [from, to], a row at a time: no row is kept, so a month of record costs no
// more memory than a day.
class TRecordSummariser {
  public:
    TRecordSummariser(const TRecordTexts& texts, int64_t from, int64_t to);
    // The rows of the period, in time order.
    void Add(const TRecordRow& r);
    TRecordSummary Finish();

  private:
    const TRecordTexts& texts_;
    TRecordSummary s_;
    TFallBackFinder fallBacks_;
    bool installed_ = true;
    bool any_ = false;
    // The row before: its time, and whether its second counts and for which thermometer.
    int64_t lastUtc_ = 0;
    bool lastInstalled_ = false, lastProbe_ = false;
};

TRecordSummary SummariseRecord(const TRecord& record, int64_t from, int64_t to);
// KVICHECK_WARNINGS for a fall-back or a failed validation, else KVICHECK_CLEAN.
int SummaryStatus(const TRecordSummary& summary);
void PrintRecordSummary(std::ostream& out, const TRecordSummary& summary, bool json);
