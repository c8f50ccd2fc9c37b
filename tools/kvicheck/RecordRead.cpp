/*
 * Turns the option's CSV record files into compact rows and answers questions about them.
 * RecordFiles picks the files, and TRecordReader parses their text and hands each row to a sink. A
 * row holds numbers into a TRecordTexts table instead of strings, so it makes sense only beside
 * the table it was read with. RecordRowsIn and the fall-back finder rely on time order, which
 * ReadRecordFiles secures by sorting and ParseRecordText does not. Times are kept as UTC seconds,
 * and the offset in minutes comes in when they are parsed or shown.
 */
#include "RecordRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "KvicheckPath.h"
#include "config/KviIniFile.h"
#include "control/KviRecordFormat.h"
#include "core/KviDays.h"
#include "core/KviSettings.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Digits at `pos`, exactly `n` of them.
bool Digits(std::string_view s, size_t pos, size_t n, int& v) {
    // The length check comes first, so callers may pass a position past the end of the text and
    // get false.
    if (pos + n > s.size()) return false;
    v = 0;
    for (size_t k = pos; k < pos + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    return true;
}

// The month must be 1 to 12, as it indexes the table; both callers test it earlier in the same
// condition. 2000 is a leap year (divisible by 400), 1900 is not.
int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Division that rounds down, for a positive `b`: plain division would turn -1 / 86400 into 0,
// whereas this gives -((1 + 86399) / 86400) = -1, the day before 1970-01-01.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The day of "KVI-record-YYYY-MM-DD.csv", or NO_RECORD_DAY for another name.
int64_t RecordFileDay(const std::wstring& name) {
    const std::wstring head = RECORD_FILE_HEAD;
    if (name.size() != RECORD_FILE_NAME_LENGTH || name.rfind(head, 0) != 0) return NO_RECORD_DAY;
    const std::string date = Utf8(name.substr(head.size(), 10));
    int y, m, d;
    // The order of the tests matters: Digits fails on a text that is too short, and the month is
    // checked before DaysInMonth uses it as an index.
    if (!Digits(date, 0, 4, y) || date[4] != '-' || !Digits(date, 5, 2, m) || date[7] != '-' ||
        !Digits(date, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return NO_RECORD_DAY;
    return DaysFromCivil(y, m, d);
}

// A number as the record writes it ("." always); false for an empty cell.
bool Number(std::string_view cell, double& v) {
    if (cell.empty()) return false;
    // A written NaN is a value, not an empty cell: Parse sets HasProbe for it but not ProbeValid,
    // so the summary can count it as a failed reading.
    if (cell == "NaN") {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto res = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    // The whole cell must be used up: "21.5x" is no number, because parsing stops before the end.
    return res.ec == std::errc() && res.ptr == cell.data() + cell.size();
}

// The cells of a CSV line with quotes into `cells`, whose strings are reused from line to line.
void QuotedCells(std::string_view line, std::vector<std::string>& cells) {
    // `n` counts the cells of this line, while `cells` may still hold more strings from a longer
    // one, which the resize at the end drops. Clearing a string keeps its memory for the next
    // text.
    size_t n = 1;
    if (cells.empty()) cells.emplace_back();
    cells[0].clear();
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            // A doubled quote stands for one quote and must be tested before the closing one. The
            // line a,"b,""c""" gives two cells: a and b,"c".
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                cells[n - 1] += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells[n - 1] += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            if (cells.size() == n) cells.emplace_back();
            cells[n++].clear();
        } else {
            cells[n - 1] += c;
        }
    }
    cells.resize(n);
}

constexpr size_t RECORD_CELLS = RECORD_COLUMNS;

}  // namespace

TRecordEventKind RecordEventKind(std::string_view e) {
    using K = TRecordEventKind;
    if (e.empty()) return K::None;
    if (e == "install") return K::Install;
    if (e == "uninstall") return K::Uninstall;
    // The exact texts come before the prefix test, or "validation passed" would end up as
    // ValidationOther.
    if (e == "validation") return K::Validation;
    if (e == "validation passed") return K::ValidationPassed;
    if (e == "validation failed") return K::ValidationFailed;
    if (e.starts_with("validation")) return K::ValidationOther;
    if (e.starts_with("setup")) return K::Setup;
    if (e.starts_with("reconfigure")) return K::Reconfigure;
    if (e == "fall-back") return K::FallBack;
    if (e == "return") return K::Return;
    if (e == "switch failed") return K::SwitchFailed;
    return K::Other;
}

TRecordTexts::TRecordTexts() {
    // The empty text takes number 0 from the start, so a default TRecordRow and the reader's
    // zeroed last_ refer to a text that exists.
    texts_.emplace_back();
    numbers_.emplace("", 0);
}

uint32_t TRecordTexts::Add(std::string_view text) {
    // The map compares with std::less<>, so a known text is found from the view without building a
    // string. Texts are only appended, so a number once given stays valid.
    const auto at = numbers_.find(text);
    if (at != numbers_.end()) return at->second;
    const auto k = static_cast<uint32_t>(texts_.size());
    texts_.emplace_back(text);
    numbers_.emplace(std::string(text), k);
    return k;
}

TRecordReader::TRecordReader(TRecordTexts& texts, TSink sink)
    : texts_(texts), sink_(std::move(sink)) {}

uint32_t TRecordReader::Text(int column, std::string_view cell) {
    // A record repeats itself: "probe" and two empty cells, line after line.
    uint32_t& last = last_[column];
    // Comparing with the column's previous text saves the map look-up. `last` is a reference, so a
    // new number is kept for the next line.
    if (texts_[last] != cell) last = texts_.Add(cell);
    return last;
}

void TRecordReader::Parse(std::string_view text) {
    // Views into `text`, or into quoted_ for a line with quotes, good until the next line is
    // parsed. The array is not cleared between lines: after a short line it still holds older
    // cells, which is why the count is tested before a cell is read.
    std::string_view c[RECORD_CELLS];
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        // One pass over the line: its end, its commas and whether it has quotes.
        const char* const start = at;
        const char* cell = at;
        size_t cells = 0;
        bool quotes = false;
        for (; at < end && *at != '\n'; ++at) {
            if (*at == ',') {
                // Cells beyond RECORD_CELLS are counted but not kept, so a line with extra columns
                // is still read.
                if (cells < RECORD_CELLS) c[cells] = {cell, static_cast<size_t>(at - cell)};
                ++cells;
                cell = at + 1;
            } else if (*at == '"') {
                quotes = true;
            }
        }
        const char* stop = at;
        if (at < end) ++at;
        if (stop > start && stop[-1] == '\r') --stop;
        const std::string_view line(start, static_cast<size_t>(stop - start));
        // A header is recognised by its first five characters wherever it stands, so a text joined
        // from several files is read too.
        if (line.empty() || line.starts_with(std::string_view(RECORD_HEADER, 5))) continue;
        if (!quotes) {
            // The last cell has no comma behind it to close it, so it is added here, ending before
            // a carriage return.
            if (cells < RECORD_CELLS) c[cells] = {cell, static_cast<size_t>(stop - cell)};
            ++cells;
        } else {
            // Quoted cells may hold commas and doubled quotes.
            QuotedCells(line, quoted_);
            cells = quoted_.size();
            for (size_t k = 0; k < RECORD_CELLS && k < cells; ++k)
                c[k] = quoted_[k];
        }
        TRecordRow r;
        // The count must be tested first, as the time cell may be left from an earlier line. A
        // time without an offset is taken as UTC.
        if (cells < RECORD_CELLS || !ParseRecordTime(c[RECORD_TIME], 0, r.Utc, r.Offset)) {
            ++BadLines;
            continue;
        }
        double read = 0;
        r.HasProbe = Number(c[RECORD_PROBE], r.Probe);
        r.HasBlock = Number(c[RECORD_BLOCK], r.Block);
        // An empty or non-numeric cell counts as no error, as does 0. Another number makes the
        // probe value invalid, as do a NaN and a value of 0 or below.
        const bool readOk = !Number(c[RECORD_READ], read) || read == 0;
        r.ProbeValid = r.HasProbe && readOk && !std::isnan(r.Probe) && r.Probe > 0;
        r.Control = Text(0, c[RECORD_CONTROL]);
        r.ProbeControls = c[RECORD_CONTROL] == "probe";
        r.Event = Text(1, c[RECORD_EVENT]);
        r.Kind = RecordEventKind(c[RECORD_EVENT]);
        r.Note = Text(2, c[RECORD_NOTE]);
        sink_(r);
    }
}

