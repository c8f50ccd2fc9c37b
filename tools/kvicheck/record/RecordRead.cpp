/*
 * Turns the text of record files into rows sorted by UTC time, with a report for each file read,
 * and answers questions about those rows: which lie in a period, which offset from UTC held when,
 * and when the fall-backs ran. The reader passes each row to a sink as it is parsed, and texts
 * that repeat are kept once in a shared table, so a row makes sense only together with the table
 * it was read with. The period search, the offsets and the fall-back finder rely on time order, so
 * rows go through the sort first. The formatting functions at the end take UTC seconds and an
 * offset in minutes.
 */
#include "RecordRead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "Plural.h"
#include "core/KviDays.h"
#include "core/KviSettings.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero: -1 /
// 86400 gives 0, this gives -1, so a second before day 0 falls on the day before.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The separator of a file's lines, from its first line: ";" when a spreadsheet re-saved it (the
// header, or a record line, falls into the record's columns only at the semicolons).
char SeparatorOf(std::string_view text) {
    // Without a line end, find gives npos and the whole text counts as the first line.
    const std::string_view first = text.substr(0, text.find('\n'));
    const auto cells = [&](char c) {
        return static_cast<size_t>(std::count(first.begin(), first.end(), c)) + 1;
    };
    // Decimal commas alone don't make a semicolon file look comma-separated, as long as they are
    // too few to fill the columns. A line that fits both ways is read with the record's own
    // separator.
    return cells(';') >= RECORD_COLUMNS && cells(',') < RECORD_COLUMNS ? ';' : RECORD_SEPARATOR;
}

// A line with nothing but separators and blanks, as a spreadsheet leaves an empty row.
bool Blank(std::string_view line, char separator) {
    return std::all_of(line.begin(), line.end(),
                       [&](char c) { return c == ' ' || c == '\t' || c == separator; });
}

}  // namespace

// Number 0 is the empty text from the start, so an empty cell needs no entry of its own.
TRecordTexts::TRecordTexts() {
    texts_.emplace_back();
    numbers_.emplace("", 0);
}

// Gives equal texts the same number, which is the text's index in texts_. Both containers must
// grow together, or the numbers would point at other texts.
uint32_t TRecordTexts::Add(std::string_view text) {
    const auto at = numbers_.find(text);
    if (at != numbers_.end()) return at->second;
    const auto k = static_cast<uint32_t>(texts_.size());
    texts_.emplace_back(text);
    numbers_.emplace(std::string(text), k);
    return k;
}

// Empty for a file with nothing to remark on. A file that could not be used gets its reason alone.
// Otherwise the remarks are joined by "; ", and the semicolon remark takes the place of the
// byte-order one when both apply.
std::string RecordFileNote(const TRecordFileReport& f) {
    using S = TRecordFileReport::TState;
    if (f.State == S::Unreadable) return "unreadable: " + f.Why;
    if (f.State == S::NotARecord) return "not a record: " + f.Why;
    std::string note;
    auto add = [&](const std::string& part) { note += (note.empty() ? "" : "; ") + part; };
    if (f.Semicolons)
        add("re-saved by a spreadsheet (\";\" separators, decimal commas) and read as such");
    else if (f.ByteOrderMark)
        add("re-saved by another program (it starts with a byte-order mark)");
    if (f.CutShort) add("cut short: its last line ends without a line end and was not read");
    if (f.BadLines)
        add((f.BadLines == 1 ? std::string("1 line that is not a record line")
                             : std::to_string(f.BadLines) + " lines that are not record lines") +
            " (the first: line " + std::to_string(f.FirstBadLine) + ")");
    return note;
}

TRecordReader::TRecordReader(TRecordTexts& texts, TSink sink)
    : texts_(texts), sink_(std::move(sink)) {}

// The column here is a slot of last_ (0 control, 1 event, 2 note), not a column of the file.
// Comparing with the slot's last text first saves a table lookup for each repeated cell.
uint32_t TRecordReader::Text(int column, std::string_view cell) {
    // A record repeats itself: "probe" and two empty cells, line after line.
    uint32_t& last = last_[column];
    if (texts_[last] != cell) last = texts_.Add(cell);
    return last;
}

