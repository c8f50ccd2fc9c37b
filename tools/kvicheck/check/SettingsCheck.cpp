// The settings file KVI.ini, read with the look-ups of the option's install.
#include <iterator>

#include "KvicheckCheck.h"
#include "config/KviFileKeys.h"
#include "config/KviNumberSyntax.h"
#include "core/KviErrors.h"
#include "platform/Platform.h"
#include "KvicheckReport.h"

namespace {

// The settings the option reads, for the unread-key checks and their "did you mean".
const std::vector<std::wstring> KNOWN_KEYS(std::begin(SETTINGS_KEYS), std::end(SETTINGS_KEYS));

// Takes what follows the first "=", so "RECORD DAYS=30" gives "30" and a value may hold further
// "=" signs. An entry with no "=" comes back whole, because npos + 1 wraps to 0. The index must be
// one that a look-up found: a negative one is not tested here, and callers test for it first.
std::wstring ValueOf(const std::vector<std::wstring>& sList, int32_t idx) {
    const std::wstring& e = sList[idx];
    std::wstring v = e.substr(e.find(L'=') + 1);
    if (!v.empty() && v.back() == 127) v.pop_back();  // the unread marker
    return v;
}

// Whether a file can be made where the option makes its temporary file, and is then removed.
bool CanWriteBeside(const std::wstring& path) {
    // The trial name is the full path plus ".tmp", so "kvi.prom" is tried as "kvi.prom.tmp" and
    // the metrics file itself is not touched.
    const std::wstring trial = path + L".tmp";
    plat::TOutFile f;
    if (!f.Open(trial)) return false;
    try {
        // Closing can fail even though opening worked; that counts as not writable, and the trial
        // file is removed on this path too.
        f.Close();
    } catch (const TInOutError&) {
        plat::RemoveFile(trial);
        return false;
    }
    // The removal is part of the answer: a folder where the file can be made but not deleted gives
    // false.
    return plat::RemoveFile(trial);
}

// Resolves the name against the report's directory, then tests the place on disk. It adds at most
// one finding, since a name that is refused returns before the disk is looked at.
void CheckMetricsFile(TReport& r, const std::wstring& text, size_t line) {
    TSettings& s = r.Settings;
    s.MetricsFileLine = line;
    if (!MetricsFileOf(text, r.Dir, s.MetricsFile)) {
        r.Add(TSeverity::Warning, line, "metrics-file-name",
              L"METRICS FILE = " + Quote(text) +
                  L" does not name a .prom file (the exporters' textfile collectors read no "
                  L"other), so the option says so at install and writes no metrics file: name a "
                  L"file ending in .prom, or delete the line");
        return;
    }
    // An empty path means no metrics file is wanted. With standard input there is no directory to
    // resolve a relative name against, so the disk is left alone, even for an absolute path.
    if (s.MetricsFile.empty() || r.FromStdin) return;
    const std::wstring folder = DirOf(s.MetricsFile);
    const plat::TPathKind kind = plat::PathInfo(s.MetricsFile).Kind;
    std::wstring why;
    // The order picks the most exact reason and keeps the trial write for last, once the folder is
    // known to exist and the target is not a directory or other special kind. An empty folder
    // stands for the current directory and is not looked up. A target that does not exist yet is
    // no finding in itself.
    if (!folder.empty() && plat::PathInfo(folder).Kind != plat::TPathKind::Directory)
        why = L"its folder " + folder + L" does not exist";
    else if (kind == plat::TPathKind::Directory || kind == plat::TPathKind::Other)
        why = L"it is not a file";
    else if (!CanWriteBeside(s.MetricsFile))
        why = L"no file can be written in its folder";
    if (why.empty()) return;
    r.Add(TSeverity::Warning, line, "metrics-file-unwritable",
          L"METRICS FILE " + s.MetricsFile + L": " + why +
              L", so every write fails and the option shows \"ERROR! Unable to write metrics "
              L"file\": point it at the textfile folder of the exporter, or create the folder");
}

}  // namespace