void TRecordReader::ReadFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to) {
    // A file's day is local, and local time is at most 14 hours from UTC.
    constexpr int64_t MAX_OFFSET = 14 * 3600;
    // For from = to = 86400 the widened period runs from 36000 to 136800, so the files of days 0
    // and 1 are read. They are passed on whole: rows outside [from, to] reach the sink as well.
    const int64_t firstDay = FloorDiv(from - MAX_OFFSET, 86400),
                  lastDay = FloorDiv(to + MAX_OFFSET, 86400);
    for (const TRecordFile& f : files) {
        if (f.Day != NO_RECORD_DAY && (f.Day < firstDay || f.Day > lastDay)) continue;
        const auto bytes = plat::ReadWholeFile(f.Path);
        Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        ++Files;
    }
}

std::vector<TRecordFile> RecordFiles(const std::wstring& path) {
    std::vector<TRecordFile> files;
    const TPathInfo info = PathInfo(path);
    if (info.Kind == TPathKind::File) {
        // A file named directly is taken whatever its name is.
        files.push_back({path, RecordFileDay(FileNameOf(path))});
        return files;
    }
    if (info.Kind != TPathKind::Directory) return files;
    std::wstring dir = path;
    if (!dir.empty() && dir.back() != L'/' && dir.back() != L'\\') dir += L'/';
    auto names = plat::FileNamesIn(dir);
    // A directory whose names cannot be had gives the same empty list as one without records.
    if (!names) return files;
    // The names carry year, month and day in that order with fixed widths, so sorting by name puts
    // the oldest first.
    std::sort(names->begin(), names->end());
    for (const auto& n : *names) {
        if (!n.starts_with(RECORD_FILE_HEAD) || !n.ends_with(RECORD_FILE_TAIL)) continue;
        files.push_back({dir + n, RecordFileDay(n)});
    }
    return files;
}

