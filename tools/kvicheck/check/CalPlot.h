#pragma once
// The probe's calibration curve as an SVG picture: every point of the table, the points that a
// finding names marked, the table's name and point count in the title.
#include <cstddef>
#include <string>
#include <vector>

#include "config/KviCalTable.h"

struct TCalMark {
    size_t Point = 0;  // 0: the table as a whole
    std::string Text;  // UTF-8
};

struct TCalPlotData {
    std::string TableName, Source;  // the controller's table name; the file
    size_t PointCount = 0;          // as the table gives it, drawn or not
    int ResLin = -1, TempLin = -1;  // -1: not a valid code
    std::string ResUnit = "Ohm", TempUnit = "K";
    std::vector<TKviCalPoint> Points;  // as the controller holds them
    std::vector<TCalMark> Marks;
    size_t MarksOmitted = 0;  // findings counted but not listed in Marks
};

std::string DrawCalibrationCurve(const TCalPlotData& data);
