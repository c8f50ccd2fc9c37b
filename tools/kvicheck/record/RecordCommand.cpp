/*
 * Runs the record command from its arguments to an exit status. It checks the options, lists the
 * record files, finds the newest line and uses the offsets of nearby lines to read times given
 * without one. From these it settles one period in UTC seconds, then follows one of three paths: a
 * summary, a picture or an OpenMetrics file. The summary takes the rows as they are read and keeps
 * them only when they are out of time order; the other two keep and sort all rows read first.
 */
#include "RecordCommand.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "Kvicheck.h"
#include "Plural.h"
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

const char* const USAGE =
    "usage: kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"
    "       kvicheck record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
    "       kvicheck record DIR|FILE --openmetrics FILE [--label NAME=VALUE]... [--from TIME]\n"
    "                               [--to TIME]\n"
    "   or: kvicheck --record DIR|FILE ...\n"
    "Summarises or draws the option's record files (KVI-record-*.csv in DIR, or one such file).\n"
    "TIME: 2026-12-13T14:00, optionally with seconds and an offset (+01:00); without one, in\n"
    "the offset the record's lines carry at that time. --summary covers the 24 hours up to now\n"
    "(or from --from), --plot the 24 hours up to the record's last line, or the whole record\n"
    "when it is shorter. --summary names every file that is not read as the option wrote it,\n"
    "the gaps (no line while the option was installed), a stale record (its newest line older\n"
    "than 5 minutes while installed, when the period runs to now), the fall-backs, failed\n"
    "readings, validations, setups and the time in control. Exit status: 0 nothing to act on\n"
    "(or the picture written), 1 something to look at, 2 no record line in any file, 3 a bad\n"
    "command line.\n"
    "--openmetrics writes the record (default: all of it) as OpenMetrics with time stamps,\n"
    "the series of the option's metrics file, for promtool tsdb create-blocks-from\n"
    "openmetrics; --label adds a label to every series (instance=..., job=..., family=...).\n";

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

// Expects the arguments after the word record. A first one that starts with a dash is left alone,
// so --help and --record DIR work here as well.
int RunRecord(std::vector<std::wstring> args, std::ostream& out, std::ostream& err) {
    // "record DIR ..." is "--record DIR ...".
    if (!args.empty() && !args[0].empty() && args[0][0] != L'-')
        args.insert(args.begin(), L"--record");
    return RunRecordCommand(args, out, err);
}

