#pragma once
// The three operations of the option object that do real work. The COM object (TOption) only
// forwards to these; each returns the operation's Value.
#include <cstdint>

int32_t OptionInstall(int32_t hOption, int32_t hWnd, int32_t bSimulate);
int32_t OptionUninstall();
int32_t OptionCommandMessage(int32_t lMsgId, int32_t lParam, int32_t wParam);
