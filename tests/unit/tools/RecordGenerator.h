#pragma once
// A record written from a list of what happened, line by line as the option writes it, with its
// own arithmetic of dates and offsets, not kvicheck's: runs of monitoring from
// an install to an uninstall or to a host that stops, fall-backs, clocks that change. The tests
// then do to the files what people and programs do to them, and compare what kvicheck says with
// a summary written down by hand from the same list.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "record/RecordCommand.h"

namespace gen {

// Local time: minutes east of UTC, from each UTC second given on.
struct TClock {
    std::vector<std::pair<int64_t, int>> Changes;  // in time order; the first holds before too
    int Offset(int64_t utc) const;
    // "2026-10-24T18:00:00+02:00"
    std::string Text(int64_t utc) const;
    // The UTC second of "2026-10-24T18:00:00+02:00" (the offset as written).
    static int64_t Utc(const std::string& text);
    // "KVI-record-2026-10-24.csv", the local date of a second.
    std::string FileName(int64_t utc) const;
};

struct TFallBack {
    std::string At;    // the fall-back line's time
    int Seconds = 65;  // until the return line; the probe fails from 4 s before to 5 s before it
};

// An install, its validation and setup (probe 1234), then a reading every Tick seconds from 13 s
// after the install to LastTick, and every second around the fall-backs.
struct TRun {
    std::string Install;
    std::string LastTick;
    bool Uninstall = true;  // an uninstall line a second after LastTick; else the host stops
    std::vector<TFallBack> FallBacks;
    int Tick = 1;
};

// The files of the runs, by name, each with its header, lines ending in CR LF.
std::map<std::string, std::string> Record(const TClock& clock, const std::vector<TRun>& runs);

// A file as a spreadsheet in a comma-decimal locale saves it as "CSV UTF-8": a byte-order mark,
// ";" between the cells, decimal commas, no trailing zeros.
std::string SpreadsheetResave(const std::string& text);

// A record command line as kvicheck passes it on: "record ..." as the verb, or the older
// "--record DIR ..." form.
inline int RunRecordLine(const std::vector<std::wstring>& args, std::ostream& out,
                         std::ostream& err) {
    if (!args.empty() && args[0] == L"record")
        return RunRecordCommand({args.begin() + 1, args.end()}, out, err);
    return RunRecordCommand(args, out, err);
}

}  // namespace gen
