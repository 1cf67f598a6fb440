#pragma once
// The two level scales of the displays and the display state the pointer handlers share.
#include <cstdint>
#include <string>

namespace nuvex {

// Row of a level in a box of `height` pixels (0 = top): linear, or logarithmic over 50 dB.
int LevelToRow(double level, int height, int32_t logarithmic);
// The level a row stands for (never below 0).
double RowToLevel(int row, int height, int32_t logarithmic);

// A bin's frequency for status panel 2: whole hertz followed by " Hz".
std::string HzText(int32_t bin);

extern int32_t OscDisplayIndex;
extern int32_t SpectrumOriginX;
extern int32_t ScaleRedrawRequest;
extern int32_t PanStartX;
extern int32_t LeftButtonHeld;
extern int32_t WheelFocusTaken;
// Brings this unit's globals back to their values at the program's start, so that one process
// can bring up one window after another (the tests do).
void ResetDisplayState();

} // namespace nuvex
