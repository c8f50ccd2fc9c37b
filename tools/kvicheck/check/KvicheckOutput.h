#pragma once
// A file's report as text and as JSON, and the picture of its calibration curve.
#include <ostream>
#include <string>
#include <string_view>

#include "CalPlot.h"
#include "Json.h"
#include "KvicheckReport.h"

// The JSON output's layout; raised whenever a field changes meaning or goes away.
constexpr int JSON_SCHEMA_VERSION = 1;

void PrintText(std::ostream& out, const TReport& r, bool quiet);
void PrintJson(std::ostream& out, const TReport& r);
// The table's points and the findings that name them, for DrawCalibrationCurve.
TCalPlotData PlotData(const TReport& r);
bool WritePlot(const std::wstring& path, const std::string& svg);
