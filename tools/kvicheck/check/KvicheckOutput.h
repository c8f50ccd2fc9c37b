#pragma once
// A file's report as text and as JSON, and the picture of its calibration curve.
#include <ostream>
#include <string>
#include <string_view>

#include "CalPlot.h"
#include "KvicheckReport.h"

// The JSON output's layout; raised whenever a field changes meaning or goes away.
constexpr int JSON_SCHEMA_VERSION = 1;

// A JSON string of the text, quotes included, in UTF-8.
std::string Json(const std::wstring& s);
// The same of text already in UTF-8.
std::string JsonUtf8(std::string_view utf8);
void PrintText(std::ostream& out, const TReport& r, bool quiet);
void PrintJson(std::ostream& out, const TReport& r);
// The table's points and the findings that name them, for DrawCalibrationCurve.
TCalPlotData PlotData(const TReport& r);
bool WritePlot(const std::wstring& path, const std::string& svg);
