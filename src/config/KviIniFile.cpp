// TKviIniFile: the look-ups over a list of strings, for callers that keep one (the loaders and
// the benchmark use the reader's own entry list).
#include "config/KviIniFile.h"

#include "config/KviReader.h"

namespace {

void ClearTrace(TKviLoadTrace& trace) {
    trace.EntryLines.clear();
    trace.CutEntries.clear();
    trace.Dropped.clear();
    trace.DroppedCount = 0;
    trace.LineCount = 0;
}

int32_t LoadStrings(const std::wstring& sFile, std::vector<std::wstring>& sList,
                    TKviLoadTrace* trace) {
    // Cleared first: a file that cannot be read leaves no stale entries behind its exception.
    sList.clear();
    TKviEntries entries;
    const int32_t result = KviLoadEntries(sFile, entries, trace);
    sList = entries.Strings();
    return result;
}

}  // namespace

int32_t TKviIniFile::CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList) {
    return LoadStrings(sFile, sList, nullptr);
}

int32_t TKviIniFile::CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList,
                                     TKviLoadTrace& trace) {
    ClearTrace(trace);
    return LoadStrings(sFile, sList, &trace);
}

int32_t TKviIniFile::CalLoadFromBytes(const std::vector<uint8_t>& bytes,
                                      std::vector<std::wstring>& sList, TKviLoadTrace& trace) {
    ClearTrace(trace);
    sList.clear();
    TKviEntries entries;
    const int32_t result = KviParseEntries(bytes, entries, &trace);
    sList = entries.Strings();
    return result;
}

int32_t TKviIniFile::CalibrateIndex(std::vector<std::wstring>& sList, const std::wstring& item) {
    return KviCalibrateIndex(sList, item);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               int32_t& num, int32_t def) {
    num = def;
    CalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               double& num, double def) {
    num = def;
    CalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               std::wstring& data, const std::wstring& def) {
    data = def;
    CalibrateGet(sList, item, data);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               int32_t& num) {
    KviCalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               double& num) {
    KviCalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               std::wstring& data) {
    KviCalibrateGet(sList, item, data);
}

int32_t TKviIniFile::CalFileValidate(const std::wstring& sFile, std::vector<std::wstring>& sList) {
    return KviCalFileValidate(sFile, sList);
}
