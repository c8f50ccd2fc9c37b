#include "control/KviRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/KviDays.h"
#include "core/KviGlobals.h"
#include "core/KviStatus.h"

const char* const RECORD_HEADER = "time,probe,read,block,control,event,note";

namespace {

struct TRecord {
    bool on = false;
    std::wstring dir;
    bool probeControls = false;
    int pendingDay = 0;  // yyyymmdd of pendingPath
    std::wstring pendingPath;
    bool headed = false;  // pendingPath is known to have its header
    std::string pending;
    int32_t pendingLines = 0;
    std::wstring failedPath;  // the day whose failure the operator has been told of
};

TRecord& R() {
    static TRecord r;
    return r;
}

// The date of a record file's name; false for any other name.
bool DateOfName(const std::wstring& name, int& y, int& m, int& d) {
    const std::wstring head = L"KVI-record-", tail = L".csv";
    if (name.size() != head.size() + 10 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::wstring date = name.substr(head.size(), 10);
    for (size_t k = 0; k < 10; ++k) {
        const bool dash = k == 4 || k == 7;
        if (dash ? date[k] != L'-' : (date[k] < L'0' || date[k] > L'9')) return false;
    }
    y = std::stoi(date.substr(0, 4));
    m = std::stoi(date.substr(5, 2));
    d = std::stoi(date.substr(8, 2));
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// A value as read, with "." whatever the locale: the record is read by other programs.
std::string Number(float v) {
    if (std::isnan(v)) return "NaN";
    char buf[64];
    auto res =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 3);
    return std::string(buf, res.ptr);
}

// A text cell, quoted when it holds a separator, a quote or a line end.
std::string Cell(const std::wstring& text) {
    std::string s = plat::WideToAnsi(text);
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void Flush() {
    auto& r = R();
    if (r.pending.empty()) return;
    std::string bytes;
    if (!r.headed && !plat::FileExists(r.pendingPath)) bytes = std::string(RECORD_HEADER) + "\r\n";
    bytes += r.pending;
    r.pending.clear();
    r.pendingLines = 0;
    r.headed = plat::AppendToFile(r.pendingPath, bytes);
    if (r.headed) return;
    if (r.failedPath == r.pendingPath) return;
    r.failedPath = r.pendingPath;
    AppendStatus(L"ERROR! Unable to write record file " + r.pendingPath);
}

// One line: the time, then the cells after it; `urgent` writes it at once.
void Line(const plat::TLocalTime& now, const std::string& cells, bool urgent) {
    auto& r = R();
    if (!r.on) return;
    const int day = now.Year * 10000 + now.Month * 100 + now.Day;
    if (day != r.pendingDay) {
        Flush();  // the day before goes to its own file
        r.pendingDay = day;
        r.pendingPath = r.dir + RecordFileName(now);
        r.headed = false;
    }
    r.pending += RecordTimeText(now);
    r.pending += ',';
    r.pending += cells;
    r.pending += "\r\n";
    if (urgent || ++r.pendingLines >= RECORD_BATCH_LINES) Flush();
}

const char* Control() {
    return R().probeControls ? "probe" : "block";
}

void RemoveOldFiles(const std::vector<std::wstring>& names) {
    const plat::TLocalTime now = plat::LocalTimeNow();
    const int64_t today = DaysFromCivil(now.Year, now.Month, now.Day);
    for (const auto& name : names) {
        int y, m, d;
        if (DateOfName(name, y, m, d) && today - DaysFromCivil(y, m, d) > RecordDays)
            plat::RemoveFile(R().dir + name);
    }
}

}  // namespace

std::wstring RecordFileName(const plat::TLocalTime& t) {
    wchar_t buf[40];
    std::swprintf(buf, 40, L"KVI-record-%04d-%02d-%02d.csv", t.Year, t.Month, t.Day);
    return buf;
}

std::string RecordTimeText(const plat::TLocalTime& t) {
    const int off = t.OffsetMinutes < 0 ? -t.OffsetMinutes : t.OffsetMinutes;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.Year, t.Month,
                  t.Day, t.Hour, t.Minute, t.Second, t.OffsetMinutes < 0 ? '-' : '+', off / 60,
                  off % 60);
    return buf;
}

void RecordInstall() {
    auto& r = R();
    r = TRecord{false, sKviDir, false, 0, {}, false, {}, 0, r.failedPath};
    if (RecordDays == 0) return;
    // A negative count means nothing; it is taken as no setting.
    if (RecordDays < 0) RecordDays = RECORD_DAYS_DEFAULT;
    const auto names = plat::FileNamesIn(sKviDir);
    // No data directory, no record: the option keeps nothing there and says nothing of it.
    if (!names) return;
    RemoveOldFiles(*names);
    r.on = true;
    Line(plat::LocalTimeNow(),
         ",,,block,install," + std::string(SystemSimulation > 0 ? "simulation" : "hardware"), true);
}

void RecordUninstall() {
    auto& r = R();
    r.probeControls = false;
    Line(plat::LocalTimeNow(), ",,,block,uninstall,", true);
    r.on = false;
}

void RecordTick(const plat::TLocalTime& readAt, int32_t rc, float probe, TRecordEvent event) {
    auto& r = R();
    if (!r.on) return;
    const char* what = "";
    if (event == TRecordEvent::FallBack) {
        r.probeControls = false;
        what = "fall-back";
    } else if (event == TRecordEvent::Return) {
        r.probeControls = true;
        what = "return";
    } else if (event == TRecordEvent::SwitchFailed) {
        what = "switch failed";
    }
    Line(readAt, Number(probe) + "," + std::to_string(rc) + ",," + Control() + "," + what + ",",
         event != TRecordEvent::None);
}

void RecordValidationStep(int32_t n, int32_t rcBlock, float block, int32_t rcProbe, float probe) {
    const bool probeRead = rcProbe != RECORD_NOT_READ;
    std::string note = "step " + std::to_string(n);
    if (rcBlock != 0) note += " block read " + std::to_string(rcBlock);
    Line(plat::LocalTimeNow(),
         (probeRead ? Number(probe) + "," + std::to_string(rcProbe) : std::string(",")) + "," +
             Number(block) + "," + Control() + ",validation," + note,
         false);
}

void RecordValidationEnd(bool passed, int32_t pairs, float probeAvg, float blockAvg) {
    const bool averaged = pairs > 0;
    Line(plat::LocalTimeNow(),
         (averaged ? Number(probeAvg) : std::string()) + ",," +
             (averaged ? Number(blockAvg) : std::string()) + "," + Control() +
             (passed ? ",validation passed," : ",validation failed,") + std::to_string(pairs) +
             " pairs",
         true);
}

void RecordSetup(bool reconfigure, bool ok, bool probeControls) {
    R().probeControls = probeControls;
    Line(plat::LocalTimeNow(),
         std::string(",,,") + Control() + "," + (reconfigure ? "reconfigure" : "setup") +
             (ok ? " ok," : " failed,") + Cell(KviConfig),
         true);
}
