#include "RecordCommand.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "Kvicheck.h"
#include "Options.h"
#include "Plural.h"
#include "RecordArgs.h"
#include "RecordOpenMetrics.h"
#include "RecordPlot.h"
#include "RecordRead.h"
#include "RecordSummary.h"
#include "control/KviRecordFormat.h"
#include "core/KviErrors.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Half the range of the type, so that a day or an offset can still be added or subtracted without
// overflow.
constexpr int64_t EVER_FROM = std::numeric_limits<int64_t>::min() / 2;
constexpr int64_t EVER_TO = std::numeric_limits<int64_t>::max() / 2;
// A file's day is local, and local time is at most 14 hours from UTC.
constexpr int64_t MAX_OFFSET = 14 * 3600;

// Rounds towards the past, where plain division rounds towards zero: -1 gives day -1, not 0, and
// so does -86400, while -86401 gives -2.
int FloorDay(int64_t seconds) {
    return static_cast<int>(seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400));
}

// The newest line of the record: in the newest file that holds one. The files looked at are
// added to `looked`.
bool NewestLine(const std::vector<TRecordFile>& files, TRecordTexts& texts, TRecordRow& newest,
                size_t& file, std::vector<TRecordFileReport>& looked) {
    bool found = false;
    // Walks back from the last file, so `files` must run from oldest to newest, and stops at the
    // first file that holds a line. Testing before the decrement lets the unsigned index end at 0
    // without wrapping.
    for (size_t k = files.size(); k-- > 0 && !found;) {
        // Lines of a file need not be in time order, so all are compared; of two with the same
        // time the later one wins.
        TRecordReader reader(texts, [&](const TRecordRow& r) {
            if (!found || r.Utc >= newest.Utc) newest = r, found = true;
        });
        reader.ReadFiles({files[k]}, EVER_FROM, EVER_TO);
        // The reader is new for each file, so its only report is that of the file just read.
        // Without any line in the record, these reports are what the caller prints as the
        // explanation.
        looked.push_back(reader.Files.front());
        file = k;
    }
    return found;
}

// The offsets the record's lines carry around the local times of `texts` that give none: from
// the files of their day and the days either side.
TRecordOffsets OffsetsAround(const std::vector<TRecordFile>& files,
                             const std::vector<std::wstring>& texts, const TRecordRow& newest) {
    // An option not given, or given with its own offset, adds no day, so without such times no
    // file is read here. Text that is not a time is passed over too; the caller reports it when it
    // parses the option.
    std::vector<int64_t> days;
    for (const std::wstring& text : texts) {
        TRecordTimeText t;
        if (!text.empty() && ParseRecordTime(Utf8(text), t) && !t.Offset)
            days.push_back(FloorDay(t.Local));
    }
    // Starts with the newest line, so there is an offset to go by even when no file is near.
    std::vector<std::pair<int64_t, int>> seen{{newest.Utc, newest.Offset}};
    // Throwaway texts are enough, as only the time and the offset of each row are kept.
    TRecordTexts scratch;
    TRecordReader reader(scratch, [&](const TRecordRow& r) { seen.emplace_back(r.Utc, r.Offset); });
    // A day either side is needed because a line's UTC time and the local day of its file can
    // differ by a date. For day 100 the files of days 99, 100 and 101 are read; files without a
    // day are left out.
    for (const TRecordFile& f : files) {
        const bool near = std::any_of(days.begin(), days.end(), [&](int64_t d) {
            return f.Day != NO_RECORD_DAY && f.Day >= d - 1 && f.Day <= d + 1;
        });
        if (near) reader.ReadFiles({f}, EVER_FROM, EVER_TO);
    }
    // The newest line was put in first and files may be out of order inside, so the pairs are
    // sorted before they are added. The stable sort keeps the reading order for equal times.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    TRecordOffsets offsets(newest.Offset);
    for (const auto& [utc, offset] : seen)
        offsets.Add(utc, offset);
    return offsets;
}

void PrintFileNotes(std::ostream& out, const std::vector<TRecordFileReport>& files) {
    for (const TRecordFileReport& f : files)
        if (!f.Clean())
            out << "kvicheck: " << Utf8(FileNameOf(f.Path)) << ": " << RecordFileNote(f) << "\n";
}

