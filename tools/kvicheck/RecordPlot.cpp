#include "RecordPlot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "Kvicheck.h"
#include "KvicheckPath.h"
#include "RecordSummary.h"
#include "config/KviIniFile.h"
#include "control/KviRecord.h"
#include "core/KviDays.h"
#include "core/KviErrors.h"
#include "platform/Platform.h"

namespace {

// ---- Reading --------------------------------------------------------------------------------

// Digits at `pos`, exactly `n` of them.
bool Digits(const std::string& s, size_t pos, size_t n, int& v) {
    if (pos + n > s.size()) return false;
    v = 0;
    for (size_t k = pos; k < pos + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    return true;
}

int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The day of "KVI-record-YYYY-MM-DD.csv", or NO_RECORD_DAY for another name.
int64_t RecordFileDay(const std::wstring& name) {
    const std::wstring head = L"KVI-record-";
    if (name.size() != head.size() + 14 || name.rfind(head, 0) != 0) return NO_RECORD_DAY;
    const std::string date = Utf8(name.substr(head.size(), 10));
    int y, m, d;
    if (!Digits(date, 0, 4, y) || date[4] != '-' || !Digits(date, 5, 2, m) || date[7] != '-' ||
        !Digits(date, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return NO_RECORD_DAY;
    return DaysFromCivil(y, m, d);
}

// A number as the record writes it ("." always); false for an empty cell.
bool Number(const std::string& cell, double& v) {
    if (cell.empty()) return false;
    if (cell == "NaN") {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto res = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    return res.ec == std::errc() && res.ptr == cell.data() + cell.size();
}

// The cells of a CSV line into `cells`, whose strings are reused from line to line.
void Cells(std::string_view line, std::vector<std::string>& cells) {
    size_t n = 1;
    if (cells.empty()) cells.emplace_back();
    cells[0].clear();
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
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

// ---- Drawing helpers --------------------------------------------------------------------------

std::string Esc(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else if (c == '&')
            o += "&amp;";
        else if (c == '"')
            o += "&quot;";
        else
            o += c;
    }
    return o;
}

std::string F(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// Local clock text of a UTC second at `offset` minutes.
std::string Clock(int64_t utc, int offset, bool seconds) {
    const int64_t local = utc + int64_t{offset} * 60;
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

std::string Date(int64_t utc, int offset) {
    const int64_t local = utc + int64_t{offset} * 60;
    int y, m, d;
    CivilFromDays(local >= 0 ? local / 86400 : (local - 86399) / 86400, y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

std::string Duration(int64_t s) {
    char b[32];
    if (s < 60)
        std::snprintf(b, sizeof b, "%d s", static_cast<int>(s));
    else if (s < 7200)
        std::snprintf(b, sizeof b, "%d min %d s", static_cast<int>(s / 60),
                      static_cast<int>(s % 60));
    else
        std::snprintf(b, sizeof b, "%d h %d min", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60));
    return b;
}

std::string OffsetText(int offset) {
    char b[16];
    const int a = offset < 0 ? -offset : offset;
    std::snprintf(b, sizeof b, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    return b;
}

// A step of 1, 2 or 5 times a power of ten giving about `want` intervals over `span`.
double NiceStep(double span, int want) {
    const double raw = span / want;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

int64_t TimeStep(int64_t span) {
    for (int64_t s : {1,   2,    5,    10,   15,    30,    60,    120,   300,    600,
                      900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800})
        if (span / s <= 8) return s;
    return 604800 * ((span / 604800) / 8 + 1);
}

// A fall-back and what ended it.
// Intervals during which the option was installed, from the install and uninstall lines; a
// record that starts without an install line starts installed.
std::vector<std::pair<int64_t, int64_t>> Installed(const std::vector<TRecordRow>& rows) {
    std::vector<std::pair<int64_t, int64_t>> out;
    bool in = false;
    int64_t from = 0;
    for (const auto& r : rows) {
        if (r.Event == "install") {
            if (in) out.push_back({from, r.Utc});  // an Uninstall the record missed
            in = true;
            from = r.Utc;
        } else if (r.Event == "uninstall") {
            if (!in) from = rows.front().Utc;
            out.push_back({from, r.Utc});
            in = false;
        } else if (!in && out.empty()) {
            in = true;
            from = r.Utc;
        }
    }
    if (in && !rows.empty()) out.push_back({from, rows.back().Utc});
    return out;
}

// One time axis panel: x from time, y from temperature.
struct TPanel {
    double x0, y0, w, h;  // plot area
    int64_t t0, t1;
    double v0, v1;
    double X(int64_t t) const {
        return x0 +
               w * static_cast<double>(t - t0) / static_cast<double>(std::max<int64_t>(1, t1 - t0));
    }
    double Y(double v) const { return y0 + h - h * (v - v0) / (v1 - v0); }
};

const char* const kProbeColour = "#1f5fbf";
const char* const kBlockColour = "#e07b00";
const char* const kFallColour = "#c62828";
const char* const kReturnColour = "#2e7d32";
const char* const kProbeBand = "#9cc3f0";
const char* const kBlockBand = "#f5c27a";

// Temperature range of the valid readings (probe and the validations' block) in [t0, t1].
void ValueRange(const std::vector<TRecordRow>& rows, int64_t t0, int64_t t1, double& lo,
                double& hi) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const auto& r : rows) {
        if (r.Utc < t0 || r.Utc > t1) continue;
        if (r.ProbeValid && std::isfinite(r.Probe))
            lo = std::min(lo, r.Probe), hi = std::max(hi, r.Probe);
        if (r.HasBlock && r.Block > 0 && std::isfinite(r.Block))
            lo = std::min(lo, r.Block), hi = std::max(hi, r.Block);
    }
    if (lo > hi) lo = 0, hi = 1;
    const double pad = std::max((hi - lo) * 0.1, std::max(0.001, std::fabs(hi) * 0.0005));
    lo -= pad;
    hi += pad;
}

class TSvg {
  public:
    std::ostringstream s;
    void Text(double x, double y, const std::string& t, const std::string& attrs = "") {
        s << "<text x=\"" << F(x) << "\" y=\"" << F(y) << "\" " << attrs << ">" << Esc(t)
          << "</text>\n";
    }
    void Rect(double x, double y, double w, double h, const std::string& attrs) {
        s << "<rect x=\"" << F(x) << "\" y=\"" << F(y) << "\" width=\"" << F(std::max(w, 0.0))
          << "\" height=\"" << F(std::max(h, 0.0)) << "\" " << attrs << "/>\n";
    }
    void Line(double x1, double y1, double x2, double y2, const std::string& attrs) {
        s << "<line x1=\"" << F(x1) << "\" y1=\"" << F(y1) << "\" x2=\"" << F(x2) << "\" y2=\""
          << F(y2) << "\" " << attrs << "/>\n";
    }
};

// Axes, grid, the not-installed gaps, the control band below the plot, the probe line, the
// failed readings, the validations' readings and the fall-back shading of one panel.
void DrawPanel(TSvg& svg, const TPanel& p, const std::vector<TRecordRow>& rows,
               const std::vector<std::pair<int64_t, int64_t>>& installed,
               const std::vector<TFallBack>& episodes, int offset, bool detailed,
               const std::string& id) {
    auto& s = svg.s;
    s << "<g class=\"panel\" id=\"" << id << "\">\n";
    svg.Rect(p.x0, p.y0, p.w, p.h, "fill=\"#ffffff\" stroke=\"#888\"");

    // Not installed: grey hatch over the whole height.
    int64_t cursor = p.t0;
    auto gap = [&](int64_t a, int64_t b) {
        a = std::max(a, p.t0);
        b = std::min(b, p.t1);
        if (b <= a) return;
        svg.Rect(p.X(a), p.y0, p.X(b) - p.X(a), p.h + 26,
                 "class=\"not-installed\" fill=\"url(#hatch)\" stroke=\"none\"");
    };
    for (const auto& [a, b] : installed) {
        gap(cursor, a);
        cursor = std::max(cursor, b);
    }
    gap(cursor, p.t1);

    // Fall-back periods: a red wash, at least two pixels wide so a short one shows.
    for (const auto& e : episodes) {
        if (e.End < p.t0 || e.Start > p.t1) continue;
        const double a = p.X(std::max(e.Start, p.t0)), b = p.X(std::min(e.End, p.t1));
        svg.Rect(std::min(a, b - 2), p.y0, std::max(b - a, 2.0), p.h,
                 "class=\"fall-back-period\" fill=\"" + std::string(kFallColour) +
                     "\" fill-opacity=\"0.13\"");
    }

    // Grid and value axis.
    const double vstep = NiceStep(p.v1 - p.v0, 5);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(vstep)) + 0.01));
    for (double v = std::ceil(p.v0 / vstep) * vstep; v <= p.v1 + 1e-9; v += vstep) {
        const double y = p.Y(v);
        svg.Line(p.x0, y, p.x0 + p.w, y, "stroke=\"#e4e4e4\"");
        char b[32];
        std::snprintf(b, sizeof b, "%.*f", decimals, v);
        svg.Text(p.x0 - 6, y + 4, b, "class=\"y-label\" text-anchor=\"end\"");
    }
    // Time axis: ticks at round local times.
    const int64_t span = p.t1 - p.t0, step = TimeStep(span);
    const int64_t off = int64_t{offset} * 60;
    std::string lastDate;
    for (int64_t t = ((p.t0 + off + step - 1) / step) * step - off; t <= p.t1; t += step) {
        const double x = p.X(t);
        svg.Line(x, p.y0, x, p.y0 + p.h, "stroke=\"#eeeeee\"");
        svg.Text(x, p.y0 + p.h + 40, Clock(t, offset, step < 60),
                 "class=\"x-label\" text-anchor=\"middle\"");
        const std::string date = Date(t, offset);
        if (date != lastDate && span > 6 * 3600) {
            svg.Text(x, p.y0 + p.h + 53, date,
                     "class=\"x-date\" text-anchor=\"middle\" fill=\"#666\"");
            lastDate = date;
        }
    }

    // Control band, right under the plot: one stretch per thermometer in control, ended by an
    // uninstall.
    const double by = p.y0 + p.h + 6, bh = 14;
    auto stretch = [&](int64_t a, int64_t b, const std::string& control) {
        a = std::max(a, p.t0);
        b = std::min(b, p.t1);
        if (b <= a) return;
        const bool probe = control == "probe";
        svg.Rect(p.X(a), by, std::max(p.X(b) - p.X(a), 0.6), bh,
                 std::string("class=\"control-") + (probe ? "probe" : "block") + "\" fill=\"" +
                     (probe ? kProbeBand : kBlockBand) + "\"");
    };
    std::string control;
    int64_t since = 0;
    for (const auto& r : rows) {
        if (r.Event == "uninstall") {
            if (!control.empty()) stretch(since, r.Utc, control);
            control.clear();
        } else if (r.Control != control) {
            if (!control.empty()) stretch(since, r.Utc, control);
            control = r.Control;
            since = r.Utc;
        }
    }
    if (!control.empty() && !rows.empty()) stretch(since, rows.back().Utc, control);
    svg.Rect(p.x0, by, p.w, bh, "fill=\"none\" stroke=\"#888\"");

    // The probe's valid readings as a line, broken where a reading failed or the ticks stop;
    // thinned to each pixel column's lowest and highest value.
    std::vector<std::vector<std::pair<double, double>>> runs(1);
    int64_t lastT = 0;
    double col = -1, cmin = 0, cmax = 0;
    bool have = false;
    auto flushCol = [&] {
        if (!have) return;
        runs.back().push_back({col, p.Y(cmin)});
        if (cmax != cmin) runs.back().push_back({col, p.Y(cmax)});
        have = false;
    };
    for (const auto& r : rows) {
        if (r.Utc < p.t0 || r.Utc > p.t1 || !r.HasProbe) continue;
        const bool broken = !r.ProbeValid || (lastT && r.Utc - lastT > 10) || r.Event == "install";
        if (broken) {
            flushCol();
            if (!runs.back().empty()) runs.emplace_back();
        }
        lastT = r.Utc;
        if (!r.ProbeValid) continue;
        const double x = std::floor(p.X(r.Utc) * 2) / 2;
        if (!have || x != col) {
            flushCol();
            col = x;
            cmin = cmax = r.Probe;
            have = true;
        } else {
            cmin = std::min(cmin, r.Probe);
            cmax = std::max(cmax, r.Probe);
        }
    }
    flushCol();
    for (const auto& run : runs) {
        if (run.empty()) continue;
        if (run.size() == 1) {
            s << "<circle class=\"probe\" cx=\"" << F(run[0].first) << "\" cy=\""
              << F(run[0].second) << "\" r=\"1.5\" fill=\"" << kProbeColour << "\"/>\n";
            continue;
        }
        s << "<polyline class=\"probe\" fill=\"none\" stroke=\"" << kProbeColour
          << "\" stroke-width=\"1.5\" points=\"";
        for (const auto& [x, y] : run)
            s << F(x) << "," << F(y) << " ";
        s << "\"/>\n";
    }
    if (detailed) {
        for (const auto& r : rows)
            if (r.Utc >= p.t0 && r.Utc <= p.t1 && r.ProbeValid && r.Event.empty())
                s << "<circle class=\"probe-reading\" cx=\"" << F(p.X(r.Utc)) << "\" cy=\""
                  << F(p.Y(r.Probe)) << "\" r=\"2\" fill=\"" << kProbeColour << "\"/>\n";
    }

    // Failed probe readings: red crosses along the bottom, with the value as read in the
    // close-ups.
    for (const auto& r : rows) {
        if (r.Utc < p.t0 || r.Utc > p.t1 || !r.HasProbe || r.ProbeValid) continue;
        const double x = p.X(r.Utc), y = p.y0 + p.h - 6;
        s << "<path class=\"probe-failed\" d=\"M" << F(x - 3) << "," << F(y - 3)
          << "l6,6m0,-6l-6,6\" stroke=\"" << kFallColour << "\" stroke-width=\"1.3\"/>\n";
    }

    // Validation readings: both thermometers as dots.
    for (const auto& r : rows) {
        if (r.Utc < p.t0 || r.Utc > p.t1 || r.Event != "validation") continue;
        if (r.HasBlock && r.Block > 0)
            s << "<circle class=\"validation-block\" cx=\"" << F(p.X(r.Utc)) << "\" cy=\""
              << F(p.Y(r.Block)) << "\" r=\"3\" fill=\"" << kBlockColour << "\"/>\n";
        if (r.ProbeValid)
            s << "<circle class=\"validation-probe\" cx=\"" << F(p.X(r.Utc)) << "\" cy=\""
              << F(p.Y(r.Probe)) << "\" r=\"3\" fill=\"none\" stroke=\"" << kProbeColour
              << "\"/>\n";
    }
    s << "</g>\n";
}

// Vertical marks with labels for the switches and the setups in a panel. Labels that would
// overlap move down a row.
void DrawMarks(TSvg& svg, const TPanel& p, const std::vector<TRecordRow>& rows,
               const std::vector<TFallBack>& episodes, int offset, bool withDuration) {
    std::vector<double> rowEnds(6, -1e9);
    auto place = [&](double x, double width) {
        for (size_t k = 0; k < rowEnds.size(); ++k)
            if (x > rowEnds[k] + 4) {
                rowEnds[k] = x + width;
                return static_cast<int>(k);
            }
        return static_cast<int>(rowEnds.size()) - 1;
    };
    for (const auto& r : rows) {
        if (r.Utc < p.t0 || r.Utc > p.t1) continue;
        std::string label, colour, cls;
        if (r.Event == "fall-back") {
            label = "fall-back " + Clock(r.Utc, offset, true);
            colour = kFallColour;
            cls = "fall-back";
            if (withDuration)
                for (const auto& e : episodes)
                    if (e.Start == r.Utc)
                        label += e.EndedBy.empty() ? ", still on block"
                                                   : ", " + Duration(e.End - e.Start) + " on block";
        } else if (r.Event == "return") {
            label = "return " + Clock(r.Utc, offset, true);
            colour = kReturnColour;
            cls = "return";
        } else if (r.Event == "switch failed") {
            label = "switch failed " + Clock(r.Utc, offset, true);
            colour = "#7b1fa2";
            cls = "switch-failed";
        } else if (r.Event.rfind("setup", 0) == 0 || r.Event.rfind("reconfigure", 0) == 0) {
            label = r.Event;
            colour = "#555555";
            cls = "setup";
        } else {
            continue;
        }
        const double x = p.X(r.Utc);
        svg.Line(x, p.y0, x, p.y0 + p.h,
                 "class=\"" + cls + "\" stroke=\"" + colour + "\" stroke-width=\"1.2\"" +
                     (cls == "setup" ? " stroke-dasharray=\"2,3\"" : " stroke-dasharray=\"5,3\""));
        const double width = 6.2 * static_cast<double>(label.size());
        const bool left = x + width > p.x0 + p.w;
        const int row = place(left ? x - width : x, width);
        svg.Text(left ? x - 3 : x + 3, p.y0 + 13 + 13 * row, label,
                 "class=\"label " + cls + "\" fill=\"" + colour + "\"" +
                     (left ? " text-anchor=\"end\"" : ""));
    }
}

}  // namespace

// ---- Public ---------------------------------------------------------------------------------

std::vector<TFallBack> FallBacks(std::span<const TRecordRow> rows) {
    std::vector<TFallBack> out;
    bool open = false;
    for (const auto& r : rows) {
        if (r.Event == "fall-back") {
            if (open) continue;
            out.push_back({r.Utc, r.Utc, ""});
            open = true;
        } else if (open && (r.Event == "return" || r.Event == "uninstall" ||
                            (r.Event.rfind("setup", 0) == 0 && r.Control == "probe") ||
                            (r.Event.rfind("reconfigure", 0) == 0 && r.Control == "probe"))) {
            out.back().End = r.Utc;
            out.back().EndedBy = r.Event == "return" ? "return" : r.Event;
            open = false;
        }
    }
    if (open && !rows.empty()) out.back().End = rows.back().Utc;
    return out;
}

std::string RecordTimeOf(int64_t utc, int offset) {
    return Date(utc, offset) + "T" + Clock(utc, offset, true) + OffsetText(offset);
}

bool ParseRecordTime(const std::string& text, int defaultOffset, int64_t& utc, int& offset) {
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return false;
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
            int oh, om;
            if ((text[pos] != '+' && text[pos] != '-') || !Digits(text, pos + 1, 2, oh) ||
                pos + 6 != text.size() || text[pos + 3] != ':' || !Digits(text, pos + 4, 2, om))
                return false;
            offset = (text[pos] == '-' ? -1 : 1) * (oh * 60 + om);
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 60)
        return false;
    utc = DaysFromCivil(y, mo, d) * 86400 + int64_t{h} * 3600 + mi * 60 + se - int64_t{offset} * 60;
    return true;
}

void ParseRecordText(std::string_view text, TRecord& into) {
    // A row a line; room grows geometrically over the files of a record.
    const size_t needed =
        into.Rows.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (needed > into.Rows.capacity())
        into.Rows.reserve(std::max(needed, 2 * into.Rows.capacity()));
    std::vector<std::string> c;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.substr(0, 5) == "time,") continue;
        Cells(line, c);
        TRecordRow r;
        if (c.size() < 7 || !ParseRecordTime(c[0], 0, r.Utc, r.Offset)) {
            ++into.BadLines;
            continue;
        }
        double read = 0;
        r.HasProbe = Number(c[1], r.Probe);
        r.HasBlock = Number(c[3], r.Block);
        const bool readOk = !Number(c[2], read) || read == 0;
        r.ProbeValid = r.HasProbe && readOk && !std::isnan(r.Probe) && r.Probe > 0;
        r.Control = c[4];
        r.Event = c[5];
        r.Note = c[6];
        into.Rows.push_back(std::move(r));
    }
}

std::vector<TRecordFile> RecordFiles(const std::wstring& path) {
    std::vector<TRecordFile> files;
    const TPathInfo info = PathInfo(path);
    if (info.Kind == TPathKind::File) {
        files.push_back({path, RecordFileDay(FileNameOf(path))});
        return files;
    }
    if (info.Kind != TPathKind::Directory) return files;
    std::wstring dir = path;
    if (!dir.empty() && dir.back() != L'/' && dir.back() != L'\\') dir += L'/';
    auto names = plat::FileNamesIn(dir);
    if (!names) return files;
    std::sort(names->begin(), names->end());
    for (const auto& n : *names) {
        if (n.rfind(L"KVI-record-", 0) != 0 || n.size() < 4 || n.substr(n.size() - 4) != L".csv")
            continue;
        files.push_back({dir + n, RecordFileDay(n)});
    }
    return files;
}

TRecord ReadRecordFiles(const std::vector<TRecordFile>& files, int64_t from, int64_t to) {
    TRecord record;
    // A file's day is local, and local time is at most 14 hours from UTC.
    constexpr int64_t MAX_OFFSET = 14 * 3600;
    const int64_t firstDay = FloorDiv(from - MAX_OFFSET, 86400),
                  lastDay = FloorDiv(to + MAX_OFFSET, 86400);
    for (const TRecordFile& f : files) {
        if (f.Day != NO_RECORD_DAY && (f.Day < firstDay || f.Day > lastDay)) continue;
        const auto bytes = plat::ReadWholeFile(f.Path);
        ParseRecordText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        record);
        ++record.Files;
    }
    // The option writes in time order; only a record put together by hand needs the sort.
    const auto earlier = [](const TRecordRow& a, const TRecordRow& b) { return a.Utc < b.Utc; };
    if (!std::is_sorted(record.Rows.begin(), record.Rows.end(), earlier))
        std::stable_sort(record.Rows.begin(), record.Rows.end(), earlier);
    return record;
}

