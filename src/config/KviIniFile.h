#pragma once
// The reader of the settings and probe configuration files, the two loaders, and the probe's
// calibration records.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

// One PID parameter bank. The sixteen doubles go to the controller in exactly this order.
struct TPidParams {
    static constexpr int PARAM_COUNT = 16;

    int32_t BankHandle = 0;  // the controller's handle while the bank is allocated, else 0
    double NearKp = 0, NearTi = 0, NearTd = 0, MaxOut = 0, MinOut = 0, MinRate = 0, RampKp = 0,
           RampTi = 0, RampTd = 0, MaxIE = 0, BrkTime = 0, BrkRate = 0, RampAcc = 0, TempBW = 0,
           MinTempE = 0, InitIE = 0;

    // The i-th of the sixteen doubles in field order (0 = NearKp ... 15 = InitIE).
    double& Param(int i);
    double Param(int i) const;
    // The field's name as its key suffix in the configuration file, and its default.
    static const wchar_t* ParamName(int i);
    static double ParamDefault(int i);
};

// The current probe's calibration data.
struct TKVICalData {
    TPidParams FS;  // fast-settle bank, enabled first (bank 0)
    TPidParams NO;  // no-overshoot bank, enabled second (bank 1)
    std::wstring ThermTable;
    std::wstring MRThermTable;
    double MinR = 0;
    double MaxR = 0;
    // The probe these are of: its serial number, the name its table is downloaded under.
    std::wstring Serial;
};

// Where a loaded file's entries and dropped lines stood, for a checker that points the
// operator at a line. Lines count from 1, as an editor shows them.
struct TKviLoadTrace {
    struct TDropped {
        size_t Line = 0;
        std::wstring Text;  // the line with its comment cut and trimmed, as the reader saw it
    };
    std::vector<size_t> EntryLines;  // the line of each entry, in the order of sList
    std::vector<size_t> CutEntries;  // entries whose value was longer than the reader keeps
    std::vector<TDropped> Dropped;   // the first KeepDropped dropped lines
    size_t DroppedCount = 0;         // all dropped lines
    size_t LineCount = 0;
    size_t KeepDropped = SIZE_MAX;  // set lower to bound the memory a hostile file can take
};

class TKviIniFile {
  public:
    // Fills sList with the file's entries, each "name=value" plus the unread marker.
    // 0 loaded (or empty path), 2 no such file, 3 loaded but a line was dropped.
    // Throws TFileError when the file exists but cannot be read.
    int32_t CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList);
    // The same load, also telling where each entry and each dropped line stood.
    int32_t CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList,
                            TKviLoadTrace& trace);
    // The same grammar over bytes already read (a checker's standard input): 0 or 3.
    int32_t CalLoadFromBytes(const std::vector<uint8_t>& bytes, std::vector<std::wstring>& sList,
                             TKviLoadTrace& trace);

    // Index of the first entry named `item` (any letter case), marked as read; -1 if none.
    int32_t CalibrateIndex(std::vector<std::wstring>& sList, const std::wstring& item);

    // Typed look-ups. With a default the target gets `def` unless the value converts; without
    // one the target keeps its contents.
    void CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item, int32_t& num,
                      int32_t def);
    void CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item, double& num,
                      double def);
    void CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                      std::wstring& data, const std::wstring& def);
    void CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item, int32_t& num);
    void CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item, double& num);
    void CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                      std::wstring& data);

    // Reports, once, every entry that no look-up has read. Always 0.
    int32_t CalFileValidate(const std::wstring& sFile, std::vector<std::wstring>& sList);

    // Readers over a platform INI file; a missing key (or the value "ERROR") gives `def`.
    // The number readers throw TConvertError when the text does not convert.
    bool IniReadBoolean(const plat::TIniFile& IniFile, const std::wstring& section,
                        const std::wstring& variable, bool def);
    double IniReadDouble(const plat::TIniFile& IniFile, const std::wstring& section,
                         const std::wstring& variable, double def);
    int32_t IniReadInteger(const plat::TIniFile& IniFile, const std::wstring& section,
                           const std::wstring& variable, int32_t def);
    std::wstring IniReadString(const plat::TIniFile& IniFile, const std::wstring& section,
                               const std::wstring& variable, const std::wstring& def);

    // The settings file sDir + "KVI.ini": simulation level, last serial number, the record's
    // keeping time and the limits of the probe's watch.
    int32_t LoadIniFile(const std::wstring& sDir);
    // The probe configuration file sDir + serial + ".cfg" into KVICalData, the bank keys of the
    // family ParentProcess.
    int32_t LoadCfgFile(const std::wstring& sDir, const std::wstring& serial);
};

// "RECORD DAYS" as the option takes it: a whole number of days, 0 or more (0 turns the record
// off). For any other text, false and RECORD_DAYS_DEFAULT.
bool RecordDaysOf(const std::wstring& value, int32_t& days);

// The two limits of the probe's watch that a lab may set, as the option takes them: true and
// the value, or false and the default (MAX_THERM_DELTA, FALLBACK_COUNT_DEFAULT).
// "VALIDATION TOLERANCE": a number of K above 0, "." as the decimal point.
bool ValidationToleranceOf(const std::wstring& value, float& kelvin);
// "FALLBACK COUNT": a whole number of readings, 1 to FALLBACK_COUNT_MAX.
bool FallbackCountOf(const std::wstring& value, int32_t& count);

// Text to real with the user's decimal separator; i = 0 on success, 1 when it does not convert.
void dVal(const std::wstring& s, double& x, int32_t& i);

// Whole-text integer syntax of the look-ups: sign, 32-bit decimal, or hex after $ x X 0x 0X.
bool KviStrToInt(const std::wstring& s, int32_t& value);
// Whole-text real syntax of the look-ups: "." as the decimal point, optional exponent.
bool KviStrToFloat(const std::wstring& s, double& value);

// True when `name` can only name a file in the directory it is joined to: no separators,
// drive or stream colons, "..", control or wildcard characters, no device name, not too long.
bool IsPlainFileName(const std::wstring& name);

extern TKVICalData& KVICalData;
extern std::unique_ptr<TKviIniFile>& KviIni;
