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

// Releases what the option still holds when the library unloads.
void OptionUnload();
