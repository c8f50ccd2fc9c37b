/*
 * Carries calibration curves into a probe file's THERM:TABLE and back out as ".340" text. Import
 * turns the source bytes into a TCurve, directly or through a least-squares fit, chooses
 * breakpoints, reports on them and builds the resulting file in memory. That result is read back
 * and compared before it goes to the target, and the written file then gets the ordinary probe
 * check. Export takes the opposite path: it reads the table, makes sure it is a curve and writes
 * its points. Bad arguments and file access failures return KVICHECK_BAD_ARGUMENT, while refused
 * content returns KVICHECK_ERRORS.
 */
#include "CurveCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Curve.h"
#include "CurveArgs.h"
#include "CurveFit.h"
#include "CurvePlot.h"
#include "Kvicheck.h"
#include "Options.h"
#include "check/CheckCommand.h"
#include "config/KviFileKeys.h"
#include "config/KviIniFile.h"
#include "config/KviNumberSyntax.h"
#include "config/KviCalTable.h"
#include "core/KviErrors.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// 64 MiB, or 67108864 bytes; a file of exactly this size is still read.
constexpr uint64_t MAX_SOURCE_BYTES = 64u << 20;

// Kind and size are looked up before the read, so an oversized file is refused without being
// loaded. The read can still fail after that, for example when the file has gone or is locked in
// the meantime, hence the try.
bool ReadBytes(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error) {
    const plat::TPathInfo info = plat::PathInfo(path);
    if (info.Kind != plat::TPathKind::File) {
        error = Utf8(path) + ": " +
                (info.Kind == plat::TPathKind::Missing ? "no such file" : "not a file");
        return false;
    }
    if (info.Size > MAX_SOURCE_BYTES) {
        error = Utf8(path) + ": longer than " + std::to_string(MAX_SOURCE_BYTES) + " bytes";
        return false;
    }
    try {
        bytes = plat::ReadWholeFile(path);
    } catch (const std::exception& e) {
        error = Utf8(path) + ": cannot be read (" + e.what() + ")";
        return false;
    }
    return true;
}

// ReadBytes, with the reason on `err` when the file is not read.
bool ReadOrSay(const std::wstring& path, std::vector<uint8_t>& bytes, std::ostream& err) {
    std::string problem;
    if (ReadBytes(path, bytes, problem)) return true;
    err << "kvicheck: " << problem << "\n";
    return false;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes, bool force,
                std::string& error) {
    // Without `force` anything present at the path refuses the write, a directory included. With
    // it the path is not looked at, and opening the file decides.
    if (!force && plat::PathInfo(path).Kind != plat::TPathKind::Missing) {
        error = Utf8(path) + " exists: give --force to replace it";
        return false;
    }
    try {
        plat::TOutFile file;
        // Throwing here sends a failed Open through the same handler as an exception from Write or
        // Close, so callers get one message for all three.
        if (!file.Open(path)) throw TInOutError("Cannot create file");
        file.Write(bytes);
        file.Close();
    } catch (const std::exception&) {
        error = "cannot write " + Utf8(path);
        return false;
    }
    return true;
}

// The THERM:TABLE value of probe file bytes, as the option reads it; false when there is none.
bool TableOf(const std::vector<uint8_t>& bytes, std::wstring& table, size_t& line) {
    return KviCalTableOf(bytes, table, line);
}

// The pairs of a table as the option reads them (its decimal separator), or false.
bool TablePoints(const std::wstring& table, std::vector<TCurvePoint>& points,
                 std::vector<std::wstring>& items) {
    // `items` is filled even when the table is then refused; Export may index the model and serial
    // in it only after this returned true. Just the refusals that leave no usable pairs count
    // here, so a table with some other defect passes and callers that need a proper curve must run
    // CheckCurve.
    items = SplitCommaText(table);
    const TKviCalTable read = KviReadCalTable(items);
    if (items.size() < CAL_MIN_ITEMS || read.Refuses(TKviCalRefusalKind::ItemCount) ||
        read.Refuses(TKviCalRefusalKind::PointNotNumber))
        return false;
    // Points are appended, not replaced, so the caller passes an empty vector. Line stays 0
    // because the pairs have no source lines of their own.
    for (const TKviCalPair& p : read.Pairs)
        points.push_back({p.Temperature.Value, p.Resistance.Value, 0});
    return true;
}

