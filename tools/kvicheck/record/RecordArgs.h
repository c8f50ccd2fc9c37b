#pragma once
// kvicheck record's command line: its table of options (Options.h) and its usage.
#include <string>
#include <vector>

#include "Options.h"
#include "RecordOpenMetrics.h"

struct TRecordArgs {
    std::wstring Dir;  // --record, or the one argument that is no option
    std::wstring Plot, OpenMetrics;
    std::wstring From, To;  // as given: their offsets come from the record
    TMetricLabels Labels;
    bool Summary = false, Json = false, Help = false;
};

// The record's options, applied to `args`.
TOptions RecordOptions(TRecordArgs& args);

// False on a bad command line, with the reason in `error`.
bool ParseRecordArgs(const std::vector<std::wstring>& argv, TRecordArgs& args, std::string& error);

// The usage text, options from the table.
std::string RecordUsage();
