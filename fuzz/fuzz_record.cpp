// The record's reader on any bytes, as a person or a program may leave a record file, and what
// kvicheck makes of the rows: every row's time reads back as written, the file's account adds
// up, the timeline covers its period once, and the summary and the picture are drawn.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "record/RecordPlot.h"
#include "record/RecordRead.h"
#include "record/RecordSummary.h"
#include "record/RecordTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte: whether the picture is drawn, and where the period lies around the rows.
    const uint8_t how = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    TRecord record;
    size_t handed = 0;
    TRecordReader reader(record.Texts, [&](const TRecordRow& r) {
        ++handed;
        record.Rows.push_back(r);
    });
    const TRecordFileReport file = reader.Parse(text);
    // Every row handed on is a record line of the account; a file with none is no record.
    if (file.Lines != handed) std::abort();
    if ((file.State == TRecordFileReport::TState::Read) != (handed > 0)) std::abort();
    if (file.BadLines && !file.FirstBadLine) std::abort();
    if (!file.Clean() && RecordFileNote(file).empty()) std::abort();

    // A row's time, written again, reads back as the same second and offset.
    for (const TRecordRow& r : record.Rows) {
        TRecordTimeText t;
        if (!ParseRecordTime(RecordTimeText(r.Utc, r.Offset), t) || !t.Offset ||
            *t.Offset != r.Offset || t.Local - int64_t{r.Offset} * 60 != r.Utc)
            std::abort();
        if (r.Kind != RecordEventKind(record.Texts[r.Event])) std::abort();
    }
    SortRecordRows(record.Rows);
    record.Files.push_back(file);
    if (record.Rows.empty()) return 0;

    // The period: around the rows, by the first byte.
    const int64_t first = record.Rows.front().Utc, last = record.Rows.back().Utc;
    const int64_t from = first - (how & 2 ? 3600 : 0), to = last + (how & 4 ? 86400 : 0);
    TRecordTimeline timeline;
    TRecordOffsets offsets;
    for (const TRecordRow& r : record.Rows) {
        timeline.Add(r);
        offsets.Add(r.Utc, r.Offset);
    }
    timeline.Finish(from, to, {}, offsets);
    // The stretches follow one another from `from` to `to`, and their seconds add up.
    const auto& stretches = timeline.Stretches();
    int64_t at = from;
    for (const TRecordStretch& s : stretches) {
        if (s.From != at || s.To <= s.From) std::abort();
        at = s.To;
    }
    if (to > from && at != to) std::abort();
    const auto seconds = timeline.Seconds(from, to);
    int64_t total = 0;
    for (int64_t s : seconds)
        total += s;
    if (total != to - from) std::abort();
    for (const TRecordGap& g : timeline.Gaps())
        if (g.End < g.Start) std::abort();

    std::ostringstream out;
    const TRecordSummary summary =
        SummariseRecord(record, from, to, how & 8 ? std::optional<int64_t>(to) : std::nullopt);
    PrintRecordSummary(out, summary, false);
    PrintRecordSummary(out, summary, true);
    // The picture costs more: small inputs only.
    if ((how & 1) && size < 8192) {
        const std::string svg = RecordSvg(record, from, to, "fuzz");
        if (svg.find("</svg>") == std::string::npos) std::abort();
    }
    return 0;
}