// Takes kelvin and prints three significant digits of millikelvin: 0.0123456 K becomes "12.3 mK".
std::string Mk(double k) {
    // Below this the figure is the arithmetic's, not the table's.
    if (k < 1e-12) return "0 mK";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g mK", k * 1000);
    return buf;
}

std::string Kelvin(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g K", t);
    return buf;
}

// A table of measured points imported through a least-squares fit: the rows, the fit and its
// ".cof" text, which the fit's curve is read back from so that a saved fit gives the same table.
struct TFitted {
    // Sorted by temperature before the fit. Fit.MaxAt and the At of each decade are indices into
    // this vector, so its order must not change once the fit is made.
    std::vector<TCurvePoint> Rows;
    TChebFit Fit;
    std::string Cof;
};

// Parses and sorts the rows, fits them, then makes `curve` from the fit's own text. The rows do
// not go through CheckCurve, since scatter in a noisy table can break the strictly rising or
// falling resistance it demands; only the fitted curve has to pass.
bool FitSource(const std::vector<uint8_t>& bytes, const TCurveArgs& a, TCurve& curve,
               TFitted& fitted, std::string& error) {
    const std::vector<std::string> lines = CurveLines(bytes);
    const TCurveForm form = a.Form == TCurveForm::Auto ? CurveFormOf(lines) : a.Form;
    if (form != TCurveForm::Points) {
        error = "--fit is for a table of measured points; this is a " +
                std::string(form == TCurveForm::Curve340 ? ".340 curve" : "Chebyshev fit");
        return false;
    }
    TCurve table;
    if (!ParsePoints(lines, a.Columns, table, error)) return false;
    fitted.Rows = table.Rows;
    // The sort is stable, so rows at the same temperature keep their order in the file.
    std::stable_sort(fitted.Rows.begin(), fitted.Rows.end(),
                     [](const TCurvePoint& p, const TCurvePoint& q) { return p.T < q.T; });
    if (!FitChebyshev(fitted.Rows, a.Fit, fitted.Fit, error)) return false;
    fitted.Cof = CofText(fitted.Fit);
    // ParseChebyshev runs with its default of 4000 samples per range, and those samples become the
    // candidate breakpoints. Two ranges give about 8000, well inside EXACT_SEARCH_LIMIT; six give
    // about 24000, where the greedy sweep takes over.
    if (!ParseChebyshev(CurveLines({fitted.Cof.begin(), fitted.Cof.end()}), curve, error) ||
        !CheckCurve(curve, error)) {
        error = "the fit of order " + std::to_string(a.Fit) + " is no usable curve: " + error;
        return false;
    }
    // Set after the parse so that the curve is labelled as a computed fit and not as a delivered
    // one. The column reading and notes come from the measured table, the only file the user
    // supplied, and its notes go first.
    curve.Form = "fit";
    curve.Columns = table.Columns;
    curve.Notes.insert(curve.Notes.begin(), table.Notes.begin(), table.Notes.end());
    return true;
}