TRecord ReadRecord(const std::wstring& dir) {
    return ReadRecordFiles(RecordFiles(dir), std::numeric_limits<int64_t>::min() / 2,
                           std::numeric_limits<int64_t>::max() / 2);
}

std::string RecordSvg(const TRecord& record, int64_t from, int64_t to, int offset,
                      const std::string& title) {
    std::vector<TRecordRow> rows;
    for (const auto& r : record.Rows)
        if (r.Utc >= from && r.Utc <= to) rows.push_back(r);
    const auto installed = Installed(rows);
    const auto episodes = FallBacks(rows);

    // Close-ups: the four longest fall-backs, in time order.
    std::vector<TFallBack> close = episodes;
    std::stable_sort(close.begin(), close.end(), [](const TFallBack& a, const TFallBack& b) {
        return a.End - a.Start > b.End - b.Start;
    });
    if (close.size() > 4) close.resize(4);
    std::sort(close.begin(), close.end(),
              [](const TFallBack& a, const TFallBack& b) { return a.Start < b.Start; });

    const double W = 1200, left = 70, right = 30, top = 92, mainH = 330;
    const double closeTop = top + mainH + 135, closeH = 190;
    const double H = close.empty() ? top + mainH + 90 : closeTop + closeH + 80;
    TSvg svg;
    auto& s = svg.s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
      << "\" viewBox=\"0 0 " << W << " " << H
      << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\">\n"
      << "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#f2f2f2\"/>"
         "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#c8c8c8\" stroke-width=\"2\"/>"
         "</pattern></defs>\n";
    svg.Rect(0, 0, W, H, "fill=\"#fafafa\"");
    svg.Text(left, 24, title, "class=\"title\" font-size=\"15\" font-weight=\"bold\"");
    svg.Text(left, 42,
             Date(from, offset) + " " + Clock(from, offset, false) + " to " + Date(to, offset) +
                 " " + Clock(to, offset, false) + " (local time, UTC" + OffsetText(offset) + ")",
             "class=\"range\"");

    // The summary an engineer reads first.
    std::string summary;
    if (rows.empty()) {
        summary = "No record in this period.";
    } else if (episodes.empty()) {
        summary = "No fall-back: the block thermometer never took over from the probe.";
    } else {
        summary = std::to_string(episodes.size()) +
                  (episodes.size() == 1 ? " fall-back to the block thermometer: "
                                        : " fall-backs to the block thermometer: ");
        for (size_t k = 0; k < episodes.size() && k < 6; ++k) {
            const auto& e = episodes[k];
            summary += (k ? "; " : "") + Clock(e.Start, offset, true) +
                       (e.EndedBy.empty() ? " (still on block at the end)"
                                          : " for " + Duration(e.End - e.Start));
        }
        if (episodes.size() > 6) summary += "; ...";
    }
    svg.Text(left, 62, summary,
             std::string("class=\"summary\" font-size=\"13\" fill=\"") +
                 (episodes.empty() ? "#222" : kFallColour) + "\"");

    double lo, hi;
    ValueRange(rows, from, to, lo, hi);
    const TPanel main{left, top, W - left - right, mainH, from, to, lo, hi};
    DrawPanel(svg, main, rows, installed, episodes, offset, false, "main");
    DrawMarks(svg, main, rows, episodes, offset, true);
    svg.Text(18, top + mainH / 2, "probe temperature (K)",
             "transform=\"rotate(-90 18 " + F(top + mainH / 2) + ")\" text-anchor=\"middle\"");
    svg.Text(left - 6, top + mainH + 17, "control", "text-anchor=\"end\" fill=\"#444\"");

    // Legend.
    double lx = left, ly = top + mainH + 72;
    auto key = [&](const std::string& swatch, const std::string& text) {
        s << "<g class=\"legend\" transform=\"translate(" << F(lx) << "," << F(ly) << ")\">"
          << swatch << "<text x=\"22\" y=\"4\">" << Esc(text) << "</text></g>\n";
        lx += 30 + 6.3 * static_cast<double>(text.size());
    };
    key(std::string("<line x1=\"0\" y1=\"0\" x2=\"16\" y2=\"0\" stroke=\"") + kProbeColour +
            "\" stroke-width=\"2\"/>",
        "probe reading");
    key(std::string("<path d=\"M5,-3l6,6m0,-6l-6,6\" stroke=\"") + kFallColour + "\"/>",
        "probe reading failed");
    key(std::string("<circle cx=\"8\" cy=\"0\" r=\"3\" fill=\"") + kBlockColour + "\"/>",
        "block (validation)");
    key(std::string("<rect x=\"0\" y=\"-5\" width=\"16\" height=\"10\" fill=\"") + kProbeBand +
            "\"/>",
        "probe controls");
    key(std::string("<rect x=\"0\" y=\"-5\" width=\"16\" height=\"10\" fill=\"") + kBlockBand +
            "\"/>",
        "block controls");
    key(std::string("<rect x=\"0\" y=\"-5\" width=\"16\" height=\"10\" fill=\"") + kFallColour +
            "\" fill-opacity=\"0.2\"/>",
        "fell back");
    key("<rect x=\"0\" y=\"-5\" width=\"16\" height=\"10\" fill=\"url(#hatch)\"/>",
        "option not installed");

    // Close-ups: a minute before the fall-back to a minute after control came back.
    if (!close.empty()) {
        svg.Text(left, closeTop - 22, "Around each fall-back (the longest four), every reading:",
                 "font-size=\"12\" font-weight=\"bold\"");
        const double gapW = 40;
        const double cw = (W - left - right - gapW * static_cast<double>(close.size() - 1)) /
                          static_cast<double>(close.size());
        for (size_t k = 0; k < close.size(); ++k) {
            const int64_t t0 = close[k].Start - 60, t1 = close[k].End + 60;
            double clo, chi;
            ValueRange(rows, t0, t1, clo, chi);
            const TPanel p{left + static_cast<double>(k) * (cw + gapW),
                           closeTop,
                           cw,
                           closeH,
                           t0,
                           t1,
                           clo,
                           chi};
            DrawPanel(svg, p, rows, installed, episodes, offset, true,
                      "close-up-" + std::to_string(k + 1));
            DrawMarks(svg, p, rows, episodes, offset, false);
        }
    }
    s << "</svg>\n";
    return s.str();
}

