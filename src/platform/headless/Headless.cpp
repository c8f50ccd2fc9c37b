// The headless backend: the platform seam for native tests, with a fake clock.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/KviErrors.h"
#include "core/KviText.h"
#include "platform/Platform.h"
#include "platform/WidgetBackend.h"
#include "platform/headless/HeadlessControl.h"

namespace plat {
namespace {

// A task waiting for the fake clock. It runs from ProcessMessages once its tick is reached,
// standing in for a queued window message.
struct TPosted {
    // An absolute tick, not a delay: Post stores the current tick, PostAt the one it is given.
    uint32_t due;
    std::function<void()> task;
};

// Everything a test can set or inspect through the headless controls. Reset assigns a fresh one
// over it, so each initializer here is also the value a test starts from.
struct TState {
    uint32_t now = 1000;
    std::vector<TPosted> posted;
    headless::TCounters counters;
    std::vector<std::wstring> debug;
    std::vector<std::wstring> boxes;
    std::wstring exePath = L"C:/Program Files/Sceptra/calvaro.exe";
    std::wstring modulePath = L"C:/Program Files/Sceptra/KVInsert.dll";
    std::map<std::wstring, std::map<std::wstring, std::wstring>> versions;
    wchar_t decimal = L'.';
    std::wstring dateTime = L"13/12/2026 14:00:00";
    std::string driveRoot = "/tmp/kvi-native";
    // Compared with the path exactly as the caller spells it, before MapPath, so a slash and a
    // backslash form are two different entries.
    std::set<std::wstring> unreadable;
    headless::TAutoFactory factory;
    // Borrowed pointers. TimerUpdate adds a timer, stopped ones included, and TimerDestroy must
    // take it out before the object goes.
    std::set<TTimer*> timers;
    std::map<TTimer*, uint32_t> timerDue;
    // When set, Sleep stops at the next pending event instead of using its full time.
    bool wakeEarly = false;
};

// Built on first use, so it is ready even for code that runs during static initialization. Reset
// assigns into the same object, so references to it stay valid.
TState& S() {
    static TState s;
    return s;
}

// The signed difference keeps the order right across the tick counter's wrap. With now = 5 and due
// = 0xFFFFFFFB, now - due is 10, so the event is due, though a plain now >= due would say no. This
// holds while the two ticks are less than 2^31 ms apart.
bool IsDue(uint32_t now, uint32_t due) {
    return static_cast<int32_t>(now - due) >= 0;
}

void RunDueTimers() {
    auto& s = S();
    // Copy: a handler may stop, start or destroy timers.
    std::vector<TTimer*> due;
    for (TTimer* t : s.timers)
        if (t->Enabled() && IsDue(s.now, s.timerDue[t])) due.push_back(t);
    for (TTimer* t : due) {
        // An earlier handler in this pass may have changed things. Membership is tested first
        // because a destroyed timer's pointer must not be dereferenced.
        if (!s.timers.count(t) || !t->Enabled() || !IsDue(s.now, s.timerDue[t])) continue;
        // The next tick is set before Fire, so a handler that dispatches messages does not enter
        // itself again for the same tick. It counts from now, so missed ticks merge: a 100 ms
        // timer after a jump of 350 ms fires once, then is due 100 ms later.
        s.timerDue[t] = s.now + t->Interval();
        t->Fire();
    }
}

}  // namespace

// ---- Clock and waiting ------------------------------------------------------------------------

uint32_t TickCount() {
    return S().now;
}

// Returns at once and only moves the fake clock. Timers and posted tasks that come due meanwhile
// wait for the next ProcessMessages or, for timers, Advance.
void Sleep(uint32_t ms) {
    auto& c = S().counters;
    ++c.sleeps;
    if (ms == 0) ++c.zeroSleeps;
    c.sleepLengths.push_back(ms);
    auto& s = S();
    uint32_t wake = ms;
    if (s.wakeEarly) {
        // As the Windows backend does: the sleep ends when an event comes due.
        auto until = [&](uint32_t due) {
            // Only events still ahead shorten the sleep; one already due gives d <= 0 and is
            // passed over. At tick 1000, Sleep(50) with a task due at 1020 gives d = 20, and the
            // clock stops at 1020.
            const auto d = static_cast<int32_t>(due - s.now);
            if (d > 0 && static_cast<uint32_t>(d) < wake) wake = static_cast<uint32_t>(d);
        };
        for (const auto& p : s.posted)
            until(p.due);
        for (TTimer* t : s.timers)
            if (t->Enabled()) until(s.timerDue[t]);
    }
    s.now += wake;
}

// Gives each due timer one turn, then runs posted tasks until none is due. Due tasks run in the
// order they were posted, not by their ticks.
void ProcessMessages() {
    auto& s = S();
    ++s.counters.dispatches;
    RunDueTimers();
    for (;;) {
        // The search restarts from the front after every task, because a task may post others and
        // so invalidate the iterator. A task posted for the current tick still runs within this
        // call.
        auto it = s.posted.begin();
        for (; it != s.posted.end(); ++it)
            if (IsDue(s.now, it->due)) break;
        if (it == s.posted.end()) break;
        // Taken out of the queue before it runs, so a nested ProcessMessages inside the task
        // cannot run it a second time.
        auto task = std::move(it->task);
        s.posted.erase(it);
        task();
    }
}

// ---- Diagnostics ----------------------------------------------------------------------------

void DebugOutput(const std::wstring& text) {
    S().debug.push_back(text);
}

void ErrorBox(const std::wstring&, const std::wstring& text) {
    S().boxes.push_back(text);
}

// ---- Process and module ---------------------------------------------------------------------

std::wstring ExecutablePath() {
    return S().exePath;
}
std::wstring ModulePath() {
    return S().modulePath;
}

// The fake version block is the file name; values are looked up by sub-block.
std::vector<uint8_t> ReadVersionInfo(const std::wstring& file) {
    if (!S().versions.count(file)) return {};
    std::vector<uint8_t> blob;
    for (wchar_t c : file) {
        // Two bytes for each character, low byte first; QueryVersionValue joins them again to find
        // the file. L'K' (0x4B) becomes 4B 00. Only the low 16 bits of a character survive.
        blob.push_back(static_cast<uint8_t>(c & 0xFF));
        blob.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
    return blob;
}

std::optional<std::wstring> QueryVersionValue(const std::vector<uint8_t>& info,
                                              const std::wstring& subBlock) {
    std::wstring file;
    for (size_t i = 0; i + 1 < info.size(); i += 2)
        file += static_cast<wchar_t>(info[i] | (info[i + 1] << 8));
    auto f = S().versions.find(file);
    if (f == S().versions.end()) return std::nullopt;
    auto v = f->second.find(subBlock);
    if (v == f->second.end()) return std::nullopt;
    return v->second;
}

// ---- Locale ---------------------------------------------------------------------------------

wchar_t DecimalSeparator() {
    return S().decimal;
}
std::wstring LocalDateTimeText() {
    return S().dateTime;
}

// ---- Files ----------------------------------------------------------------------------------

bool FileExists(const std::wstring& path) {
    // The error_code overload reports a failed look-up as false instead of throwing. Directories
    // give false too.
    std::error_code ec;
    return std::filesystem::is_regular_file(headless::MapPath(path), ec);
}

TPathInfo PathInfo(const std::wstring& path) {
    std::error_code ec;
    const std::filesystem::path p = headless::MapPath(path);
    const auto st = std::filesystem::status(p, ec);
    TPathInfo info;
    // A missing path and a failed query both return the default, Missing with size 0.
    if (ec || !std::filesystem::exists(st)) return info;
    if (std::filesystem::is_directory(st)) {
        info.Kind = TPathKind::Directory;
    } else if (std::filesystem::is_regular_file(st)) {
        info.Kind = TPathKind::File;
        info.Size = std::filesystem::file_size(p, ec);
    } else {
        info.Kind = TPathKind::Other;
    }
    return info;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    if (S().unreadable.count(path)) throw TFileError("Cannot open file \"" + Utf8(path) + "\"");
    std::FILE* f = std::fopen(headless::MapPath(path).c_str(), "rb");
    if (!f) throw TFileError("Cannot open file \"" + Utf8(path) + "\"");
    // Read straight into a buffer that grows geometrically: a big file is copied at most once.
    std::vector<uint8_t> data;
    size_t have = 0, n;
    do {
        // Room for at least 64 KiB before each read. The buffer starts at 65536 bytes; once that
        // is full it grows to 65536 + 65536 + 32768 = 163840.
        if (data.size() - have < 65536) data.resize(have + 65536 + have / 2);
        n = std::fread(data.data() + have, 1, data.size() - have, f);
        have += n;
    } while (n > 0);
    // Cuts off the unused tail, which resize had filled with zeros.
    data.resize(have);
    // A read of 0 bytes ends the loop both at the end of the file and on an error, so the two are
    // told apart here, before fclose ends the stream's life.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) throw TFileError("Cannot read file \"" + Utf8(path) + "\"");
    return data;
}

namespace {
// Windows-1252 in 0x80..0x9F; Latin-1 elsewhere. Undefined codes map to themselves.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::wstring AnsiToWide(const std::string& bytes) {
    std::wstring out(bytes.size(), L'\0');
    for (size_t k = 0; k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        // Byte 0x85 reads entry 5 and becomes 0x2026. Every byte gives exactly one character, so
        // the length never changes.
        out[k] = (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(kCp1252High[b - 0x80])
                                         : static_cast<wchar_t>(b);
    }
    return out;
}

std::string WideToAnsi(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // These ranges have the same number in both encodings. All other characters must be found
        // in the table: 0x2026 matches at i = 5 and gives 0x85, and one without a match stays '?'.
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == static_cast<char16_t>(c)) mapped = static_cast<char>(0x80 + i);
        out += mapped;
    }
    return out;
}

struct TOutFile::Impl {
    std::FILE* f = nullptr;
};

TOutFile::TOutFile() : impl_(std::make_unique<Impl>()) {}
// Closes a file left open without reporting a failure, since a destructor must not throw. Callers
// who need to know that the last data were written call Close first.
TOutFile::~TOutFile() {
    if (impl_->f) std::fclose(impl_->f);
}

bool TOutFile::Open(const std::wstring& path) {
    if (impl_->f) std::fclose(impl_->f);
    impl_->f = std::fopen(headless::MapPath(path).c_str(), "wb");
    return impl_->f != nullptr;
}

bool TOutFile::IsOpen() const {
    return impl_->f != nullptr;
}

void TOutFile::Write(const std::string& bytes) {
    // A file that is not open and a short write, such as on a full disk, end in the same
    // exception.
    if (!impl_->f || std::fwrite(bytes.data(), 1, bytes.size(), impl_->f) != bytes.size())
        throw TInOutError("Cannot write to file");
}

void TOutFile::Flush() {
    if (!impl_->f || std::fflush(impl_->f) != 0) throw TInOutError("Cannot write to file");
}

void TOutFile::Close() {
    if (!impl_->f) return;
    int rc = std::fclose(impl_->f);
    // Cleared before the throw: fclose ends the stream even when it fails, so the destructor must
    // not close it again. A second Close does nothing.
    impl_->f = nullptr;
    if (rc != 0) throw TInOutError("Cannot close file");
}

// A small standard INI reader: [section] headers, key=value, ';' comments, case-insensitive.
std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& def) const {
    auto lower = [](std::wstring s) {
        for (auto& c : s)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        return s;
    };
    auto trim = [](std::wstring s) {
        size_t b = s.find_first_not_of(L" \t\r\n"), e = s.find_last_not_of(L" \t\r\n");
        return b == std::wstring::npos ? std::wstring() : s.substr(b, e - b + 1);
    };
    if (!FileExists(path_)) return def;
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(path_);
    } catch (const TFileError&) {
        return def;
    }
    std::wstring text = AnsiToWide(std::string(bytes.begin(), bytes.end()));
    std::wstring cur;
    size_t pos = 0;
    // A CR LF pair counts as two breaks, and the empty line between them is skipped below. After
    // the last line pos becomes size + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t nl = text.find_first_of(L"\r\n", pos);
        std::wstring line = trim(text.substr(pos, nl == std::wstring::npos ? nl : nl - pos));
        pos = nl == std::wstring::npos ? text.size() + 1 : nl + 1;
        if (line.empty() || line[0] == L';') continue;
        if (line[0] == L'[') {
            size_t close = line.find(L']');
            // For "[Main]" the bracket is at 5, so 4 characters are taken from position 1. Without
            // a closing bracket the rest of the line is the name.
            cur = lower(trim(line.substr(1, close == std::wstring::npos ? close : close - 1)));
            continue;
        }
        size_t eq = line.find(L'=');
        // The first '=' splits the line, so a value may hold more of them.
        if (eq == std::wstring::npos || cur != lower(section)) continue;
        if (lower(trim(line.substr(0, eq))) != lower(key)) continue;
        std::wstring v = trim(line.substr(eq + 1));
        // Removes one pair of matching quotes, after trimming, so blanks inside them are kept. The
        // length test stops a lone quote from matching itself.
        if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return def;
}