void FitReport(std::ostream& out, const TFitted& f) {
    // The rows are in order of temperature, not of the file, so the line span needs a scan: a
    // table listed from warm to cold has its last line at the front.
    size_t first = f.Rows.front().Line, last = first;
    for (const TCurvePoint& r : f.Rows) {
        first = std::min(first, r.Line);
        last = std::max(last, r.Line);
    }
    // A series of order n has the n + 1 coefficients C(0) to C(n), so six coefficients mean order
    // 5.
    const size_t order = f.Fit.Ranges.front().C.size() - 1;
    out << "source: a least-squares Chebyshev fit of order " << order << ", in "
        << f.Fit.Ranges.size() << " range" << (f.Fit.Ranges.size() == 1 ? "" : "s")
        << ", through the " << f.Rows.size() << " rows (points, lines " << first << " to " << last
        << "); the table follows the fit, not the rows\n";
    out << "fit residuals (fit minus row): RMS " << Mk(f.Fit.Rms) << ", largest " << Mk(f.Fit.Max)
        << " at " << Kelvin(f.Rows[f.Fit.MaxAt].T) << " (line " << f.Rows[f.Fit.MaxAt].Line << ")";
    if (f.Fit.Noise > 0)
        out << "; the rows scatter by about " << Mk(f.Fit.Noise) << " about a smooth curve";
    out << "\n";
    out << "largest fit residual per decade of temperature:\n";
    for (const TDecadeResidual& d : f.Fit.Decades) {
        char buf[160];
        // The strings from Mk and Kelvin are temporaries that live until the end of this
        // statement, so their c_str() may be used inside the call but not kept after it.
        std::snprintf(buf, sizeof buf, "  %g K to %g K: %s at %s (line %zu)\n", d.From, d.From * 10,
                      Mk(d.Max).c_str(), Kelvin(f.Rows[d.At].T).c_str(), f.Rows[d.At].Line);
        out << buf;
    }
}

// A source line of text in the report.
void Report(std::ostream& out, const TCurve& curve, const std::vector<size_t>& chosen, TAxes axes,
            const std::vector<size_t>& equal, const TFitted* fitted) {
    const auto& p = curve.Points;
    // Three measures of error are needed: `e` with the breakpoints exact, `f` with them rounded to
    // floats, and `q` for the equally spaced choice. The headline figure is `f`, what the
    // controller will show; the ratio below divides `q` by `e` because neither includes rounding.
    const TFitError e = FitError(p, chosen, axes);
    double rounding = 0;
    const TFitError f = FitErrorAsFloats(p, chosen, axes, rounding);
    const TFitError q = FitError(p, equal, axes);
    out << curve.Columns << "\n";
    if (fitted) {
        FitReport(out, *fitted);
    } else if (curve.Form == "cof") {
        out << "source: a Chebyshev fit of " << curve.Ranges.size() << " range"
            << (curve.Ranges.size() == 1 ? "" : "s") << " (lines";
        for (const TChebRange& r : curve.Ranges)
            out << " " << r.Line;
        out << "); the curve is " << curve.Between << ", sampled at " << p.size() << " points\n";
    } else {
        // Reached only for forms that have rows of their own. A fit leaves Rows empty, and front()
        // would then be undefined, so the fit branches must stay ahead of this one.
        size_t first = curve.Rows.front().Line, last = first;
        for (const TCurvePoint& r : curve.Rows) {
            first = std::min(first, r.Line);
            last = std::max(last, r.Line);
        }
        out << "source: " << curve.Rows.size() << " rows (" << curve.Form << ", lines " << first
            << " to " << last << "); the curve is " << curve.Between;
        // The counts differ when the reader sampled the curve between its rows, as for a ".340".
        if (p.size() != curve.Rows.size()) out << ", sampled at " << p.size() << " points";
        out << "\n";
    }
    out << "calibrated span: " << Kelvin(p.front().T) << " to " << Kelvin(p.back().T)
        << ", resistance " << TableNumber(p.front().R) << " to " << TableNumber(p.back().R)
        << " ohm; the table's first and last breakpoints are its ends\n";
    for (const std::string& note : curve.Notes)
        out << "note: " << note << "\n";
    out << "interpolation assumed: piecewise linear, " << AxesName(axes) << "\n";
    // The table as the controller holds it: single floats.
    out << "breakpoints: " << chosen.size() << ", largest error " << Mk(f.Max) << " at "
        << Kelvin(p[f.MaxAt].T) << ", RMS " << Mk(f.Rms)
        << " (the table as the controller receives it, in single floats)\n";
    // The chosen indices are distinct, so equal counts mean that no source point was left out and
    // there was no choice to describe.
    if (chosen.size() == p.size())
        out << "every source point is a breakpoint: the table holds the source's rows\n";
    else if (p.size() <= EXACT_SEARCH_LIMIT)
        out << "chosen by an exact search: no " << chosen.size() << " of the " << p.size()
            << " source points give a largest error more than 0.01 % below this one\n";
    else
        out << "chosen by a greedy sweep (more than " << EXACT_SEARCH_LIMIT
            << " source points): other choices may give a smaller largest error\n";
    out << "the same number equally spaced in log T: largest error " << Mk(q.Max) << " at "
        << Kelvin(p[q.MaxAt].T);
    // When the chosen points reproduce the source, `e.Max` is zero or arithmetic noise and the
    // ratio would be infinite or meaningless. The threshold is the one below which Mk prints 0.
    if (e.Max >= 1e-12) {
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, " (%.1f times the chosen points')", q.Max / e.Max);
        out << ratio;
    }
    out << "\n";
    out << "with the breakpoints exact, before their rounding to single floats: largest error "
        << Mk(e.Max) << " at " << Kelvin(p[e.MaxAt].T)
        << "; the rounding alone moves an interpolated value by at most " << Mk(rounding) << "\n";
    out << "largest error per decade of temperature:\n";
    const std::vector<double> errors = PointErrors(p, chosen, axes);
    // floor, not a plain cast, gives the right decade below 1 K: for 0.05 K log10 is about -1.3,
    // which floors to -2, the decade from 0.01 K to 0.1 K, while a cast would give -1. A span of
    // 1.4 K to 325 K runs over d = 0, 1 and 2.
    const int d0 = static_cast<int>(std::floor(std::log10(p.front().T)));
    const int d1 = static_cast<int>(std::floor(std::log10(p.back().T)));
    for (int d = d0; d <= d1; ++d) {
        const double lo = std::pow(10.0, d), hi = std::pow(10.0, d + 1);
        // Starting below zero lets a decade whose errors are all 0 still get its line; only a
        // decade without points keeps -1 and is skipped.
        double worst = -1;
        size_t at = 0;
        for (size_t k = 0; k < p.size(); ++k)
            if (p[k].T >= lo && p[k].T < hi && errors[k] > worst) worst = errors[k], at = k;
        if (worst < 0) continue;
        char buf[120];
        std::snprintf(buf, sizeof buf, "  %g K to %g K: %s at %s\n", lo, hi, Mk(worst).c_str(),
                      Kelvin(p[at].T).c_str());
        out << buf;
    }
}

