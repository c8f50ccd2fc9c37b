#pragma once
// kvicheck: reads probe configuration files with the option's own reader and reports what the
// option and the temperature controller would make of them.
#include <ostream>
#include <string>
#include <vector>

// `args` without the program name. Reports go to `out` and usage errors to `err`, in UTF-8.
// Returns 0 when every file is clean, 1 when the worst finding is a warning, 2 for an error
// or a usage error.
int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);
