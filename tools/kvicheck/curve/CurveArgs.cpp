/*
 * Turns the curve command line into a TCurveArgs and builds the usage text from the same option
 * table, so an option added to the table is both parsed and listed. Each entry carries its help
 * text and a setter that writes into the caller's struct; the number and keyword setters test the
 * value first and leave the field alone when they refuse it. Only single values are judged here.
 * Rules that join two options, such as --codes with --into, and the check of the verb wait until
 * the command runs.
 */
#include "CurveArgs.h"

#include <cmath>
#include <cstdlib>

#include "CurveFit.h"
#include "core/KviText.h"

namespace {

// What the options do together; the list of each follows it.
const char* const SYNOPSIS =
    "usage: kvicheck curve import SOURCE [--into PROBE.cfg] [--out FILE] [--force]\n"
    "                [--points N | --max-error MK] [--axes log|linear] [--codes R,T]\n"
    "                [--form 340|points|cof] [--columns LIST] [--plot FILE.svg]\n"
    "                [--fit N [--save-fit FILE.cof]]\n"
    "       kvicheck curve export PROBE.cfg FILE.340 [--force]\n"
    "Import: chooses at most N breakpoints of a calibration curve (a .340 curve, measured\n"
    "points, or a Chebyshev fit) with the smallest largest interpolation error against the\n"
    "curve the file defines, within its calibrated span, and writes them as the probe's\n"
    "THERM:TABLE. A table's columns are read as its header names them, else temperature\n"
    "first; --columns names each column T, R or - (ignored), as in R,T or -,T,R,-. --fit N\n"
    "imports a fit through measured points instead (for a noisy table). With --into, a copy\n"
    "of PROBE.cfg that differs only in that line goes to --out (PROBE.cfg itself with\n"
    "--force); without it, the table's value is printed, or a minimal probe file written\n"
    "to --out.\n"
    "Export: writes the table of PROBE.cfg as a .340 curve.\n";

}  // namespace

