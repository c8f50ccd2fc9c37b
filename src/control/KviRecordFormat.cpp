/*
 * Turns the values of the record into text and reads that text back, in pairs whose halves must
 * change together. Dates in file names and in time cells go through the same digit and calendar
 * checks, so both refuse the same impossible days. Quoting a text cell is undone by the splitter,
 * and a number comes back rounded to three decimals. Nothing is kept between calls, and a parser
 * reports bad text through its return value.
 */
#include "control/KviRecordFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/KviDays.h"
#include "platform/Platform.h"

namespace {

// Digits at `pos`, exactly `n` of them.
template <typename TChar>
bool Digits(std::basic_string_view<TChar> s, size_t pos, size_t n, int& v) {
    // Checked before any character is read, so callers may pass a position past the end. `v` may
    // hold a partial number after a failure.
    if (pos + n > s.size()) return false;
    v = 0;
    for (size_t k = pos; k < pos + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + static_cast<int>(s[k] - '0');
    }
    return true;
}

// "YYYY-MM-DD" at the start of `s`, a date that exists.
template <typename TChar>
bool Date(std::basic_string_view<TChar> s, int& y, int& m, int& d) {
    // The size test has to precede s[4] and s[7]. Text after the tenth character is not looked at,
    // so the caller must check the rest.
    return Digits(s, 0, 4, y) && s.size() >= 10 && s[4] == '-' && Digits(s, 5, 2, m) &&
           s[7] == '-' && Digits(s, 8, 2, d) && IsCivilDate(y, m, d);
}

// Rounds down for a positive `b`, where plain division rounds toward zero: -1 / 86400 gives -1
// here, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

std::wstring RecordFileName(int year, int month, int day) {
    wchar_t buf[40];
    std::swprintf(buf, 40, L"%ls%04d-%02d-%02d%ls", RECORD_FILE_HEAD, year, month, day,
                  RECORD_FILE_TAIL);
    return buf;
}

std::optional<int64_t> RecordFileDay(std::wstring_view name) {
    const std::wstring_view head = RECORD_FILE_HEAD, tail = RECORD_FILE_TAIL;
    // The exact length leaves just ten characters between head and tail, so a name such as
    // "KVI-record-2026-12-13 (2).csv" is refused.
    if (name.size() != RECORD_FILE_NAME_LENGTH || !name.starts_with(head) || !name.ends_with(tail))
        return std::nullopt;
    int y, m, d;
    if (!Date(name.substr(head.size(), 10), y, m, d)) return std::nullopt;
    return DaysFromCivil(y, m, d);
}

TRecordEventKind RecordEventKind(std::string_view e) {
    using K = TRecordEventKind;
    if (e.empty()) return K::None;
    if (e == RECORD_INSTALL) return K::Install;
    if (e == RECORD_UNINSTALL) return K::Uninstall;
    if (e == RECORD_VALIDATION) return K::Validation;
    if (e == RECORD_VALIDATION_PASSED) return K::ValidationPassed;
    if (e == RECORD_VALIDATION_FAILED) return K::ValidationFailed;
    // Must follow the exact comparisons above, since "validation passed" begins with the same word
    // and would end up here.
    if (e.starts_with(RECORD_VALIDATION)) return K::ValidationOther;
    if (e == RECORD_SETUP_OK || e == RECORD_SETUP_FAILED) return K::Setup;
    if (e == RECORD_RECONFIGURE_OK || e == RECORD_RECONFIGURE_FAILED) return K::Reconfigure;
    if (e == RECORD_FALL_BACK) return K::FallBack;
    if (e == RECORD_RETURN) return K::Return;
    if (e == RECORD_SWITCH_FAILED) return K::SwitchFailed;
    if (e == RECORD_LINES_DROPPED) return K::LinesDropped;
    return K::Other;
}

std::string RecordNumberText(double v) {
    // to_chars has its own spelling for NaN, so the word that ParseRecordNumber looks for is
    // written by hand.
    if (std::isnan(v)) return "NaN";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, res.ptr);
}