TRecordFileReport TRecordReader::Parse(std::string_view text) {
    TRecordFileReport report;
    // The mark has to go before the first line is looked at, or it would become part of the first
    // cell and hide a header or a time.
    if (text.starts_with(UTF8_BOM)) {
        report.ByteOrderMark = true;
        text.remove_prefix(UTF8_BOM.size());
    } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        report.State = TRecordFileReport::TState::NotARecord;
        report.Why = "UTF-16 text, which the option does not write";
        return report;
    }
    const char sep = SeparatorOf(text);
    report.Semicolons = sep == ';';
    const char decimal = report.Semicolons ? ',' : '.';
    // Views into the text or into quoted_, valid for the current line only. Cells of an earlier
    // line may linger here, so the cell count must be checked before any is used.
    std::string_view c[RECORD_COLUMNS];
    size_t number = 0, written = 0;  // line numbers; lines that are neither blank nor a header
    int offset = 0;                  // of the line before, for a line that gives none
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        // One pass over the line: its end, its separators and whether it has quotes.
        const char* const start = at;
        const char* cell = at;
        size_t cells = 0;
        bool quotes = false;
        // Separators inside quotes are counted here too; for a line with quotes that split is
        // thrown away and done again below. Cells beyond the record's columns are counted but not
        // stored.
        for (; at < end && *at != '\n'; ++at) {
            if (*at == sep) {
                if (cells < RECORD_COLUMNS) c[cells] = {cell, static_cast<size_t>(at - cell)};
                ++cells;
                cell = at + 1;
            } else if (*at == '"') {
                quotes = true;
            }
        }
        // Taken before stepping over the line end, since it tells a cut-short last line from a bad
        // one.
        const bool ended = at < end;
        const char* stop = at;
        if (ended) ++at;
        ++number;
        if (stop > start && stop[-1] == '\r') --stop;
        const std::string_view line(start, static_cast<size_t>(stop - start));
        // A record line starts with its year; anything else is looked at more closely.
        if (line.empty()) continue;
        if ((line[0] < '0' || line[0] > '9') && (Blank(line, sep) || line.starts_with("time")))
            continue;
        ++written;
        if (!quotes) {
            // No separator follows the last cell, so it is added here and ends before a carriage
            // return.
            if (cells < RECORD_COLUMNS) c[cells] = {cell, static_cast<size_t>(stop - cell)};
            ++cells;
        } else {
            // Quoted cells may hold separators and doubled quotes.
            SplitQuotedRecordLine(line, sep, quoted_);
            cells = quoted_.size();
            for (size_t k = 0; k < RECORD_COLUMNS && k < cells; ++k)
                c[k] = quoted_[k];
        }
        TRecordRow r;
        TRecordTimeText time;
        if (cells < RECORD_COLUMNS || !ParseRecordTime(c[RECORD_TIME], time)) {
            // The option writes whole lines: a last one without its line end was cut short.
            if (!ended) {
                // Kept apart from the bad lines. A last line without a line end that still has its
                // cells and a readable time does become a row.
                report.CutShort = true;
                continue;
            }
            // The count is tested before it goes up, so only the first bad line leaves its number.
            if (!report.BadLines++) report.FirstBadLine = number;
            continue;
        }
        // A line without an offset takes that of the line before it in the same file, or 0 if no
        // line has given one yet. With +120 minutes, 12:00 local becomes 10:00 UTC.
        offset = time.Offset.value_or(offset);
        r.Offset = offset;
        r.Utc = time.Local - int64_t{offset} * 60;
        double read = 0;
        r.HasProbe = ParseRecordNumber(c[RECORD_PROBE], decimal, r.Probe);
        r.HasBlock = ParseRecordNumber(c[RECORD_BLOCK], decimal, r.Block);
        // A read cell that holds no number counts as good, like 0; any other number makes the
        // probe's value invalid, though HasProbe and Probe still show what the line said.
        const bool readOk = !ParseRecordNumber(c[RECORD_READ], decimal, read) || read == 0;
        r.ProbeValid = r.HasProbe && readOk && !std::isnan(r.Probe) && r.Probe > 0;
        r.Control = Text(0, c[RECORD_CONTROL]);
        r.ProbeControls = c[RECORD_CONTROL] == RECORD_CONTROL_PROBE;
        r.Event = Text(1, c[RECORD_EVENT]);
        r.Kind = RecordEventKind(c[RECORD_EVENT]);
        r.Note = Text(2, c[RECORD_NOTE]);
        ++report.Lines;
        sink_(r);
    }
    // Sums over all the texts this reader parses, while the report counts its own text only.
    BadLines += static_cast<int>(report.BadLines);
    if (report.Lines == 0) {
        report.State = TRecordFileReport::TState::NotARecord;
        report.Why = text.find_first_not_of(" \t\r\n") == std::string_view::npos ? "empty"
                     : written == 0
                         ? "a header and no line"
                         : "none of its " + Counted(written, "line") + " reads as a record line";
    }
    return report;
}

