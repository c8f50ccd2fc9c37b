#pragma once
// The trend strip's picture: the view of the last half hour laid out in pixels, in the record
// picture's colours (probe blue, block orange and hatched, fall-backs shaded red).
#include "platform/Widgets.h"
#include "ui/KviTrend.h"

// At 96 DPI, below the window's two panels.
constexpr int TREND_STRIP_HEIGHT = 126;

plat::TPicture TrendPicture(const TTrendView& view, int width, int height);