// The rows of [from, to] of `record` into the file `path`, as OpenMetrics.
int WriteOpenMetrics(const TRecord& record, int64_t from, int64_t to, const TMetricLabels& labels,
                     const std::wstring& path, std::ostream& out, std::ostream& err) {
    // The record's rows must be sorted by now: the first and last of these are reported below as
    // the ends of the period.
    const auto rows = RecordRowsIn(record.Rows, from, to);
    size_t samples = 0;
    try {
        plat::TOutFile file;
        // Thrown so that a file that cannot be opened ends in the same message and status as an
        // error while writing.
        if (!file.Open(path)) throw TInOutError("Cannot create file");
        samples = WriteRecordOpenMetrics(rows, record.Texts, labels,
                                         [&](const std::string& text) { file.Write(text); });
        // Closed before anything is reported, so the line about the samples written appears only
        // for a finished file.
        file.Close();
    } catch (const TInOutError&) {
        err << "kvicheck: cannot write " << Utf8(path) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    out << "kvicheck: " << Counted(rows.size(), "record line") << " in "
        << Counted(record.Files.size(), "file");
    if (!rows.empty()) {
        // Both ends are shown in the last row's offset, so that they compare directly even if the
        // clocks changed in between.
        const int offset = rows.back().Offset;
        out << " from " << RecordTimeOf(rows.front().Utc, offset) << " to "
            << RecordTimeOf(rows.back().Utc, offset);
    }
    out << ": " << Counted(samples, "sample") << " into " << Utf8(path) << "\n";
    PrintFileNotes(out, record.Files);
    // With no row in the period the file is still written, but the status tells a script that it
    // holds no record line.
    return rows.empty() ? KVICHECK_ERRORS : KVICHECK_CLEAN;
}

}  // namespace

// Looks at every argument, since --record need not come first. The equals sign is part of the
// second test, so a longer option that merely starts with --record does not match.
bool IsRecordCommand(const std::vector<std::wstring>& args) {
    for (const auto& a : args)
        if (a == L"--record" || a.rfind(L"--record=", 0) == 0) return true;
    return false;
}

