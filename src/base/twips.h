#pragma once
// Window geometry is given in twips. Qt's logical pixels are 1/96 inch whatever
// the screen (high-dpi screens scale them), so one pixel is 15 twips everywhere.
#include <cmath>

constexpr int TwipsPerPixel = 15;
inline int TwipsToPx(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }
inline int PxToTwips(int px) { return px * TwipsPerPixel; }
