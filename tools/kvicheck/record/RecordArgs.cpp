/*
 * Turns the record command's arguments into a TRecordArgs and builds its usage text. Both come
 * from the one option table in RecordOptions, so an entry added there is parsed and listed alike,
 * while SYNOPSIS is written by hand and has to be kept in step. ParseRecordArgs runs the table
 * over the arguments, then places the argument that is no option. Which outputs may be combined is
 * not checked here: RunRecordCommand does that with the filled struct.
 */
#include "RecordArgs.h"

#include "control/KviRecordFormat.h"
#include "core/KviText.h"

namespace {

// What the options do together; the list of each follows it.
const char* const SYNOPSIS =
    "usage: kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"
    "       kvicheck record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
    "       kvicheck record DIR|FILE --openmetrics FILE [--label NAME=VALUE]... [--from TIME]\n"
    "                               [--to TIME]\n"
    "   or: kvicheck --record DIR|FILE ...\n"
    "Summarises or draws the option's record files (KVI-record-*.csv in DIR, or one such file).\n"
    "TIME: 2026-12-13T14:00, optionally with seconds and an offset (+01:00); without one, in\n"
    "the offset the record's lines carry at that time. --summary covers the 24 hours up to now\n"
    "(or from --from), --plot the 24 hours up to the record's last line, or the whole record\n"
    "when it is shorter. --summary names every file that is not read as the option wrote it,\n"
    "the gaps (no line while the option was installed), a stale record (its newest line older\n"
    "than 5 minutes while installed, when the period runs to now), the fall-backs, failed\n"
    "readings, validations, setups and the time in control. Exit status: 0 nothing to act on\n"
    "(or the picture written), 1 something to look at, 2 no record line in any file, 3 a bad\n"
    "command line.\n"
    "--openmetrics writes the record (default: all of it) as OpenMetrics with time stamps,\n"
    "the series of the option's metrics file, for promtool tsdb create-blocks-from\n"
    "openmetrics; --label adds a label to every series (instance=..., job=..., family=...).\n";

// A time's offset may come from the record, which is read later: here only its form.
std::function<bool(const std::wstring&, std::string&)> SetTime(const char* name,
                                                               std::wstring& time) {
    // The setter keeps a reference to the field and the bare `name` pointer, so both must live as
    // long as the table: pass a string literal and a field of the caller's struct.
    return [name, &time](const std::wstring& value, std::string& error) {
        TRecordTimeText t;
        if (!ParseRecordTime(Utf8(value), t)) {
            error = std::string(name) + ": not a time: \"" + Utf8(value) + "\"";
            return false;
        }
        // Keeps the text and drops the parsed `t`: RunRecordCommand parses it again with
        // ParseCommandTime, once the record's offsets are known.
        time = value;
        return true;
    };
}

}  // namespace

// Each call builds a new table whose setters write into this `a`, so the table must not be used
// after `a` is gone.
TOptions RecordOptions(TRecordArgs& a) {
    return {
        {L"--record", nullptr, "DIR|FILE", "the record: a directory or one record file",
         SetText(a.Dir)},
        {L"--summary", nullptr, nullptr, "summarise the period (default: the 24 hours up to now)",
         SetFlag(a.Summary)},
        {L"--json", nullptr, nullptr, "the summary as one JSON object", SetFlag(a.Json)},
        {L"--plot", nullptr, "FILE.svg", "draw the period (default: the day up to the last line)",
         SetText(a.Plot)},
        {L"--openmetrics", nullptr, "FILE", "write the period (default: all) as OpenMetrics",
         SetText(a.OpenMetrics)},
        {L"--label", nullptr, "NAME=VALUE",
         "a label of every OpenMetrics series; may be given again",
         [&a](const std::wstring& value, std::string& error) {
             std::pair<std::string, std::string> label;
             std::string why;
             if (!ParseMetricLabel(Utf8(value), label, why)) {
                 error = "--label \"" + Utf8(value) + "\": " + why;
                 return false;
             }
             // Reached only by a label that parsed. Labels add up in the order given, and a
             // repeated name is not looked for here.
             a.Labels.push_back(label);
             return true;
         }},
        {L"--from", nullptr, "TIME", "the period's start", SetTime("--from", a.From)},
        {L"--to", nullptr, "TIME", "the period's end", SetTime("--to", a.To)},
        {L"--help", L"-h", nullptr, "print this text and exit", SetFlag(a.Help)},
    };
}

bool ParseRecordArgs(const std::vector<std::wstring>& argv, TRecordArgs& args, std::string& error) {
    std::vector<std::wstring> positionals;
    if (!ParseOptions(argv, RecordOptions(args), positionals, error)) return false;
    // No such argument is no error: Dir stays as --record set it, or empty, which RunRecordCommand
    // refuses.
    if (positionals.empty()) return true;
    // With "--record a b" the message names a and b; with "a b c" and no --record it names the
    // first and the last, a and c. The options are already in `args` by then, so it is half filled
    // when this returns false.
    if (positionals.size() > 1 || !args.Dir.empty()) {
        error = "the record is one directory or file, not both \"" +
                Utf8(args.Dir.empty() ? positionals[0] : args.Dir) + "\" and \"" +
                Utf8(positionals.back()) + "\"";
        return false;
    }
    args.Dir = positionals[0];
    return true;
}

std::string RecordUsage() {
    std::string text = SYNOPSIS;
    // Only gives the setters something to refer to while the table is listed; its values are not
    // used.
    TRecordArgs listed;
    text += OptionList(RecordOptions(listed));
    return text;
}
