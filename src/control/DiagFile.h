#pragma once
// The validation diagnostic file: "diagnostic.txt" in the data directory, replaced by every
// validation run, so it always shows what the last run read.
#include <string>

#include "platform/Platform.h"

constexpr int THERM_DIAGS_ON_OFF = 1;

class TDiagFile {
  public:
    // Creates (or empties) the file in `dir` and writes its head; false when any of that failed.
    bool InitDiagDatafile(const std::wstring& dir);
    // Appends "info:<TAB>datum" with two decimals; the line is on disk when the call returns.
    // Nothing is written while no file of that name exists. Throws TInOutError on a write error.
    void LogDiagData(const std::wstring& info, float datum);
    // Appends `info` as a line of its own, under the same rules.
    void LogDiagData(const std::wstring& info);
    // Throws TInOutError when the file cannot be closed cleanly.
    void CloseDiagData();

    const std::wstring& FileName() const { return diag_file_name; }

  private:
    void AppendLine(const std::wstring& line);

    std::wstring diag_file_name;
    plat::TOutFile file_;
};

// A value as the file shows it: two decimals with the user's decimal separator.
std::wstring FormatTwoDecimals(double value);