int RunRecordCommand(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    std::wstring dir, plot, fromText, toText, openMetrics, labelText;
    TMetricLabels labels;
    // Looked for ahead of all checks, so help is shown even on an otherwise wrong command line.
    if (std::find(args.begin(), args.end(), L"--help") != args.end()) {
        out << USAGE;
        return KVICHECK_CLEAN;
    }
    bool summary = false, json = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::wstring& a = args[k];
        if (a == L"--summary" || a == L"--json") {
            (a == L"--json" ? json : summary) = true;
            continue;
        }
        // The prefix only picks the variable to fill; the full name is compared below, so
        // --plotter=x finds the slot of --plot here and is then refused.
        std::wstring* slot = a.rfind(L"--record", 0) == 0        ? &dir
                             : a.rfind(L"--plot", 0) == 0        ? &plot
                             : a.rfind(L"--from", 0) == 0        ? &fromText
                             : a.rfind(L"--openmetrics", 0) == 0 ? &openMetrics
                             : a.rfind(L"--label", 0) == 0       ? &labelText
                             : a.rfind(L"--to", 0) == 0          ? &toText
                                                                 : nullptr;
        // Split at the first equals sign only: --label=job=kvi has the name --label and the value
        // job=kvi. Without one, the name is the whole argument.
        const size_t eq = a.find(L'=');
        const std::wstring name = a.substr(0, eq);
        if (!slot || (name != L"--record" && name != L"--plot" && name != L"--from" &&
                      name != L"--to" && name != L"--openmetrics" && name != L"--label")) {
            err << "kvicheck: unknown option \"" << Utf8(a) << "\" with --record\n" << USAGE;
            return KVICHECK_BAD_ARGUMENT;
        }
        if (eq != std::wstring::npos) {
            *slot = a.substr(eq + 1);
        } else if (++k < args.size()) {
            *slot = args[k];
        } else {
            err << "kvicheck: " << Utf8(a) << " needs a value\n" << USAGE;
            return KVICHECK_BAD_ARGUMENT;
        }
        // Labels add up, so each is parsed before the next overwrites the text. Of the other
        // options given twice, the last value counts.
        if (slot == &labelText) {
            std::pair<std::string, std::string> label;
            std::string why;
            if (!ParseMetricLabel(Utf8(labelText), label, why)) {
                err << "kvicheck: --label \"" << Utf8(labelText) << "\": " << why << "\n";
                return KVICHECK_BAD_ARGUMENT;
            }
            labels.push_back(label);
        }
    }
    // Exactly one output must be chosen. An empty value such as --plot= counts as not given.
    const int outputs = !plot.empty() + summary + !openMetrics.empty();
    if (dir.empty() || outputs != 1 || (json && !summary) ||
        (!labels.empty() && openMetrics.empty())) {
        err << "kvicheck: --record needs a directory or a file, and one of --plot FILE, --summary "
               "and --openmetrics FILE (--json only with --summary, --label only with "
               "--openmetrics)\n"
            << USAGE;
        return KVICHECK_BAD_ARGUMENT;
    }
    const std::vector<TRecordFile> files = RecordFiles(dir);
    if (files.empty()) {
        err << "kvicheck: no record file (KVI-record-*.csv) in " << Utf8(dir) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }

    TRecord record;
    TRecordRow newest;
    size_t newestFile = 0;
    std::vector<TRecordFileReport> looked;
    // Comes before the times are parsed, because the newest line supplies their fallback offset,
    // the picture's default end and perhaps the summary's starting state.
    if (!NewestLine(files, record.Texts, newest, newestFile, looked)) {
        err << "kvicheck: " << Utf8(dir) << " holds no record line\n";
        PrintFileNotes(err, looked);
        return KVICHECK_ERRORS;
    }
    const TRecordOffsets offsets = OffsetsAround(files, {fromText, toText}, newest);
    int64_t from = 0, to = 0;
    if (!fromText.empty() && !ParseCommandTime(Utf8(fromText), offsets, from)) {
        err << "kvicheck: --from: not a time: \"" << Utf8(fromText) << "\"\n" << USAGE;
        return KVICHECK_BAD_ARGUMENT;
    }
    if (!toText.empty() && !ParseCommandTime(Utf8(toText), offsets, to)) {
        err << "kvicheck: --to: not a time: \"" << Utf8(toText) << "\"\n" << USAGE;
        return KVICHECK_BAD_ARGUMENT;
    }
    // The summary is the morning's look at whether the option still writes: it runs to now.
    // The picture shows a record, wherever it ends.
    const int64_t now = UtcOf(plat::LocalTimeNow());
    bool toNow = false;
    // With --from alone the period is the 24 hours after it. A summary started three hours ago
    // would end in the future, so it is cut to now and counts as running to now; one started three
    // days ago ends two days back and does not.
    if (toText.empty()) {
        to = !fromText.empty() ? from + 86400 : summary ? now : newest.Utc;
        if (summary && to >= now) to = now, toNow = true;
    }
    // A back-fill takes the whole record unless told otherwise; a summary or a picture, a day.
    if (fromText.empty()) from = openMetrics.empty() ? to - 86400 : EVER_FROM;
    // Replaces the 24 hours set above: a back-fill with only --from runs to the end of the record.
    if (!openMetrics.empty() && toText.empty() && !fromText.empty()) to = EVER_TO;
    // Also catches a summary whose --from lies in the future, as its end was cut to now.
    if (to <= from) {
        err << "kvicheck: --to must come after --from\n";
        return KVICHECK_BAD_ARGUMENT;
    }

    if (summary) {
        TRecordSummariser summariser(record.Texts, from, to);
        // A newest line older than the days read gives the state the period starts in.
        const int64_t firstDay = FloorDay(from - MAX_OFFSET);
        // A line dated `from` can stand in a file dated up to 14 hours earlier. From 10:00 on day
        // 100 that makes day 99 the first: a newest file of day 98 holds nothing of the period, so
        // its last line is added by hand, while one of day 99 is left to the reader. A file
        // without a day is not used as a seed.
        const bool seed =
            files[newestFile].Day != NO_RECORD_DAY && files[newestFile].Day < firstDay;
        if (seed) summariser.Add(newest);
        // Once a row comes before its predecessor this stays false and no more rows are added; the
        // half-fed summariser is then dropped and the files are read again. Starting from the
        // seed's time puts the seed under the same rule.
        bool inOrder = true;
        int64_t before = seed ? newest.Utc : EVER_FROM;
        TRecordReader reader(record.Texts, [&](const TRecordRow& r) {
            inOrder = inOrder && r.Utc >= before;
            before = r.Utc;
            if (inOrder) summariser.Add(r);
        });
        reader.ReadFiles(files, from, to);
        // The present time is passed on only when the period runs to now, as a record's age means
        // nothing for a period in the past.
        const std::optional<int64_t> at = toNow ? std::optional<int64_t>(now) : std::nullopt;
        TRecordSummary result;
        if (inOrder) {
            result = summariser.Finish(reader.Files, at);
        } else {
            // Out of time order (put together by hand): the rows kept and sorted first.
            TRecordReader again(record.Texts,
                                [&](const TRecordRow& r) { record.Rows.push_back(r); });
            again.ReadFiles(files, from, to);
            // Added at the end, as the sort below moves it to its place.
            if (seed) record.Rows.push_back(newest);
            SortRecordRows(record.Rows);
            record.Files = reader.Files;
            result = SummariseRecord(record, from, to, at);
        }
        PrintRecordSummary(out, result, json);
        return SummaryStatus(result);
    }

    // The picture and the back-fill: every row read is kept, those around the period too, for
    // the state the period starts in.
    TRecordReader reader(record.Texts, [&](const TRecordRow& r) { record.Rows.push_back(r); });
    reader.ReadFiles(files, from, to);
    record.Files = reader.Files;
    record.BadLines = reader.BadLines;
    // The code below takes the first row as the earliest, and the row ranges and the reported ends
    // need time order too.
    SortRecordRows(record.Rows);
    if (!openMetrics.empty())
        return WriteOpenMetrics(record, from, to, labels, openMetrics, out, err);
    // A record shorter than the default day is drawn across the whole width; the period holds
    // the same lines, as none comes before the first.
    if (fromText.empty() && !record.Rows.empty() && record.Rows.front().Utc > from)
        from = record.Rows.front().Utc < to ? record.Rows.front().Utc : to - 60;
    // By now `from` lies before `to` even for a single line: at 12:00 it would be both ends, so
    // the period became 11:59 to 12:00. The picture is complete before the file is opened, so an
    // error in drawing leaves an existing file untouched.
    const std::string svg = RecordSvg(record, from, to, "KVI record: " + Utf8(dir));
    try {
        plat::TOutFile file;
        if (!file.Open(plot)) throw TInOutError("Cannot create file");
        file.Write(svg);
        file.Close();
    } catch (const TInOutError&) {
        err << "kvicheck: cannot write " << Utf8(plot) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    // Built anew from the rows read, because the earlier offsets cover just the newest line and
    // the days around times given without one. Each end gets the offset in force at its own time,
    // which differs when the clocks change within the period.
    TRecordOffsets shown;
    for (const TRecordRow& r : record.Rows)
        shown.Add(r.Utc, r.Offset);
    const int fromOffset = shown.At(from), toOffset = shown.At(to);
    // The first count takes in rows read around the period as well, so it can be higher than the
    // number drawn.
    out << "kvicheck: " << Counted(record.Rows.size(), "record line") << " in "
        << Counted(record.Files.size(), "file") << "; "
        << RecordRowsIn(record.Rows, from, to).size() << " drawn from "
        << RecordDate(from, fromOffset) << " " << RecordClock(from, fromOffset, false) << " to "
        << RecordDate(to, toOffset) << " " << RecordClock(to, toOffset, false) << " into "
        << Utf8(plot) << "\n";
    PrintFileNotes(out, record.Files);
    return 0;
}
