#pragma once
// The host's side of the option's lifecycle: create it, Install, menu commands, Uninstall.
#include <cstdint>
#include <string>
#include <vector>

#include "HostScript.h"
#include "OptionClient.h"

namespace host {

// Exit statuses of the emulator.
enum TExitCode : int {
    EXIT_PASSED = 0,
    EXIT_FAILED = 1,
    EXIT_BAD_INPUT = 2,
    EXIT_NO_OPTION = 3,
    EXIT_NO_HOST = 4
};

class THostSession {
  public:
    std::wstring optionProgId = OPTION_PROGID;
    std::wstring memoOut;  // where the last memo text goes at the end; empty: nowhere

    bool CreateOption(std::wstring& error);
    bool Install(bool simulate, bool noOwner, std::wstring& error);
    bool Uninstall(std::wstring& error);
    // Uninstalls if installed and lets the option go; the memo goes to memoOut.
    void Finish();
    // False with `error` set when the call itself failed.
    bool Command(int32_t id, std::wstring& error);

    bool Installed() const { return installed_; }
    int32_t LastValue() const { return lastValue_; }
    // The probe window's memo lines, or the last ones seen once the window is gone.
    const std::vector<std::wstring>& MemoLines();

  private:
    TOptionClient option_;
    bool installed_ = false;
    int32_t lastValue_ = 0;
    std::vector<std::wstring> memo_;
};

// Runs a parsed script; returns the exit status. Failures are reported on stderr with the
// script's name and line.
int RunScript(THostSession& session, const std::vector<TStep>& steps, const std::string& name);

// The host object served to an in-process client created by ProgID, checked end to end.
int RunSelfTest();

}  // namespace host
