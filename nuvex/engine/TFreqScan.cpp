#include "nuvex/engine/TFreqScan.h"

#include <algorithm>
#include <cstdlib>

#include "nuvex/engine/RxBlock.h"

namespace nuvex {

namespace {
constexpr int32_t NoDistance = 10000; // larger than any distance between two usable bins
constexpr int32_t TakenBin = 100000;  // marks a channel already given a peak in this assignment
constexpr int32_t UsedPeak = -1000;
constexpr int32_t TakenLimit = 1000; // channels at or above this were taken in this assignment

// Channel c's distance to `peak` is the smallest so far among the channels `eligible` accepts.
template <typename Eligible>
int NearestChannel(int32_t peak, const std::array<int32_t, ScanChannelCount>& old, Eligible eligible, int32_t& distance)
{
    int best = -1;
    distance = NoDistance;
    for (int c = 0; c < ScanChannelCount; ++c) {
        const int32_t d = std::abs(peak - old[c]);
        if (eligible(old[c]) && d < distance)
            best = c, distance = d;
    }
    return best;
}
} // namespace

int ScanGridRow(int32_t bin, int32_t scanStartBin)
{
    const int32_t row = (bin - scanStartBin) / ScanGridBinsPerRow; // toward zero, as the grid maps it
    if (bin < scanStartBin || row >= ScanGridRowCount)
        return -1;
    return row;
}

TFreqScan::TFreqScan(const Nuvex_Params& params, const EngineInputs& inputs, const MainGlobals& globals,
                     EngineHost& host)
    : Channels{{{params, inputs, host, 0},
                {params, inputs, host, 1},
                {params, inputs, host, 2},
                {params, inputs, host, 3},
                {params, inputs, host, 4}}},
      ParamsRec(params), Globals(globals), Host(host)
{
    ChannelBin.fill(FreeChannelBin);
    ClearPeaks();
}

void TFreqScan::ClearPeaks()
{
    for (int i = 0; i <= ScanChannelCount; ++i) {
        PeakBin[i] = -100;
        PeakValue[i] = -1.0 - i;
    }
    LastPeakBin = -1000;
    LastPeakValue = 1000.0;
}

void TFreqScan::AddPeak(int32_t bin, double value)
{
    if (bin - LastPeakBin < ScanPeakSpacing) {
        // Too close to the peak added last: only the larger of the two stays in the list.
        if (!(value > LastPeakValue))
            return;
        const auto last = std::find(PeakBin.begin(), PeakBin.begin() + ScanChannelCount, LastPeakBin);
        if (last == PeakBin.begin() + ScanChannelCount)
            return;
        const auto i = last - PeakBin.begin();
        std::copy(PeakBin.begin() + i + 1, PeakBin.end(), PeakBin.begin() + i);
        std::copy(PeakValue.begin() + i + 1, PeakValue.end(), PeakValue.begin() + i);
    }
    if (!(value > PeakValue[ScanChannelCount - 1]))
        return;
    int i = 0;
    while (!(value > PeakValue[i]))
        ++i;
    std::copy_backward(PeakBin.begin() + i, PeakBin.begin() + ScanChannelCount - 1, PeakBin.begin() + ScanChannelCount);
    std::copy_backward(PeakValue.begin() + i, PeakValue.begin() + ScanChannelCount - 1,
                       PeakValue.begin() + ScanChannelCount);
    PeakBin[i] = bin;
    PeakValue[i] = value;
    LastPeakBin = bin;
    LastPeakValue = value;
}

void TFreqScan::AssignChannels()
{
    std::array<int32_t, ScanChannelCount> peak;
    std::copy(PeakBin.begin(), PeakBin.begin() + ScanChannelCount, peak.begin());
    std::array<int32_t, ScanChannelCount> old = ChannelBin;
    ChannelBin.fill(FreeChannelBin);
    const auto give = [&](int c, int j) {
        ChannelBin[c] = peak[j];
        old[c] = TakenBin;
        peak[j] = UsedPeak;
    };
    // First keep channels on signals that moved less than the peak spacing...
    for (int j = 0; j < ScanChannelCount; ++j) {
        if (peak[j] <= 0)
            continue;
        int32_t d;
        const int c = NearestChannel(
            peak[j], old, [](int32_t) { return true; }, d);
        if (c >= 0 && d < ScanPeakSpacing)
            give(c, j);
    }
    // ...then give the other peaks to the nearest channels still untaken (free ones last, being far).
    for (int j = 0; j < ScanChannelCount; ++j) {
        if (peak[j] <= 0)
            continue;
        int32_t d;
        const int c = NearestChannel(
            peak[j], old, [](int32_t o) { return o < TakenLimit; }, d);
        if (c >= 0)
            give(c, j);
    }
}

void TFreqScan::ProcessSpectrum(std::span<const double, FftLength> spectrumPeak)
{
    ClearPeaks();
    // The window is kept inside the usable bins, whatever ScanStartBin was loaded as.
    const int32_t first = std::max(Globals.ScanStartBin, FirstUsableBin);
    const int32_t last = std::min(Globals.ScanStartBin + ScanWindowBins - 1, LastUsableBin);
    for (int32_t k = first; k <= last; ++k) {
        const double v = spectrumPeak[k];
        if (v > ParamsRec.SquelchThreshold && v >= spectrumPeak[k - 1] && v >= spectrumPeak[k + 1])
            AddPeak(k, v);
    }
    AssignChannels();
    for (int c = 0; c < ScanChannelCount; ++c)
        if (ChannelBin[c] > 0)
            Channels[c].SetFrequencyBin(ChannelBin[c]);
}

void TFreqScan::ProcessSample(int16_t sample)
{
    for (int c = 0; c < ScanChannelCount; ++c)
        if (ChannelBin[c] > 0)
            Channels[c].ProcessSample(sample);
    if ((++SampleCounter & (ScanImageInterval - 1)) == 0)
        DrawImage();
}

void TFreqScan::DrawImage()
{
    std::array<double, ScanChannelCount> levels;
    for (int c = 0; c < ScanChannelCount; ++c)
        levels[c] = Channels[c].LastEnvelope;
    Host.DrawScanImage(ChannelBin, levels);
}

void TFreqScan::SetFilter(int32_t code)
{
    for (auto& channel : Channels)
        channel.SetFilter(code);
}

void TFreqScan::SetIntegrator(int32_t length)
{
    for (auto& channel : Channels)
        channel.SetIntegrator(length);
}

void TFreqScan::ApplySpeedLimits()
{
    if (!ParamsRec.SpeedLocked || !ParamsRec.ReUseSpeedLimits)
        return;
    for (auto& channel : Channels)
        channel.ClampToSpeedLimits();
}

void TFreqScan::Start()
{
    for (int c = 0; c < ScanChannelCount; ++c)
        Channels[c].Start(c);
}

} // namespace nuvex
