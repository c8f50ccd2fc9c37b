#pragma once
// The three operations of the option object that do real work. The COM object calls these
// inside its exception guard; they may throw our error types.
#include <cstdint>
#include <string>

// The two host menu items: the host menu, a comma, the item caption.
extern const wchar_t* const ABOUTDLG;
extern const wchar_t* const KVIDLG;

int32_t OptionInstall(int32_t hOption, int32_t hWnd, int32_t bSimulate);
int32_t OptionUninstall();
int32_t OptionCommandMessage(int32_t lMsgId, int32_t lParam, int32_t wParam);

// Whether COM may unload the library: nothing Install built is left (no installation, no
// window, no host object). Frees first the windows an Uninstall inside their own handlers
// left behind, if no handler runs now.
bool OptionCanUnload();

// Back to the load-time state: an Uninstall, the windows freed, and every setting, link and
// object of the option's state cleared. What a test starts from.
void OptionReset();

// At DLL detach: lets go of everything still held without tearing anything down, then clears
// the rest as OptionReset does.
void OptionAbandon();