bool ParseRecordNumber(std::string_view cell, char decimal, double& v) {
    if (cell.empty()) return false;
    if (cell == "NaN") {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // from_chars reads "." only; a comma-decimal cell is read from a copy.
    char buf[64];
    if (decimal != '.') {
        // A point is refused because after the replacement "21.5" would pass as a comma-decimal
        // number.
        if (cell.size() >= sizeof buf || cell.find('.') != std::string_view::npos) return false;
        for (size_t k = 0; k < cell.size(); ++k)
            buf[k] = cell[k] == decimal ? '.' : cell[k];
        cell = std::string_view(buf, cell.size());
    }
    // from_chars takes no leading "+", and neither does the option write one.
    const auto res = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    // The whole cell must be used up: "21.5x" stops at the x and "1,2,3", by now "1.2.3", at the
    // second point. `v` may have changed even when this is false.
    return res.ec == std::errc() && res.ptr == cell.data() + cell.size();
}

std::string RecordCell(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string q = "\"";
    for (char c : text)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// `n` counts the cells of this line, while `cells` may still hold more strings from a longer one.
// The line a,"b,""c""",d gives a, then b,"c", then d; an empty line gives one empty cell.
void SplitQuotedRecordLine(std::string_view line, char separator, std::vector<std::string>& cells) {
    size_t n = 1;
    if (cells.empty()) cells.emplace_back();
    cells[0].clear();
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            // Two quotes inside a quoted cell stand for one, so this test comes before the one
            // that ends the quoting.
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
        } else if (c == separator) {
            if (cells.size() == n) cells.emplace_back();
            cells[n++].clear();
        } else {
            cells[n - 1] += c;
        }
    }
    cells.resize(n);
}

std::string RecordTimeText(int64_t utc, int offset) {
    const int64_t local = utc + int64_t{offset} * 60;
    // Rounding down keeps `s` within 0 to 86399 before 1970 too: utc -3601 at offset 60 gives
    // local -1, day -1 and second 86399, which is 23:59:59.
    const int64_t days = FloorDiv(local, 86400), s = local - days * 86400;
    int y, m, d;
    CivilFromDays(days, y, m, d);
    // The sign is printed separately, since -30 minutes has zero hours and would otherwise lose
    // it.
    const int a = offset < 0 ? -offset : offset;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", y, m, d,
                  static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60), offset < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

bool ParseRecordTime(std::string_view text, TRecordTimeText& time) {
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!Date(text, y, mo, d)) return false;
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
    std::optional<int> offset;
    // Whatever is left must be one complete offset up to the end of the text; it may also follow a
    // bare date.
    if (pos < text.size()) {
        if (text[pos] == 'Z' && pos + 1 == text.size()) {
            offset = 0;
        } else {
            int oh, om;
            if ((text[pos] != '+' && text[pos] != '-') || !Digits(text, pos + 1, 2, oh) ||
                pos + 6 != text.size() || text[pos + 3] != ':' || !Digits(text, pos + 4, 2, om) ||
                oh > 23 || om > 59)
                return false;
            offset = (text[pos] == '-' ? -1 : 1) * (oh * 60 + om);
        }
    }
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    // `time` is assigned only after this last check, so a failure leaves it untouched.
    if (h > 23 || mi > 59 || se > 60) return false;
    time.Local = DaysFromCivil(y, mo, d) * 86400 + int64_t{h} * 3600 + mi * 60 + se;
    time.Offset = offset;
    return true;
}

int64_t UtcOf(const plat::TLocalTime& t) {
    // The reverse of RecordTimeText: 14:00:05 at +60 minutes becomes 13:00:05 UTC.
    return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + int64_t{t.Hour} * 3600 + t.Minute * 60 +
           t.Second - int64_t{t.OffsetMinutes} * 60;
}
