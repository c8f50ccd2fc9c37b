// The win32 backend's record services under Wine: local time with its offset, append-and-close
// writes that give way to a file held by someone else, listing and removing files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Gives each test an empty directory of its own under the temp path, so the appends, listings and
// removals start from a known state. The tests add file names straight to dir, which therefore
// must keep its trailing backslash.
class Win32Record : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        // GetTempPathW returns a path that ends in a backslash, so no separator is added here.
        dir = std::wstring(tmp) + L"kvi-record-test\\";
        // A run that was broken off can leave its directory behind; removing a missing one is no
        // error.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The error_code form keeps a file that cannot be removed from throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Contents(const std::wstring& path) {
        auto bytes = plat::ReadWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    std::wstring dir;
};

TEST_F(Win32Record, LocalTimeAndItsOffsetAgreeWithTheSystemClock) {
    FILETIME utcFt;
    ::GetSystemTimeAsFileTime(&utcFt);
    const plat::TLocalTime t = plat::LocalTimeNow();
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(t.Year);
    local.wMonth = static_cast<WORD>(t.Month);
    local.wDay = static_cast<WORD>(t.Day);
    local.wHour = static_cast<WORD>(t.Hour);
    local.wMinute = static_cast<WORD>(t.Minute);
    local.wSecond = static_cast<WORD>(t.Second);
    FILETIME localFt;
    ASSERT_TRUE(::SystemTimeToFileTime(&local, &localFt));
    // A FILETIME counts 100 ns units in two 32-bit halves, so the joined value divided by
    // 10,000,000 is whole seconds.
    auto secs = [](const FILETIME& f) {
        return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) |
                                    f.dwLowDateTime) /
               10000000;
    };
    // Local minus offset is UTC, to the second the two readings lie apart.
    const int64_t diff = secs(localFt) - t.OffsetMinutes * 60 - secs(utcFt);
    // With UTC 12:00:00 and an offset of 60, local time is 13:00:00, and 3600 s minus 60 * 60
    // leaves 0. The two seconds allow for the dropped fraction and the time between the readings.
    EXPECT_LE(std::abs(diff), 2) << t.OffsetMinutes;
    TIME_ZONE_INFORMATION tz;
    const DWORD mode = ::GetTimeZoneInformation(&tz);
    // Windows gives the bias as UTC minus local, the opposite sign of OffsetMinutes: -60 with a
    // daylight bias of -60 makes -120, an offset of 120.
    const LONG bias = tz.Bias + (mode == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : 0);
    EXPECT_EQ(t.OffsetMinutes, -bias);
}

TEST_F(Win32Record, AppendsCloseTheFileAndGiveWayToAHolderWithoutSharing) {
    const std::wstring path = dir + L"KVI-record-2026-12-13.csv";
    ASSERT_TRUE(plat::AppendToFile(path, "a\r\n"));
    ASSERT_TRUE(plat::AppendToFile(path, "b\r\n"));
    EXPECT_EQ(Contents(path), "a\r\nb\r\n");
    // Nothing of ours holds it: another program may take it whole.
    HANDLE whole = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(whole, INVALID_HANDLE_VALUE);
    // Share mode 0 makes every other open fail, so the append must report false. The last
    // comparison of the contents shows that "c" was not written later either.
    EXPECT_FALSE(plat::AppendToFile(path, "c\r\n"));
    ::CloseHandle(whole);
    // A reader that shares writing does not stop the record.
    HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(plat::AppendToFile(path, "d\r\n"));
    ::CloseHandle(reader);
    EXPECT_EQ(Contents(path), "a\r\nb\r\nd\r\n");
    // An append creates a missing file, as the first one above did, but not a missing directory.
    EXPECT_FALSE(plat::AppendToFile(dir + L"no-such-dir\\x.csv", "x"));
}

TEST_F(Win32Record, FilesAreListedWithoutDirectoriesAndRemoved) {
    ASSERT_TRUE(plat::AppendToFile(dir + L"one.csv", "1"));
    ASSERT_TRUE(plat::AppendToFile(dir + L"two.txt", "2"));
    std::filesystem::create_directories(dir + L"sub");
    auto names = plat::FileNamesIn(dir);
    // An assertion, because the lines below dereference the result.
    ASSERT_TRUE(names.has_value());
    // The comparison needs a fixed order, and the listing is not relied on for one.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::wstring>{L"one.csv", L"two.txt"}));
    EXPECT_FALSE(plat::FileNamesIn(dir + L"missing\\").has_value());
    // What each name is, as kvicheck asks before it reads.
    const struct {
        std::wstring path;
        plat::TPathKind kind;
        uint64_t size;
    } kinds[] = {{dir + L"one.csv", plat::TPathKind::File, 1},
                 {dir + L"sub", plat::TPathKind::Directory, 0},
                 {dir + L"missing", plat::TPathKind::Missing, 0}};
    for (const auto& k : kinds) {
        const plat::TPathInfo info = plat::PathInfo(k.path);
        EXPECT_EQ(info.Kind, k.kind) << Utf8(k.path);
        EXPECT_EQ(info.Size, k.size) << Utf8(k.path);
    }
    EXPECT_TRUE(plat::RemoveFile(dir + L"one.csv"));
    EXPECT_FALSE(plat::RemoveFile(dir + L"one.csv"));
    // Only two.txt is left; the subdirectory is still there but is not counted.
    EXPECT_EQ(plat::FileNamesIn(dir)->size(), 1u);
}

}  // namespace