int32_t RecordDaysSetting(const std::wstring& value, std::string& warning) {
    int32_t days = 0;
    warning.clear();
    if (RecordDaysOf(value, days)) return days;
    warning = "RECORD DAYS=" + Utf8(value) + " is not a number of days (0 or more): the record " +
              "keeps " + std::to_string(RECORD_DAYS_DEFAULT) + " days";
    return RECORD_DAYS_DEFAULT;
}

bool IsRecordCommand(const std::vector<std::wstring>& args) {
    for (const auto& a : args)
        if (a == L"--record" || a.rfind(L"--record=", 0) == 0) return true;
    return false;
}

int RunRecordPlot(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: kvicheck record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
        "       kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"
        "   or: kvicheck --record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
        "Draws the option's record files (KVI-record-*.csv in DIR, or one such file). TIME:\n"
        "2026-12-13T14:00, optionally with seconds and an offset; default the 24 hours up to\n"
        "the record's end, or the whole record when it is shorter. --summary lists the\n"
        "fall-backs, failed readings, validations, setups and the time in control. Exit status:\n"
        "0 nothing to act on (or the picture written), 1 fall-backs or failed validations,\n"
        "2 no record line, 3 a bad command line or files that cannot be read.\n";
    std::wstring dir, plot, fromText, toText;
    if (std::find(args.begin(), args.end(), L"--help") != args.end()) {
        out << usage;
        return KVICHECK_CLEAN;
    }
    bool summary = false, json = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::wstring& a = args[k];
        if (a == L"--summary" || a == L"--json") {
            (a == L"--json" ? json : summary) = true;
            continue;
        }
        std::wstring* slot = a.rfind(L"--record", 0) == 0 ? &dir
                             : a.rfind(L"--plot", 0) == 0 ? &plot
                             : a.rfind(L"--from", 0) == 0 ? &fromText
                             : a.rfind(L"--to", 0) == 0   ? &toText
                                                          : nullptr;
        const size_t eq = a.find(L'=');
        const std::wstring name = a.substr(0, eq);
        if (!slot ||
            (name != L"--record" && name != L"--plot" && name != L"--from" && name != L"--to")) {
            err << "kvicheck: unknown option \"" << Utf8(a) << "\" with --record\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        if (eq != std::wstring::npos) {
            *slot = a.substr(eq + 1);
        } else if (++k < args.size()) {
            *slot = args[k];
        } else {
            err << "kvicheck: " << Utf8(a) << " needs a value\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
    }
    if (dir.empty() || plot.empty() == !summary || (json && !summary)) {
        err << "kvicheck: --record needs a directory or a file, and --plot a file or --summary "
               "(--json only with --summary)\n"
            << usage;
        return KVICHECK_BAD_ARGUMENT;
    }
    const std::vector<TRecordFile> files = RecordFiles(dir);
    if (files.empty()) {
        err << "kvicheck: no record file (KVI-record-*.csv) in " << Utf8(dir) << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    TRecord record;
    int64_t from = 0, to = 0;
    try {
        // The record's last line gives the default period and the offset of times given
        // without one; the newest file that holds a line has it.
        TRecord last;
        int junk = 0;
        for (size_t k = files.size(); k-- > 0 && last.Rows.empty();) {
            last = ReadRecordFiles({files[k]}, std::numeric_limits<int64_t>::min() / 2,
                                   std::numeric_limits<int64_t>::max() / 2);
            junk += last.BadLines;
        }
        if (last.Rows.empty()) {
            err << "kvicheck: " << Utf8(dir) << " holds no record line";
            if (junk) err << " (" << junk << " lines that are not record lines)";
            err << "\n";
            return KVICHECK_ERRORS;
        }
        const int offset = last.Rows.back().Offset;
        int ignored;
        if (!fromText.empty() && !ParseRecordTime(Utf8(fromText), offset, from, ignored)) {
            err << "kvicheck: --from: not a time: \"" << Utf8(fromText) << "\"\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        if (!toText.empty() && !ParseRecordTime(Utf8(toText), offset, to, ignored)) {
            err << "kvicheck: --to: not a time: \"" << Utf8(toText) << "\"\n" << usage;
            return KVICHECK_BAD_ARGUMENT;
        }
        if (toText.empty()) to = fromText.empty() ? last.Rows.back().Utc : from + 86400;
        if (fromText.empty()) from = to - 86400;
        if (to <= from) {
            err << "kvicheck: --to must come after --from\n";
            return KVICHECK_BAD_ARGUMENT;
        }
        record = ReadRecordFiles(files, from, to);
    } catch (const std::exception& e) {
        err << "kvicheck: " << e.what() << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    const int offset = record.Rows.empty() ? 0 : record.Rows.back().Offset;
    // A record shorter than the default day is drawn across the whole width.
    if (fromText.empty() && !record.Rows.empty() && record.Rows.front().Utc > from)
        from = record.Rows.front().Utc < to ? record.Rows.front().Utc : to - 60;
    if (summary) {
        const TRecordSummary result = SummariseRecord(record, from, to);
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
    size_t shown = 0;
    for (const auto& r : record.Rows)
        shown += r.Utc >= from && r.Utc <= to;
    out << "kvicheck: " << record.Rows.size() << " record lines in " << record.Files << " files; "
        << shown << " drawn from " << Date(from, offset) << " " << Clock(from, offset, false)
        << " to " << Date(to, offset) << " " << Clock(to, offset, false) << " into " << Utf8(plot)
        << "\n";
    if (record.BadLines) out << "kvicheck: " << record.BadLines << " lines were not record lines\n";
    return 0;
}
