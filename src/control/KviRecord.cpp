#include "control/KviRecord.h"

#include <algorithm>

#include "core/KviDays.h"

namespace {

// A queued line: where it ends in its day's text, and whether it carries an event (plain
// readings are the ones thinned).
struct TMark {
    uint32_t end = 0;
    bool event = false;
};

// Queued lines of one day, in order; `held` of them, from the front, have been refused by
// their file at least once.
struct TDayLines {
    int32_t day = 0;  // yyyymmdd
    std::string text;
    std::vector<TMark> marks;
    size_t held = 0;
};

// A tick inside its switch's wait: its line as meant, until the tick ends or an Uninstall
// writes it.
struct TOpenTick {
    bool open = false;
    plat::TLocalTime readAt;
    int32_t rc = 0;
    float probe = 0;
    TRecordEvent event = TRecordEvent::None;
};

}  // namespace

struct TRecordState {
    TRecordClock clock;
    TStatusSink status;
    bool on = false;
    std::wstring dir;
    bool probeControls = false;
    // The lines not yet in their files, in order: gathered for the next write, or held while
    // their file cannot be written. Consecutive lines of one day share a block.
    std::vector<TDayLines> queue;
    size_t queuedBytes = 0;
    int32_t gathered = 0;     // plain lines since the last write
    int32_t headedDay = 0;    // the day whose file is known to have its header
    bool failing = false;     // the operator has been told that lines are held
    std::wstring failedPath;  // the file named to the operator then
    int64_t late = 0;         // held lines written since
    int64_t droppedReadings = 0, droppedEvents = 0;
    TOpenTick tick;

    std::wstring PathOfDay(int32_t day) const;
    size_t QueuedLines() const;
    void Thin();
    const char* Control() const;
    bool WriteRun(int32_t day, std::string_view lines);
    void Flush();
    void Line(const plat::TLocalTime& now, const std::string& cells, bool urgent);
    void RemoveOldFiles(const std::vector<std::wstring>& names, int32_t days);
    void TickLine(const TOpenTick& t, TRecordEvent event, const char* note);
};

namespace {

// A text cell in the system's code page.
std::string Cell(const std::wstring& text) {
    return RecordCell(plat::WideToAnsi(text));
}

int32_t DayOf(const plat::TLocalTime& t) {
    return t.Year * 10000 + t.Month * 100 + t.Day;
}

std::wstring LineCount(int64_t n) {
    return std::to_wstring(n) + (n == 1 ? L" line" : L" lines");
}

uint32_t StartOf(const TDayLines& b, size_t k) {
    return k == 0 ? 0 : b.marks[k - 1].end;
}

// Drops the first `n` lines of a block.
void DropFront(TDayLines& b, size_t n) {
    if (n == 0) return;
    const uint32_t cut = b.marks[n - 1].end;
    b.text.erase(0, cut);
    b.marks.erase(b.marks.begin(), b.marks.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto& m : b.marks)
        m.end -= cut;
    b.held -= std::min(n, b.held);
}

}  // namespace

std::wstring TRecordState::PathOfDay(int32_t day) const {
    return dir + RecordFileName(day / 10000, day / 100 % 100, day % 100);
}

size_t TRecordState::QueuedLines() const {
    size_t n = 0;
    for (const auto& b : queue)
        n += b.marks.size();
    return n;
}