int RunRecordCommand(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    TRecordArgs a;
    if (auto done = ReadCommandLine(ParseRecordArgs, args, a, RecordUsage(), out, err))
        return *done;
    const int outputs = !a.Plot.empty() + a.Summary + !a.OpenMetrics.empty();
    if (a.Dir.empty() || outputs != 1 || (a.Json && !a.Summary) ||
        (!a.Labels.empty() && a.OpenMetrics.empty())) {
        err << "kvicheck: --record needs a directory or a file, and one of --plot FILE, --summary "
               "and --openmetrics FILE (--json only with --summary, --label only with "
               "--openmetrics)\n"
            << RecordUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    const std::vector<TRecordFile> files = RecordFiles(a.Dir);
    if (files.empty()) {
        err << "kvicheck: no record file (KVI-record-*.csv) in " << Utf8(a.Dir) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }

    TRecord record;
    TRecordRow newest;
    size_t newestFile = 0;
    std::vector<TRecordFileReport> looked;
    if (!NewestLine(files, record.Texts, newest, newestFile, looked)) {
        err << "kvicheck: " << Utf8(a.Dir) << " holds no record line\n";
        PrintFileNotes(err, looked);
        return KVICHECK_ERRORS;
    }
    const TRecordOffsets offsets = OffsetsAround(files, {a.From, a.To}, newest);
    int64_t from = 0, to = 0;
    if (!a.From.empty() && !ParseCommandTime(Utf8(a.From), offsets, from)) {
        err << "kvicheck: --from: not a time: \"" << Utf8(a.From) << "\"\n" << RecordUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    if (!a.To.empty() && !ParseCommandTime(Utf8(a.To), offsets, to)) {
        err << "kvicheck: --to: not a time: \"" << Utf8(a.To) << "\"\n" << RecordUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    // The summary is the morning's look at whether the option still writes: it runs to now.
    // The picture shows a record, wherever it ends.
    const int64_t now = UtcOf(plat::LocalTimeNow());
    bool toNow = false;
    if (a.To.empty()) {
        to = !a.From.empty() ? from + 86400 : a.Summary ? now : newest.Utc;
        if (a.Summary && to >= now) to = now, toNow = true;
    }
    // A back-fill takes the whole record unless told otherwise; a summary or a picture, a day.
    if (a.From.empty()) from = a.OpenMetrics.empty() ? to - 86400 : EVER_FROM;
    if (!a.OpenMetrics.empty() && a.To.empty() && !a.From.empty()) to = EVER_TO;
    if (to <= from) {
        err << "kvicheck: --to must come after --from\n";
        return KVICHECK_BAD_ARGUMENT;
    }

    if (a.Summary) {
        TRecordSummariser summariser(record.Texts, from, to);
        // A newest line older than the days read gives the state the period starts in.
        const int64_t firstDay = FloorDay(from - MAX_OFFSET);
        const bool seed =
            files[newestFile].Day != NO_RECORD_DAY && files[newestFile].Day < firstDay;
        if (seed) summariser.Add(newest);
        bool inOrder = true;
        int64_t before = seed ? newest.Utc : EVER_FROM;
        TRecordReader reader(record.Texts, [&](const TRecordRow& r) {
            inOrder = inOrder && r.Utc >= before;
            before = r.Utc;
            if (inOrder) summariser.Add(r);
        });
        reader.ReadFiles(files, from, to);
        const std::optional<int64_t> at = toNow ? std::optional<int64_t>(now) : std::nullopt;
        TRecordSummary result;
        if (inOrder) {
            result = summariser.Finish(reader.Files, at);
        } else {
            // Out of time order (put together by hand): the rows kept and sorted first.
            TRecordReader again(record.Texts,
                                [&](const TRecordRow& r) { record.Rows.push_back(r); });
            again.ReadFiles(files, from, to);
            if (seed) record.Rows.push_back(newest);
            SortRecordRows(record.Rows);
            record.Files = reader.Files;
            result = SummariseRecord(record, from, to, at);
        }
        PrintRecordSummary(out, result, a.Json);
        return SummaryStatus(result);
    }

    // The picture and the back-fill: every row read is kept, those around the period too, for
    // the state the period starts in.
    TRecordReader reader(record.Texts, [&](const TRecordRow& r) { record.Rows.push_back(r); });
    reader.ReadFiles(files, from, to);
    record.Files = reader.Files;
    record.BadLines = reader.BadLines;
    SortRecordRows(record.Rows);
    if (!a.OpenMetrics.empty())
        return WriteOpenMetrics(record, from, to, a.Labels, a.OpenMetrics, out, err);
    // A record shorter than the default day is drawn across the whole width; the period holds
    // the same lines, as none comes before the first.
    if (a.From.empty() && !record.Rows.empty() && record.Rows.front().Utc > from)
        from = record.Rows.front().Utc < to ? record.Rows.front().Utc : to - 60;
    const std::string svg = RecordSvg(record, from, to, "KVI record: " + Utf8(a.Dir));
    try {
        plat::TOutFile file;
        if (!file.Open(a.Plot)) throw TInOutError("Cannot create file");
        file.Write(svg);
        file.Close();
    } catch (const TInOutError&) {
        err << "kvicheck: cannot write " << Utf8(a.Plot) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    TRecordOffsets shown;
    for (const TRecordRow& r : record.Rows)
        shown.Add(r.Utc, r.Offset);
    const int fromOffset = shown.At(from), toOffset = shown.At(to);
    out << "kvicheck: " << Counted(record.Rows.size(), "record line") << " in "
        << Counted(record.Files.size(), "file") << "; "
        << RecordRowsIn(record.Rows, from, to).size() << " drawn from "
        << RecordDate(from, fromOffset) << " " << RecordClock(from, fromOffset, false) << " to "
        << RecordDate(to, toOffset) << " " << RecordClock(to, toOffset, false) << " into "
        << Utf8(a.Plot) << "\n";
    PrintFileNotes(out, record.Files);
    return 0;
}
