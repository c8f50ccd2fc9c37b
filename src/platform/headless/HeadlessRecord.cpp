// The headless backend's record files: real files under the drive root, and a local time that
// follows the fake clock.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/KviDays.h"
#include "core/KviText.h"
#include "platform/Platform.h"
#include "platform/headless/HeadlessControl.h"

namespace plat {
namespace {

// 2026-12-13 13:00:00 UTC, shown at +01:00.
constexpr int64_t kDefaultUtc = 1797166800;
// Minutes east of UTC; LocalTimeNow adds them to the UTC seconds.
constexpr int kDefaultOffset = 60;

struct TLocalClock {
    int64_t utcSeconds = kDefaultUtc;
    int offsetMinutes = kDefaultOffset;
    // The tick at which the local time equals `utcSeconds` plus the offset. The default matches
    // the tick that Reset puts the clock back to.
    uint32_t anchorTick = 1000;
};

TLocalClock& Clock() {
    static TLocalClock c;
    return c;
}

// Appends that fail as a file held by another program or a full disk makes them fail.
struct TFileFailures {
    std::set<std::wstring> unwritable;
    std::optional<size_t> room;  // bytes that appends may still add, all files together
};

TFileFailures& Failures() {
    static TFileFailures f;
    return f;
}

}  // namespace

TLocalTime LocalTimeNow() {
    const auto& c = Clock();
    // The unsigned difference survives a wrap of the tick, and the signed reading lets a clock set
    // back before the anchor give an earlier time.
    const auto elapsedMs = static_cast<int32_t>(TickCount() - c.anchorTick);
    int64_t local = c.utcSeconds + int64_t{c.offsetMinutes} * 60 + elapsedMs / 1000;
    // Rounds down for times before 1970 too, where plain division would round towards zero. For
    // local = -1 this gives day -1, and the seconds below come to 86399, or 23:59:59.
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t secs = local - days * 86400;
    TLocalTime t;
    CivilFromDays(days, t.Year, t.Month, t.Day);
    t.Hour = static_cast<int>(secs / 3600);
    t.Minute = static_cast<int>(secs / 60 % 60);
    t.Second = static_cast<int>(secs % 60);
    t.OffsetMinutes = c.offsetMinutes;
    return t;
}

bool AppendToFile(const std::wstring& path, std::string_view bytes) {
    auto& fail = Failures();
    if (fail.unwritable.count(path)) return false;
    const std::string p = headless::MapPath(path);
    std::error_code ec;
    const bool existed = std::filesystem::exists(p, ec);
    // Noted before the append, so that a part-write can be cut back to it.
    const auto size = existed ? std::filesystem::file_size(p, ec) : 0;
    std::FILE* f = std::fopen(p.c_str(), "ab");
    if (!f) return false;
    // With room for 10 bytes and 25 to add, only 10 are written, and the shortfall leads to the
    // undo below.
    const size_t fits = fail.room ? std::min(*fail.room, bytes.size()) : bytes.size();
    const size_t n = std::fwrite(bytes.data(), 1, fits, f);
    const bool closed = std::fclose(f) == 0;
    // The close counts as well, since buffered bytes may only reach the disk there. Room is used
    // up by a successful append alone, because a failed one is undone.
    if (closed && n == bytes.size()) {
        if (fail.room) *fail.room -= n;
        return true;
    }
    // As the win32 backend does after a full disk's part-write.
    if (existed)
        std::filesystem::resize_file(p, size, ec);
    else
        std::filesystem::remove(p, ec);
    return false;
}

bool WriteFileWhole(const std::wstring& path, std::string_view bytes) {
    if (Failures().unwritable.count(path)) return false;
    // The new content goes to a ".tmp" neighbour and is renamed over the target only when
    // complete, so a failed write leaves the old file as it was.
    const std::string p = headless::MapPath(path), tmp = headless::MapPath(path + L".tmp");
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::error_code ec;
    // fclose comes first in the test so that the file is closed even after a short write.
    if (std::fclose(f) == 0 && written) {
        std::filesystem::rename(tmp, p, ec);
        if (!ec) return true;
    }
    std::filesystem::remove(tmp, ec);
    return false;
}

std::optional<std::vector<std::wstring>> FileNamesIn(const std::wstring& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(headless::MapPath(dir), ec);
    // A directory that can't be opened gives nothing, which callers can tell from the empty list
    // of an empty directory.
    if (ec) return std::nullopt;
    std::vector<std::wstring> names;
    for (const auto& e : it) {
        // Subdirectories and other special entries are left out. The names come in the directory's
        // own order, so callers that need one must sort.
        if (!e.is_regular_file(ec)) continue;
        names.push_back(FromUtf8(e.path().filename().string()));
    }
    return names;
}

bool RemoveFile(const std::wstring& path) {
    std::error_code ec;
    // False both when the file did not exist and when it could not be removed.
    return std::filesystem::remove(headless::MapPath(path), ec);
}

namespace headless {

void SetLocalClock(int64_t utcSeconds, int offsetMinutes) {
    // Anchored at the present tick, so the given time holds from now on.
    Clock() = {utcSeconds, offsetMinutes, TickCount()};
}

void ResetLocalClock() {
    Clock() = TLocalClock();
}

void SetUnwritable(const std::wstring& path, bool unwritable) {
    if (unwritable)
        Failures().unwritable.insert(path);
    else
        Failures().unwritable.erase(path);
}

void SetAppendRoom(std::optional<size_t> bytes) {
    Failures().room = bytes;
}

void ResetFileFailures() {
    // Lifts both the unwritable paths and the room limit.
    Failures() = TFileFailures();
}

}  // namespace headless
}  // namespace plat
