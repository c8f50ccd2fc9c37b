// The host emulator: plays the measurement host application for the option, interactively or
// from a script. The executable's name picks the system family.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostProbe.h"
#include "HostServer.h"
#include "HostSession.h"
#include "Operator.h"

using namespace host;

namespace {

const char USAGE[] =
    "usage: calvaro.exe|orinsct.exe|glacera.exe [options]\n"
    "  --simulate             Install asks the option for simulation (interactive mode)\n"
    "  --script FILE          run the steps of FILE instead of waiting for the operator\n"
    "  --log FILE             append the host log to FILE\n"
    "  --memo-out FILE        write the option's last status memo to FILE at the end\n"
    "  --register DLL         register DLL (DllRegisterServer) before starting\n"
    "  --option-progid ID     create ID instead of KVInsert.Option\n"
    "  --chamber-temp K       the chamber temperature GetChamberTemp reports (300.0)\n"
    "  --chamber-temp-error   GetChamberTemp answers with an error\n"
    "  --quiet                do not echo the host log to stdout in scripted mode\n"
    "  --selftest             call the host object by ProgID from this process and check it\n"
    "  --latency-probe FILE   post a message to the main window every 5 ms; write to FILE when\n"
    "                         each was posted and handled\n"
    "exit status: 0 passed, 1 a step failed, 2 bad command line or script, 3 the option\n"
    "cannot be created, 4 the host cannot start\n";

// An empty script, log, registerDll or latencyProbe means the option was not given; main tests for
// that before using them.
struct TArgs {
    bool simulate = false;
    bool selftest = false;
    bool quiet = false;
    std::wstring script, log, memoOut, registerDll, optionProgId = OPTION_PROGID;
    std::wstring latencyProbe;
    double chamberTemp = 300.0;
    bool chamberTempError = false;
};

// Takes the wide command line from the system, so file names keep characters outside the ANSI code
// page. Stops at the first unknown argument or missing value and answers false; a repeated option
// overwrites the earlier value.
bool ParseArgs(TArgs& a) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return false;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        std::wstring arg = argv[i];
        // Advances i past the value, so the loop does not read it as an option. The value is not
        // examined: in "--script --quiet" the script's name is "--quiet".
        auto value = [&](std::wstring& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == L"--simulate")
            a.simulate = true;
        else if (arg == L"--selftest")
            a.selftest = true;
        else if (arg == L"--quiet")
            a.quiet = true;
        else if (arg == L"--chamber-temp-error")
            a.chamberTempError = true;
        else if (arg == L"--script")
            ok = value(a.script);
        else if (arg == L"--log")
            ok = value(a.log);
        else if (arg == L"--memo-out")
            ok = value(a.memoOut);
        else if (arg == L"--register")
            ok = value(a.registerDll);
        else if (arg == L"--option-progid")
            ok = value(a.optionProgId);
        else if (arg == L"--latency-probe")
            ok = value(a.latencyProbe);
        else if (arg == L"--chamber-temp") {
            std::wstring t;
            wchar_t* end = nullptr;
            ok = value(t);
            if (ok) a.chamberTemp = wcstod(t.c_str(), &end);
            // The whole text must be a number: "300" leaves end at the terminator, "300K" leaves
            // it at the K and is refused. The empty text needs its own test, since there end also
            // points at a terminator.
            ok = ok && end && *end == 0 && !t.empty();
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", ToUtf8(arg).c_str());
            ok = false;
        }
    }
    // The values were copied into the strings of TArgs, so nothing points into argv any more.
    LocalFree(argv);
    return ok;
}

// The script file's lines, as UTF-8 (a byte-order mark is skipped).
bool ReadLines(const std::wstring& path, std::vector<std::wstring>& lines) {
    // The file is gathered as bytes first and decoded line by line, so a character split across
    // two reads of the buffer stays intact.
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.append(buf, n);
    std::fclose(f);
    size_t start = all.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // A last line without a newline still counts, and a final newline adds no empty line. A
    // carriage return stays in the line: "a\r\nb" gives "a\r" and "b".
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        lines.push_back(FromUtf8(all.substr(start, end - start)));
        start = end + 1;
    }
    return true;
}

// Loads the DLL into this process and calls its export, so main does this after OleInitialize. A
// DLL without the export is reported as E_NOINTERFACE.
bool RegisterDll(const std::wstring& path) {
    HMODULE dll = LoadLibraryW(path.c_str());
    if (!dll) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", ToUtf8(path).c_str(), GetLastError());
        return false;
    }
    using TRegister = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<TRegister>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    HRESULT hr = reg ? reg() : E_NOINTERFACE;
    // Freed only after the call, because reg points into the DLL.
    FreeLibrary(dll);
    if (FAILED(hr))
        std::fprintf(stderr, "DllRegisterServer of %s failed (%s)\n", ToUtf8(path).c_str(),
                     ToUtf8(HresultText(hr)).c_str());
    return SUCCEEDED(hr);
}

// Returns EXIT_NO_OPTION before any loop when the option cannot be created. A failed Install is
// only logged, and the window stays open for the operator.
int RunInteractive(THostSession& session, bool simulate) {
    std::wstring error;
    if (!session.CreateOption(error)) {
        std::fprintf(stderr, "%s\n", ToUtf8(error).c_str());
        MessageBoxW(App().MainWindow(), error.c_str(), L"Sceptra host emulator",
                    MB_OK | MB_ICONERROR);
        return EXIT_NO_OPTION;
    }
    if (!session.Install(simulate, false, error)) App().Log(L"host: " + error);
    MSG msg;
    // Ends at the WM_QUIT that the main window posts from WM_DESTROY. The comparison with 0 also
    // ends it on the -1 of an error, which a plain truth test would take for a message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return EXIT_PASSED;
}

}  // namespace

