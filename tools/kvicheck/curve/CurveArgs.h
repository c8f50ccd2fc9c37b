#pragma once
// kvicheck curve's command line: its table of options (Options.h) and its usage.
#include <cstddef>
#include <string>
#include <vector>

#include "Curve.h"
#include "Options.h"
#include "config/KviCalTable.h"

// The most breakpoints a THERM:TABLE holds: what the controller takes.
constexpr size_t TABLE_LIMIT = CAL_MAX_POINTS;

struct TCurveArgs {
    std::wstring Verb, Into, Out, Plot, SaveFit;
    TColumnRoles Columns;
    int Fit = 0;  // 0: no fit
    bool Force = false, Help = false;
    size_t Points = TABLE_LIMIT;
    double MaxErrorMk = 0;  // 0: not given
    int Axes = -1;          // -1 from the curve, else a TAxes
    int Codes[2] = {-1, -1};
    TCurveForm Form = TCurveForm::Auto;
    std::vector<std::wstring> Files;  // after the verb
};

// The curve's options, applied to `args`.
TOptions CurveOptions(TCurveArgs& args);

// False on a bad command line, with the reason in `error`.
bool ParseCurveArgs(const std::vector<std::wstring>& argv, TCurveArgs& args, std::string& error);

// The usage text, options from the table.
std::string CurveUsage();
