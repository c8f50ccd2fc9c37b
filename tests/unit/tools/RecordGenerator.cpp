/*
 * Builds the CSV record files that a series of runs would leave behind, one file per local
 * calendar day, and can rewrite such a text the way a spreadsheet would save it. Run times arrive
 * as text with a UTC offset and are turned into UTC seconds, in which all scheduling is done. Only
 * when a row is written does the clock turn its second back into local time, once for the file
 * name and once for the time column. Offsets are in minutes throughout.
 */
#include "RecordGenerator.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

namespace gen {

// The last change at or before utc wins, so Changes must be in ascending order. Times before the
// first change take that change's offset, and an empty list means UTC.
int TClock::Offset(int64_t utc) const {
    int offset = Changes.empty() ? 0 : Changes.front().second;
    for (const auto& [at, o] : Changes)
        if (utc >= at) offset = o;
    return offset;
}

namespace {

// Civil dates and days since 1970, after H. Hinnant's algorithms, written out here so that the
// generator shares no date arithmetic with what it tests.
int64_t DaysOf(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 becomes year 1969, day 306, and the sum is 719468 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

struct TCivil {
    int y, mo, d, h, mi, s;
};

TCivil CivilOf(int64_t utc, int offset) {
    const int64_t local = utc + int64_t{offset} * 60;
    // Rounds down for times before 1970 too: local -1 gives day -1 and secs 86399, that is
    // 1969-12-31 23:59:59.
    int64_t z = (local >= 0 ? local : local - 86399) / 86400;
    const int64_t secs = local - z * 86400;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(yoe + era * 400 + (m <= 2)),
            static_cast<int>(m),
            static_cast<int>(d),
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

}  // namespace

std::string TClock::Text(int64_t utc) const {
    const int offset = Offset(utc);
    const TCivil c = CivilOf(utc, offset);
    // The sign is printed separately, so hours and minutes are split from the absolute value: -90
    // gives -01:30.
    const int a = offset < 0 ? -offset : offset;
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", c.y, c.mo, c.d, c.h,
                  c.mi, c.s, offset < 0 ? '-' : '+', a / 60, a % 60);
    return b;
}

// Inverse of Text: all nine fields must be read or it throws, so a time ending in "Z" is refused.
// The offset is subtracted, so 02:00:00+02:00 is midnight UTC.
int64_t TClock::Utc(const std::string& text) {
    int y, mo, d, h, mi, se, oh, om;
    char sign = '+';
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &y, &mo, &d, &h, &mi, &se,
                    &sign, &oh, &om) != 9)
        throw std::invalid_argument("not a time: " + text);
    return DaysOf(y, mo, d) * 86400 + h * 3600 + mi * 60 + se -
           (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
}

std::string TClock::FileName(int64_t utc) const {
    const TCivil c = CivilOf(utc, Offset(utc));
    char b[64];
    std::snprintf(b, sizeof b, "KVI-record-%04d-%02d-%02d.csv", c.y, c.mo, c.d);
    return b;
}

std::map<std::string, std::string> Record(const TClock& clock, const std::vector<TRun>& runs) {
    std::map<std::string, std::string> files;
    auto line = [&](int64_t utc, const std::string& cells) {
        // Looking up the name creates the file's entry, and an empty entry gets the header first.
        // Runs that share a local day therefore append to one file under one header.
        std::string& f = files[clock.FileName(utc)];
        if (f.empty()) f = "time,probe,read,block,control,event,note\r\n";
        f += clock.Text(utc) + "," + cells + "\r\n";
    };
    for (const TRun& run : runs) {
        const int64_t install = TClock::Utc(run.Install), last = TClock::Utc(run.LastTick);
        line(install, ",,,block,install,hardware");
        for (int n = 0; n < 5; ++n)
            line(install + 6 + n, "4.210,0,4.180,block,validation,step " + std::to_string(n));
        line(install + 11, "4.210,,4.180,block,validation passed,5 pairs");
        line(install + 12, ",,,probe,setup ok,1234");
        // A set, because the regular ticks and the per-second ones around a fall-back overlap;
        // each second gives one row, in time order.
        std::set<int64_t> ticks;
        // Tick must be positive for this loop to end.
        for (int64_t t = install + 13; t <= last; t += run.Tick)
            ticks.insert(t);
        std::vector<std::pair<int64_t, int64_t>> falls;  // fall-back, return
        for (const TFallBack& f : run.FallBacks) {
            const int64_t at = TClock::Utc(f.At);
            falls.emplace_back(at, at + f.Seconds);
            for (int64_t t = at - 10; t <= at + f.Seconds + 10; ++t)
                if (t > install + 12 && t <= last) ticks.insert(t);
        }
        for (const int64_t t : ticks) {
            bool failed = false, block = false;
            std::string event;
            for (const auto& [down, up] : falls) {
                // Readings fail from 4 s before the fall-back until 5 s before the return. With
                // down = 100 and up = 130, rows 96 to 125 fail, while control is on the block from
                // 100 to 129.
                failed = failed || (t >= down - 4 && t <= up - 5);
                block = block || (t >= down && t < up);
                if (t == down) event = "fall-back";
                if (t == up) event = "return";
            }
            // Readings near 4.2 K, three decimals as the option writes them.
            char value[16];
            std::snprintf(value, sizeof value, "4.2%d0", static_cast<int>(t % 7));
            line(t, (failed ? std::string("-9999.000,1") : std::string(value) + ",0") + ",," +
                        (block ? "block" : "probe") + "," + event + ",");
        }
        if (run.Uninstall) line(last + 1, ",,,block,uninstall,");
    }
    return files;
}

std::string SpreadsheetResave(const std::string& text) {
    std::string out = "\xEF\xBB\xBF";
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::vector<std::string> cells;
        std::istringstream cs(l);
        for (std::string c; std::getline(cs, c, ',');)
            cells.push_back(c);
        // getline yields no cell after a final comma, so the empty last column is added back here.
        if (!l.empty() && l.back() == ',') cells.emplace_back();
        for (size_t k = 0; k < cells.size(); ++k) {
            std::string c = cells[k];
            // A number is shown as "General": no trailing zeros, the locale's decimal comma.
            const bool number =
                k > 0 && !c.empty() && c.find_first_not_of("-0123456789.") == std::string::npos;
            // Only cells with a point are trimmed, so 10 keeps its zero and the loop stops at the
            // point at the latest. 4.210 becomes 4,21 and -9999.000 becomes -9999.
            if (number && c.find('.') != std::string::npos) {
                while (c.back() == '0')
                    c.pop_back();
                if (c.back() == '.') c.pop_back();
                for (char& ch : c)
                    if (ch == '.') ch = ',';
            }
            out += (k ? ";" : "") + c;
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace gen
