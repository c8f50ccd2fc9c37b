#pragma once
// Resource ids shared by the option's resource script and the win32 toolkit backend. Plain
// defines: the resource compiler reads this file too.

// The program icon of the option's windows (16, 32 and 48 pixels).
#define KVI_IDI_PROGRAM 101
