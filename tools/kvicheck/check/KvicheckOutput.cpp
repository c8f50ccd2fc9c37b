// A file's report as text and as JSON, and the picture of its calibration curve.
#include "KvicheckOutput.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Plural.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Renders a finished TReport in three forms without changing it: PrintText for people, PrintJson
// for programs, and PlotData, which gathers what the calibration curve needs. Both printers first
// test Analysed, then branch on Kind to print either the settings or the probe configuration, and
// list the findings whether or not the file was analysed. Line number 0 stands for "no line"
// throughout: text leaves it out or puts a word in its place, JSON writes null. WritePlot stands
// apart and only stores a finished SVG string, reporting failure through its result.
const char* SeverityName(TSeverity s) {
    return s == TSeverity::Error ? "error" : s == TSeverity::Warning ? "warning" : "note";
}

// Any status besides the three named ones reads as "not read", so a new status code needs its own
// case here or it will be shown as an unread file.
const char* StatusName(int status) {
    switch (status) {
        case KVICHECK_CLEAN:
            return "clean";
        case KVICHECK_WARNINGS:
            return "warnings";
        case KVICHECK_ERRORS:
            return "errors";
        default:
            return "not read";
    }
}

void PrintSettings(std::ostream& out, const TReport& r) {
    const TSettings& s = r.Settings;
    auto from = [](size_t line) { return line ? " (line " + std::to_string(line) + ")" : ""; };
    out << "  SIMULATION: ";
    // Negative means the entry is not set, which differs from an explicit 0 (hardware); any other
    // value is labelled simulation.
    if (s.Simulation < 0)
        out << "not set: the host's simulation request applies";
    else
        out << s.Simulation << (s.Simulation ? ", simulation" : ", hardware");
    out << from(s.SimulationLine) << "\n  KVI SERIAL: ";
    if (s.Serial.empty()) {
        out << "none: the probe window starts empty\n";
    } else {
        out << Utf8(s.Serial) << from(s.SerialLine);
        // Two separate tests, because SerialCfg can also be neither Found nor Missing; then
        // nothing is said about the .cfg file, and the JSON has null.
        if (s.SerialCfg == TSettings::TCfg::Found) out << ", " << Utf8(s.Serial) << ".cfg found";
        if (s.SerialCfg == TSettings::TCfg::Missing)
            out << ", " << Utf8(s.Serial) << ".cfg missing";
        out << "\n";
    }
    out << "  RECORD DAYS: " << s.RecordDays
        << (s.RecordDaysLine ? from(s.RecordDaysLine) : " (default)") << "\n";
    out << "  VALIDATION TOLERANCE: " << Utf8(Num(s.ValidationTolerance, 7)) << " K"
        << (s.ValidationToleranceLine ? from(s.ValidationToleranceLine) : " (default)") << "\n";
    out << "  FALLBACK COUNT: " << s.FallbackCount
        << (s.FallbackCountLine ? from(s.FallbackCountLine) : " (default)") << "\n";
    out << "  METRICS FILE: " << (s.MetricsFile.empty() ? std::string("none") : Utf8(s.MetricsFile))
        << from(s.MetricsFileLine) << "\n";
}

void PrintConfiguration(std::ostream& out, const TReport& r) {
    out << "  table name (serial number): " << Utf8(r.Serial) << "\n";
    for (const TBank& b : r.Banks) {
        out << "  " << Utf8(b.Title) << " [" << Utf8(b.Section) << "]:\n";
        for (const TParam& p : b.Params) {
            char buf[160];
            // Pads name and value to fixed columns so that the origin lines up; snprintf cuts an
            // overlong row at the buffer's size instead of overrunning it.
            std::snprintf(buf, sizeof buf, "    %-9s %-14s", Utf8(p.Name).c_str(),
                          Utf8(Num(p.Value)).c_str());
            out << buf << (p.FromDefault ? "default" : "line " + std::to_string(p.Line)) << "\n";
        }
    }
    const TTable& t = r.Table;
    out << "  calibration table (THERM:TABLE";
    if (t.Line) out << ", line " << t.Line;
    out << "): " << Counted(t.Items, "item");
    // Without a table only the item count is printed and the line is ended in the else branch; the
    // download verdict below is printed in both cases.
    if (t.Present) {
        out << ", " << Counted(t.Points, "point") << ", resistance linearisation code "
            << (t.ResLin < 0 ? std::string("invalid") : std::to_string(t.ResLin))
            << ", temperature linearisation code "
            << (t.TempLin < 0 ? std::string("invalid") : std::to_string(t.TempLin)) << "\n";
        out << "    point    resistance   temperature   (as the controller receives them)\n";
        for (const TKviCalPoint& p : t.Values) {
            char buf[160];
            // The widths match the heading printed above the loop, so change the two together.
            // Seven significant digits are shown here, while the JSON carries the same points with
            // 17.
            std::snprintf(buf, sizeof buf, "    %5zu %13.7g %13.7g\n", p.Number,
                          static_cast<double>(p.Resistance), static_cast<double>(p.Temperature));
            out << buf;
        }
    } else {
        out << "\n";
    }
    out << "  download: " << (t.Downloads ? "accepted" : "refused") << "\n";
    out << "  MR THERM: "
        << (r.HasMrTherm ? "line " + std::to_string(r.MrThermLine) + " (read, not used)"
                         : std::string("none"))
        << "\n";
}

