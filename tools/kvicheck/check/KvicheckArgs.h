#pragma once
// The check's command line: its table of options (Options.h), so that a new option is one row.
#include <string>
#include <vector>

#include "Options.h"

struct TKvicheckArgs {
    std::wstring Family = L"calvaro";
    bool Json = false, Quiet = false, Help = false, Version = false;
    std::wstring Plot;                // --plot: the SVG file to write
    std::wstring StdinName;           // --stdin-name: the file name that standard input stands for
    std::vector<std::wstring> Files;  // "-" is standard input
};

// The check's options, applied to `args`.
TOptions KvicheckOptions(TKvicheckArgs& args);

// False on a bad command line, with the reason in `error`.
bool ParseKvicheckArgs(const std::vector<std::wstring>& argv, TKvicheckArgs& args,
                       std::string& error);

// The usage text, options from the table.
std::string KvicheckUsage();
