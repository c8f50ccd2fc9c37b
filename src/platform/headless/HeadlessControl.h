#pragma once
// Test controls of the headless backend: a fake clock that advances when code sleeps, a queue
// of events that ProcessMessages runs, captured debug output and message boxes, a settable
// locale and a drive root that maps "C:/..." paths into a test directory.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace plat::headless {

// Back to the state of a freshly started process (clock at 1000 ms, nothing queued).
void Reset();

uint32_t Now();
void SetNow(uint32_t tick);
void Advance(uint32_t ms);  // moves the clock and runs the timers that come due

// Sleep ends early when a posted event or a timer comes due, as the Windows backend's does
// when a message arrives (off by default: every sleep then lasts its full length).
void SetWakeEarly(bool wake);

// Runs `task` inside the next ProcessMessages (as a message posted to the thread would).
void Post(std::function<void()> task);
// Runs `task` inside the first ProcessMessages at or after `tick`.
void PostAt(uint32_t tick, std::function<void()> task);

struct TCounters {
    int sleeps = 0;
    int zeroSleeps = 0;
    int dispatches = 0;
    std::vector<uint32_t> sleepLengths;
};
TCounters& Counters();

// Widgets constructed and not yet destroyed; timers known to the clock.
int LiveWidgets();
size_t LiveTimers();

std::vector<std::wstring>& DebugLines();
std::vector<std::wstring>& ErrorBoxes();  // the text of each box shown

void SetExecutablePath(const std::wstring& path);
void SetModulePath(const std::wstring& path);
void SetVersionValues(const std::wstring& file, std::map<std::wstring, std::wstring> values);
void SetDecimalSeparator(wchar_t sep);
void SetDateTimeText(const std::wstring& text);

// "C:/CvCalvaro/KVI/x" is opened as <root>/C/CvCalvaro/KVI/x.
void SetDriveRoot(const std::string& root);
std::string MapPath(const std::wstring& path);
// Paths for which ReadWholeFile fails as a file held open without sharing would.
void SetUnreadable(const std::wstring& path, bool unreadable);

using TAutoFactory = std::function<std::unique_ptr<TAutoObject>(const std::wstring& progId)>;
void SetAutoFactory(TAutoFactory factory);

}  // namespace plat::headless

namespace plat::headless {

// The local time that LocalTimeNow gives at the present fake tick: `utcSeconds` (seconds since
// 1970 in UTC) with `offsetMinutes`; it then advances with the fake clock. After Reset the
// local time is 2026-12-13 14:00:00 +01:00 at tick 1000.
void SetLocalClock(int64_t utcSeconds, int offsetMinutes);
void ResetLocalClock();  // part of Reset

// Appends to `path` fail as they do while another program holds the file without sharing.
void SetUnwritable(const std::wstring& path, bool unwritable);
// Room left for appends, all files together, as on a nearly full disk: an append that does
// not fit fails after writing what fits (which AppendToFile then cuts off again), and one that
// fits uses the room up. Nothing: no limit.
void SetAppendRoom(std::optional<size_t> bytes);
void ResetFileFailures();  // part of Reset

}  // namespace plat::headless
