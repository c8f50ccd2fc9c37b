// Thermometer readings, the calibration table download and the probe thermometer switch.
#include "config/KviCalTable.h"
#include "control/Calvaro.h"
#include "control/CalvaroSdo.h"

static_assert(CAL_MAX_NAME == DOMAIN_ARRAY, "the table unit's name limit is the controller's");

int32_t CalvaroReadTherm(TCanComm& link, int32_t therm_no, float& value) {
    if (link.SystemSimulation > 0) {
        // Answers before the range check, so a simulated link gives a value for any number:
        // channel 3 reads 303.
        value = static_cast<float>(therm_no + 300);
        return 0;
    }
    // Set before the checks and the read, so both failure returns leave the marker in value.
    value = static_cast<float>(NO_ORIN_READING);
    // The range test has to come before the array access. CONTROL_THERM is within range but has
    // subindex 0, so it is refused here.
    if (therm_no < 0 || therm_no > OPTION_THERM || CALV_THERM_SUBIX[therm_no] == 0) return 1;
    TCanBuffer data;
    if (CalvRead(link, TCalvObj::ThermReading, data, CALV_THERM_SUBIX[therm_no]) != 0) return 1;
    value = data.sX();
    return 0;
}

int32_t CalvaroSendCalTable(TCanComm& link, int32_t Channel,
                            const std::vector<std::wstring>& TempCalTable,
                            const std::wstring& TableName) {
    const TKviCalTable table = KviReadCalTable(TempCalTable, TableName);
    // A refused table leaves the controller with what was sent before the refusal: nothing,
    // the channel, or the points before the one refused.
    const TKviCalStop stop = table.Stop();
    if (stop == TKviCalStop::BeforeSending) return 1;
    if (CalvWrite(link, TCalvObj::TableChannel, static_cast<uint32_t>(Channel)) != 0) return 1;
    if (stop == TKviCalStop::AfterChannel) return 1;
    const auto TableLen = static_cast<uint32_t>(table.Pairs.size());
    if (CalvWrite(link, TCalvObj::TableLen, TableLen) != 0) return 1;
    if (CalvWrite(link, TCalvObj::TableResLin, static_cast<uint32_t>(table.ResLin)) != 0) return 1;
    if (CalvWrite(link, TCalvObj::TableTempLin, static_cast<uint32_t>(table.TempLin)) != 0)
        return 1;

    // A missing value is noticed only when its turn comes: a point without a temperature has
    // already sent its number and resistance.
    for (const TKviCalPair& p : table.Pairs) {
        if (CalvWrite(link, TCalvObj::PointNo, static_cast<uint32_t>(p.Number)) != 0) return 1;
        if (!p.Resistance.Number) return 1;
        if (CalvWriteFloat(link, TCalvObj::PointRes, p.Resistance.Sent()) != 0) return 1;
        if (!p.Temperature.Number) return 1;
        if (CalvWriteFloat(link, TCalvObj::PointTemp, p.Temperature.Sent()) != 0) return 1;
    }
    // The name goes last, so a table refused or broken off midway is not given its name.
    if (CalvWriteName(link, TCalvObj::TableName, table.Name) != 0) return 1;
    return 0;
}

int32_t CalvaroSetupTherm(TCanComm& link, const std::vector<std::wstring>& TempCalTable,
                          const std::wstring& TableName) {
    // Each step runs only if the one before returned 0, so the probe thermometer is not switched
    // on after a partly sent table. A failed download gives 1; the two writes hand back the link's
    // own code.
    if (int32_t rc = CalvaroSendCalTable(link, USER_THERM_IDX, TempCalTable, TableName)) return rc;
    if (int32_t rc = CalvWrite(link, TCalvObj::TableDone, 1)) return rc;
    if (int32_t rc = CalvWrite(link, TCalvObj::ProbeState, 4)) return rc;
    return 0;
}

int32_t CalvaroDisableTherm(TCanComm& link) {
    return CalvWrite(link, TCalvObj::ProbeState, 1);
}