void ParseRecordText(std::string_view text, TRecord& into) {
    // A row a line; room grows geometrically over the files of a record.
    const size_t needed =
        into.Rows.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // Reserving just what each file needs could move all rows on every call. With room for 1000
    // rows and 1100 needed, 2000 are reserved.
    if (needed > into.Rows.capacity())
        into.Rows.reserve(std::max(needed, 2 * into.Rows.capacity()));
    TRecordReader reader(into.Texts, [&](const TRecordRow& r) { into.Rows.push_back(r); });
    reader.Parse(text);
    into.BadLines += reader.BadLines;
}

void SortRecordRows(std::vector<TRecordRow>& rows) {
    // The option writes in time order; only a record put together by hand needs the sort.
    const auto earlier = [](const TRecordRow& a, const TRecordRow& b) { return a.Utc < b.Utc; };
    if (!std::is_sorted(rows.begin(), rows.end(), earlier))
        std::stable_sort(rows.begin(), rows.end(), earlier);
}

TRecord ReadRecordFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to) {
    TRecord record;
    TRecordReader reader(record.Texts, [&](const TRecordRow& r) { record.Rows.push_back(r); });
    reader.ReadFiles(files, from, to);
    record.Files = reader.Files;
    record.BadLines = reader.BadLines;
    SortRecordRows(record.Rows);
    return record;
}

TRecord ReadRecord(const std::wstring& dir) {
    // Half the limits leave room for the 14 hours ReadFiles subtracts and adds, which would
    // overflow at the limits themselves.
    return ReadRecordFiles(RecordFiles(dir), std::numeric_limits<int64_t>::min() / 2,
                           std::numeric_limits<int64_t>::max() / 2);
}

std::span<const TRecordRow> RecordRowsIn(const std::vector<TRecordRow>& rows, int64_t from,
                                         int64_t to) {
    const auto first = std::lower_bound(rows.begin(), rows.end(), from,
                                        [](const TRecordRow& r, int64_t t) { return r.Utc < t; });
    // Rows at exactly `to` are included. Searching from `first` makes a period with `to` before
    // `from` an empty span instead of a negative length.
    const auto last = std::upper_bound(first, rows.end(), to,
                                       [](int64_t t, const TRecordRow& r) { return t < r.Utc; });
    // The span points into `rows` and is valid only while that vector is neither changed nor
    // destroyed.
    return {rows.data() + (first - rows.begin()), static_cast<size_t>(last - first)};
}

// ---- Fall-backs -----------------------------------------------------------------------------

