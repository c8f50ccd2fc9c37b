/*
 * Condenses the rows of a period into one TRecordSummary and prints it as JSON or as text.
 * TRecordSummariser takes rows one at a time through Add, which needs them in time order because
 * each row closes the time span of the one before; Finish then completes the fall-backs and hands
 * the result over. SummariseRecord does this for a record held in memory. SummaryStatus reduces a
 * summary to a status code, which PrintRecordSummary reports in both forms.
 */
#include "RecordSummary.h"

#include <cstdio>

#include "Kvicheck.h"
#include "KvicheckOutput.h"

namespace {

// What is below the smaller unit is cut, not rounded: 90 gives "1 min 30 s", 3661 gives "1 h 1
// min".
std::string Duration(int64_t s) {
    char b[40];
    if (s < 60)
        std::snprintf(b, sizeof b, "%d s", static_cast<int>(s));
    else if (s < 3600)
        std::snprintf(b, sizeof b, "%d min %d s", static_cast<int>(s / 60),
                      static_cast<int>(s % 60));
    else
        std::snprintf(b, sizeof b, "%d h %d min", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60));
    return b;
}

}  // namespace

// `texts` must be the table the rows were read with, since Add looks up their event and note
// numbers in it.
TRecordSummariser::TRecordSummariser(const TRecordTexts& texts, int64_t from, int64_t to)
    : texts_(texts), fallBacks_(texts) {
    s_.From = from;
    s_.To = to;
}

void TRecordSummariser::Add(const TRecordRow& r) {
    // A row's control counts from its own time to the next row's.
    if (any_ && lastInstalled_)
        (lastProbe_ ? s_.ProbeSeconds : s_.BlockSeconds) += r.Utc - lastUtc_;
    fallBacks_.Add(r);
    if (r.Kind == TRecordEventKind::Install) installed_ = true;
    if (r.Kind == TRecordEventKind::Uninstall) installed_ = false;
    // A monitoring reading: a probe value outside a validation.
    if (r.HasProbe && !IsValidationEvent(r.Kind)) {
        ++s_.Readings;
        s_.FailedReadings += !r.ProbeValid;
    }
    // Only the two outcomes are listed; the single reading steps of a validation are not.
    if (r.Kind == TRecordEventKind::ValidationPassed ||
        r.Kind == TRecordEventKind::ValidationFailed)
        s_.Validations.push_back({r.Utc, texts_[r.Event], texts_[r.Note]});
    if (IsSetupEvent(r.Kind)) s_.Setups.push_back({r.Utc, texts_[r.Event], texts_[r.Note]});
    any_ = true;
    lastUtc_ = r.Utc;
    // Taken after installed_ has changed, so the time after an install row counts and the time
    // after an uninstall row does not.
    lastInstalled_ = installed_;
    lastProbe_ = r.ProbeControls;
    // The last row's offset wins, and the whole summary is printed with it, even times recorded
    // under another offset.
    s_.Offset = r.Offset;
}

TRecordSummary TRecordSummariser::Finish() {
    // An open fall-back ends at the last row seen, not at the end of the period.
    s_.FallBacks = fallBacks_.Finish(lastUtc_);
    return std::move(s_);
}

TRecordSummary SummariseRecord(const TRecord& record, int64_t from, int64_t to) {
    TRecordSummariser summariser(record.Texts, from, to);
    // The rows are in time order: the period is one run of them, looked at where it lies.
    for (const TRecordRow& r : RecordRowsIn(record.Rows, from, to))
        summariser.Add(r);
    return summariser.Finish();
}

int SummaryStatus(const TRecordSummary& s) {
    // Failed readings alone do not raise the status; a failed validation or a fall-back does.
    for (const auto& v : s.Validations)
        if (v.Event == "validation failed") return KVICHECK_WARNINGS;
    return s.FallBacks.empty() ? KVICHECK_CLEAN : KVICHECK_WARNINGS;
}

void PrintRecordSummary(std::ostream& out, const TRecordSummary& s, bool json) {
    const int status = SummaryStatus(s);
    if (json) {
        out << "{\"schemaVersion\":1,\"from\":" << JsonUtf8(RecordTimeOf(s.From, s.Offset))
            << ",\"to\":" << JsonUtf8(RecordTimeOf(s.To, s.Offset)) << ",\"fallBacks\":[";
        for (size_t k = 0; k < s.FallBacks.size(); ++k) {
            // A null endedBy means the fall-back was still open, and its seconds then run to the
            // last row.
            const TFallBack& f = s.FallBacks[k];
            out << (k ? "," : "") << "{\"start\":" << JsonUtf8(RecordTimeOf(f.Start, s.Offset))
                << ",\"seconds\":" << f.End - f.Start
                << ",\"endedBy\":" << (f.EndedBy.empty() ? "null" : JsonUtf8(f.EndedBy)) << "}";
        }
        out << "],\"readings\":" << s.Readings << ",\"failedReadings\":" << s.FailedReadings
            << ",\"validations\":[";
        for (size_t k = 0; k < s.Validations.size(); ++k) {
            const auto& v = s.Validations[k];
            out << (k ? "," : "") << "{\"time\":" << JsonUtf8(RecordTimeOf(v.Utc, s.Offset))
                << ",\"passed\":" << (v.Event == "validation passed" ? "true" : "false")
                << ",\"note\":" << JsonUtf8(v.Note) << "}";
        }
        out << "],\"setups\":[";
        // A setup row's note is given as the probe. The text form leaves it out when empty, while
        // this form keeps the field.
        for (size_t k = 0; k < s.Setups.size(); ++k) {
            const auto& v = s.Setups[k];
            out << (k ? "," : "") << "{\"time\":" << JsonUtf8(RecordTimeOf(v.Utc, s.Offset))
                << ",\"event\":" << JsonUtf8(v.Event) << ",\"probe\":" << JsonUtf8(v.Note) << "}";
        }
        out << "],\"probeSeconds\":" << s.ProbeSeconds << ",\"blockSeconds\":" << s.BlockSeconds
            << ",\"status\":" << status << "}\n";
        return;
    }
    out << "record from " << RecordTimeOf(s.From, s.Offset) << " to "
        << RecordTimeOf(s.To, s.Offset) << "\n";
    out << "fall-backs to the block thermometer: " << s.FallBacks.size() << "\n";
    for (const TFallBack& f : s.FallBacks)
        out << "  " << RecordTimeOf(f.Start, s.Offset) << " for " << Duration(f.End - f.Start)
            << (f.EndedBy.empty() ? " (still on the block at the end)"
                                  : " (ended by " + f.EndedBy + ")")
            << "\n";
    out << "probe readings: " << s.Readings << ", failed: " << s.FailedReadings << "\n";
    out << "validations: " << s.Validations.size() << "\n";
    for (const auto& v : s.Validations)
        out << "  " << RecordTimeOf(v.Utc, s.Offset) << " " << v.Event << " (" << v.Note << ")\n";
    out << "setups: " << s.Setups.size() << "\n";
    for (const auto& v : s.Setups)
        out << "  " << RecordTimeOf(v.Utc, s.Offset) << " " << v.Event
            << (v.Note.empty() ? "" : ", probe " + v.Note) << "\n";
    out << "control: probe " << Duration(s.ProbeSeconds) << ", block " << Duration(s.BlockSeconds)
        << "\n";
    out << (status == KVICHECK_CLEAN ? "nothing to act on\n"
                                     : "to look at: fall-backs or failed validations\n");
}
