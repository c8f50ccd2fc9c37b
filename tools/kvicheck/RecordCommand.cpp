/*
 * Turns a command line into exactly one output from a set of record files: an SVG picture, a
 * printed summary or an OpenMetrics file. The options are checked first, then the newest record
 * line is looked up for the default period and time offset, and only then is the wanted period
 * read. The picture and the OpenMetrics file need the rows kept and sorted, while the summary is
 * fed row by row and reads the files again if the lines turn out to be out of order. Rows refer to
 * strings held in the record's Texts, so a row is used together with the record it was read into.
 */
#include "RecordCommand.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "Kvicheck.h"
#include "RecordOpenMetrics.h"
#include "RecordPlot.h"
#include "RecordRead.h"
#include "RecordSummary.h"
#include "core/KviErrors.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Halved so that EVER_TO - EVER_FROM still fits: 2^62 - 1 minus -2^62 is exactly the largest
// int64_t. The full limits would overflow in such a subtraction.
constexpr int64_t EVER_FROM = std::numeric_limits<int64_t>::min() / 2;
constexpr int64_t EVER_TO = std::numeric_limits<int64_t>::max() / 2;

// What a pass saw of all the lines it read, in the period or not.
struct TLinesSeen {
    size_t Count = 0;
    int64_t First = 0, Last = 0;
    int LastOffset = 0;  // of the latest line; of the last one read among equal times
    void Add(const TRecordRow& r) {
        // The test of Count lets the first line set both ends; otherwise First would stay at its
        // initial 0 for any later time. Times may arrive in any order.
        if (!Count || r.Utc < First) First = r.Utc;
        if (!Count || r.Utc >= Last) Last = r.Utc, LastOffset = r.Offset;
        ++Count;
    }
};

// One pass over the files that can hold lines of [from, to]: every line counted in `seen`, the
// rows of the period handed to `row` in file order.
void ReadPeriod(const std::vector<TRecordFile>& files, int64_t from, int64_t to, TRecord& record,
                TLinesSeen& seen, const std::function<void(const TRecordRow&)>& row) {
    // Lines are counted before the period is tested, so `seen` can reach beyond [from, to], whose
    // two ends both belong to the period.
    TRecordReader reader(record.Texts, [&](const TRecordRow& r) {
        seen.Add(r);
        if (r.Utc >= from && r.Utc <= to) row(r);
    });
    reader.ReadFiles(files, from, to);
    // The reader's totals are complete only after ReadFiles. They are added, not assigned, so one
    // record can collect several passes.
    record.Files += reader.Files;
    record.BadLines += reader.BadLines;
}

// The rows of [from, to], in time order, kept in `record`.
void KeepPeriod(const std::vector<TRecordFile>& files, int64_t from, int64_t to, TRecord& record,
                TLinesSeen& seen) {
    ReadPeriod(files, from, to, record, seen,
               [&](const TRecordRow& r) { record.Rows.push_back(r); });
    SortRecordRows(record.Rows);
}

// The rows of [from, to] of `record` into the file `path`, as OpenMetrics.
int WriteOpenMetrics(const TRecord& record, int64_t from, int64_t to, const TMetricLabels& labels,
                     const std::wstring& path, std::ostream& out, std::ostream& err) {
    const auto rows = RecordRowsIn(record.Rows, from, to);
    size_t samples = 0;
    // Opening, writing and closing share one try block, so a TInOutError from any of them ends in
    // the same message and status.
    try {
        plat::TOutFile file;
        if (!file.Open(path)) throw TInOutError("Cannot create file");
        samples = WriteRecordOpenMetrics(rows, record.Texts, labels,
                                         [&](const std::string& text) { file.Write(text); });
        file.Close();
    } catch (const TInOutError&) {
        err << "kvicheck: cannot write " << Utf8(path) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    out << "kvicheck: " << rows.size() << " record lines in " << record.Files << " files";
    if (!rows.empty()) {
        // Both ends are printed with the last row's offset, so the two times can be compared even
        // if the offset changed within the period.
        const int offset = rows.back().Offset;
        out << " from " << RecordTimeOf(rows.front().Utc, offset) << " to "
            << RecordTimeOf(rows.back().Utc, offset);
    }
    out << ": " << samples << " samples into " << Utf8(path) << "\n";
    if (record.BadLines) out << "kvicheck: " << record.BadLines << " lines were not record lines\n";
    // An empty period still produces the file, but the status tells a calling script that no row
    // went into it.
    return rows.empty() ? KVICHECK_ERRORS : KVICHECK_CLEAN;
}

}  // namespace

// Accepts `--record` alone or with `=`, and not a longer word such as `--records`.
bool IsRecordCommand(const std::vector<std::wstring>& args) {
    for (const auto& a : args)
        if (a == L"--record" || a.rfind(L"--record=", 0) == 0) return true;
    return false;
}

