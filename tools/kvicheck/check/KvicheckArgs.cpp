/*
 * Holds the check's options in one table that serves both the parser and the usage text, so the
 * two cannot drift apart. Each row carries its names, its help text and an action that writes into
 * the TKvicheckArgs given to KvicheckOptions. ParseKvicheckArgs runs the table over the command
 * line, with the file arguments going to Files.
 */
#include "KvicheckArgs.h"

#include "core/KviErrors.h"

// The actions keep a reference to `a`, so the returned table must not be used after that object is
// gone.
TOptions KvicheckOptions(TKvicheckArgs& a) {
    return {
        {L"--family", nullptr, "calvaro|orin|glacera",
         "the system family whose bank keys are read (default calvaro)",
         [&a](const std::wstring& v, std::string& error) {
             // Only A to Z are lowered, independent of the locale: "Orin" is stored as "orin". The
             // lower-case form matters because RunCheck compares it with the families' names
             // exactly.
             std::wstring lower;
             for (wchar_t c : v)
                 lower += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
             if (lower != L"calvaro" && lower != L"orin" && lower != L"glacera") {
                 error = "unknown family \"" + Utf8(v) + "\": use calvaro, orin or glacera";
                 return false;
             }
             a.Family = lower;
             return true;
         }},
        {L"--json", nullptr, nullptr, "one JSON object on standard output", SetFlag(a.Json)},
        {L"--quiet", L"-q", nullptr, "print the findings only", SetFlag(a.Quiet)},
        {L"--plot", nullptr, "FILE.svg", "draw the calibration curve of the one .cfg checked",
         [&a](const std::wstring& v, std::string& error) {
             // An empty name is refused here because RunCheck takes an empty Plot to mean that no
             // plot was asked for.
             if (v.empty()) {
                 error = "--plot needs a file name";
                 return false;
             }
             a.Plot = v;
             return true;
         }},
        {L"--stdin-name", nullptr, "NAME",
         "the file name that \"-\" stands for (default 0.cfg; KVI.ini checks settings)",
         SetText(a.StdinName)},
        {L"--version", nullptr, nullptr, "print the version and exit", SetFlag(a.Version)},
        {L"--help", L"-h", nullptr, "print this text and exit", SetFlag(a.Help)},
    };
}

bool ParseKvicheckArgs(const std::vector<std::wstring>& argv, TKvicheckArgs& args,
                       std::string& error) {
    return ParseOptions(argv, KvicheckOptions(args), args.Files, error);
}

std::string KvicheckUsage() {
    std::string text =
        "usage: kvicheck [check] [OPTION]... FILE|DIRECTORY|-...\n"
        "       kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"
        "       kvicheck record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
        "       kvicheck record DIR|FILE --openmetrics FILE [--label NAME=VALUE]...\n"
        "       kvicheck curve import|export ...   (kvicheck curve --help)\n";
    text +=
        "Checks probe configuration files (<serial>.cfg) and the settings file KVI.ini as the\n"
        "option would load them; a directory checks every .cfg and KVI.ini in it, \"-\" reads\n"
        "standard input. \"record\" summarises the option's record of DIR (default: the last 24\n"
        "hours up to now; exit status 1 for fall-backs, gaps, a stale record or files not read\n"
        "as written), draws it or exports it for Prometheus (kvicheck record --help).\n";
    // A throwaway object: the table needs something for its actions to refer to, even when it is
    // only listed.
    TKvicheckArgs listed;
    text += OptionList(KvicheckOptions(listed));
    text +=
        "Exit status: 0 clean, 1 warnings, 2 errors, 3 a bad command line or an argument that "
        "cannot be read.\n";
    return text;
}