// Picks files by day, not rows by time: a chosen file passes on all its rows, also those outside
// the period. Skipped files leave no report.
void TRecordReader::ReadFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to) {
    // A file's day is local, and local time is at most 14 hours from UTC.
    constexpr int64_t MAX_OFFSET = 14 * 3600;
    // Widened by a day's part on both sides: for from = 0 the first day is -1, as a place west of
    // UTC still has the evening before. The bounds must leave room for these 14 hours without
    // overflow.
    const int64_t firstDay = FloorDiv(from - MAX_OFFSET, 86400),
                  lastDay = FloorDiv(to + MAX_OFFSET, 86400);
    for (const TRecordFile& f : files) {
        if (f.Day != NO_RECORD_DAY && (f.Day < firstDay || f.Day > lastDay)) continue;
        TRecordFileReport report;
        // One file that fails does not stop the others; its reason goes into its report.
        try {
            const auto bytes = plat::ReadWholeFile(f.Path);
            report =
                Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const std::exception& e) {
            report.State = TRecordFileReport::TState::Unreadable;
            report.Why = e.what();
        }
        // Set after the parse, whose result replaces the whole report.
        report.Path = f.Path;
        report.Day = f.Day;
        Files.push_back(std::move(report));
    }
}

// A path to a file is taken whatever its name; a directory gives only the names with the record's
// head and tail, in name order. Anything else gives an empty list. A name without a readable day
// gets NO_RECORD_DAY, and ReadFiles then reads it for any period.
std::vector<TRecordFile> RecordFiles(const std::wstring& path) {
    std::vector<TRecordFile> files;
    const plat::TPathInfo info = plat::PathInfo(path);
    if (info.Kind == plat::TPathKind::File) {
        files.push_back({path, RecordFileDay(FileNameOf(path)).value_or(NO_RECORD_DAY)});
        return files;
    }
    if (info.Kind != plat::TPathKind::Directory) return files;
    std::wstring dir = path;
    if (!dir.empty() && dir.back() != L'/' && dir.back() != L'\\') dir += L'/';
    auto names = plat::FileNamesIn(dir);
    if (!names) return files;
    std::sort(names->begin(), names->end());
    for (const auto& n : *names) {
        if (!n.starts_with(RECORD_FILE_HEAD) || !n.ends_with(RECORD_FILE_TAIL)) continue;
        files.push_back({dir + n, RecordFileDay(n).value_or(NO_RECORD_DAY)});
    }
    return files;
}

// Appends one text's rows and report to the record. The rows are not sorted here, so call
// SortRecordRows after the last text.
void ParseRecordText(std::string_view text, TRecord& into) {
    // A row a line; room grows geometrically over the files of a record.
    const size_t needed =
        into.Rows.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // Reserving just what is needed would copy all rows again for each file. With 1000 rows in a
    // full vector and 100 new lines, this makes room for 2000, not 1100.
    if (needed > into.Rows.capacity())
        into.Rows.reserve(std::max(needed, 2 * into.Rows.capacity()));
    TRecordReader reader(into.Texts, [&](const TRecordRow& r) { into.Rows.push_back(r); });
    into.Files.push_back(reader.Parse(text));
    into.BadLines += reader.BadLines;
}

