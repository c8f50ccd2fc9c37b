// The record read back as people and programs leave its files, the offsets its lines carry, and
// what it says of each moment: gaps, and the time of each state.
#include <gtest/gtest.h>

#include <sstream>

#include "record/RecordRead.h"
#include "record/RecordTimeline.h"

namespace {

// 2026-12-13 at +01:00, from "hh:mm:ss".
int64_t At(const std::string& clock) {
    // The gtest ASSERT macros need a function that returns void, so a clock that does not parse is
    // reported by EXPECT_TRUE and the caller still gets a number back.
    int64_t utc = 0;
    // The text carries its own +01:00, so an empty offset table is enough to place it.
    EXPECT_TRUE(ParseCommandTime("2026-12-13T" + clock + "+01:00", TRecordOffsets(), utc)) << clock;
    return utc;
}

// Each case gives the parser one text in memory and compares the file report it leaves with the
// rows it kept. A row of only empty cells, as in the spreadsheet case, counts neither as a line
// nor as a bad one.
TEST(RecordRead, FilesAsPeopleAndProgramsLeaveThem) {
    using S = TRecordFileReport::TState;
    const std::string header = "time,probe,read,block,control,event,note\r\n";
    const std::string line = "2026-12-13T14:00:13+01:00,4.210,0,,probe,,\r\n";
    struct TCase {
        const char* name;
        std::string text;
        S state;
        // firstBad is counted from 1 and takes in the header: with a header, a good line and then
        // "hello", it is 3. It stays 0 when no line is bad.
        size_t lines, bad, firstBad;
        const char* note;
    };
    // The spreadsheet case is read once more after the loop, by its index 3, so a case put in
    // before it moves that check onto another text.
    const TCase cases[] = {
        {"as the option writes it", header + line + line, S::Read, 2, 0, 0, ""},
        {"a byte-order mark before the header", "\xEF\xBB\xBF" + header + line, S::Read, 1, 0, 0,
         "re-saved by another program (it starts with a byte-order mark)"},
        {"a byte-order mark before a line", "\xEF\xBB\xBF" + line, S::Read, 1, 0, 0,
         "re-saved by another program (it starts with a byte-order mark)"},
        {"re-saved by a spreadsheet",
         "\xEF\xBB\xBFtime;probe;read;block;control;event;note\r\n"
         "2026-12-13T14:00:11+01:00;4,21;;4,18;block;validation passed;5 pairs\r\n"
         ";;;;;;\r\n"
         "2026-12-13T14:00:12+01:00;;;;probe;setup ok;\"12;34\"\r\n",
         S::Read, 2, 0, 0,
         "re-saved by a spreadsheet (\";\" separators, decimal commas) and read as such"},
        {"a last line cut short", header + line + "2026-12-13T14:00:14+01:00,4.2", S::Read, 1, 0, 0,
         "cut short: its last line ends without a line end and was not read"},
        {"a last line without its line end, whole", header + line + line.substr(0, line.size() - 2),
         S::Read, 2, 0, 0, ""},
        {"a line that is not a record line", header + line + "hello\r\n" + line + "x,y\r\n",
         S::Read, 2, 2, 3, "2 lines that are not record lines (the first: line 3)"},
        {"empty", "", S::NotARecord, 0, 0, 0, "not a record: empty"},
        {"blank lines", "\r\n\r\n", S::NotARecord, 0, 0, 0, "not a record: empty"},
        {"a header alone", header, S::NotARecord, 0, 0, 0, "not a record: a header and no line"},
        {"something else", "hello\nworld", S::NotARecord, 0, 1, 1,
         "not a record: none of its 2 lines reads as a record line"},
        {"UTF-16", std::string("\xFF\xFE", 2) + "t\0i\0m\0e\0", S::NotARecord, 0, 0, 0,
         "not a record: UTF-16 text, which the option does not write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case: the checks below expect a single file report, and as many
        // rows as that one report counts.
        TRecord record;
        ParseRecordText(c.text, record);
        ASSERT_EQ(record.Files.size(), 1u);
        const TRecordFileReport& f = record.Files[0];
        EXPECT_EQ(f.State, c.state);
        EXPECT_EQ(f.Lines, c.lines);
        EXPECT_EQ(record.Rows.size(), c.lines);
        EXPECT_EQ(f.BadLines, c.bad);
        EXPECT_EQ(f.FirstBadLine, c.firstBad);
        EXPECT_EQ(RecordFileNote(f), c.note);
        // An empty note and Clean() must agree. A whole last line that only lacks its line end is
        // still clean, while a byte-order mark alone is not, although its lines are read.
        EXPECT_EQ(f.Clean(), std::string(c.note).empty());
    }
    // The re-saved file's cells as the option wrote them.
    TRecord resaved;
    ParseRecordText(cases[3].text, resaved);
    ASSERT_EQ(resaved.Rows.size(), 2u);
    EXPECT_DOUBLE_EQ(resaved.Rows[0].Probe, 4.21);
    EXPECT_DOUBLE_EQ(resaved.Rows[0].Block, 4.18);
    EXPECT_EQ(resaved.Rows[0].Kind, TRecordEventKind::ValidationPassed);
    // Note is an index into the record's Texts, not the text itself. The quotes around 12;34 keep
    // its semicolon from being taken as a separator.
    EXPECT_EQ(resaved.Texts[resaved.Rows[1].Note], "12;34");
    EXPECT_TRUE(resaved.Rows[1].ProbeControls);
}

// The clocks went back at 03:00+02:00 on 25 October and forward at 02:00+01:00 on 29 March.
TEST(RecordOffsets, LocalTimesAreReadInTheOffsetInForceThen) {
    TRecordOffsets offsets;
    // Two pairs of lines, each pair one second apart in UTC: 00:59:59 and 01:00:00 on both days.
    // The table so learns each change to the second.
    for (const char* line : {"2026-03-29T01:59:59+01:00", "2026-03-29T03:00:00+02:00",
                             "2026-10-25T02:59:59+02:00", "2026-10-25T02:00:00+01:00"}) {
        int64_t utc = 0;
        TRecordTimeText t;
        ASSERT_TRUE(ParseRecordTime(line, t));
        ASSERT_TRUE(ParseCommandTime(line, offsets, utc));
        // The line's own offset goes in with its UTC time. ParseCommandTime could read the line
        // before the table knew of it because the offset is written out.
        offsets.Add(utc, *t.Offset);
    }
    struct TCase {
        const char* typed;
        const char* read;
    };
    // 02:30 on 29 March read at +01:00 is 01:30 UTC, past the change, and so prints as
    // 03:30+02:00. 02:30 on 25 October is 00:30 UTC at +02:00 and 01:30 UTC at +01:00, and the
    // earlier one is taken. Times outside the four known lines take the nearest offset: 01:30 on
    // 29 March lies before the first line, 24 December after the last.
    const TCase cases[] = {
        {"2026-03-29T01:30", "2026-03-29T01:30:00+01:00"},
        {"2026-03-29T02:30", "2026-03-29T03:30:00+02:00"},  // skipped: read before the change
        {"2026-03-29T03:30", "2026-03-29T03:30:00+02:00"},
        {"2026-07-01", "2026-07-01T00:00:00+02:00"},
        {"2026-10-25T01:00", "2026-10-25T01:00:00+02:00"},
        {"2026-10-25T02:30", "2026-10-25T02:30:00+02:00"},  // twice: the first
        {"2026-10-25T03:30", "2026-10-25T03:30:00+01:00"},
        {"2026-12-24 18:00", "2026-12-24T18:00:00+01:00"},
        {"2026-10-25T02:30+01:00", "2026-10-25T02:30:00+01:00"},  // as typed: the second
    };
    for (const auto& c : cases) {
        int64_t typed = 0, read = 0;
        ASSERT_TRUE(ParseCommandTime(c.typed, offsets, typed)) << c.typed;
        // The expected text has its offset written out, so it gives the right instant without the
        // choice of offset under test.
        ASSERT_TRUE(ParseCommandTime(c.read, offsets, read)) << c.read;
        // Printed in the offset the table gives for the found instant, which also checks At() just
        // after a change.
        EXPECT_EQ(RecordTimeOf(typed, offsets.At(typed)), c.read) << c.typed;
        EXPECT_EQ(typed, read) << c.typed;
    }
}

// Gaps and the seconds of each state, on small records of 13 December 2026 at +01:00.
TEST(RecordTimeline, GapsAndTheTimeOfEachState) {
    // The cells that follow the time: probe, read, block, control, event, note. The fourth says
    // which thermometer controls, and the timeline's probe and block seconds follow from it.
    const std::string install = ",,,block,install,hardware\n", setup = ",,,probe,setup ok,1234\n",
                      tick = "4.2,0,,probe,,\n", uninstall = ",,,block,uninstall,\n";
    auto line = [](const char* clock, const std::string& cells) {
        return std::string("2026-12-13T") + clock + "+01:00," + cells;
    };
    struct TCase {
        const char* name;
        std::string text;
        const char *from, *to;          // the timeline's bounds
        // An empty list means that the timeline must report no gap at all. Start and end are local
        // clock times at +01:00, in the order the timeline gives them.
        std::vector<std::string> gaps;  // "start end cause"
        // The four add up to the seconds between from and to, since a moment has one state: in the
        // first case 0 + 32 + 12 + 31 = 75 s. Keep this true when adding a case.
        int64_t notInstalled, probe, block, noData;
    };
    // The first case traced: block from the install to the setup, 12 s; probe from 01:00:12 to
    // 01:00:43, 31 s, and from 01:01:14 to the uninstall, 1 s; the 31 s between are the gap. The
    // 30 s from 01:00:13 to 01:00:43 are just within the limit. In the thinning case steps of 32 s
    // and 65 s pass, because the "lines dropped" line after them accounts for the silence.
    const TCase cases[] = {
        {"monitored: 30 s without a line is no gap, 31 s is",
         line("01:00:00", install) + line("01:00:12", setup) + line("01:00:13", tick) +
             line("01:00:43", tick) + line("01:01:14", tick) + line("01:01:15", uninstall),
         "01:00:00",
         "01:01:15",
         {"01:00:43 01:01:14 silent"},
         0,
         32,
         12,
         31},
        {"installed without a probe monitored, the block controls for hours",
         line("01:00:00", install) + line("01:00:12", ",,,block,setup failed,1234\n") +
             line("04:00:00", uninstall) + line("05:00:00", install) +
             line("05:00:12", ",,,block,setup ok,1234\n") + line("07:00:00", uninstall),
         "00:00:00",
         "08:00:00",
         {},
         3 * 3600,
         0,
         5 * 3600,
         0},
        {"an install with no uninstall before it",
         line("01:00:00", install) + line("01:00:12", setup) + line("01:00:13", tick) +
             line("02:00:00", install) + line("02:00:01", uninstall),
         "01:00:00",
         "02:00:01",
         {"01:00:13 02:00:00 no uninstall"},
         0,
         1,
         13,
         3587},
        {"after a failed reconfigure no line is due",
         line("01:00:00", install) + line("01:00:12", setup) + line("01:00:13", tick) +
             line("01:00:18", "4.2,0,4.2,probe,validation,step 0\n") +
             line("01:00:23", ",,,block,reconfigure failed,1234\n") + line("03:00:00", uninstall),
         "01:00:00",
         "03:00:00",
         {},
         0,
         11,
         12 + 7177,
         0},
        {"the option's own thinning after it could not write is no gap",
         line("01:00:00", install) + line("01:00:12", setup) + line("01:00:13", tick) +
             line("01:00:45", tick) + line("01:01:50", tick) +
             line("01:01:51", ",,,probe,lines dropped,2 readings\n") + line("01:01:52", uninstall),
         "01:00:00",
         "01:01:52",
         {},
         0,
         100,
         12,
         0},
        {"a record that starts without an install, and ends while installed",
         line("01:10:00", tick) + line("01:10:01", tick),
         "01:00:00",
         "02:00:00",
         {"01:00:00 01:10:00 record starts", "01:10:01 02:00:00 record ends"},
         0,
         1,
         0,
         600 + 2999},
        {"the newest line a few minutes old is no gap",
         line("01:10:00", install) + line("01:10:12", setup) + line("01:10:13", tick),
         "01:10:00",
         "01:15:13",
         {},
         0,
         301,
         12,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecord record;
        ParseRecordText(c.text, record);
        // A cell text mistyped in a case would otherwise drop its line and show up only as wrong
        // seconds.
        ASSERT_EQ(record.BadLines, 0);
        TRecordTimeline timeline;
        TRecordOffsets offsets;
        // The timeline and the offset table are fed from the same rows, in the order of the file,
        // and both must be complete before Finish.
        for (const TRecordRow& r : record.Rows) {
            timeline.Add(r);
            offsets.Add(r.Utc, r.Offset);
        }
        const int64_t from = At(c.from), to = At(c.to);
        timeline.Finish(from, to, {}, offsets);
        std::vector<std::string> gaps;
        for (const TRecordGap& g : timeline.Gaps())
            gaps.push_back(RecordClock(g.Start, 60, true) + " " + RecordClock(g.End, 60, true) +
                           " " + GapCauseWord(g.Cause));
        EXPECT_EQ(gaps, c.gaps);
        const auto seconds = timeline.Seconds(from, to);
        EXPECT_EQ(seconds[size_t(TTimelineState::NotInstalled)], c.notInstalled);
        EXPECT_EQ(seconds[size_t(TTimelineState::Probe)], c.probe);
        EXPECT_EQ(seconds[size_t(TTimelineState::Block)], c.block);
        EXPECT_EQ(seconds[size_t(TTimelineState::NoData)], c.noData);
    }
}

// A file that cannot be read as a record leaves its local day without data, whatever the lines
// around it say.
TEST(RecordTimeline, ADayWhoseFileCannotBeReadHasNoData) {
    // Only an install and an uninstall, 48 hours apart. No probe is monitored, so no line is due
    // between them, and without the unreadable file the whole stretch would be block time.
    TRecord record;
    ParseRecordText(
        "2026-12-12T12:00:00+01:00,,,,block,install,hardware\n"
        "2026-12-14T12:00:00+01:00,,,,block,uninstall,\n",
        record);
    ASSERT_EQ(record.Rows.size(), 2u);
    TRecordTimeline timeline;
    TRecordOffsets offsets;
    for (const TRecordRow& r : record.Rows) {
        timeline.Add(r);
        offsets.Add(r.Utc, r.Offset);
    }
    // A report made by hand stands in for a file on disk; its day comes from the file name, as
    // there are no lines to take it from.
    TRecordFileReport unread;
    unread.Path = L"C:/KVI/KVI-record-2026-12-13.csv";
    unread.Day = *RecordFileDay(L"KVI-record-2026-12-13.csv");
    unread.State = TRecordFileReport::TState::Unreadable;
    const int64_t from = record.Rows.front().Utc, to = record.Rows.back().Utc;
    // The offsets turn the file's local day into instants: midnight to midnight at +01:00.
    timeline.Finish(from, to, {unread}, offsets);
    ASSERT_EQ(timeline.Gaps().size(), 1u);
    const TRecordGap& g = timeline.Gaps()[0];
    EXPECT_EQ(RecordTimeOf(g.Start, g.StartOffset), "2026-12-13T00:00:00+01:00");
    EXPECT_EQ(RecordTimeOf(g.End, g.EndOffset), "2026-12-14T00:00:00+01:00");
    // The text names the file without its folder.
    EXPECT_EQ(GapText(g), "KVI-record-2026-12-13.csv could not be read as a record");
    const auto seconds = timeline.Seconds(from, to);
    // 12 hours from noon on the 12th to midnight, and 12 hours from midnight to noon on the 14th.
    EXPECT_EQ(seconds[size_t(TTimelineState::Block)], 24 * 3600);
    EXPECT_EQ(seconds[size_t(TTimelineState::NoData)], 24 * 3600);
}

}  // namespace
