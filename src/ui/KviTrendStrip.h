#pragma once
// The trend strip's picture: the view of the last half hour laid out in pixels, in the history's
// colours (history/KviScale.h), as the record picture has them.
#include "platform/Widgets.h"
#include "ui/KviTrend.h"

// At 96 DPI, below the window's two panels.
constexpr int TREND_STRIP_HEIGHT = 126;

plat::TPicture TrendPicture(const TTrendView& view, int width, int height);