// ---- Automation client ----------------------------------------------------------------------

std::unique_ptr<TAutoObject> CreateAutoObject(const std::wstring& progId) {
    // Without a factory every creation fails, which SCiConnectToSceptra takes as no host being
    // loaded.
    if (progId.empty() || !S().factory) return nullptr;
    return S().factory(progId);
}

// ---- Widgets --------------------------------------------------------------------------------

namespace backend {
namespace {
// Widgets outlive Reset(), like the timers. A form may be destroyed twice (closed, then
// deleted), so this is a set, not a count.
std::set<const TWidget*>& LiveWidgetSet() {
    static std::set<const TWidget*> live;
    return live;
}
// Keyed by the widget, so that a form's entry goes with it in Destroy.
std::map<const TWidget*, TWindowState>& States() {
    static std::map<const TWidget*, TWindowState> m;
    return m;
}
}  // namespace
void Create(TWidget& w) {
    LiveWidgetSet().insert(&w);
}
void Destroy(TWidget& w) {
    LiveWidgetSet().erase(&w);
    States().erase(&w);
}
void Update(TWidget&, TProp) {}
std::wstring ReadText(const TWidget& w) {
    return w.textCache;
}
void Repaint(TWidget&) {}
void MemoAppend(TMemo& m, const std::wstring& line) {
    // The break goes between lines, not after the last: "A" then "B" gives "A\r\nB".
    if (!m.textCache.empty()) m.textCache += L"\r\n";
    m.textCache += line;
}
void FormShow(TForm&) {}
void FormHide(TForm&) {}
TWindowState FormState(const TForm& f) {
    auto it = States().find(&f);
    // A form whose state was never set counts as Normal, and asking adds no entry.
    return it == States().end() ? TWindowState::Normal : it->second;
}
void SetFormState(TForm& f, TWindowState s) {
    States()[&f] = s;
}
intptr_t FormHandle(const TForm&) {
    return 0;
}
// Every call starts a full new period. Stopped timers are registered as well, which is why
// RunDueTimers and Sleep test Enabled.
void TimerUpdate(TTimer& t) {
    S().timers.insert(&t);
    S().timerDue[&t] = S().now + t.Interval();
}
void TimerDestroy(TTimer& t) {
    S().timers.erase(&t);
    S().timerDue.erase(&t);
}
}  // namespace backend

