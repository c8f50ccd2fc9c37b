/*
 * Runs the check command from its arguments to its exit status. RunCheck parses the options, reads
 * standard input into one buffer if "-" is among the arguments, and lets Expand turn each argument
 * into sources to check or into a ready report for a directory with nothing in it. Each source
 * then goes through CheckFile, and one lambda prints every report and raises the exit status. The
 * sources for "-" only point at the buffer, so it has to be filled before they are checked and has
 * to outlive them.
 */
#include "CheckCommand.h"

#include <algorithm>

#include "CalPlot.h"
#include "KvicheckArgs.h"
#include "KvicheckCheck.h"
#include "KvicheckOutput.h"
#include "KvicheckReport.h"
#include "Kvicheck.h"
#include "Options.h"
#include "core/KviFamily.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
#include "platform/Platform.h"

#ifndef KVI_VERSION
#error "KVI_VERSION comes from the project's version"
#endif

namespace {

// ---- Arguments -------------------------------------------------------------------------------

struct TArgument {
    std::vector<TSource> Sources;
    std::vector<TReport> Unreadable;  // reports for what cannot be walked
};

bool IsCheckedName(const std::wstring& name) {
    const std::wstring upper = AsciiUpper(name);
    // The length test leaves out a file named just ".cfg", which would give an empty serial
    // number; "1.cfg" is the shortest name taken.
    return upper == L"KVI.INI" || (upper.size() > 4 && upper.substr(upper.size() - 4) == L".CFG");
}

// A directory stands for its KVI.ini and every .cfg in it, the settings first.
void Expand(const std::wstring& arg, const std::wstring& stdinName,
            const std::vector<uint8_t>* stdinBytes, TArgument& a) {
    if (arg == L"-") {
        a.Sources.push_back({L"-", stdinName, L"", stdinBytes});
        return;
    }
    // A path that does not exist is not a directory either, so it becomes a source too and
    // CheckFile reports it.
    if (plat::PathInfo(arg).Kind != plat::TPathKind::Directory) {
        a.Sources.push_back({arg, FileNameOf(arg), DirOf(arg), nullptr});
        return;
    }
    std::wstring dir = arg;
    // Joined the way the argument was written, so that the report shows one kind of separator.
    const bool backslashes =
        dir.find(L'\\') != std::wstring::npos && dir.find(L'/') == std::wstring::npos;
    if (dir.back() != L'/' && dir.back() != L'\\') dir += backslashes ? L'\\' : L'/';
    std::vector<std::wstring> names;
    for (const std::wstring& n : plat::FileNamesIn(dir).value_or(std::vector<std::wstring>{}))
        if (IsCheckedName(n) && plat::PathInfo(dir + n).Kind == plat::TPathKind::File)
            names.push_back(n);
    // KVI.ini in whatever case sorts ahead of the rest, which follow by plain character order:
    // b.cfg, KVI.ini, a.cfg becomes KVI.ini, a.cfg, b.cfg. Sorting keeps the report independent of
    // the order in which the directory is listed.
    std::sort(names.begin(), names.end(), [](const std::wstring& x, const std::wstring& y) {
        const bool xs = AsciiUpper(x) == L"KVI.INI", ys = AsciiUpper(y) == L"KVI.INI";
        return xs != ys ? xs : x < y;
    });
    if (names.empty()) {
        TReport r;
        r.Path = arg;
        r.NotRead = true;
        r.Add(TSeverity::Error, 0, "nothing-to-check",
              L"the directory holds no .cfg file and no KVI.ini");
        a.Unreadable.push_back(std::move(r));
    }
    for (const std::wstring& n : names)
        a.Sources.push_back({dir + n, n, dir, nullptr});
}

}  // namespace

int RunCheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err,
             std::istream& in) {
    TKvicheckArgs opts;
    if (auto done = ReadCommandLine(ParseKvicheckArgs, args, opts, KvicheckUsage(), out, err))
        return *done;
    if (opts.Version) {
        out << "kvicheck " << KVI_VERSION << "\n";
        return KVICHECK_CLEAN;
    }
    if (opts.Files.empty()) {
        err << "kvicheck: no file given\n" << KvicheckUsage();
        return KVICHECK_BAD_ARGUMENT;
    }
    const TKviFamily* family = &KviFamily(CALVARO_EXE);
    for (const TKviFamily& f : KviFamilies())
        if (opts.Family == f.CheckName) family = &f;

    std::vector<uint8_t> stdinBytes;
    if (std::count(opts.Files.begin(), opts.Files.end(), L"-") > 1) {
        err << "kvicheck: standard input (\"-\") can be read only once\n";
        return KVICHECK_BAD_ARGUMENT;
    }
    if (std::find(opts.Files.begin(), opts.Files.end(), L"-") != opts.Files.end()) {
        // No further than a file may be long: one byte past the limit tells it is too long.
        constexpr size_t CHUNK = 1u << 16;
        // The buffer grows by a chunk and is then trimmed to what arrived, so a short last read
        // leaves no padding zeros, which would look like NUL characters to the check. That short
        // read also sets the stream's fail state and ends the loop.
        while (in && stdinBytes.size() <= MAX_FILE_BYTES) {
            const size_t had = stdinBytes.size();
            stdinBytes.resize(had + CHUNK);
            in.read(reinterpret_cast<char*>(stdinBytes.data() + had), CHUNK);
            stdinBytes.resize(had + static_cast<size_t>(in.gcount()));
        }
        // Reaching the end sets only the end and fail bits; bad() singles out a real read error.
        if (in.bad()) {
            err << "kvicheck: standard input cannot be read\n";
            return KVICHECK_BAD_ARGUMENT;
        }
    }
    const std::wstring stdinName = opts.StdinName.empty() ? L"0.cfg" : opts.StdinName;
    TArgument walk;
    for (const std::wstring& f : opts.Files)
        Expand(f, stdinName, &stdinBytes, walk);
    if (!opts.Plot.empty()) {
        // Counted by name before anything is read, so a wrong count ends the run with no report
        // printed. KVI.ini does not count: a directory with KVI.ini and one .cfg can be plotted.
        const size_t configurations =
            std::count_if(walk.Sources.begin(), walk.Sources.end(),
                          [](const TSource& s) { return !IsSettingsName(s.Name); });
        if (configurations != 1) {
            err << "kvicheck: --plot draws the table of one .cfg file; " << configurations
                << " were given\n";
            return KVICHECK_BAD_ARGUMENT;
        }
    }

    int status = KVICHECK_CLEAN;
    const std::wstring sep(1, plat::DecimalSeparator());
    if (opts.Json)
        out << "{\"schemaVersion\":" << JSON_SCHEMA_VERSION
            << ",\"family\":" << Json(family->CheckName) << ",\"decimalSeparator\":" << Json(sep)
            << ",\"files\":[";
    else if (!opts.Quiet)
        out << "kvicheck: family " << Utf8(family->CheckName) << " (bank keys "
            << Utf8(family->ConfigPrefix)
            << "...); table numbers read with this computer's decimal separator \"" << Utf8(sep)
            << "\"\n\n";
    bool first = true;
    auto emit = [&](const TReport& r) {
        // The worst report decides the exit status: a file with warnings (1) followed by one with
        // errors (2) gives 2, and a clean file after them changes nothing.
        status = std::max(status, r.Status());
        if (opts.Json) {
            if (!first) out << ",";
            PrintJson(out, r);
        } else {
            PrintText(out, r, opts.Quiet);
        }
        first = false;
    };
    for (const TReport& r : walk.Unreadable)
        emit(r);
    for (const TSource& s : walk.Sources) {
        const TReport r = CheckFile(s, *family);
        emit(r);
        if (!opts.Plot.empty() && r.Kind == TFileKind::Configuration) {
            // With --plot exactly one source is a configuration, so the file is written at most
            // once. A failed write does not stop the loop, and the remaining files are still
            // reported.
            if (!WritePlot(opts.Plot, DrawCalibrationCurve(PlotData(r)))) {
                err << "kvicheck: cannot write the plot to \"" << Utf8(opts.Plot) << "\"\n";
                status = KVICHECK_BAD_ARGUMENT;
            }
        }
    }
    // The status comes last in the JSON object because it is known only after the last file and
    // the plot.
    if (opts.Json) out << "],\"status\":" << status << "}\n";
    out.flush();
    return status;
}
