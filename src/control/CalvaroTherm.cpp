// Thermometer readings, the calibration table download and the probe thermometer switch.
#include <cmath>

#include "config/KviNumberSyntax.h"
#include "control/Calvaro.h"
#include "control/CalvaroSdo.h"

int32_t CalvaroReadTherm(TCanComm& link, int32_t therm_no, float& value) {
    if (link.SystemSimulation > 0) {
        value = static_cast<float>(therm_no + 300);
        return 0;
    }
    value = static_cast<float>(NO_ORIN_READING);
    if (therm_no < 0 || therm_no > OPTION_THERM || CALV_THERM_SUBIX[therm_no] == 0) return 1;
    TCanBuffer data;
    if (CalvRead(link, TCalvObj::ThermReading, data, CALV_THERM_SUBIX[therm_no]) != 0) return 1;
    value = data.sX();
    return 0;
}

namespace {

// A linearisation code: a number from 0 to 3, truncated toward zero.
bool LinCode(const std::wstring& entry, uint32_t& code) {
    double x;
    int32_t err;
    dVal(entry, x, err);
    if (err != 0 || std::isnan(x) || x < 0.0 || x > 3.0) return false;
    code = static_cast<uint32_t>(x);
    return true;
}

// The table name as one byte per character; false when it does not fit the object.
bool TableNameBytes(const std::wstring& text, std::string& bytes) {
    if (text.size() > DOMAIN_ARRAY) return false;
    bytes.clear();
    for (wchar_t c : text) {
        if (static_cast<uint32_t>(c) > 255) return false;
        bytes += static_cast<char>(c);
    }
    return true;
}

}  // namespace

int32_t CalvaroSendCalTable(TCanComm& link, int32_t Channel,
                            const std::vector<std::wstring>& TempCalTable,
                            const std::wstring& TableName) {
    const auto count = static_cast<int32_t>(TempCalTable.size());
    // Point numbers and the count are single bytes; the name must fit the buffer.
    std::string name;
    if (count < 4 || (count - 5) / 2 > 255 || !TableNameBytes(TableName, name)) return 1;

    uint32_t ResLinCode, TempLinCode;
    if (!LinCode(TempCalTable[2], ResLinCode)) return 1;
    if (!LinCode(TempCalTable[3], TempLinCode)) return 1;
    if (CalvWrite(link, TCalvObj::TableChannel, static_cast<uint32_t>(Channel)) != 0) return 1;
    if ((count - 5) % 2 != 0) return 1;
    const int32_t TableLen = (count - 5) / 2;
    if (CalvWrite(link, TCalvObj::TableLen, static_cast<uint32_t>(TableLen)) != 0) return 1;
    if (CalvWrite(link, TCalvObj::TableResLin, ResLinCode) != 0) return 1;
    if (CalvWrite(link, TCalvObj::TableTempLin, TempLinCode) != 0) return 1;

    for (int32_t k = 1; k <= TableLen; ++k) {
        double value;
        int32_t err;
        if (CalvWrite(link, TCalvObj::PointNo, static_cast<uint32_t>(k)) != 0) return 1;
        dVal(TempCalTable[2 * k + 3], value, err);
        if (err != 0) return 1;
        if (CalvWriteFloat(link, TCalvObj::PointRes, static_cast<float>(value)) != 0) return 1;
        dVal(TempCalTable[2 * k + 4], value, err);
        if (err != 0) return 1;
        if (CalvWriteFloat(link, TCalvObj::PointTemp, static_cast<float>(value)) != 0) return 1;
    }
    if (CalvWriteName(link, TCalvObj::TableName, name) != 0) return 1;
    return 0;
}

int32_t CalvaroSetupTherm(TCanComm& link, const std::vector<std::wstring>& TempCalTable,
                          const std::wstring& TableName) {
    if (int32_t rc = CalvaroSendCalTable(link, USER_THERM_IDX, TempCalTable, TableName)) return rc;
    if (int32_t rc = CalvWrite(link, TCalvObj::TableDone, 1)) return rc;
    if (int32_t rc = CalvWrite(link, TCalvObj::ProbeState, 4)) return rc;
    return 0;
}

int32_t CalvaroDisableTherm(TCanComm& link) {
    return CalvWrite(link, TCalvObj::ProbeState, 1);
}