// The setters hold references into `a`, so the struct must outlive the returned table.
TOptions CurveOptions(TCurveArgs& a) {
    return {
        {L"--into", nullptr, "PROBE.cfg", "replace the THERM:TABLE of this probe file",
         SetText(a.Into)},
        {L"--out", nullptr, "FILE", "write the result here (with --into: a copy of PROBE.cfg)",
         SetText(a.Out)},
        {L"--force", nullptr, nullptr, "replace files that exist", SetFlag(a.Force)},
        {L"--points", nullptr, "N",
         "at most N breakpoints, 2 to " + std::to_string(TABLE_LIMIT) + " (default " +
             std::to_string(TABLE_LIMIT) + ")",
         [&a](const std::wstring& value, std::string& error) {
             const std::string v = Utf8(value);
             char* end = nullptr;
             const long n = std::strtol(v.c_str(), &end, 10);
             // `*end` catches trailing text, as in "12x", where strtol stops at the x. A number
             // too large for long comes back as the largest long and fails the upper bound, so
             // overflow needs no test of its own.
             if (v.empty() || *end || n < 2 || n > static_cast<long>(TABLE_LIMIT)) {
                 error = "--points takes 2 to " + std::to_string(TABLE_LIMIT);
                 return false;
             }
             a.Points = static_cast<size_t>(n);
             return true;
         }},
        {L"--max-error", nullptr, "MK", "the fewest breakpoints with no error above MK millikelvin",
         [&a](const std::wstring& value, std::string& error) {
             const std::string v = Utf8(value);
             char* end = nullptr;
             const double mk = std::strtod(v.c_str(), &end);
             // Written as !(mk > 0) so that "nan", which strtod accepts, is refused too; isfinite
             // then refuses "inf" and values that overflow, such as 1e999. Zero has to be refused
             // because it means "not given" in TCurveArgs.
             if (v.empty() || *end || !(mk > 0) || !std::isfinite(mk)) {
                 error = "--max-error takes a number of mK above 0";
                 return false;
             }
             // When --points is given as well, Import follows this bound and does not look at
             // Points.
             a.MaxErrorMk = mk;
             return true;
         }},
        {L"--axes", nullptr, "log|linear",
         "log R against log T, or R against T (default: by the curve)",
         [&a](const std::wstring& value, std::string& error) {
             if (value != L"log" && value != L"linear") {
                 error = "--axes takes log (log R against log T) or linear (R against T)";
                 return false;
             }
             // Stored as an int because -1 stands for "by the curve"; Import casts it back to
             // TAxes.
             a.Axes = static_cast<int>(value == L"log" ? TAxes::LogLog : TAxes::Linear);
             return true;
         }},
        {L"--codes", nullptr, "R,T", "the linearisation codes of a new table, 0 to 3 (default 1,1)",
         [&a](const std::wstring& v, std::string& error) {
             // The length is tested first, so the indexing after it stays in range. Exactly three
             // characters are taken: "2,0" gives codes 2 and 0, while "2, 0" with a blank is
             // refused.
             if (v.size() != 3 || v[1] != L',' || v[0] < L'0' || v[0] > L'3' || v[2] < L'0' ||
                 v[2] > L'3') {
                 error = "--codes takes the two linearisation codes, each 0 to 3, as in 1,1";
                 return false;
             }
             // Both codes are set together, which lets Import test Codes[0] alone to learn whether
             // --codes was given.
             a.Codes[0] = static_cast<int>(v[0] - L'0');
             a.Codes[1] = static_cast<int>(v[2] - L'0');
             return true;
         }},
        {L"--form", nullptr, "340|points|cof", "read SOURCE as this form (default: by its content)",
         [&a](const std::wstring& v, std::string& error) {
             if (v != L"340" && v != L"points" && v != L"cof") {
                 error = "--form takes 340, points or cof";
                 return false;
             }
             a.Form = v == L"340"      ? TCurveForm::Curve340
                      : v == L"points" ? TCurveForm::Points
                                       : TCurveForm::Chebyshev;
             return true;
         }},
        {L"--columns", nullptr, "LIST", "what each column of measured points holds: T, R or -",
         [&a](const std::wstring& value, std::string& error) {
             return ParseColumnRoles(Utf8(value), a.Columns, error);
         }},
        {L"--plot", nullptr, "FILE.svg", "draw the curve, the breakpoints and their errors",
         SetText(a.Plot)},
        {L"--fit", nullptr, "N",
         "import a least-squares Chebyshev fit of order N, 1 to " + std::to_string(MAX_FIT_ORDER),
         [&a](const std::wstring& value, std::string& error) {
             const std::string v = Utf8(value);
             char* end = nullptr;
             const long n = std::strtol(v.c_str(), &end, 10);
             // The lower bound of 1 keeps 0 free to mean that no fit was asked for.
             if (v.empty() || *end || n < 1 || n > MAX_FIT_ORDER) {
                 error = "--fit takes the order of the fit, 1 to " + std::to_string(MAX_FIT_ORDER);
                 return false;
             }
             a.Fit = static_cast<int>(n);
             return true;
         }},
        {L"--save-fit", nullptr, "FILE.cof", "write the fit of --fit as a .cof file",
         SetText(a.SaveFit)},
        {L"--help", L"-h", nullptr, "print this text and exit", SetFlag(a.Help)},
    };
}

bool ParseCurveArgs(const std::vector<std::wstring>& argv, TCurveArgs& args, std::string& error) {
    std::vector<std::wstring> positionals;
    // The setters write into `args` while the options are read, so it may be partly filled when
    // this returns false.
    if (!ParseOptions(argv, CurveOptions(args), positionals, error)) return false;
    // The first positional is the verb and the rest are its files: `import a.340 --points 50`
    // gives Verb "import" and Files {a.340}. With no positional the verb stays empty, which
    // RunCurve reports.
    if (!positionals.empty()) {
        args.Verb = positionals.front();
        args.Files.assign(positionals.begin() + 1, positionals.end());
    }
    return true;
}

std::string CurveUsage() {
    std::string text = SYNOPSIS;
    // The table's setters need a struct to refer to, so a default one serves while the options are
    // listed.
    TCurveArgs listed;
    text += OptionList(CurveOptions(listed));
    text +=
        "Exit status: 0 done, 2 the source or the result refused, 3 a bad command line or a file\n"
        "that cannot be read or written.\n";
    return text;
}
