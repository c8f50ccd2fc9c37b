/*
 * Turns the command line into a TKvicheckArgs and writes the usage text, both from one table of
 * options. The parser finds an option's row, fetches a value if the row names one and hands it to
 * the row's Apply, which checks and stores it. File arguments are collected in the order given and
 * are not looked at here. The first problem ends the parse, with `args` holding whatever was
 * stored before it.
 */
#include "KvicheckArgs.h"

#include "core/KviErrors.h"

namespace {

struct TOptionSpec {
    const wchar_t* Name;   // "--name"
    const wchar_t* Alias;  // a short form, or nullptr
    const char* Value;     // the value's name in the usage text; nullptr for a flag
    const char* Help;
    // Applies the option; false with `error` set when the value is not acceptable.
    bool (*Apply)(TKvicheckArgs& args, const std::wstring& value, std::string& error);
};

// A flag's Apply returns the value of its own assignment, which is true, so one expression both
// sets the flag and reports success.
const TOptionSpec OPTIONS[] = {
    {L"--family", nullptr, "calvaro|orin|glacera",
     "the system family whose bank keys are read (default calvaro)",
     [](TKvicheckArgs& a, const std::wstring& v, std::string& error) {
         // Only A to Z are lowered, so "Orin" is accepted. The lowered form is stored because
         // RunCheck compares it with the families' names exactly.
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
    {L"--json", nullptr, nullptr, "one JSON object on standard output",
     [](TKvicheckArgs& a, const std::wstring&, std::string&) { return a.Json = true; }},
    {L"--quiet", L"-q", nullptr, "print the findings only",
     [](TKvicheckArgs& a, const std::wstring&, std::string&) { return a.Quiet = true; }},
    {L"--plot", nullptr, "FILE.svg", "draw the calibration curve of the one .cfg checked",
     [](TKvicheckArgs& a, const std::wstring& v, std::string& error) {
         if (v.empty()) {
             error = "--plot needs a file name";
             return false;
         }
         a.Plot = v;
         return true;
     }},
    {L"--stdin-name", nullptr, "NAME",
     "the file name that \"-\" stands for (default 0.cfg; KVI.ini checks settings)",
     [](TKvicheckArgs& a, const std::wstring& v, std::string&) {
         // An empty name is accepted, and RunCheck then falls back to 0.cfg.
         a.StdinName = v;
         return true;
     }},
    {L"--version", nullptr, nullptr, "print the version and exit",
     [](TKvicheckArgs& a, const std::wstring&, std::string&) { return a.Version = true; }},
    {L"--help", L"-h", nullptr, "print this text and exit",
     [](TKvicheckArgs& a, const std::wstring&, std::string&) { return a.Help = true; }},
};

}  // namespace

bool ParseKvicheckArgs(const std::vector<std::wstring>& argv, TKvicheckArgs& args,
                       std::string& error) {
    // Cleared by "--", after which an argument such as "-old.cfg" is a file.
    bool options = true;
    for (size_t k = 0; k < argv.size(); ++k) {
        const std::wstring& a = argv[k];
        if (!options || a == L"-" || a.empty() || a[0] != L'-') {
            args.Files.push_back(a);
            continue;
        }
        if (a == L"--") {
            options = false;
            continue;
        }
        const size_t eq = a.find(L'=');
        // Without "=", eq is npos and substr takes the whole argument. The first "=" splits, so
        // "--plot=a=b.svg" asks for the file "a=b.svg".
        const std::wstring name = a.substr(0, eq);
        const TOptionSpec* known = nullptr;
        for (const TOptionSpec& s : OPTIONS)
            if (name == s.Name || (s.Alias && name == s.Alias)) known = &s;
        if (!known) {
            error = "unknown option \"" + Utf8(a) + "\"";
            return false;
        }
        std::wstring value;
        if (known->Value) {
            if (eq != std::wstring::npos) {
                value = a.substr(eq + 1);
            } else if (k + 1 < argv.size()) {
                // The next argument is taken whatever it looks like, and ++k keeps the loop from
                // seeing it again: "--stdin-name -q" makes "-q" the name and does not set Quiet.
                value = argv[++k];
            } else {
                error = Utf8(name) + " needs a value: " + known->Value;
                return false;
            }
        } else if (eq != std::wstring::npos) {
            error = Utf8(name) + " takes no value";
            return false;
        }
        // Options are applied as they are met, so of a repeated option the last value counts.
        if (!known->Apply(args, value, error)) return false;
    }
    return true;
}

std::string KvicheckUsage() {
    std::string text =
        "usage: kvicheck [check] [OPTION]... FILE|DIRECTORY|-...\n"
        "       kvicheck record DIR|FILE --summary [--json] [--from TIME] [--to TIME]\n"
        "       kvicheck record DIR|FILE --plot FILE.svg [--from TIME] [--to TIME]\n"
        "       kvicheck curve import|export ...   (kvicheck curve --help)\n";
    text +=
        "Checks probe configuration files (<serial>.cfg) and the settings file KVI.ini as the\n"
        "option would load them; a directory checks every .cfg and KVI.ini in it, \"-\" reads\n"
        "standard input. \"record\" summarises the option's record of DIR (default: the last 24\n"
        "hours up to now; exit status 1 for fall-backs, gaps, a stale record or files not read\n"
        "as written) or draws it (kvicheck record --help).\n";
    for (const TOptionSpec& s : OPTIONS) {
        std::string head = "  " + Utf8(s.Name);
        if (s.Alias) head += ", " + Utf8(s.Alias);
        if (s.Value) head += std::string(" ") + s.Value;
        // Pads to a column of 32 so that the help texts line up. A longer head is left whole and
        // is followed by a single space.
        if (head.size() < 32) head.resize(32, ' ');
        text += head + " " + s.Help + "\n";
    }
    text +=
        "Exit status: 0 clean, 1 warnings, 2 errors, 3 a bad command line or an argument that "
        "cannot be read.\n";
    return text;
}