void SortRecordRows(std::vector<TRecordRow>& rows) {
    // The option writes in time order; only a record put together by hand needs the sort.
    const auto earlier = [](const TRecordRow& a, const TRecordRow& b) { return a.Utc < b.Utc; };
    // Stable, so that rows of the same second keep the order they were read in; a fall-back and
    // its return could otherwise swap.
    if (!std::is_sorted(rows.begin(), rows.end(), earlier))
        std::stable_sort(rows.begin(), rows.end(), earlier);
}

TRecord ReadRecordFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to) {
    TRecord record;
    TRecordReader reader(record.Texts, [&](const TRecordRow& r) { record.Rows.push_back(r); });
    reader.ReadFiles(files, from, to);
    record.Files = std::move(reader.Files);
    record.BadLines = reader.BadLines;
    SortRecordRows(record.Rows);
    return record;
}

TRecord ReadRecord(const std::wstring& dir) {
    // Half the range, so that widening the period by 14 hours and negating in FloorDiv cannot
    // overflow.
    return ReadRecordFiles(RecordFiles(dir), std::numeric_limits<int64_t>::min() / 2,
                           std::numeric_limits<int64_t>::max() / 2);
}

// Both ends are included. The rows must be sorted by Utc, and the result is a view into them. A
// period that ends before it starts gives an empty span.
std::span<const TRecordRow> RecordRowsIn(std::span<const TRecordRow> rows, int64_t from,
                                         int64_t to) {
    const auto first = std::lower_bound(rows.begin(), rows.end(), from,
                                        [](const TRecordRow& r, int64_t t) { return r.Utc < t; });
    const auto last = std::upper_bound(first, rows.end(), to,
                                       [](int64_t t, const TRecordRow& r) { return t < r.Utc; });
    return rows.subspan(static_cast<size_t>(first - rows.begin()),
                        static_cast<size_t>(last - first));
}

// ---- Offsets --------------------------------------------------------------------------------

void TRecordOffsets::Add(int64_t utc, int offset) {
    // Keeps only the times at which the offset changes. Calls must come in time order, as At
    // searches the list by halves.
    if (changes_.empty() || changes_.back().second != offset) changes_.emplace_back(utc, offset);
}

// A change holds from its own second on. Times before the first known change get the first offset,
// and with no changes at all the fallback applies.
int TRecordOffsets::At(int64_t utc) const {
    if (changes_.empty()) return fallback_;
    const auto after =
        std::upper_bound(changes_.begin(), changes_.end(), utc,
                         [](int64_t t, const std::pair<int64_t, int>& c) { return t < c.first; });
    return after == changes_.begin() ? changes_.front().second : (after - 1)->second;
}

// Turns local seconds into UTC.
int64_t TRecordOffsets::Resolve(int64_t local) const {
    if (changes_.empty()) return local - int64_t{fallback_} * 60;
    // Each offset the record knows, where it reads `local` as a time at which it was in force.
    bool found = false;
    int64_t first = 0;
    for (const auto& [when, offset] : changes_) {
        const int64_t utc = local - int64_t{offset} * 60;
        // When clocks go back from +120 to +60 at 01:00 UTC, 02:30 local fits both 00:30 and 01:30
        // UTC; the earlier one is taken.
        if (At(utc) == offset && (!found || utc < first)) first = utc, found = true;
    }
    if (found) return first;
    // A time the clocks skipped when they went forward: read before the change.
    for (size_t k = 1; k < changes_.size(); ++k) {
        const int before = changes_[k - 1].second, after = changes_[k].second;
        const int64_t at = changes_[k].first;
        // When clocks go forward from +60 to +120 at 01:00 UTC, local times from 02:00 up to 03:00
        // don't exist. 02:30 is read with +60 and gives 01:30 UTC.
        if (after > before && local >= at + int64_t{before} * 60 &&
            local < at + int64_t{after} * 60)
            return local - int64_t{before} * 60;
    }
    return local - int64_t{At(local)} * 60;
}

// The first entry is the offset in force at from, so the list is not empty even without a change
// in the period.
std::vector<std::pair<int64_t, int>> TRecordOffsets::Within(int64_t from, int64_t to) const {
    std::vector<std::pair<int64_t, int>> out{{from, At(from)}};
    // The offset is compared too, because a from before the first known change already has that
    // change's offset and would list it twice.
    for (const auto& c : changes_)
        if (c.first > from && c.first <= to && c.second != out.back().second) out.push_back(c);
    return out;
}

