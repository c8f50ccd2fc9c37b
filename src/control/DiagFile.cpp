/*
 * Writes a text file with a head and then one line at a time, flushing after each.
 * InitDiagDatafile has to come first, as it sets the name and opens the file that AppendLine
 * tests. Both LogDiagData forms go through AppendLine.
 */
#include "control/DiagFile.h"

#include "core/KviErrors.h"
#include "core/KviNumbers.h"
#include "platform/Platform.h"

void TDiagFile::AppendLine(const std::wstring& line) {
    if (!plat::FileExists(diag_file_name) || !file_.IsOpen()) return;
    file_.Write(plat::WideToAnsi(line) + "\r\n");
    file_.Flush();
}

std::wstring FormatTwoDecimals(double value) {
    return WithDecimalSeparator(FixedText(value, 2), plat::DecimalSeparator());
}

bool TDiagFile::InitDiagDatafile(const std::wstring& dir) {
    std::string head = "KVI therm diagnostic validation file.\r\n" +
                       plat::WideToAnsi(plat::LocalDateTimeText()) + "\r\n" + "\r\n\r\n";
    // No separator is added, so dir has to end with one.
    diag_file_name = dir + L"diagnostic.txt";
    auto& out = file_;
    if (!out.Open(diag_file_name)) return false;
    try {
        out.Write(head);
        out.Flush();
    } catch (const TInOutError&) {
        // A file whose head could not be written is not kept open for the run.
        try {
            // The close may fail as the write did; the answer is false either way.
            out.Close();
        } catch (const TInOutError&) {
        }
        return false;
    }
    return true;
}

void TDiagFile::LogDiagData(const std::wstring& info, float datum) {
    AppendLine(info + L":\t" + FormatTwoDecimals(datum));
}

void TDiagFile::LogDiagData(const std::wstring& info) {
    AppendLine(info);
}

void TDiagFile::CloseDiagData() {
    file_.Close();
}