// Past the bound, down to three quarters of it (so that thinning is rare): every second plain
// reading goes, as often as needed, so a long outage keeps its picture at a coarser step; only
// when fewer than two plain readings are left do the oldest lines go.
void TRecordState::Thin() {
    auto& r = *this;
    const size_t target = RECORD_HELD_BYTES / 4 * 3;
    while (r.queuedBytes > target) {
        size_t plain = 0;
        for (const auto& b : r.queue)
            for (const auto& m : b.marks)
                plain += !m.event;
        const bool halve = plain >= 2;
        bool second = false;
        size_t over = r.queuedBytes - target;  // what the oldest lines have to give up
        r.queuedBytes = 0;
        for (auto& b : r.queue) {
            TDayLines kept{b.day, {}, {}, 0};
            for (size_t k = 0; k < b.marks.size(); ++k) {
                const TMark& m = b.marks[k];
                const uint32_t size = m.end - StartOf(b, k);
                bool go = false;
                if (halve && !m.event) {
                    go = second;
                    second = !second;
                } else if (!halve && over > 0) {
                    go = true;
                    over -= std::min<size_t>(over, size);
                }
                if (go) {
                    ++(m.event ? r.droppedEvents : r.droppedReadings);
                    continue;
                }
                kept.text.append(b.text, StartOf(b, k), size);
                kept.marks.push_back({static_cast<uint32_t>(kept.text.size()), m.event});
                kept.held += k < b.held;
            }
            r.queuedBytes += kept.text.size();
            b = std::move(kept);
        }
        r.queue.erase(std::remove_if(r.queue.begin(), r.queue.end(),
                                     [](const TDayLines& b) { return b.marks.empty(); }),
                      r.queue.end());
    }
}

const char* TRecordState::Control() const {
    return probeControls ? RECORD_CONTROL_PROBE : RECORD_CONTROL_BLOCK;
}

// One append of lines of one day to that day's file, with the header when the file is new.
bool TRecordState::WriteRun(int32_t day, std::string_view lines) {
    auto& r = *this;
    const std::wstring path = PathOfDay(day);
    bool ok;
    if (day != r.headedDay && !plat::FileExists(path))
        ok = plat::AppendToFile(path, std::string(RECORD_HEADER) + "\r\n" + std::string(lines));
    else
        ok = plat::AppendToFile(path, lines);
    if (ok) r.headedDay = day;
    return ok;
}

// Writes the queued lines, each to its day's file, oldest first, at most RECORD_WRITE_BYTES
// an append. A file that refuses keeps its lines, and the later ones of its day, for the next
// try; other days' files go on.
void TRecordState::Flush() {
    auto& r = *this;
    r.gathered = 0;
    if (QueuedLines() == 0) return;
    std::vector<int32_t> refused;
    for (auto& b : r.queue) {
        if (std::find(refused.begin(), refused.end(), b.day) != refused.end()) {
            b.held = b.marks.size();
            continue;
        }
        // After a refusal the first try is a small one: it is made at every line.
        size_t limit = r.failing ? RECORD_WRITE_BYTES / 16 : RECORD_WRITE_BYTES;
        size_t k = 0;
        while (k < b.marks.size()) {
            const uint32_t begin = StartOf(b, k);
            const auto past = std::upper_bound(
                b.marks.begin() + static_cast<std::ptrdiff_t>(k) + 1, b.marks.end(), begin + limit,
                [](size_t end, const TMark& m) { return end < m.end; });
            const auto e = static_cast<size_t>(past - b.marks.begin());
            if (!WriteRun(b.day,
                          std::string_view(b.text).substr(begin, b.marks[e - 1].end - begin)))
                break;
            k = e;
            limit = RECORD_WRITE_BYTES;
        }
        r.late += static_cast<int64_t>(std::min(k, b.held));
        r.queuedBytes -= StartOf(b, k);
        DropFront(b, k);
        if (b.marks.empty()) continue;
        refused.push_back(b.day);
        b.held = b.marks.size();
    }
    if (refused.empty()) {
        // All written: one block stays for the next lines, its memory kept unless an outage
        // made it large.
        r.queue.resize(1);
        r.queue[0].held = 0;
        if (r.queue[0].text.capacity() > RECORD_WRITE_BYTES) r.queue[0] = TDayLines();
        r.queue[0].text.clear();
        r.queue[0].marks.clear();
    } else {
        r.queue.erase(std::remove_if(r.queue.begin(), r.queue.end(),
                                     [](const TDayLines& b) { return b.marks.empty(); }),
                      r.queue.end());
    }

    if (!refused.empty()) {
        if (r.failing) return;
        r.failing = true;
        r.failedPath = PathOfDay(refused.front());
        r.status(L"ERROR! Unable to write record file " + r.failedPath);
        return;
    }
    if (!r.failing) return;
    const int64_t dropped = r.droppedReadings + r.droppedEvents;
    std::wstring line =
        L"Record file " + r.failedPath + L" written again; " + LineCount(r.late) + L" written late";
    if (dropped > 0) line += L", " + std::to_wstring(dropped) + L" dropped";
    r.status(line + L".");
    r.failing = false;
    r.late = 0;
    if (dropped == 0) return;
    // The file says what it lacks.
    std::string note = std::to_string(r.droppedReadings) + " readings";
    if (r.droppedEvents > 0) note += " and " + std::to_string(r.droppedEvents) + " events";
    r.droppedReadings = r.droppedEvents = 0;
    Line(r.clock(), std::string(",,,") + Control() + "," + RECORD_LINES_DROPPED + "," + note, true);
}

