#include "RecordSummary.h"

#include <algorithm>
#include <cstdio>

#include "Kvicheck.h"

namespace {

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

std::string JsonText(const std::string& s) {
    std::string j = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            j += '\\';
            j += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            j += b;
        } else {
            j += static_cast<char>(c);
        }
    }
    return j + "\"";
}

}  // namespace

TRecordSummary SummariseRecord(const TRecord& record, int64_t from, int64_t to) {
    TRecordSummary s;
    s.From = from;
    s.To = to;
    // The rows are in time order: the period is one run of them, looked at where it lies.
    const auto first = std::lower_bound(record.Rows.begin(), record.Rows.end(), from,
                                        [](const TRecordRow& r, int64_t t) { return r.Utc < t; });
    const auto last = std::upper_bound(first, record.Rows.end(), to,
                                       [](int64_t t, const TRecordRow& r) { return t < r.Utc; });
    const std::span<const TRecordRow> rows(record.Rows.data() + (first - record.Rows.begin()),
                                           static_cast<size_t>(last - first));
    s.Offset = rows.empty() ? 0 : rows.back().Offset;
    s.FallBacks = FallBacks(rows);
    bool installed = true;
    for (size_t k = 0; k < rows.size(); ++k) {
        const TRecordRow& r = rows[k];
        if (r.Event == "install") installed = true;
        if (r.Event == "uninstall") installed = false;
        // A monitoring reading: a probe value outside a validation.
        if (r.HasProbe && r.Event.rfind("validation", 0) != 0) {
            ++s.Readings;
            s.FailedReadings += !r.ProbeValid;
        }
        if (r.Event == "validation passed" || r.Event == "validation failed")
            s.Validations.push_back({r.Utc, r.Event, r.Note});
        if (r.Event.rfind("setup", 0) == 0 || r.Event.rfind("reconfigure", 0) == 0)
            s.Setups.push_back({r.Utc, r.Event, r.Note});
        if (installed && k + 1 < rows.size())
            (r.Control == "probe" ? s.ProbeSeconds : s.BlockSeconds) += rows[k + 1].Utc - r.Utc;
    }
    return s;
}

int SummaryStatus(const TRecordSummary& s) {
    for (const auto& v : s.Validations)
        if (v.Event == "validation failed") return KVICHECK_WARNINGS;
    return s.FallBacks.empty() ? KVICHECK_CLEAN : KVICHECK_WARNINGS;
}

void PrintRecordSummary(std::ostream& out, const TRecordSummary& s, bool json) {
    const int status = SummaryStatus(s);
    if (json) {
        out << "{\"schemaVersion\":1,\"from\":" << JsonText(RecordTimeOf(s.From, s.Offset))
            << ",\"to\":" << JsonText(RecordTimeOf(s.To, s.Offset)) << ",\"fallBacks\":[";
        for (size_t k = 0; k < s.FallBacks.size(); ++k) {
            const TFallBack& f = s.FallBacks[k];
            out << (k ? "," : "") << "{\"start\":" << JsonText(RecordTimeOf(f.Start, s.Offset))
                << ",\"seconds\":" << f.End - f.Start
                << ",\"endedBy\":" << (f.EndedBy.empty() ? "null" : JsonText(f.EndedBy)) << "}";
        }
        out << "],\"readings\":" << s.Readings << ",\"failedReadings\":" << s.FailedReadings
            << ",\"validations\":[";
        for (size_t k = 0; k < s.Validations.size(); ++k) {
            const auto& v = s.Validations[k];
            out << (k ? "," : "") << "{\"time\":" << JsonText(RecordTimeOf(v.Utc, s.Offset))
                << ",\"passed\":" << (v.Event == "validation passed" ? "true" : "false")
                << ",\"note\":" << JsonText(v.Note) << "}";
        }
        out << "],\"setups\":[";
        for (size_t k = 0; k < s.Setups.size(); ++k) {
            const auto& v = s.Setups[k];
            out << (k ? "," : "") << "{\"time\":" << JsonText(RecordTimeOf(v.Utc, s.Offset))
                << ",\"event\":" << JsonText(v.Event) << ",\"probe\":" << JsonText(v.Note) << "}";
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
