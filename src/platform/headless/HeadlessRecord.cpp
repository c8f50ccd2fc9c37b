// The headless backend's record files: real files under the drive root, and a local time that
// follows the fake clock.
#include <cstdio>
#include <filesystem>

#include "core/KviDays.h"
#include "core/KviText.h"
#include "platform/Platform.h"
#include "platform/headless/HeadlessControl.h"

namespace plat {
namespace {

// 2026-12-13 13:00:00 UTC, shown at +01:00.
constexpr int64_t kDefaultUtc = 1797166800;
constexpr int kDefaultOffset = 60;

struct TLocalClock {
    int64_t utcSeconds = kDefaultUtc;
    int offsetMinutes = kDefaultOffset;
    uint32_t anchorTick = 1000;
};

TLocalClock& Clock() {
    static TLocalClock c;
    return c;
}

}  // namespace

TLocalTime LocalTimeNow() {
    const auto& c = Clock();
    const auto elapsedMs = static_cast<int32_t>(TickCount() - c.anchorTick);
    int64_t local = c.utcSeconds + int64_t{c.offsetMinutes} * 60 + elapsedMs / 1000;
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

bool AppendToFile(const std::wstring& path, const std::string& bytes) {
    std::FILE* f = std::fopen(headless::MapPath(path).c_str(), "ab");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

std::optional<std::vector<std::wstring>> FileNamesIn(const std::wstring& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(headless::MapPath(dir), ec);
    if (ec) return std::nullopt;
    std::vector<std::wstring> names;
    for (const auto& e : it) {
        if (!e.is_regular_file(ec)) continue;
        names.push_back(FromUtf8(e.path().filename().string()));
    }
    return names;
}

bool RemoveFile(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::remove(headless::MapPath(path), ec);
}

namespace headless {

void SetLocalClock(int64_t utcSeconds, int offsetMinutes) {
    Clock() = {utcSeconds, offsetMinutes, TickCount()};
}

void ResetLocalClock() {
    Clock() = TLocalClock();
}

}  // namespace headless
}  // namespace plat