// Quiet: the findings alone, one per line, nothing for a clean file.

}  // namespace

void PrintText(std::ostream& out, const TReport& r, bool quiet) {
    const std::string path = Utf8(r.Path);
    if (!quiet) {
        out << path << "\n";
        if (r.Analysed) {
            out << "  load: result " << r.LoadResult << ", " << Utf8(r.LoadMeaning) << " ("
                << Counted(r.Lines, "line") << ", " << Counted(r.Entries, "entry", "entries")
                << ", " << r.Dropped << " dropped)\n";
            if (r.Kind == TFileKind::Settings)
                PrintSettings(out, r);
            else
                PrintConfiguration(out, r);
        }
    }
    for (const TFinding& f : r.Findings) {
        out << path;
        if (f.Line) out << ":" << f.Line;
        out << ": " << SeverityName(f.Severity) << ": " << Utf8(f.Message) << " [" << f.Code
            << "]\n";
    }
    // TReport::Add stops storing findings of a code after MAX_LISTED and counts the rest here.
    // Errors and Warnings are raised before that cap, so the totals in the last line can exceed
    // the number of findings listed.
    for (const auto& [code, n] : r.Omitted)
        if (n) out << path << ": note: " << n << " more " << code << " findings not shown\n";
    if (quiet) return;
    out << path << ": " << StatusName(r.Status()) << " (" << Counted(r.Errors, "error") << ", "
        << Counted(r.Warnings, "warning") << ")\n\n";
}

namespace {

// JSON has no notation for infinity or NaN, so both become null. Seventeen significant digits are
// enough to read back the identical double, at the price of output like 0.10000000000000001 for
// 0.1.
std::string JsonNum(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string JsonLine(size_t line) {
    return line ? std::to_string(line) : "null";
}

// Continues the object that PrintJson has open: it starts with a comma and leaves the outer brace
// unclosed. PrintJsonSettings follows the same convention.
void PrintJsonConfiguration(std::ostream& out, const TReport& r) {
    out << ",\"banks\":[";
    // The bank's index is written as its number, so the order of Banks is part of the output. The
    // loops rely on two banks with PARAM_COUNT parameters each.
    for (int b = 0; b < 2; ++b) {
        const TBank& bank = r.Banks[b];
        out << (b ? "," : "") << "{\"bank\":" << b << ",\"section\":" << Json(bank.Section)
            << ",\"params\":[";
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k) {
            const TParam& p = bank.Params[k];
            out << (k ? "," : "") << "{\"name\":" << Json(p.Name) << ",\"key\":" << Json(p.Key)
                << ",\"value\":" << JsonNum(p.Value)
                << ",\"default\":" << (p.FromDefault ? "true" : "false")
                << ",\"line\":" << JsonLine(p.Line) << "}";
        }
        out << "]}";
    }
    const TTable& t = r.Table;
    out << "],\"table\":{\"line\":" << JsonLine(t.Line) << ",\"items\":" << t.Items
        << ",\"points\":" << t.Points
        << ",\"resistanceLinearisation\":" << (t.ResLin < 0 ? "null" : std::to_string(t.ResLin))
        << ",\"temperatureLinearisation\":" << (t.TempLin < 0 ? "null" : std::to_string(t.TempLin))
        << ",\"downloads\":" << (t.Downloads ? "true" : "false") << ",\"values\":[";
    for (size_t k = 0; k < t.Values.size(); ++k)
        out << (k ? "," : "") << "{\"point\":" << t.Values[k].Number
            << ",\"resistance\":" << JsonNum(t.Values[k].Resistance)
            << ",\"temperature\":" << JsonNum(t.Values[k].Temperature) << "}";
    out << "]},\"mrThermLine\":" << JsonLine(r.MrThermLine);
}

void PrintJsonSettings(std::ostream& out, const TReport& r) {
    const TSettings& s = r.Settings;
    out << ",\"settings\":{\"simulation\":"
        << (s.Simulation < 0 ? "null" : std::to_string(s.Simulation))
        << ",\"simulationLine\":" << JsonLine(s.SimulationLine) << ",\"serial\":" << Json(s.Serial)
        << ",\"serialLine\":" << JsonLine(s.SerialLine) << ",\"serialConfiguration\":"
        << (s.SerialCfg == TSettings::TCfg::Found     ? "\"found\""
            : s.SerialCfg == TSettings::TCfg::Missing ? "\"missing\""
                                                      : "null")
        << ",\"recordDays\":" << s.RecordDays
        << ",\"recordDaysLine\":" << JsonLine(s.RecordDaysLine)
        << ",\"validationTolerance\":" << JsonNum(s.ValidationTolerance)
        << ",\"validationToleranceLine\":" << JsonLine(s.ValidationToleranceLine)
        << ",\"fallbackCount\":" << s.FallbackCount
        << ",\"fallbackCountLine\":" << JsonLine(s.FallbackCountLine)
        << ",\"metricsFile\":" << (s.MetricsFile.empty() ? "null" : Json(s.MetricsFile))
        << ",\"metricsFileLine\":" << JsonLine(s.MetricsFileLine) << "}";
}

}  // namespace

