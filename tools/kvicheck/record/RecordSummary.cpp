/*
 * Reduces time-ordered record rows to what happened in one period, then gives that out as text,
 * JSON or an exit status. SummariseRecord hands each row to a TRecordSummariser, whose Add feeds
 * the timeline, the offsets and the fall-back finder before it counts what lies inside the period.
 * Finish closes the timeline first, because the gaps and seconds it copies out are complete only
 * then. The printers and SummaryStatus work from the finished TRecordSummary alone, so text, JSON
 * and status rest on the same data.
 */
#include "RecordSummary.h"

#include <algorithm>

#include "Kvicheck.h"
#include "Json.h"
#include "Plural.h"
#include "core/KviText.h"

namespace {

// Goes by the event text, since TEventAt keeps no kind; s.Validations holds passed and failed ones
// together.
size_t FailedValidations(const TRecordSummary& s) {
    return static_cast<size_t>(
        std::count_if(s.Validations.begin(), s.Validations.end(),
                      [](const auto& v) { return v.Event == RECORD_VALIDATION_FAILED; }));
}

size_t FilesNotClean(const TRecordSummary& s) {
    return static_cast<size_t>(
        std::count_if(s.Files.begin(), s.Files.end(), [](const auto& f) { return !f.Clean(); }));
}

std::string JsonTime(int64_t utc, int offset) {
    return JsonUtf8(RecordTimeOf(utc, offset));
}

const char* FileStateWord(TRecordFileReport::TState state) {
    switch (state) {
        case TRecordFileReport::TState::Read:
            return "read";
        case TRecordFileReport::TState::NotARecord:
            return "not a record";
        case TRecordFileReport::TState::Unreadable:
            return "unreadable";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new state has no word here.
    return "";
}

std::string StaleText(const TRecordSummary::TStale& st) {
    return "stale: the newest line, " + RecordTimeOf(st.Newest, st.Offset) + ", is " +
           RecordDuration(st.Age) + " old, and the option was installed" +
           (st.Monitoring ? " and monitoring the probe" : " (no probe monitored)") +
           ": the option or the host stopped writing";
}

// Builds the object by hand on one line. Every key is written whatever the data: an absent value
// becomes null and an empty list []. In each array the comma goes before every element but the
// first, so none trails.
void PrintSummaryJson(std::ostream& out, const TRecordSummary& s) {
    out << "{\"schemaVersion\":" << RECORD_SUMMARY_SCHEMA_VERSION
        << ",\"from\":" << JsonTime(s.From, s.FromOffset)
        << ",\"to\":" << JsonTime(s.To, s.ToOffset) << ",\"toNow\":" << (s.ToNow ? "true" : "false")
        << ",\"files\":[";
    for (size_t k = 0; k < s.Files.size(); ++k) {
        const TRecordFileReport& f = s.Files[k];
        // Semicolons or a byte order mark is enough alone to make `resaved` true. A clean file's
        // note is null rather than an empty string.
        out << (k ? "," : "") << "{\"name\":" << Json(FileNameOf(f.Path))
            << ",\"state\":" << JsonUtf8(FileStateWord(f.State)) << ",\"lines\":" << f.Lines
            << ",\"badLines\":" << f.BadLines
            << ",\"resaved\":" << (f.Semicolons || f.ByteOrderMark ? "true" : "false")
            << ",\"cutShort\":" << (f.CutShort ? "true" : "false")
            << ",\"note\":" << (f.Clean() ? "null" : JsonUtf8(RecordFileNote(f))) << "}";
    }
    out << "],\"stale\":";
    if (s.Stale)
        out << "{\"newest\":" << JsonTime(s.Stale->Newest, s.Stale->Offset)
            << ",\"seconds\":" << s.Stale->Age
            << ",\"monitoring\":" << (s.Stale->Monitoring ? "true" : "false") << "}";
    else
        out << "null";
    out << ",\"gaps\":[";
    for (size_t k = 0; k < s.Gaps.size(); ++k) {
        // `seconds` is the gap's whole length, even where it reaches outside the period, while
        // noDataSeconds is clipped. A gap from 100 to 200 in a period starting at 150 shows 100
        // here but adds only 50 there.
        const TRecordGap& g = s.Gaps[k];
        out << (k ? "," : "") << "{\"start\":" << JsonTime(g.Start, g.StartOffset)
            << ",\"end\":" << JsonTime(g.End, g.EndOffset) << ",\"seconds\":" << g.End - g.Start
            << ",\"cause\":" << JsonUtf8(GapCauseWord(g.Cause))
            << ",\"text\":" << JsonUtf8(GapText(g)) << "}";
    }
    out << "],\"fallBacks\":[";
    for (size_t k = 0; k < s.FallBacks.size(); ++k) {
        const TFallBack& f = s.FallBacks[k];
        out << (k ? "," : "") << "{\"start\":" << JsonTime(f.Start, f.StartOffset)
            << ",\"seconds\":" << f.End - f.Start
            << ",\"endedBy\":" << (f.EndedBy.empty() ? "null" : JsonUtf8(f.EndedBy)) << "}";
    }
    out << "],\"readings\":" << s.Readings << ",\"failedReadings\":" << s.FailedReadings
        << ",\"validations\":[";
    for (size_t k = 0; k < s.Validations.size(); ++k) {
        const auto& v = s.Validations[k];
        out << (k ? "," : "") << "{\"time\":" << JsonTime(v.Utc, v.Offset)
            << ",\"passed\":" << (v.Event == RECORD_VALIDATION_PASSED ? "true" : "false")
            << ",\"note\":" << JsonUtf8(v.Note) << "}";
    }
    out << "],\"setups\":[";
    for (size_t k = 0; k < s.Setups.size(); ++k) {
        const auto& v = s.Setups[k];
        out << (k ? "," : "") << "{\"time\":" << JsonTime(v.Utc, v.Offset)
            << ",\"event\":" << JsonUtf8(v.Event) << ",\"probe\":" << JsonUtf8(v.Note) << "}";
    }
    out << "],\"linesDropped\":[";
    for (size_t k = 0; k < s.Dropped.size(); ++k) {
        const auto& v = s.Dropped[k];
        out << (k ? "," : "") << "{\"time\":" << JsonTime(v.Utc, v.Offset)
            << ",\"note\":" << JsonUtf8(v.Note) << "}";
    }
    const auto& t = s.Seconds;
    out << "],\"probeSeconds\":" << t[size_t(TTimelineState::Probe)]
        << ",\"blockSeconds\":" << t[size_t(TTimelineState::Block)]
        << ",\"notInstalledSeconds\":" << t[size_t(TTimelineState::NotInstalled)]
        << ",\"noDataSeconds\":" << t[size_t(TTimelineState::NoData)]
        << ",\"status\":" << SummaryStatus(s) << "}\n";
}

}  // namespace

// The texts are held by reference and must outlive the summariser.
TRecordSummariser::TRecordSummariser(const TRecordTexts& texts, int64_t from, int64_t to)
    : texts_(texts), fallBacks_(texts) {
    s_.From = from;
    s_.To = to;
}

void TRecordSummariser::Add(const TRecordRow& r) {
    // These three take the row before the period test: a row ahead of From sets the state the
    // period opens in, and one after To closes a stretch or gap that crosses its end.
    timeline_.Add(r);
    offsets_.Add(r.Utc, r.Offset);
    fallBacks_.Add(r);
    // Both ends are inclusive: a row exactly at From or To counts.
    if (r.Utc < s_.From || r.Utc > s_.To) return;
    // A monitoring reading: a probe value outside a validation.
    if (r.HasProbe && !IsValidationEvent(r.Kind)) {
        // A failed reading counts in both totals, so Readings minus FailedReadings gives the valid
        // ones.
        ++s_.Readings;
        s_.FailedReadings += !r.ProbeValid;
    }
    // The row refers to its texts through texts_; they are copied into strings here, so the
    // summary does not depend on the record's texts afterwards.
    const TRecordSummary::TEventAt at{r.Utc, r.Offset, texts_[r.Event], texts_[r.Note]};
    if (r.Kind == TRecordEventKind::ValidationPassed ||
        r.Kind == TRecordEventKind::ValidationFailed)
        s_.Validations.push_back(at);
    if (IsSetupEvent(r.Kind)) s_.Setups.push_back(at);
    if (r.Kind == TRecordEventKind::LinesDropped) s_.Dropped.push_back(at);
}

// To be called once, after the last Add: it closes the timeline and moves the summary out, which
// leaves the summariser spent.
TRecordSummary TRecordSummariser::Finish(const std::vector<TRecordFileReport>& files,
                                         std::optional<int64_t> now) {
    auto& s = s_;
    s.ToNow = now.has_value();
    s.Files = files;
    // With rows, the timeline is closed over the period widened to take in every row, so its ends
    // are judged against the real first and last lines. With none, first and last are still 0 and
    // would stretch it back to the epoch, so the period is used as it is.
    const bool any = timeline_.Any();
    timeline_.Finish(any ? std::min(s.From, timeline_.FirstUtc()) : s.From,
                     any ? std::max(s.To, timeline_.LastUtc()) : s.To, files, offsets_);
    // Looked up only now, when every row has added its offset.
    s.FromOffset = offsets_.At(s.From);
    s.ToOffset = offsets_.At(s.To);
    if (now && any && timeline_.Installed() && *now - timeline_.LastUtc() > RECORD_STALE_SECONDS)
        s.Stale = TRecordSummary::TStale{timeline_.LastUtc(), timeline_.LastOffset(),
                                         *now - timeline_.LastUtc(), timeline_.Monitoring()};
    for (const TRecordGap& g : timeline_.Gaps()) {
        // A gap that only touches the period is left out: 100 to 200 does not count for a period
        // starting at 200. A gap of no length, as from two installs in the same second, would fail
        // that strict test at the period's edge, so it is tested as a moment, ends included.
        const bool inside = g.Start == g.End ? g.Start >= s.From && g.Start <= s.To
                                             : g.Start < s.To && g.End > s.From;
        // A stale record's end is said once, as stale.
        if (inside && !(s.Stale && g.Cause == TGapCause::RecordEnds)) s.Gaps.push_back(g);
    }
    // Clipped to the period, unlike the gaps, which are kept whole.
    s.Seconds = timeline_.Seconds(s.From, s.To);
    // The last line's time is passed for a fall-back still open there. One that began before From
    // is not listed, even if it runs into the period.
    for (const TFallBack& f : fallBacks_.Finish(timeline_.LastUtc(), timeline_.LastOffset()))
        if (f.Start >= s.From && f.Start <= s.To) s.FallBacks.push_back(f);
    // s_ is a member, so without the move the whole summary would be copied.
    return std::move(s_);
}

TRecordSummary SummariseRecord(const TRecord& record, int64_t from, int64_t to,
                               std::optional<int64_t> now) {
    TRecordSummariser summariser(record.Texts, from, to);
    for (const TRecordRow& r : record.Rows)
        summariser.Add(r);
    return summariser.Finish(record.Files, now);
}

// Failed readings alone do not raise the status. The conditions match those that fill `look` in
// PrintRecordSummary; change both together, or the text could say there is nothing to act on while
// the status warns.
int SummaryStatus(const TRecordSummary& s) {
    const bool look = !s.FallBacks.empty() || FailedValidations(s) > 0 || !s.Gaps.empty() ||
                      s.Stale || FilesNotClean(s) > 0 || !s.Dropped.empty();
    return look ? KVICHECK_WARNINGS : KVICHECK_CLEAN;
}

void PrintRecordSummary(std::ostream& out, const TRecordSummary& s, bool json) {
    if (json) {
        PrintSummaryJson(out, s);
        return;
    }
    out << "record from " << RecordTimeOf(s.From, s.FromOffset) << " to "
        << RecordTimeOf(s.To, s.ToOffset) << (s.ToNow ? " (now)" : "") << "\n";
    // Counts every file given, including those that turned out unreadable or not a record.
    out << "files read: " << s.Files.size() << "\n";
    for (const TRecordFileReport& f : s.Files) {
        out << "  " << Utf8(FileNameOf(f.Path)) << ": ";
        // A line count is shown only for a file read as a record; for the others the note stands
        // alone.
        if (f.State == TRecordFileReport::TState::Read) {
            out << Counted(f.Lines, "line");
            if (!f.Clean()) out << "; ";
        }
        out << RecordFileNote(f) << "\n";
    }
    if (s.Stale) out << StaleText(*s.Stale) << "\n";
    out << "gaps in the record: " << s.Gaps.size() << "\n";
    for (const TRecordGap& g : s.Gaps)
        out << "  " << RecordTimeOf(g.Start, g.StartOffset) << " to "
            << RecordTimeOf(g.End, g.EndOffset) << " (" << RecordDuration(g.End - g.Start)
            << "): " << GapText(g) << "\n";
    out << "fall-backs to the block thermometer: " << s.FallBacks.size() << "\n";
    for (const TFallBack& f : s.FallBacks)
        out << "  " << RecordTimeOf(f.Start, f.StartOffset) << " for "
            << RecordDuration(f.End - f.Start)
            << (f.EndedBy.empty() ? " (still on the block at the end)"
                                  : " (ended by " + f.EndedBy + ")")
            << "\n";
    out << "probe readings: " << s.Readings << ", failed: " << s.FailedReadings << "\n";
    out << "validations: " << s.Validations.size() << "\n";
    for (const auto& v : s.Validations)
        out << "  " << RecordTimeOf(v.Utc, v.Offset) << " " << v.Event << " (" << v.Note << ")\n";
    out << "setups: " << s.Setups.size() << "\n";
    for (const auto& v : s.Setups)
        out << "  " << RecordTimeOf(v.Utc, v.Offset) << " " << v.Event
            << (v.Note.empty() ? "" : ", probe " + v.Note) << "\n";
    if (!s.Dropped.empty()) {
        out << "lines dropped by the option while it could not write: " << s.Dropped.size() << "\n";
        for (const auto& v : s.Dropped)
            out << "  " << RecordTimeOf(v.Utc, v.Offset) << " " << v.Note << "\n";
    }
    const auto& t = s.Seconds;
    out << "control: probe " << RecordDuration(t[size_t(TTimelineState::Probe)]) << ", block "
        << RecordDuration(t[size_t(TTimelineState::Block)]) << "; not installed "
        << RecordDuration(t[size_t(TTimelineState::NotInstalled)]) << "; no data "
        << RecordDuration(t[size_t(TTimelineState::NoData)]) << "\n";
    // One phrase for each condition of SummaryStatus, so an empty list goes with KVICHECK_CLEAN.
    std::vector<std::string> look;
    if (!s.FallBacks.empty()) look.push_back(Counted(s.FallBacks.size(), "fall-back"));
    if (const size_t n = FailedValidations(s)) look.push_back(Counted(n, "failed validation"));
    if (!s.Gaps.empty()) look.push_back(Counted(s.Gaps.size(), "gap"));
    if (s.Stale) look.push_back("a stale record");
    // Gives "1 file not read as the option wrote it", or "2 files not read as the option wrote
    // them".
    if (const size_t n = FilesNotClean(s))
        look.push_back(Counted(n, "file") + " not read as the option wrote " +
                       (n == 1 ? "it" : "them"));
    if (!s.Dropped.empty()) look.push_back("lines the option dropped");
    if (look.empty()) {
        out << "nothing to act on\n";
        return;
    }
    out << "to look at: ";
    for (size_t k = 0; k < look.size(); ++k)
        out << (k ? ", " : "") << look[k];
    out << "\n";
}
