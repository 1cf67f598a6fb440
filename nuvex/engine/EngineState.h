#pragma once
// State that belongs to the main window's unit but that the engine reads and writes between samples:
// the engine inputs (the window's switches, copied in by the application) and the main channel's
// globals (burst-filter length, main filter, phase-reset request, silence, envelope history).

#include <array>
#include <cstdint>

#include "nuvex/engine/FilterCatalogue.h"

namespace nuvex {

// The main window's switches as the engine sees them; the engine never reads the controls.
struct EngineInputs {
    int32_t AutoThresholdOn = 1;
    int32_t AfcOn = 1;
    int32_t AutoGoToMaxOn = 0;
    int32_t AfcLocalDeviationHz = 10;
    int32_t AfcGlobalDeviationHz = 300;
};

inline constexpr int EnvelopeHistorySize = 2048;
inline constexpr int EnvelopeHistoryInterval = 221; // samples per envelope history entry

struct MainGlobals {
    int32_t CwFilterTreshold = 175; // burst-filter integrator length of the main channel, samples
    int32_t FilterWidth = 140;      // main filter code, normalised
    EnvelopePathKind EnvelopePath = EnvelopePathKind::Path919;
    int32_t PhaseResetRequest = 1; // the next main envelope restarts its path's mixer phase
    double SilenceDots = 10.0;     // main channel's silence in dot lengths
    int32_t SpeedLimitsBusy = 0;   // ApplySpeedLimits re-entry guard
    int32_t ScanStartBin = 40;     // first bin of the scanner's window
    int32_t EnvelopeHistoryCounter = 0;
    std::array<double, EnvelopeHistorySize> EnvelopeHistory{};
};

} // namespace nuvex
