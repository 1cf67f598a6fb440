#pragma once
// The main window's operations on its decoder channel: filter, burst-filter and speed-limit selection
// with their captions, check marks and panels, and the speed display. `mainChannel` must be the
// main-role TCwDecoder; the window effects go through its EngineHost.

#include <cstdint>
#include <span>

#include "nuvex/engine/CwDecoder.h"

namespace nuvex {

// Normalises the code, stores it in MainGlobals::FilterWidth, shows caption, radio check and panel 0,
// attaches the table and picks the envelope path (the paths' phases and counters are kept), then
// lets the scanner follow.
void SelectMainFilter(TCwDecoder& mainChannel, int32_t code);

// One speed of the burst filter menu: the radio item and its caption.
struct BurstFilterItem {
    int32_t Lpm;
    const char* RadioItem;
    const char* ItemCaption;
};

// The thirteen speeds of the burst filter menu, 5 to 5000 LPM.
std::span<const BurstFilterItem> BurstFilterItems();

// Integrator length for a speed in LPM; shows the speed that length stands for.
void SelectBurstFilter(TCwDecoder& mainChannel, int32_t lpm);

// The burst filter menu's caption and status panel 1 show the speed the integrator length stands
// for; returns that speed.
int32_t ShowBurstFilterSpeed(TCwDecoder& mainChannel);

// Checks the burst filter menu's item of that speed, when it has one.
void CheckBurstFilterItem(TCwDecoder& mainChannel, int32_t lpm);

// Order-free pair of speed limits in LPM (clamped to 5..3000 like the window's up-downs).
void ApplySpeedLimits(TCwDecoder& mainChannel, int32_t a, int32_t b);

// Panels 4 and 5 from the main channel's estimates.
void RefreshSpeedDisplay(TCwDecoder& mainChannel);

// The speed that the estimates stand for, in words per minute (reference word of 50 units).
double EstimatedWpm(const TCwDecoder& mainChannel);

} // namespace nuvex
