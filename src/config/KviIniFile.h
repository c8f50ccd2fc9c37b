#pragma once
// The reader of the settings and probe configuration files, the two loaders, and the readers
// over a platform INI file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/KviCalData.h"
#include "core/KviSettings.h"

namespace plat {
class TIniFile;
}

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

    // The settings file sDir + "KVI.ini" into `settings`: simulation level, last serial number,
    // the record's keeping time and the limits of the probe's watch.
    int32_t LoadIniFile(const std::wstring& sDir, TKviSettings& settings);
    // The probe configuration file sDir + serial + ".cfg" into KVICalData, with the bank keys of
    // the family ParentProcess.
    int32_t LoadCfgFile(const std::wstring& sDir, const std::wstring& serial, int32_t ParentProcess,
                        TKVICalData& KVICalData);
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

// "METRICS FILE" as the option takes it: empty (no metrics file), or a file whose name ends in
// ".prom" (the only files the exporters' textfile collectors read), given by its full path or
// relative to the data directory `dir`; true and the full path in `path`. For any other text,
// false and an empty path.
bool MetricsFileOf(const std::wstring& value, const std::wstring& dir, std::wstring& path);

// True when `name` can only name a file in the directory it is joined to: no separators,
// drive or stream colons, "..", control or wildcard characters, no device name, not too long.
bool IsPlainFileName(const std::wstring& name);
