#pragma once
// The trend strip's picture: the view of the last half hour laid out in pixels, each thing of the
// history in its look (history/KviHistoryLook.h), as the record picture has it.
#include "platform/Widgets.h"
#include "ui/KviTrend.h"

// At 96 DPI, below the window's two panels.
constexpr int TREND_STRIP_HEIGHT = 126;

plat::TPicture TrendPicture(const TTrendView& view, int width, int height);
