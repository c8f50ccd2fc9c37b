#include "RecordGenerator.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <sstream>
#include <stdexcept>

namespace gen {

int TClock::Offset(int64_t utc) const {
    int offset = Changes.empty() ? 0 : Changes.front().second;
    for (const auto& [at, o] : Changes)
        if (utc >= at) offset = o;
    return offset;
}

namespace {

std::tm Broken(int64_t utc, int offset) {
    const std::time_t t = static_cast<std::time_t>(utc + int64_t{offset} * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string TClock::Text(int64_t utc) const {
    const int offset = Offset(utc);
    const std::tm tm = Broken(utc, offset);
    const int a = offset < 0 ? -offset : offset;
    char b[48];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset < 0 ? '-' : '+', a / 60, a % 60);
    return b;
}

int64_t TClock::Utc(const std::string& text) {
    std::tm tm{};
    char sign = '+';
    int oh = 0, om = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &tm.tm_year, &tm.tm_mon,
                    &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &sign, &oh, &om) != 9)
        throw std::invalid_argument("not a time: " + text);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&tm)) - (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
}

std::string TClock::FileName(int64_t utc) const {
    const std::tm tm = Broken(utc, Offset(utc));
    char b[64];
    std::snprintf(b, sizeof b, "KVI-record-%04d-%02d-%02d.csv", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return b;
}

std::map<std::string, std::string> Record(const TClock& clock, const std::vector<TRun>& runs) {
    std::map<std::string, std::string> files;
    auto line = [&](int64_t utc, const std::string& cells) {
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
        std::set<int64_t> ticks;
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
        if (!l.empty() && l.back() == ',') cells.emplace_back();
        for (size_t k = 0; k < cells.size(); ++k) {
            std::string c = cells[k];
            // A number is shown as "General": no trailing zeros, the locale's decimal comma.
            const bool number =
                k > 0 && !c.empty() && c.find_first_not_of("-0123456789.") == std::string::npos;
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
