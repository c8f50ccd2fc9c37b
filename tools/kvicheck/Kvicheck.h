#pragma once
// kvicheck: reads probe configuration files and the settings file with the option's own reader
// and reports what the option and the temperature controller would make of them.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Exit codes, worst of all files.
enum : int {
    KVICHECK_CLEAN = 0,
    KVICHECK_WARNINGS = 1,
    KVICHECK_ERRORS = 2,        // errors in the files
    KVICHECK_BAD_ARGUMENT = 3,  // a bad command line, or an argument that cannot be read
};

// `args` without the program name; `in` is what "-" reads. Reports go to `out` and usage
// errors to `err`, in UTF-8. Returns one of the exit codes above.
int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err,
                std::istream& in);
int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);