void PrintJson(std::ostream& out, const TReport& r) {
    const bool settings = r.Kind == TFileKind::Settings;
    out << "{\"path\":" << Json(r.Path) << ",\"kind\":\""
        << (settings ? "settings" : "configuration")
        << "\",\"serial\":" << (settings ? "null" : Json(r.Serial)) << ",\"status\":" << r.Status()
        << ",\"errors\":" << r.Errors << ",\"warnings\":" << r.Warnings << ",\"load\":";
    // A file that was not analysed gets "load":null and has no settings, banks or table members at
    // all, so a reader must test load before looking for them.
    if (!r.Analysed) {
        out << "null";
    } else {
        out << "{\"result\":" << r.LoadResult << ",\"meaning\":" << Json(r.LoadMeaning)
            << ",\"lines\":" << r.Lines << ",\"entries\":" << r.Entries
            << ",\"dropped\":" << r.Dropped << "}";
        if (settings)
            PrintJsonSettings(out, r);
        else
            PrintJsonConfiguration(out, r);
    }
    out << ",\"findings\":[";
    for (size_t k = 0; k < r.Findings.size(); ++k) {
        const TFinding& f = r.Findings[k];
        out << (k ? "," : "") << "{\"severity\":\"" << SeverityName(f.Severity)
            << "\",\"line\":" << JsonLine(f.Line) << ",\"code\":\"" << f.Code
            << "\",\"message\":" << Json(f.Message)
            << ",\"point\":" << (f.Point ? std::to_string(f.Point) : "null") << "}";
    }
    out << "],\"omitted\":{";
    // The loop skips codes with a zero count, so the first one written need not be the first in
    // the map; a flag decides on the comma instead of the position.
    bool firstOmitted = true;
    for (const auto& [code, n] : r.Omitted) {
        if (!n) continue;
        out << (firstOmitted ? "" : ",") << "\"" << code << "\":" << n;
        firstOmitted = false;
    }
    // Closes "omitted" and then the report itself. No newline or comma follows, so a caller
    // printing several reports has to separate them.
    out << "}}";
}

// ---- The calibration curve -------------------------------------------------------------------

TCalPlotData PlotData(const TReport& r) {
    TCalPlotData d;
    d.TableName = Utf8(r.Serial);
    d.Source = Utf8(r.Path);
    d.PointCount = r.Table.Points;
    d.ResLin = r.Table.ResLin;
    d.TempLin = r.Table.TempLin;
    // The table's unit item, such as "Ohm/K", names both units when it has that form.
    const std::wstring& units = r.Table.Units;
    const size_t slash = units.find(L'/');
    // Requires exactly one slash with text on both sides: "Ohm/K" has its slash at 3 and splits
    // into "Ohm" and "K", while "/K", "Ohm/" and "a/b/c" leave both units as TCalPlotData
    // initialises them.
    if (slash != std::wstring::npos && slash > 0 && slash + 1 < units.size() &&
        units.find(L'/', slash + 1) == std::wstring::npos) {
        d.ResUnit = Utf8(units.substr(0, slash));
        d.TempUnit = Utf8(units.substr(slash + 1));
    }
    d.Points = r.Table.Values;
    // The table's findings, and any error that keeps the option from loading the file at all.
    auto shown = [](const std::string& code, TSeverity severity) {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test
        // that accepts every code starting with "table".
        return code.rfind("table", 0) == 0 || severity == TSeverity::Error;
    };
    for (const TFinding& f : r.Findings)
        if (shown(f.Code, f.Severity)) d.Marks.push_back({f.Point, Utf8(f.Message)});
    // Omitted holds only codes and counts, no severity, so the test in shown cannot be repeated
    // here; "dropped-line" is therefore picked by name.
    for (const auto& [code, n] : r.Omitted)
        if (code.rfind("table", 0) == 0 || code == "dropped-line") d.MarksOmitted += n;
    return d;
}

// Returns false when the file cannot be opened or when writing throws a std::exception. Flush
// stays inside the try so that an error it raises is also reported as false, not passed on to the
// caller.
bool WritePlot(const std::wstring& path, const std::string& svg) {
    plat::TOutFile file;
    if (!file.Open(path)) return false;
    try {
        file.Write(svg);
        file.Flush();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