// One line: the time, then the cells after it; `urgent` writes it at once. While lines are
// held, every line tries to write them.
void TRecordState::Line(const plat::TLocalTime& now, const std::string& cells, bool urgent) {
    auto& r = *this;
    if (!r.on) return;
    const int32_t day = DayOf(now);
    // The day before goes to its own file at once.
    if (!r.queue.empty() && r.queue.back().day != day && !r.queue.back().marks.empty()) Flush();
    if (r.queue.empty() || r.queue.back().day != day) {
        if (!r.queue.empty() && r.queue.back().marks.empty())
            r.queue.back().day = day;
        else
            r.queue.push_back({day, {}, {}, 0});
    }
    auto& b = r.queue.back();
    const size_t was = b.text.size();
    b.text += RecordTimeText(now);
    b.text += ',';
    b.text += cells;
    b.text += "\r\n";
    b.marks.push_back({static_cast<uint32_t>(b.text.size()), urgent});
    r.queuedBytes += b.text.size() - was;
    if (r.queuedBytes > RECORD_HELD_BYTES) Thin();
    if (urgent || r.failing || ++r.gathered >= RECORD_BATCH_LINES) Flush();
}

void TRecordState::RemoveOldFiles(const std::vector<std::wstring>& names, int32_t days) {
    const plat::TLocalTime now = clock();
    const int64_t today = DaysFromCivil(now.Year, now.Month, now.Day);
    for (const auto& name : names) {
        const auto day = RecordFileDay(name);
        if (day && today - *day > days) plat::RemoveFile(dir + name);
    }
}

std::wstring RecordFileName(const plat::TLocalTime& t) {
    return RecordFileName(t.Year, t.Month, t.Day);
}

std::string RecordTimeText(const plat::TLocalTime& t) {
    return RecordTimeText(UtcOf(t), t.OffsetMinutes);
}

TKviRecord::TKviRecord(TRecordClock clock, TStatusSink status)
    : r_(std::make_unique<TRecordState>()) {
    r_->clock = std::move(clock);
    r_->status = std::move(status);
}
TKviRecord::~TKviRecord() = default;

// Back to off, with the same clock and status sink.
static void Reset(TRecordState& r) {
    TRecordState fresh;
    fresh.clock = std::move(r.clock);
    fresh.status = std::move(r.status);
    r = std::move(fresh);
}

void TKviRecord::Install(const TKviSettings& settings) {
    auto& r = *r_;
    Reset(r);
    r.dir = settings.sKviDir;
    if (settings.RecordDays == 0) return;
    // A negative count means nothing; it is taken as no setting.
    const int32_t days = settings.RecordDays < 0 ? RECORD_DAYS_DEFAULT : settings.RecordDays;
    const auto names = plat::FileNamesIn(settings.sKviDir);
    // No data directory, no record: the option keeps nothing there and says nothing of it.
    if (!names) return;
    r.RemoveOldFiles(*names, days);
    r.on = true;
    r.Line(r.clock(),
           std::string(",,,") + RECORD_CONTROL_BLOCK + "," + RECORD_INSTALL + "," +
               (settings.SystemSimulation > 0 ? RECORD_NOTE_SIMULATION : RECORD_NOTE_HARDWARE),
           true);
}

