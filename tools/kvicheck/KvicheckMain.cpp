// The command line around RunKvicheck.
#include <iostream>

#include "Kvicheck.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// The console's output code page as it was before; the console outlives us and belongs to
// whoever started us.
UINT g_savedOutputCP = 0;

void RestoreCodePage() {
    if (g_savedOutputCP) ::SetConsoleOutputCP(g_savedOutputCP);
}

BOOL WINAPI OnConsoleCtrl(DWORD) {
    RestoreCodePage();
    return FALSE;  // and let the default handler end the process
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The reports are UTF-8; a console shows them right only in that code page.
    g_savedOutputCP = ::GetConsoleOutputCP();
    if (g_savedOutputCP) {
        ::SetConsoleCtrlHandler(OnConsoleCtrl, TRUE);
        ::SetConsoleOutputCP(CP_UTF8);
    }
    // "-" reads a file's bytes as they are, line ends included.
    _setmode(_fileno(stdin), _O_BINARY);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    const int rc = RunKvicheck(args, std::cout, std::cerr, std::cin);
    RestoreCodePage();
    return rc;
}
#else
#include <ctime>

#include "core/KviText.h"
#include "platform/headless/HeadlessControl.h"

int main(int argc, char** argv) {
    // The headless backend keeps a clock of its own for the tests; the program's is the
    // machine's, which the record summary measures the newest line against.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    plat::headless::SetLocalClock(now, static_cast<int>(local.tm_gmtoff / 60));
    std::vector<std::wstring> args;
    for (int k = 1; k < argc; ++k)
        args.push_back(FromUtf8(argv[k]));  // UTF-8 here, as the file names are
    return RunKvicheck(args, std::cout, std::cerr, std::cin);
}
#endif