// Each look-up yields an index into sList, negative when the key is absent; lines runs parallel to
// sList, so the same index gives the line in the file. An absent key keeps the default in
// TSettings and a line of 0.
void CheckSettings(TReport& r, TKviIniFile& ini, std::vector<std::wstring>& sList,
                   const std::vector<size_t>& lines) {
    TSettings& s = r.Settings;

    const int32_t simIdx = ini.CalibrateIndex(sList, KEY_SIMULATION);
    int32_t sim = -1;
    if (simIdx >= 0) {
        const std::wstring text = ValueOf(sList, simIdx);
        s.SimulationLine = lines[simIdx];
        if (!KviStrToInt(text, sim)) {
            r.Add(TSeverity::Warning, s.SimulationLine, "simulation-value",
                  L"SIMULATION = " + Quote(text) +
                      L" is not a whole number, so the option ignores it and follows the host's "
                      L"simulation request: write 0 (hardware), a number above 0 (simulation) "
                      L"or delete the line");
            // Back to the value for an absent key, whatever the failed conversion left in sim. So
            // "abc" is stored as -1 with a warning, "-5" as -5 with a note, "2" as 2 with a note,
            // and "0" as 0 with no finding.
            sim = -1;
        } else if (sim < 0) {
            r.Add(TSeverity::Note, s.SimulationLine, "simulation-host",
                  L"SIMULATION is negative: the option follows the host's simulation request");
        } else if (sim > 0) {
            r.Add(TSeverity::Note, s.SimulationLine, "simulation-on",
                  L"SIMULATION = " + std::to_wstring(sim) +
                      L": the option simulates the controller (no CAN traffic) whatever the "
                      L"host asks, and shows \"SIMULATION MODE\"");
        }
    }
    s.Simulation = sim;

    // The index serves only to find the line; the value comes from CalibrateGet, whose empty
    // default makes an absent key skip the checks below.
    const int32_t serialIdx = ini.CalibrateIndex(sList, KEY_KVI_SERIAL);
    ini.CalibrateGet(sList, KEY_KVI_SERIAL, s.Serial, std::wstring());
    if (serialIdx >= 0) s.SerialLine = lines[serialIdx];
    if (!s.Serial.empty()) {
        const std::wstring cfg = s.Serial + L".cfg";
        // Tested before the name is joined to the directory, so that a serial holding a path does
        // not send the look-up elsewhere. SerialCfg stays NotChecked in this case, as it does for
        // standard input.
        if (!IsPlainFileName(cfg)) {
            r.Add(TSeverity::Warning, s.SerialLine, "serial-not-plain",
                  L"KVI SERIAL " + Quote(s.Serial) +
                      L" is not a plain file name, so Continue with it answers \"Illegal or "
                      L"missing configuration file\": write the probe's serial number alone");
        } else if (!r.FromStdin) {
            // The directory is joined as it stands, so it has to end in its separator or be empty.
            // A directory that bears the .cfg name counts as missing.
            const bool found = plat::PathInfo(r.Dir + cfg).Kind == plat::TPathKind::File;
            s.SerialCfg = found ? TSettings::TCfg::Found : TSettings::TCfg::Missing;
            if (!found)
                r.Add(TSeverity::Warning, s.SerialLine, "serial-no-cfg",
                      L"KVI SERIAL names the probe " + Quote(s.Serial) + L", but there is no " +
                          cfg + L" in " + (r.Dir.empty() ? L"this directory" : r.Dir) +
                          L", so Continue with the offered serial number answers \"Illegal or "
                          L"missing configuration file\": add the probe's configuration file or "
                          L"name a probe that has one");
        }
    }

    const int32_t daysIdx = ini.CalibrateIndex(sList, KEY_RECORD_DAYS);
    s.RecordDays = RECORD_DAYS_DEFAULT;
    if (daysIdx >= 0) {
        const std::wstring text = ValueOf(sList, daysIdx);
        s.RecordDaysLine = lines[daysIdx];
        if (!RecordDaysOf(text, s.RecordDays)) {
            r.Add(TSeverity::Warning, s.RecordDaysLine, "record-days-value",
                  L"RECORD DAYS = " + Quote(text) +
                      L" is not a whole number of days, 0 or more, so the default of " +
                      std::to_wstring(RECORD_DAYS_DEFAULT) +
                      L" days applies: correct the value or delete the line");
        }
    }

    const int32_t toleranceIdx = ini.CalibrateIndex(sList, KEY_VALIDATION_TOLERANCE);
    if (toleranceIdx >= 0) {
        const std::wstring text = ValueOf(sList, toleranceIdx);
        s.ValidationToleranceLine = lines[toleranceIdx];
        // The parser alone decides what is valid; the message only puts its rule into words, so a
        // change to the accepted range has to be made in both.
        if (!ValidationToleranceOf(text, s.ValidationTolerance))
            r.Add(TSeverity::Warning, s.ValidationToleranceLine, "validation-tolerance-value",
                  L"VALIDATION TOLERANCE = " + Quote(text) +
                      L" is not a number of K above 0 (with \".\" as the decimal point), so the "
                      L"option says so at install and the default of " +
                      Num(MAX_THERM_DELTA) + L" K applies: correct the value or delete the line");
    }

    const int32_t countIdx = ini.CalibrateIndex(sList, KEY_FALLBACK_COUNT);
    if (countIdx >= 0) {
        const std::wstring text = ValueOf(sList, countIdx);
        s.FallbackCountLine = lines[countIdx];
        if (!FallbackCountOf(text, s.FallbackCount))
            r.Add(TSeverity::Warning, s.FallbackCountLine, "fallback-count-value",
                  L"FALLBACK COUNT = " + Quote(text) + L" is not a whole number from 1 to " +
                      std::to_wstring(FALLBACK_COUNT_MAX) +
                      L", so the option says so at install and the default of " +
                      std::to_wstring(FALLBACK_COUNT_DEFAULT) +
                      L" failed readings applies: correct the value or delete the line");
    }

    const int32_t metricsIdx = ini.CalibrateIndex(sList, KEY_METRICS_FILE);
    if (metricsIdx >= 0) CheckMetricsFile(r, ValueOf(sList, metricsIdx), lines[metricsIdx]);

    // Has to stay after every look-up above: an entry still holding the unread marker is taken as
    // read by none, so a key looked up later would be warned of as unknown. The empty set means
    // that no entry is excused as belonging to another setting, so the returned count is 0 and can
    // be dropped.
    CheckUnread(r, sList, lines, KNOWN_KEYS, {});
}