// ---- Test controls --------------------------------------------------------------------------

namespace headless {

void Reset() {
    auto& s = S();
    // Copied first, because the assignment below wipes both. Posted tasks, by contrast, are
    // dropped unrun.
    auto timers = s.timers;
    auto due = s.timerDue;
    s = TState();
    // Timers belong to live objects; keep them known.
    s.timers = timers;
    s.timerDue = due;
    ResetLocalClock();
    ResetFileFailures();
}

uint32_t Now() {
    return S().now;
}
// Moves the clock without firing anything, unlike Advance.
void SetNow(uint32_t tick) {
    S().now = tick;
}

// One jump, after which each due timer fires at most once. Posted tasks stay queued until
// ProcessMessages.
void Advance(uint32_t ms) {
    S().now += ms;
    RunDueTimers();
}

void SetWakeEarly(bool wake) {
    S().wakeEarly = wake;
}

void Post(std::function<void()> task) {
    S().posted.push_back({S().now, std::move(task)});
}
void PostAt(uint32_t tick, std::function<void()> task) {
    S().posted.push_back({tick, std::move(task)});
}

TCounters& Counters() {
    return S().counters;
}
int LiveWidgets() {
    return static_cast<int>(backend::LiveWidgetSet().size());
}
// Counts stopped timers too, as long as they are registered.
size_t LiveTimers() {
    return S().timers.size();
}
std::vector<std::wstring>& DebugLines() {
    return S().debug;
}
std::vector<std::wstring>& ErrorBoxes() {
    return S().boxes;
}

void SetExecutablePath(const std::wstring& path) {
    S().exePath = path;
}
void SetModulePath(const std::wstring& path) {
    S().modulePath = path;
}
// Replaces all values set earlier for this file. The name must match the one later passed to
// ReadVersionInfo exactly.
void SetVersionValues(const std::wstring& file, std::map<std::wstring, std::wstring> values) {
    S().versions[file] = std::move(values);
}
void SetDecimalSeparator(wchar_t sep) {
    S().decimal = sep;
}
void SetDateTimeText(const std::wstring& text) {
    S().dateTime = text;
}
void SetDriveRoot(const std::string& root) {
    S().driveRoot = root;
}

std::string MapPath(const std::wstring& path) {
    // The file system here takes UTF-8 names.
    std::string p = Utf8(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':') return S().driveRoot + "/" + p.substr(0, 1) + p.substr(2);
    return p;
}

// Makes ReadWholeFile throw for this path while FileExists still finds the file, so a test can
// play a file that is present but locked.
void SetUnreadable(const std::wstring& path, bool unreadable) {
    if (unreadable)
        S().unreadable.insert(path);
    else
        S().unreadable.erase(path);
}

void SetAutoFactory(TAutoFactory factory) {
    S().factory = std::move(factory);
}

}  // namespace headless
}  // namespace plat