void TFallBackFinder::Add(const TRecordRow& r) {
    if (r.Kind == TRecordEventKind::FallBack) {
        // A further fall-back row while one is open changes nothing, so the first start stands.
        if (open_) return;
        found_.push_back({r.Utc, r.Utc, ""});
        open_ = true;
    } else if (open_ &&
               (r.Kind == TRecordEventKind::Return || r.Kind == TRecordEventKind::Uninstall ||
                (IsSetupEvent(r.Kind) && r.ProbeControls))) {
        // A setup or reconfigure row gets here only if it shows the probe in control; otherwise
        // the fall-back stays open.
        found_.back().End = r.Utc;
        found_.back().EndedBy = texts_[r.Event];
        open_ = false;
    }
}

std::vector<TFallBack> TFallBackFinder::Finish(int64_t lastUtc) {
    // EndedBy stays empty, which marks a fall-back that nothing ended. The list is moved out, so a
    // finder serves for one pass.
    if (open_) found_.back().End = lastUtc;
    open_ = false;
    return std::move(found_);
}

std::vector<TFallBack> FallBacks(std::span<const TRecordRow> rows, const TRecordTexts& texts) {
    TFallBackFinder finder(texts);
    for (const auto& r : rows)
        finder.Add(r);
    return finder.Finish(rows.empty() ? 0 : rows.back().Utc);
}

// ---- Times ----------------------------------------------------------------------------------

std::string RecordClock(int64_t utc, int offset, bool seconds) {
    const int64_t local = utc + int64_t{offset} * 60;
    // Rounds down before 1970 too: local = -1 gives day -1 and s = 86399, shown as 23:59:59, where
    // plain division would leave s negative.
    const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t s = local - days * 86400;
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
    const int64_t local = utc + int64_t{offset} * 60;
    int y, m, d;
    CivilFromDays(local >= 0 ? local / 86400 : (local - 86399) / 86400, y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

std::string RecordOffsetText(int offset) {
    char b[16];
    // The sign is written apart from the digits, because -30 / 60 is 0 and carries no minus. -90
    // becomes "-01:30".
    const int a = offset < 0 ? -offset : offset;
    std::snprintf(b, sizeof b, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    return b;
}

std::string RecordTimeOf(int64_t utc, int offset) {
    return RecordDate(utc, offset) + "T" + RecordClock(utc, offset, true) +
           RecordOffsetText(offset);
}

bool ParseRecordTime(std::string_view text, int defaultOffset, int64_t& utc, int& offset) {
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return false;
    // `pos` moves past each part that is present: 10 after the date, 16 after the minutes, 19
    // after the seconds. What is left must be an offset or nothing.
    size_t pos = 10;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        if (!Digits(text, pos + 1, 2, h) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !Digits(text, pos + 4, 2, mi))
            return false;
        pos += 6;
        if (pos < text.size() && text[pos] == ':') {
            if (!Digits(text, pos + 1, 2, se)) return false;
            pos += 3;
        }
    }
    offset = defaultOffset;
    if (pos < text.size()) {
        if (text[pos] == 'Z' && pos + 1 == text.size()) {
            offset = 0;
        } else {
            // The offset must end the text exactly; the same length test makes sure the colon's
            // place exists before it is read.
            int oh, om;
            if ((text[pos] != '+' && text[pos] != '-') || !Digits(text, pos + 1, 2, oh) ||
                pos + 6 != text.size() || text[pos + 3] != ':' || !Digits(text, pos + 4, 2, om))
                return false;
            offset = (text[pos] == '-' ? -1 : 1) * (oh * 60 + om);
        }
    }
    // Second 60, a leap second, is accepted and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 60)
        return false;
    // The fields are local time, so 14:00:05+01:00 has offset 60 and becomes 13:00:05 UTC. On
    // failure `utc` keeps its old value, while `offset` may already have changed.
    utc = DaysFromCivil(y, mo, d) * 86400 + int64_t{h} * 3600 + mi * 60 + se - int64_t{offset} * 60;
    return true;
}

// ---- Settings -------------------------------------------------------------------------------

int32_t RecordDaysSetting(const std::wstring& value, std::string& warning) {
    int32_t days = 0;
    // Cleared first, so a caller that reuses the string does not see the warning of an earlier
    // value.
    warning.clear();
    if (RecordDaysOf(value, days)) return days;
    warning = "RECORD DAYS=" + Utf8(value) + " is not a number of days (0 or more): the record " +
              "keeps " + std::to_string(RECORD_DAYS_DEFAULT) + " days";
    return RECORD_DAYS_DEFAULT;
}
