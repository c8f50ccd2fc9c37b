#include "control/DiagFile.h"

#include "core/KviErrors.h"
#include "core/KviGlobals.h"
#include "core/KviNumbers.h"
#include "platform/Platform.h"

namespace {

plat::TOutFile& DiagOut() {
    static plat::TOutFile file;
    return file;
}

void AppendLine(const std::wstring& line) {
    if (!plat::FileExists(diag_file_name) || !DiagOut().IsOpen()) return;
    DiagOut().Write(plat::WideToAnsi(line) + "\r\n");
    DiagOut().Flush();
}

}  // namespace

std::wstring FormatTwoDecimals(double value) {
    return WithDecimalSeparator(FixedText(value, 2), plat::DecimalSeparator());
}

bool InitDiagDatafile() {
    std::string head = "KVI therm diagnostic validation file.\r\n" +
                       plat::WideToAnsi(plat::LocalDateTimeText()) + "\r\n" + "\r\n\r\n";
    diag_file_name = sKviDir + L"diagnostic.txt";
    auto& out = DiagOut();
    if (!out.Open(diag_file_name)) return false;
    try {
        out.Write(head);
        out.Flush();
    } catch (const TInOutError&) {
        // A file whose head could not be written is not kept open for the run.
        try {
            out.Close();
        } catch (const TInOutError&) {
        }
        return false;
    }
    return true;
}

void LogDiagData(const std::wstring& info, float datum) {
    AppendLine(info + L":\t" + FormatTwoDecimals(datum));
}

void LogDiagData(const std::wstring& info) {
    AppendLine(info);
}

void CloseDiagData() {
    DiagOut().Close();
}
