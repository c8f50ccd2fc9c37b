/*
 * Drives one option object through creation, Install, menu commands and Uninstall, passing each
 * call by name through option_. The result of the last Install or Uninstall call that went through
 * stays in lastValue_, and a 0 from Install is what marks the option installed. Finish closes the
 * session and writes out the cached memo lines.
 */
#include "HostSession.h"

#include <cstdio>
#include <fstream>

#include "HostApp.h"
#include "Operator.h"

namespace host {

bool THostSession::CreateOption(std::wstring& error) {
    if (option_.Created()) return true;
    return option_.Create(optionProgId, error);
}

bool THostSession::Install(bool simulate, bool noOwner, std::wstring& error) {
    if (!CreateOption(error)) return false;
    HWND owner = noOwner ? nullptr : App().MainWindow();
    // Window handles fit in 32 bits, also in 64-bit processes.
    auto hwnd = static_cast<int32_t>(reinterpret_cast<intptr_t>(owner));
    App().Log(L"host: Install(1, " + std::to_wstring(hwnd) + L", " +
              std::to_wstring(simulate ? 1 : 0) + L")");
    if (!option_.Call(L"Install", {1, hwnd, simulate ? 1 : 0}, lastValue_, error)) return false;
    App().Log(L"host: Install returned " + std::to_wstring(lastValue_));
    // A non-zero result still returns true, because the call itself worked; it leaves installed_
    // false, so Finish will not call Uninstall.
    installed_ = lastValue_ == 0;
    return true;
}

bool THostSession::Uninstall(std::wstring& error) {
    MemoLines();  // the window goes with the uninstall
    App().Log(L"host: Uninstall()");
    // Cleared before the call, so an Uninstall that fails is not tried a second time by Finish.
    installed_ = false;
    if (!option_.Call(L"Uninstall", {}, lastValue_, error)) return false;
    App().Log(L"host: Uninstall returned " + std::to_wstring(lastValue_));
    return true;
}

bool THostSession::Command(int32_t id, std::wstring& error) {
    // Kept local so that a menu command does not overwrite the Install or Uninstall result in
    // lastValue_.
    int32_t value = 0;
    App().Log(L"host: CommandMessage(" + std::to_wstring(id) + L", 0, 0)");
    if (option_.Call(L"CommandMessage", {id, 0, 0}, value, error)) return true;
    App().Log(L"host: " + error);
    return false;
}

void THostSession::Finish() {
    if (installed_) {
        std::wstring error;
        if (!Uninstall(error)) App().Log(L"host: " + error);
    }
    MemoLines();
    option_.Release();
    if (!memoOut.empty()) {
        std::ofstream out(ToUtf8(memoOut), std::ios::binary);
        for (const auto& line : memo_)
            out << ToUtf8(line) << "\n";
    }
}

const std::vector<std::wstring>& THostSession::MemoLines() {
    TProbeControls c = FindProbeControls();
    if (c.memo) memo_ = SplitLines(WindowText(c.memo));
    return memo_;
}

}  // namespace host
