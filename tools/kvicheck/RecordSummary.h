#pragma once
// kvicheck record --summary: what happened in a period of the record, as text for a morning's
// look or as JSON, with an exit status a scheduled task can act on.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "RecordPlot.h"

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

TRecordSummary SummariseRecord(const TRecord& record, int64_t from, int64_t to);
// KVICHECK_WARNINGS for a fall-back or a failed validation, else KVICHECK_CLEAN.
int SummaryStatus(const TRecordSummary& summary);
void PrintRecordSummary(std::ostream& out, const TRecordSummary& summary, bool json);