// Checks the input, starts OLE, the window and the registration, runs one mode, then takes these
// down in reverse. The exit status is the mode's result unless the latency file or the ProgID
// check afterwards fails.
int main() {
    TArgs args;
    if (!ParseArgs(args)) {
        std::fputs(USAGE, stderr);
        return EXIT_BAD_INPUT;
    }
    // A bad script is refused before anything is registered or shown.
    std::vector<TStep> steps;
    std::string scriptName = ToUtf8(args.script);
    if (!args.script.empty()) {
        std::vector<std::wstring> lines;
        if (!ReadLines(args.script, lines)) {
            std::fprintf(stderr, "cannot read the script %s\n", scriptName.c_str());
            return EXIT_BAD_INPUT;
        }
        try {
            steps = ParseScript(lines);
        } catch (const TScriptError& e) {
            // Printed as file:line: reason, with the line the parser blamed.
            std::fprintf(stderr, "%s:%d: %s\n", scriptName.c_str(), e.line, e.what());
            return EXIT_BAD_INPUT;
        }
    }

    // Starts COM for this thread. The returns below this point each call OleUninitialize to match.
    if (FAILED(OleInitialize(nullptr))) {
        std::fprintf(stderr, "OleInitialize failed\n");
        return EXIT_NO_HOST;
    }
    int status = EXIT_PASSED;
    {
        // On the normal path the end of this block destroys the session and the registration while
        // OLE is still up.
        THostApp& app = App();
        TFamily family = FamilyOfExecutable();
        if (!app.Create(family, GetModuleHandleW(nullptr))) {
            std::fprintf(stderr, "cannot create the main window (error %lu)\n", GetLastError());
            OleUninitialize();
            return EXIT_NO_HOST;
        }
        if (!args.log.empty()) app.SetLogFile(args.log);
        // Only scripted runs echo to stdout; an interactive one has the pane.
        app.SetEcho(!args.script.empty() && !args.quiet);
        app.chamberTemp = args.chamberTemp;
        app.chamberTempFails = args.chamberTempError;
        app.Show();

        // Registered before the option is created, so the host's ProgID can already be looked up
        // when the option starts.
        THostRegistration registration;
        std::wstring error;
        if (!registration.Register(family, error)) {
            std::fprintf(stderr, "%s\n", ToUtf8(error).c_str());
            DestroyWindow(app.MainWindow());
            OleUninitialize();
            return EXIT_NO_HOST;
        }
        app.Log(L"host: " +
                (family.progId.empty()
                     ? L"\"" + family.exeName + L"\" is no known host: no ProgID served"
                     : L"serving " + family.progId + L" (keys in " + registration.Where() + L")"));

        THostSession session;
        session.optionProgId = args.optionProgId;
        session.memoOut = args.memoOut;
        // Shared by the close callback and the end of main, so that Finish is called from just one
        // of them. The callbacks hold references to this flag and to session while App() lives
        // longer, so the window must be gone before the block ends.
        bool closing = false;
        app.onOptionCommand = [&session](int32_t id) {
            std::wstring error;
            session.Command(id, error);
        };
        app.onClose = [&session, &closing]() {
            if (closing) return;
            // Set before Finish, so that a second close request arriving during it returns at
            // once.
            closing = true;
            session.Finish();
            DestroyWindow(App().MainWindow());
        };

        if (!args.latencyProbe.empty()) StartLatencyProbe(app.MainWindow());
        // The first case that applies wins: a failed registration skips the run, and --selftest
        // together with --script runs only the self-test.
        if (!args.registerDll.empty() && !RegisterDll(args.registerDll))
            status = EXIT_NO_OPTION;
        else if (args.selftest)
            status = RunSelfTest();
        else if (!args.script.empty())
            status = RunScript(session, steps, scriptName);
        else
            status = RunInteractive(session, args.simulate);

        // A script or self-test can end with nobody having closed the window; after an onClose
        // this is skipped.
        if (!closing) {
            closing = true;
            session.Finish();
        }
        if (!args.latencyProbe.empty() && !StopLatencyProbe(args.latencyProbe)) {
            std::fprintf(stderr, "cannot write %s\n", ToUtf8(args.latencyProbe).c_str());
            // Replaces even a passed result, so a run whose measurements were lost does not count
            // as good.
            status = EXIT_FAILED;
        }
        // hwnd_ is null once the window has been destroyed, so a window closed by onClose is not
        // destroyed again.
        if (app.MainWindow()) DestroyWindow(app.MainWindow());
        PumpPending();
        // Called here rather than left to the end of the block, because the check below needs the
        // ProgID to be withdrawn already.
        registration.Revoke();
        if (args.selftest && !family.progId.empty()) {
            CLSID clsid{};
            // The look-up has to fail now; one that still succeeds means a key stayed behind, and
            // the run counts as failed.
            bool gone = FAILED(CLSIDFromProgID(family.progId.c_str(), &clsid));
            std::printf("%s: the ProgID is gone after the host stops\n", gone ? "ok" : "FAILED");
            if (!gone) status = EXIT_FAILED;
        }
    }
    OleUninitialize();
    return status;
}