int RunRecordCommand(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: kvicheck record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
        "       kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"
        "       kvicheck record DIR|FILE --openmetrics FILE [--label NAME=VALUE]... [--from TIME]\n"
        "                               [--to TIME]\n"
        "   or: kvicheck --record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
        "Draws the option's record files (KVI-record-*.csv in DIR, or one such file). TIME:\n"
        "2026-12-13T14:00, optionally with seconds and an offset; default the 24 hours up to\n"
        "the record's end, or the whole record when it is shorter. --summary lists the\n"
        "fall-backs, failed readings, validations, setups and the time in control. Exit status:\n"
        "0 nothing to act on (or the picture written), 1 fall-backs or failed validations,\n"
        "2 no record line, 3 a bad command line or files that cannot be read.\n"
        "--openmetrics writes the record (default: all of it) as OpenMetrics with time stamps,\n"
        "the series of the option's metrics file, for promtool tsdb create-blocks-from\n"
        "openmetrics; --label adds a label to every series (instance=..., job=..., family=...).\n";
    std::wstring dir, plot, fromText, toText, openMetrics, labelText;
    TMetricLabels labels;
    // Looked for before any parsing, so --help wins wherever it stands, even beside a faulty
    // option.
    if (std::find(args.begin(), args.end(), L"--help") != args.end()) {
        out << usage;
        return KVICHECK_CLEAN;
    }
    bool summary = false, json = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::wstring& a = args[k];
        // These two take no value. Written as `--json=1` they miss this test, find no slot below
        // and are refused as unknown.
        if (a == L"--summary" || a == L"--json") {
            (a == L"--json" ? json : summary) = true;
            continue;
        }
        // A prefix picks the slot, so that `--plot` and `--plot=x` both match. That alone would
        // also accept `--tomorrow` as `--to`, which is why the name up to the `=` is compared in
        // full afterwards.
        std::wstring* slot = a.rfind(L"--record", 0) == 0        ? &dir
                             : a.rfind(L"--plot", 0) == 0        ? &plot
                             : a.rfind(L"--from", 0) == 0        ? &fromText
                             : a.rfind(L"--openmetrics", 0) == 0 ? &openMetrics
                             : a.rfind(L"--label", 0) == 0       ? &labelText
                             : a.rfind(L"--to", 0) == 0          ? &toText
                                                                 : nullptr;
        // Only the first `=` splits: `--label=job=kvi` has the name `--label` and the value
        // `job=kvi`. Without a `=`, `name` is the whole argument.
        const size_t eq = a.find(L'=');
        const std::wstring name = a.substr(0, eq);
        if (!slot || (name != L"--record" && name != L"--plot" && name != L"--from" &&
                      name != L"--to" && name != L"--openmetrics" && name != L"--label")) {
            err << "kvicheck: unknown option \"" << Utf8(a) << "\" with --record\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        // A value after `=` may be empty, which the checks after the loop treat as an option not
        // given. The other form uses up the next argument by advancing `k`.
        if (eq != std::wstring::npos) {
            *slot = a.substr(eq + 1);
        } else if (++k < args.size()) {
            *slot = args[k];
        } else {
            err << "kvicheck: " << Utf8(a) << " needs a value\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        // labelText only holds the value in passing: each label is parsed and appended at once, so
        // repeated --label options add up, whereas repeating another option keeps its last value.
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
    // The three conditions add up as 0 or 1 each, so `outputs` is the number of outputs asked for
    // and must be exactly 1.
    const int outputs = !plot.empty() + summary + !openMetrics.empty();
    if (dir.empty() || outputs != 1 || (json && !summary) ||
        (!labels.empty() && openMetrics.empty())) {
        err << "kvicheck: --record needs a directory or a file, and one of --plot FILE, --summary "
               "and --openmetrics FILE (--json only with --summary, --label only with "
               "--openmetrics)\n"
            << usage;
        return KVICHECK_BAD_ARGUMENT;
    }
    const std::vector<TRecordFile> files = RecordFiles(dir);
    if (files.empty()) {
        err << "kvicheck: no record file (KVI-record-*.csv) in " << Utf8(dir) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    // The period's rows are kept for the picture; the summary takes them as they are read.
    TRecord record;
    TLinesSeen seen;
    TRecordSummary result;
    int64_t from = 0, to = 0;
    try {
        // The record's last line gives the default period and the offset of times given
        // without one; the newest file that holds a line has it.
        TLinesSeen last;
        int junk = 0;
        // Walks from the last file to the first and stops after the first one that holds a line.
        // `k--` is tested before it takes effect, so three files give the indices 2, 1, 0. Each
        // try reads into its own record, which keeps these counts out of the final message.
        for (size_t k = files.size(); k-- > 0 && !last.Count;) {
            TRecord newest;
            ReadPeriod({files[k]}, EVER_FROM, EVER_TO, newest, last, [](const TRecordRow&) {});
            junk += newest.BadLines;
        }
        if (!last.Count) {
            err << "kvicheck: " << Utf8(dir) << " holds no record line";
            if (junk) err << " (" << junk << " lines that are not record lines)";
            err << "\n";
            return KVICHECK_ERRORS;
        }
        // A --from or --to written without an offset is read in the local time of the record's
        // latest line, so this must be known before either is parsed.
        const int offset = last.LastOffset;
        int ignored;
        if (!fromText.empty() && !ParseRecordTime(Utf8(fromText), offset, from, ignored)) {
            err << "kvicheck: --from: not a time: \"" << Utf8(fromText) << "\"\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        if (!toText.empty() && !ParseRecordTime(Utf8(toText), offset, to, ignored)) {
            err << "kvicheck: --to: not a time: \"" << Utf8(toText) << "\"\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        // With no times given and a last line at 200000, the period is 113600 to 200000. With
        // --from alone it is the day that starts there.
        if (toText.empty()) to = fromText.empty() ? last.Last : from + 86400;
        // A back-fill takes the whole record unless told otherwise; a picture, a day.
        if (fromText.empty()) from = openMetrics.empty() ? to - 86400 : EVER_FROM;
        // Replaces the one-day end set above: for OpenMetrics, --from alone means everything from
        // that time on.
        if (!openMetrics.empty() && toText.empty() && !fromText.empty()) to = EVER_TO;
        if (to <= from) {
            err << "kvicheck: --to must come after --from\n";
            return KVICHECK_BAD_ARGUMENT;
        }
        if (!openMetrics.empty()) {
            KeepPeriod(files, from, to, record, seen);
            return WriteOpenMetrics(record, from, to, labels, openMetrics, out, err);
        }
        if (!summary) {
            KeepPeriod(files, from, to, record, seen);
        } else {
            // The summariser gets the same Texts that the reader fills during the pass.
            TRecordSummariser summariser(record.Texts, from, to);
            bool inOrder = true;
            int64_t before = EVER_FROM;
            ReadPeriod(files, from, to, record, seen, [&](const TRecordRow& r) {
                // Once false, inOrder stays false: times 10, 20, 15, 30 add only the first two,
                // and the partial result is dropped. Equal times count as in order.
                inOrder = inOrder && r.Utc >= before;
                before = r.Utc;
                if (inOrder) summariser.Add(r);
            });
            if (inOrder) {
                result = summariser.Finish();
            } else {
                // Out of time order (put together by hand): the period sorted first.
                TRecord sorted;
                // The second pass counts into its own TLinesSeen and record, so the lines in
                // `seen` are not counted twice.
                TLinesSeen again;
                KeepPeriod(files, from, to, sorted, again);
                result = SummariseRecord(sorted, from, to);
            }
        }
    } catch (const std::exception& e) {
        err << "kvicheck: " << e.what() << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    // Taken from the lines read in this pass, and 0 when there were none.
    const int offset = seen.Count ? seen.LastOffset : 0;
    // A record shorter than the default day is drawn across the whole width; the period holds
    // the same lines, as none comes before the first.
    if (fromText.empty() && seen.Count && seen.First > from)
        from = seen.First < to ? seen.First : to - 60;
    if (summary) {
        // The summariser was given the start before it was moved up to the first line, so the
        // moved one is put in for printing. A record with a single line at 1000 also ends at 1000,
        // and its period then starts at 940 instead of being empty.
        result.From = from;
        PrintRecordSummary(out, result, json);
        return SummaryStatus(result);
    }
    std::string name = Utf8(dir);
    const std::string svg = RecordSvg(record, from, to, offset, "KVI record: " + name);
    try {
        plat::TOutFile file;
        if (!file.Open(plot)) throw TInOutError("Cannot create file");
        file.Write(svg);
        file.Close();
    } catch (const TInOutError&) {
        err << "kvicheck: cannot write " << Utf8(plot) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    // seen.Count includes lines outside the period that were in the files read, so the rows
    // actually drawn are counted separately.
    const size_t shown = RecordRowsIn(record.Rows, from, to).size();
    out << "kvicheck: " << seen.Count << " record lines in " << record.Files << " files; " << shown
        << " drawn from " << RecordDate(from, offset) << " " << RecordClock(from, offset, false)
        << " to " << RecordDate(to, offset) << " " << RecordClock(to, offset, false) << " into "
        << Utf8(plot) << "\n";
    if (record.BadLines) out << "kvicheck: " << record.BadLines << " lines were not record lines\n";
    return 0;
}
