#pragma once
// The multi-channel scanner: after every block it picks the five strongest peaks of the peak-hold
// spectrum within a 297-bin window, keeps each of its five decoder channels on the signal it already
// follows, gives new peaks to the remaining channels, and runs every block sample through each
// channel that has a signal.

#include <array>
#include <cstdint>
#include <span>

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/EngineHost.h"
#include "nuvex/engine/EngineState.h"
#include "nuvex/engine/Fft.h"
#include "nuvex/engine/NuvexParams.h"

namespace nuvex {

inline constexpr int ScanChannelCount = 5;
inline constexpr int32_t ScanWindowBins = 297;
inline constexpr int32_t FreeChannelBin = -3000;
inline constexpr int32_t ScanPeakSpacing = 9; // peaks closer than this in bins count as one signal
inline constexpr int ScanImageBins = 590;
inline constexpr int ScanGridRowCount = 39;
inline constexpr int32_t ScanGridBinsPerRow = 8;
inline constexpr int ScanImageInterval = 256; // samples per scan-image column

// Row of the multi-channel grid for a channel at `bin`, or -1 when the row lies outside the grid
// (the text is then dropped rather than written past the grid).
int ScanGridRow(int32_t bin, int32_t scanStartBin);

class TFreqScan {
public:
    // The channels read the speed-lock switches and threshold floor from `params` and report their
    // text through `host`; the scan window starts at globals.ScanStartBin.
    TFreqScan(const Nuvex_Params& params, const EngineInputs& inputs, const MainGlobals& globals, EngineHost& host);
    TFreqScan(const TFreqScan&) = delete;
    TFreqScan& operator=(const TFreqScan&) = delete;

    // Once per block, with the peak-hold spectrum of that block.
    void ProcessSpectrum(std::span<const double, FftLength> spectrumPeak);
    // Once per block sample.
    void ProcessSample(int16_t sample);
    void SetFilter(int32_t code);
    void SetIntegrator(int32_t length);
    // The main speed limits, when the scanner is set to reuse them.
    void ApplySpeedLimits();
    void Start();

    void ClearPeaks();
    void AddPeak(int32_t bin, double value);
    void AssignChannels();

    std::array<TCwDecoder, ScanChannelCount> Channels;
    std::array<uint8_t, ScanImageBins> ImageRowRed{};
    std::array<uint8_t, ScanImageBins> ImageRowGreen{};
    std::array<uint8_t, ScanImageBins> ImageRowBlue{};
    double HueBase = 0.7;
    double HueSlope = -0.9;
    double SaturationBase = 0.3;
    double SaturationSlope = 0.69;
    double LightnessBase = 0.35;
    double LightnessSlope = 0.3;
    int32_t ImageWidth = -1;
    int32_t ImageHeight = -1;
    std::array<int32_t, ScanChannelCount + 1> PeakBin{}; // strongest first; the last slot is spare
    std::array<double, ScanChannelCount + 1> PeakValue{};
    int32_t LastPeakBin = 0;
    double LastPeakValue = 0.0;
    std::array<int32_t, ScanChannelCount> ChannelBin{};
    uint32_t SampleCounter = 0; // only its low eight bits are used, so it may wrap

private:
    void DrawImage();

    const Nuvex_Params& ParamsRec;
    const MainGlobals& Globals;
    EngineHost& Host;
};

} // namespace nuvex