// Nothing goes to the target until the result has been read back. Without --into and --out there
// is no target, and the table's value is printed instead.
int Import(const TCurveArgs& a, std::ostream& out, std::ostream& err) {
    if (a.Files.size() != 1) {
        err << "kvicheck: curve import takes one source file\n" << CurveUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    if (!a.Into.empty() && a.Codes[0] >= 0) {
        err << "kvicheck: with --into the linearisation codes stay those of the probe's file; "
               "--codes is for a new table\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    std::string problem;
    std::vector<uint8_t> bytes;
    if (!ReadOrSay(a.Files[0], bytes, err)) return KVICHECK_BAD_ARGUMENT;
    TCurve curve;
    TFitted fitted;
    // `fitted` is filled only on the --fit path, which is why the report and the plot get null
    // pointers for it otherwise.
    if (a.Fit ? !FitSource(bytes, a, curve, fitted, problem)
              : !ReadCurve(bytes, a.Form, a.Columns, curve, problem)) {
        err << "kvicheck: " << Utf8(a.Files[0]) << ": " << problem << "\n";
        return KVICHECK_ERRORS;
    }
    if (!a.SaveFit.empty()) {
        if (!a.Fit) {
            err << "kvicheck: --save-fit writes the fit that --fit N makes\n";
            return KVICHECK_BAD_ARGUMENT;
        }
        if (!WriteBytes(a.SaveFit, fitted.Cof, a.Force, problem)) {
            err << "kvicheck: " << problem << "\n";
            return KVICHECK_BAD_ARGUMENT;
        }
    }
    // The axes must be settled before the breakpoints are chosen, because the same choice has a
    // different error on each, and the report has to measure on the axes used for choosing.
    const TAxes axes = a.Axes < 0 ? DefaultAxes(curve.Points) : static_cast<TAxes>(a.Axes);
    std::vector<size_t> chosen;
    // The option is in millikelvin and the search in kelvin, so 5 mK becomes a bound of 0.005 K.
    if (a.MaxErrorMk > 0) {
        chosen = BreakpointsForError(curve.Points, a.MaxErrorMk / 1000, axes);
        // Only this branch can exceed the table: a strict bound may need any number of points,
        // while a.Points was limited to TABLE_LIMIT when it was parsed.
        if (chosen.size() > TABLE_LIMIT) {
            err << "kvicheck: a largest error of " << a.MaxErrorMk << " mK needs " << chosen.size()
                << " breakpoints; the table holds " << TABLE_LIMIT << "\n";
            return KVICHECK_ERRORS;
        }
    } else {
        chosen = ChooseBreakpoints(curve.Points, a.Points, axes);
    }
    // The equally spaced choice gets the count actually chosen, not the count allowed, so that the
    // two errors compare tables of equal size.
    Report(out, curve, chosen, axes, EqualLogTBreakpoints(curve.Points, chosen.size()),
           a.Fit ? &fitted : nullptr);
    if (!a.SaveFit.empty()) out << "fit written: " << Utf8(a.SaveFit) << "\n";
    const std::string pairs = TablePairs(curve.Points, chosen);

    if (!a.Plot.empty() && !WriteBytes(a.Plot,
                                       DrawCurveImport(curve, chosen, axes, Utf8(a.Files[0]),
                                                       a.Fit ? &fitted.Rows : nullptr,
                                                       a.Fit ? &fitted.Fit.Residuals : nullptr),
                                       true, problem)) {
        err << "kvicheck: " << problem << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }

    std::vector<uint8_t> result;
    std::wstring target = a.Out;
    if (!a.Into.empty()) {
        std::vector<uint8_t> probe;
        if (!ReadOrSay(a.Into, probe, err)) return KVICHECK_BAD_ARGUMENT;
        if (!ReplaceTablePairs(probe, pairs, result, problem)) {
            err << "kvicheck: " << Utf8(a.Into) << ": " << problem << "\n";
            return KVICHECK_ERRORS;
        }
        // Without --out the probe file itself is the target. It exists, so WriteBytes refuses it
        // unless --force was given.
        if (target.empty()) target = a.Into;
    } else {
        // The five leading items of a new table, for example "unknown", "", 1, 1, "Ohm/K". No
        // comma follows them because `pairs` begins with its own.
        const std::string model = curve.Model.empty() ? "unknown" : curve.Model;
        std::string head = "\"" + model + "\", \"" + curve.Serial + "\", " +
                           std::to_string(a.Codes[0] < 0 ? 1 : a.Codes[0]) + ", " +
                           std::to_string(a.Codes[1] < 0 ? 1 : a.Codes[1]) + ", \"Ohm/K\"";
        const std::string text = "[THERM]\r\nTABLE = " + head + pairs + "\r\n";
        result.assign(text.begin(), text.end());
        if (target.empty()) {
            out << "TABLE = " << head << pairs << "\n";
            if (a.Codes[0] < 0)
                out << "(linearisation codes 1, 1 as in the example probe file; --codes sets "
                       "others)\n";
        }
    }

    // The result read back as the option reads it: the same single floats, in order.
    std::wstring table;
    // Filled by the read-back and used again in the final message.
    size_t line = 0;
    std::vector<TCurvePoint> back;
    std::vector<std::wstring> items;
    // The order matters: the table must be found before it can be split, and the counts must agree
    // before the loop indexes `back` by the positions of `chosen`.
    bool same = TableOf(result, table, line) && TablePoints(table, back, items) &&
                back.size() == chosen.size();
    // Compared as floats because the text holds just enough digits for a float. A resistance of
    // 1234.56789 is written as 1234.5679: the doubles differ, but both round to the same float.
    for (size_t k = 0; same && k < chosen.size(); ++k)
        same = static_cast<float>(back[k].R) == static_cast<float>(curve.Points[chosen[k]].R) &&
               static_cast<float>(back[k].T) == static_cast<float>(curve.Points[chosen[k]].T);
    if (!same) {
        err << "kvicheck: the table does not read back as written (this computer's decimal "
               "separator is \""
            << Utf8(std::wstring(1, plat::DecimalSeparator())) << "\"); nothing written\n";
        return KVICHECK_ERRORS;
    }
    // A run that only prints its table ends here, after the same read-back as one that writes a
    // file.
    if (target.empty()) return KVICHECK_CLEAN;
    if (!WriteBytes(target, std::string(result.begin(), result.end()), a.Force, problem)) {
        err << "kvicheck: " << problem << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    out << "written: " << Utf8(target) << " (THERM:TABLE on line " << line << ")\n";
    // The file as kvicheck checks any probe file.
    std::ostringstream check, none;
    std::istringstream noInput;
    // The check reads the target from disk, so it judges what was really written. Its input is an
    // empty stream, which keeps it from waiting for the user, and what it sends to its error
    // stream is dropped.
    const int status = RunCheck({L"--quiet", target}, check, none, noInput);
    out << check.str();
    out << "check: "
        << (status == KVICHECK_CLEAN      ? "clean"
            : status == KVICHECK_WARNINGS ? "warnings (above)"
                                          : "errors (above)")
        << "\n";
    // Warnings still count as a finished import. The comparison relies on the status constants
    // rising with severity, and any status above KVICHECK_ERRORS is brought down to it. The file
    // stays written either way.
    return status >= KVICHECK_ERRORS ? KVICHECK_ERRORS : KVICHECK_CLEAN;
}

// Goes from probe bytes to table text, pairs and curve, and writes only if the pairs pass
// CheckCurve.
int Export(const TCurveArgs& a, std::ostream& out, std::ostream& err) {
    if (a.Files.size() != 2) {
        err << "kvicheck: curve export takes the probe file and the .340 file to write\n"
            << CurveUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    std::string problem;
    std::vector<uint8_t> bytes;
    if (!ReadOrSay(a.Files[0], bytes, err)) return KVICHECK_BAD_ARGUMENT;
    std::wstring table;
    size_t line = 0;
    std::vector<TCurvePoint> points;
    std::vector<std::wstring> items;
    if (!TableOf(bytes, table, line) || !TablePoints(table, points, items)) {
        err << "kvicheck: " << Utf8(a.Files[0])
            << ": no THERM:TABLE of pairs that the option reads; kvicheck " << Utf8(a.Files[0])
            << " tells why\n";
        return KVICHECK_ERRORS;
    }
    TCurve curve;
    curve.Form = "table";
    // Indexing is allowed here because TablePoints has already refused a list that is too short.
    curve.Model = Utf8(items[0]);
    curve.Serial = Utf8(items[1]);
    curve.Points = points;
    // The controller's values: single floats.
    for (TCurvePoint& p : curve.Points) {
        // The trip through float changes the stored double: 0.1 becomes 0.10000000149. The
        // exported curve thus holds the values the controller works with, not the digits typed in
        // the file.
        p.R = static_cast<float>(p.R);
        p.T = static_cast<float>(p.T);
    }
    // CheckCurve may change the curve it is given, so the points to be written are copied first.
    const std::vector<TCurvePoint> original = curve.Points;
    if (!CheckCurve(curve, problem)) {
        err << "kvicheck: " << Utf8(a.Files[0]) << ": the table is no curve: " << problem << "\n";
        return KVICHECK_ERRORS;
    }
    if (!WriteBytes(a.Files[1], Curve340Text(curve.Model, curve.Serial, original), a.Force,
                    problem)) {
        err << "kvicheck: " << problem << "\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    out << "written: " << Utf8(a.Files[1]) << ", " << points.size() << " breakpoints of "
        << Utf8(a.Files[0]) << " (line " << line << ")\n";
    return KVICHECK_CLEAN;
}

}  // namespace

// Builds `result` from three pieces: the bytes up to the fifth comma of the value, the new pairs,
// and the bytes from the end of the old value on. In `TABLE = "A", "1", 1, 1, "Ohm/K", 50, 300 ;
// old` everything through "Ohm/K" and the ` ; old` stay, and only `, 50, 300` is replaced. `pairs`
// must therefore start with a comma and be plain ASCII.
bool ReplaceTablePairs(const std::vector<uint8_t>& bytes, const std::string& pairs,
                       std::vector<uint8_t>& result, std::string& error) {
    std::wstring table;
    size_t line = 0;
    if (!TableOf(bytes, table, line)) {
        error = "no THERM:TABLE line to replace";
        return false;
    }
    // Code units of the file's encoding, so that the bytes around the change stay as they are.
    const bool le = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool be = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    const size_t unit = le || be ? 2 : 1;
    // Only the UTF-16 mark is stepped over, to keep the two-byte units aligned. A UTF-8 mark needs
    // no such care, as its bytes match none of the characters looked for.
    const size_t start = unit == 2 ? 2 : 0;
    // Reads one code unit in the file's byte order; the caller makes sure that k + unit does not
    // pass the end.
    auto at = [&](size_t k) -> uint32_t {
        return unit == 1 ? bytes[k]
               : le      ? bytes[k] | bytes[k + 1] << 8
                         : bytes[k] << 8 | bytes[k + 1];
    };
    // The line as the reader counts them: ended by CR, LF or CR LF.
    size_t k = start, lineNo = 1;
    while (lineNo < line && k + unit <= bytes.size()) {
        const uint32_t c = at(k);
        k += unit;
        if (c == '\r' && k + unit <= bytes.size() && at(k) == '\n') k += unit;
        if (c == '\r' || c == '\n') ++lineNo;
    }
    // The value ends at the line end or at a comment's ';', whichever comes first. Testing end +
    // unit also stops before an odd last byte in a UTF-16 file.
    size_t end = k;
    while (end + unit <= bytes.size() && at(end) != '\r' && at(end) != '\n' && at(end) != ';')
        end += unit;
    // After "=", the fifth comma outside quotes ends the leading items.
    size_t p = k;
    // If the line has no '=', `p` reaches `end`, no comma is counted and the line is refused
    // below.
    while (p < end && at(p) != '=')
        p += unit;
    // Commas inside quotes belong to the text, so a model such as "A, long" still counts as one
    // item. The break comes before `p` moves on, leaving it on the fifth comma, which the first
    // comma of `pairs` replaces.
    bool quoted = false;
    int commas = 0;
    for (; p < end; p += unit) {
        const uint32_t c = at(p);
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted && ++commas == 5) break;
    }
    // Five items alone have only four commas between them, so a table without any pair is refused
    // here too.
    if (commas < 5) {
        error = "line " + std::to_string(line) +
                ": the table has no five leading items (model, serial, two codes, units) to keep";
        return false;
    }
    // The value's blanks before a comment stay with the comment.
    size_t cut = end;
    // `p` stands on a comma, so the walk back over blanks cannot pass it.
    while (cut > p && (at(cut - unit) == ' ' || at(cut - unit) == '\t'))
        cut -= unit;
    result.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
    // Each character becomes one code unit of the file. In UTF-16 an ASCII character is its own
    // byte and a zero byte, the zero second in little-endian and first in big-endian.
    for (char c : pairs) {
        if (unit == 1) {
            result.push_back(static_cast<uint8_t>(c));
        } else if (le) {
            result.push_back(static_cast<uint8_t>(c));
            result.push_back(0);
        } else {
            result.push_back(0);
            result.push_back(static_cast<uint8_t>(c));
        }
    }
    result.insert(result.end(), bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
    return true;
}

// ReadCommandLine yields an exit status when the run ends at the command line, and nothing when
// the verb is to be carried out. A missing verb and an unknown one both fall through to the
// message at the end.
int RunCurve(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    TCurveArgs a;
    if (auto done = ReadCommandLine(ParseCurveArgs, args, a, CurveUsage(), out, err)) return *done;
    if (a.Verb == L"import") return Import(a, out, err);
    if (a.Verb == L"export") return Export(a, out, err);
    err << "kvicheck: curve needs import or export\n" << CurveUsage();
    return KVICHECK_BAD_ARGUMENT;
}