void TRecordState::TickLine(const TOpenTick& t, TRecordEvent event, const char* note) {
    auto& r = *this;
    const char* what = "";
    if (event == TRecordEvent::FallBack) {
        r.probeControls = false;
        what = RECORD_FALL_BACK;
    } else if (event == TRecordEvent::Return) {
        r.probeControls = true;
        what = RECORD_RETURN;
    } else if (event == TRecordEvent::SwitchFailed) {
        what = RECORD_SWITCH_FAILED;
    }
    Line(t.readAt,
         RecordNumberText(t.probe) + "," + std::to_string(t.rc) + ",," + Control() + "," + what +
             "," + note,
         event != TRecordEvent::None);
}

void TKviRecord::Uninstall() {
    auto& r = *r_;
    if (!r.on) return;
    // The tick whose switch this Uninstall interrupted comes before it.
    if (r.tick.open) r.TickLine(r.tick, r.tick.event, RECORD_NOTE_SWITCH_WAIT);
    r.probeControls = false;
    r.Line(r.clock(), std::string(",,,") + RECORD_CONTROL_BLOCK + "," + RECORD_UNINSTALL + ",",
           true);
    if (r.QueuedLines() > 0) {
        const std::wstring line = L"ERROR! Unable to write record file " +
                                  r.PathOfDay(r.queue.front().day) + L": " +
                                  LineCount(static_cast<int64_t>(r.QueuedLines())) + L" lost.";
        r.status(line);
        // The window goes with the Uninstall; this stays for a debugger or a log viewer.
        plat::DebugOutput(line);
    }
    Reset(r);
}

size_t TKviRecord::HeldLines() const {
    return r_->failing ? r_->QueuedLines() : 0;
}

void TKviRecord::SwitchStart(const plat::TLocalTime& readAt, int32_t rc, float probe,
                             TRecordEvent event) {
    auto& r = *r_;
    if (!r.on) return;
    r.tick = {true, readAt, rc, probe, event};
}

void TKviRecord::Tick(const plat::TLocalTime& readAt, int32_t rc, float probe, TRecordEvent event) {
    auto& r = *r_;
    if (!r.on) return;
    if (event != TRecordEvent::None) {
        // No open tick: an Uninstall during the switch's wait wrote it.
        if (!r.tick.open) return;
        r.tick.open = false;
    }
    r.TickLine({false, readAt, rc, probe, event}, event, "");
}

void TKviRecord::ValidationStep(int32_t n, int32_t rcBlock, float block, int32_t rcProbe,
                                float probe) {
    auto& r = *r_;
    const bool probeRead = rcProbe != RECORD_NOT_READ;
    std::string note = "step " + std::to_string(n);
    if (rcBlock != 0) note += " block read " + std::to_string(rcBlock);
    r.Line(
        r.clock(),
        (probeRead ? RecordNumberText(probe) + "," + std::to_string(rcProbe) : std::string(",")) +
            "," + RecordNumberText(block) + "," + r.Control() + "," + RECORD_VALIDATION + "," +
            note,
        false);
}

void TKviRecord::ValidationEnd(bool passed, int32_t pairs, float probeAvg, float blockAvg) {
    auto& r = *r_;
    const bool averaged = pairs > 0;
    r.Line(r.clock(),
           (averaged ? RecordNumberText(probeAvg) : std::string()) + ",," +
               (averaged ? RecordNumberText(blockAvg) : std::string()) + "," + r.Control() + "," +
               (passed ? RECORD_VALIDATION_PASSED : RECORD_VALIDATION_FAILED) + "," +
               std::to_string(pairs) + " pairs",
           true);
}

void TKviRecord::Setup(bool reconfigure, bool ok, bool probeControls, const std::wstring& serial) {
    auto& r = *r_;
    r.probeControls = probeControls;
    const char* event = reconfigure ? (ok ? RECORD_RECONFIGURE_OK : RECORD_RECONFIGURE_FAILED)
                                    : (ok ? RECORD_SETUP_OK : RECORD_SETUP_FAILED);
    r.Line(r.clock(), std::string(",,,") + r.Control() + "," + event + "," + Cell(serial), true);
}