// ---- Fall-backs -----------------------------------------------------------------------------

void TFallBackFinder::Add(const TRecordRow& r) {
    if (r.Kind == TRecordEventKind::FallBack) {
        // A further fall-back while one is open does not move its start.
        if (open_) return;
        found_.push_back({r.Utc, r.Utc, r.Offset, r.Offset, ""});
        open_ = true;
    } else if (open_ &&
               (r.Kind == TRecordEventKind::Return || r.Kind == TRecordEventKind::Uninstall ||
                r.Kind == TRecordEventKind::Install || (IsSetupEvent(r.Kind) && r.ProbeControls))) {
        // Besides a return, an install or uninstall ends a fall-back, and so does a setup event
        // whose row shows the probe in control. Such rows do nothing when no fall-back is open.
        found_.back().End = r.Utc;
        found_.back().EndOffset = r.Offset;
        found_.back().EndedBy = texts_[r.Event];
        open_ = false;
    }
}

// A fall-back still open ends at the last time given, with EndedBy left empty to tell it from one
// that an event ended. Call it once, after the last row: the list is moved out.
std::vector<TFallBack> TFallBackFinder::Finish(int64_t lastUtc, int lastOffset) {
    if (open_) {
        found_.back().End = lastUtc;
        found_.back().EndOffset = lastOffset;
    }
    open_ = false;
    return std::move(found_);
}

// The rows must be in time order and numbered by this same table.
std::vector<TFallBack> FallBacks(std::span<const TRecordRow> rows, const TRecordTexts& texts) {
    TFallBackFinder finder(texts);
    for (const auto& r : rows)
        finder.Add(r);
    return rows.empty() ? finder.Finish(0, 0) : finder.Finish(rows.back().Utc, rows.back().Offset);
}

// ---- Times ----------------------------------------------------------------------------------

std::string RecordClock(int64_t utc, int offset, bool seconds) {
    const int64_t local = utc + int64_t{offset} * 60;
    // The floor keeps the time of day within 0 to 86399 for negative times too: -1 gives 23:59:59.
    const int64_t s = local - FloorDiv(local, 86400) * 86400;
    char b[16];
    if (seconds)
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    else
        std::snprintf(b, sizeof b, "%02d:%02d", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60));
    return b;
}

std::string RecordDate(int64_t utc, int offset) {
    int y, m, d;
    // The offset is applied before the day is cut, as in RecordClock, so date and clock agree:
    // 23:30 UTC at +60 is 00:30 on the next day.
    CivilFromDays(FloorDiv(utc + int64_t{offset} * 60, 86400), y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

std::string RecordOffsetText(int offset) {
    char b[16];
    // The sign is written apart from the digits, since -30 / 60 is 0 and would lose it: -30 gives
    // "-00:30".
    const int a = offset < 0 ? -offset : offset;
    std::snprintf(b, sizeof b, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    return b;
}

std::string RecordTimeOf(int64_t utc, int offset) {
    return RecordTimeText(utc, offset);
}

// Shows the two largest units that matter and drops the rest: 3659 gives "1 h 0 min". Hours run on
// to 47, so 172799 gives "47 h 59 min" and 172800 gives "2 d 0 h".
std::string RecordDuration(int64_t s) {
    char b[40];
    if (s < 60)
        std::snprintf(b, sizeof b, "%d s", static_cast<int>(s));
    else if (s < 3600)
        std::snprintf(b, sizeof b, "%d min %d s", static_cast<int>(s / 60),
                      static_cast<int>(s % 60));
    else if (s < 2 * 86400)
        std::snprintf(b, sizeof b, "%d h %d min", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60));
    else
        return std::to_string(s / 86400) + " d " + std::to_string(s / 3600 % 24) + " h";
    return b;
}

// An offset in the text wins; without one the time is read in the offsets of the record. On
// failure utc is left as it was.
bool ParseCommandTime(std::string_view text, const TRecordOffsets& offsets, int64_t& utc) {
    TRecordTimeText t;
    if (!ParseRecordTime(text, t)) return false;
    utc = t.Offset ? t.Local - int64_t{*t.Offset} * 60 : offsets.Resolve(t.Local);
    return true;
}
