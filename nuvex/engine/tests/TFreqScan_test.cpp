/*
 * Checks the multi-channel frequency scanner, first one rule at a time and then inside the whole
 * engine. A block's spectrum goes through ProcessSpectrum, which leaves the strongest peaks in
 * PeakBin and the bins given to the channels in ChannelBin; ProcessSample then feeds audio to the
 * channels that hold a bin. The Scanner fixture builds one TFreqScan around parameters, globals
 * and a recording host that a test can change or read. The parameterised suites call AddPeak,
 * AssignChannels and ScanGridRow directly, so a failure there points to a single rule.
 */
#include "nuvex/engine/TFreqScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "nuvex/engine/tests/EngineRig.h"
#include "nuvex/engine/tests/RecordingHost.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace nuvex {
namespace {

class ImageHost : public testing::RecordingHost {
public:
    void DrawScanImage(std::span<const int32_t, 5> bins, std::span<const double, 5> levels) override
    {
        // The spans only view the caller's data, so the values are copied to stay valid for checks
        // made after the call.
        Columns.push_back(
            {std::vector<int32_t>(bins.begin(), bins.end()), std::vector<double>(levels.begin(), levels.end())});
    }
    std::vector<std::pair<std::vector<int32_t>, std::vector<double>>> Columns;
};

class Scanner : public ::testing::Test {
protected:
    Scanner()
    {
        SetParamsDefaults(Params);
        Scan = std::make_unique<TFreqScan>(Params, Inputs, Globals, Host);
    }
    std::vector<int32_t> Peaks() const
    {
        std::vector<int32_t> v;
        // The list ends at its first entry that is not positive, so stale bins behind that entry
        // would go unnoticed here.
        for (int i = 0; i < ScanChannelCount && Scan->PeakBin[i] > 0; ++i)
            v.push_back(Scan->PeakBin[i]);
        return v;
    }
    // One block's peak-hold spectrum with the given (bin, value) points on a floor of zero.
    void Spectrum(const std::vector<std::pair<int, double>>& points)
    {
        // Points from an earlier call must not survive, so that Spectrum({}) is a block without
        // any signal.
        Peak.fill(0.0);
        for (const auto& [bin, value] : points)
            Peak[bin] = value;
        Scan->ProcessSpectrum(Peak);
    }
    std::vector<int32_t> Bins() const { return {Scan->ChannelBin.begin(), Scan->ChannelBin.end()}; }

    // Tests change Params and Globals after construction and expect the next call to see it, so
    // the scanner has to work on these objects, not on copies. They stand before Scan because
    // members are destroyed in reverse order: the scanner goes first, while what it refers to
    // still exists.
    Nuvex_Params Params;
    EngineInputs Inputs;
    MainGlobals Globals;
    ImageHost Host;
    std::unique_ptr<TFreqScan> Scan;
    std::array<double, FftLength> Peak{};
};

TEST_F(Scanner, StartsWithEveryChannelFree)
{
    EXPECT_EQ(Bins(), std::vector<int32_t>(5, FreeChannelBin));
    EXPECT_EQ(Scan->ImageWidth, -1);
    EXPECT_EQ(Scan->ImageHeight, -1);
}

struct PeakCase {
    std::string Name;
    std::vector<std::pair<int, double>> Added; // in scanning order
    std::vector<int32_t> Kept;                 // strongest first
};

class AddPeak : public Scanner, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(AddPeak, KeepsTheFiveStrongestSpacedPeaks)
{
    // Calling AddPeak directly leaves out the scan window and the squelch level, so only spacing
    // and strength decide.
    Scan->ClearPeaks();
    for (const auto& [bin, value] : GetParam().Added)
        Scan->AddPeak(bin, value);
    EXPECT_EQ(Peaks(), GetParam().Kept);
}

// Peaks fewer than nine bins apart compete for one place. In ReplacementChains 106 ousts 100 and
// 113 then ousts 106; 100 does not come back, although it is 13 bins from 113. In
// OnlyTheFiveStrongest the sixth peak, 100 with value 4, pushes out 50 with value 1 and lands
// third, behind the values 6 and 5.
INSTANTIATE_TEST_SUITE_P(
    Lists, AddPeak,
    ::testing::Values(PeakCase{"EqualNeighboursKeepTheFirst", {{100, 1.0}, {105, 1.0}}, {100}},
                      PeakCase{"LargerNeighbourReplaces", {{100, 1.0}, {106, 2.0}}, {106}},
                      PeakCase{"ReplacementChains", {{100, 1.0}, {106, 2.0}, {113, 3.0}}, {113}},
                      PeakCase{"NineBinsApartBothStay", {{100, 1.0}, {109, 2.0}}, {109, 100}},
                      PeakCase{"SmallerNeighbourDropped", {{100, 2.0}, {104, 1.0}, {120, 1.5}}, {100, 120}},
                      PeakCase{"OnlyTheFiveStrongest",
                               {{50, 1}, {60, 6}, {70, 3}, {80, 5}, {90, 2}, {100, 4}},
                               {60, 80, 100, 70, 90}},
                      PeakCase{"EqualValuesKeepTheEarlier",
                               {{50, 1}, {60, 1}, {70, 1}, {80, 1}, {90, 1}, {100, 1}},
                               {50, 60, 70, 80, 90}},
                      // A larger neighbour of the last peak replaces it even in a full list.
                      PeakCase{"LargerNeighbourReplacesInAFullList",
                               {{50, 5}, {60, 5}, {70, 5}, {80, 5}, {90, 5}, {95, 6}},
                               {95, 50, 60, 70, 80}}),
    [](const ::testing::TestParamInfo<PeakCase>& i) { return i.param.Name; });

TEST_F(Scanner, PlateauGivesItsFirstBinThenOneEveryNine)
{
    // All eleven values are equal, so 101 to 108 lose to the earlier 100. Bin 109 is nine away and
    // counts as a new peak, and 110 then loses to 109.
    std::vector<std::pair<int, double>> plateau;
    for (int k = 100; k <= 110; ++k)
        plateau.push_back({k, 0.5});
    Spectrum(plateau);
    EXPECT_EQ(Peaks(), (std::vector<int32_t>{100, 109}));
}

TEST_F(Scanner, PeaksMustRiseAboveTheSquelchLevelEvenWithSquelchOff)
{
    Params.SquelchEnabled = 0;
    Params.SquelchThreshold = 0.2;
    // Bin 100 lies exactly on the threshold and is rejected, so the comparison is strict; 0.21
    // passes.
    Spectrum({{100, 0.2}, {150, 0.21}, {200, 0.1}});
    EXPECT_EQ(Peaks(), (std::vector<int32_t>{150}));
}

TEST_F(Scanner, WindowStartsAtScanStartBinAndSpans297Bins)
{
    Globals.ScanStartBin = 100;
    // The window runs from 100 to 100 + 296 = 396, both ends included. The points outside it are
    // the strongest, so they would head the list if the window were ignored.
    Spectrum({{98, 1.0}, {100, 0.5}, {396, 0.4}, {398, 2.0}});
    EXPECT_EQ(Peaks(), (std::vector<int32_t>{100, 396}));
}

// A start bin from a damaged settings file still never looks outside the usable bins 32..558.
TEST_F(Scanner, WindowIsKeptInsideTheUsableBins)
{
    // From 500 an unlimited window would reach 796, and bin 600 with 2.0 would win over 558. From
    // -200 it would take in bin 20, which is likewise the strongest point of its block.
    Globals.ScanStartBin = 500;
    Spectrum({{558, 0.5}, {600, 2.0}});
    EXPECT_EQ(Peaks(), (std::vector<int32_t>{558}));
    Globals.ScanStartBin = -200;
    Spectrum({{20, 2.0}, {32, 0.5}, {90, 0.7}});
    EXPECT_EQ(Peaks(), (std::vector<int32_t>{90, 32}));
}

struct AssignCase {
    std::string Name;
    std::vector<int32_t> Old;   // channel bins before
    std::vector<int32_t> Peaks; // this block's peaks, strongest first
    std::vector<int32_t> New;   // channel bins after
};

class AssignChannels : public Scanner, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(AssignChannels, FollowsSignalsThenFillsFreeChannels)
{
    const auto& c = GetParam();
    // Old and New need one entry per channel. Peaks may be shorter: ClearPeaks has emptied the
    // list, so the places after the copied bins hold no peak.
    std::copy(c.Old.begin(), c.Old.end(), Scan->ChannelBin.begin());
    Scan->ClearPeaks();
    std::copy(c.Peaks.begin(), c.Peaks.end(), Scan->PeakBin.begin());
    Scan->AssignChannels();
    EXPECT_EQ(Bins(), c.New);
}

constexpr int32_t F = FreeChannelBin;

// A channel follows a peak up to eight bins away. Peak 208 is eight from both 200 and 216, and the
// lower channel gets it; 209 is nine from 200 but seven from 216, so channel 1 follows. In
// BusyChannelPreferredOverFree channel 4 follows 300 to 295, then 400, near no old bin, goes to
// channel 1, which just lost 150, and not to the free channel 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignChannels,
    ::testing::Values(AssignCase{"FirstPeaksGoToLowestFreeChannels", {F, F, F, F, F}, {300, 100}, {300, 100, F, F, F}},
                      AssignCase{"DriftOfEightIsFollowed", {200, 216, F, F, F}, {208}, {208, F, F, F, F}},
                      AssignCase{"JumpOfNineGoesToTheNearerChannel", {200, 216, F, F, F}, {209}, {F, 209, F, F, F}},
                      AssignCase{"JumpOfNineStillGivenBackInPassTwo", {200, F, F, F, F}, {209}, {209, F, F, F, F}},
                      AssignCase{"ChannelWithoutPeakBecomesFree", {200, 300, F, F, F}, {300}, {F, 300, F, F, F}},
                      // A channel that followed another signal is preferred over a free one.
                      AssignCase{"BusyChannelPreferredOverFree", {F, 150, F, F, 300}, {295, 400}, {F, 400, F, F, 295}},
                      AssignCase{"NewPeakTakesTheDroppedSignalsChannel",
                                 {100, 150, 200, 250, 300},
                                 {100, 150, 200, 250, 450},
                                 {100, 150, 200, 250, 450}}),
    [](const ::testing::TestParamInfo<AssignCase>& i) { return i.param.Name; });

TEST_F(Scanner, SixthSignalTakesOverWithoutMovingTheOthers)
{
    std::vector<std::pair<int, double>> six = {{60, 1.0}, {100, 0.9}, {140, 0.8}, {180, 0.7}, {220, 0.6}, {260, 0.5}};
    Spectrum(six);
    EXPECT_EQ(Bins(), (std::vector<int32_t>{60, 100, 140, 180, 220}));
    // At 0.75 bin 260 ranks fourth, ahead of 180, and 220 with 0.6 falls out of the five. Only the
    // channel that held 220 changes, because channel order does not follow strength.
    six[5].second = 0.75; // now stronger than the one at 220
    Spectrum(six);
    EXPECT_EQ(Bins(), (std::vector<int32_t>{60, 100, 140, 180, 260}));
    // The step must change together with the bin: channel 4, now on 260, needs 260 * 16 = 4160.
    for (int c = 0; c < ScanChannelCount; ++c)
        EXPECT_EQ(Scan->Channels[c].Step(), Scan->ChannelBin[c] * 16);
}

TEST_F(Scanner, OnlyBusyChannelsDecodeAndTheImageGetsAColumnEvery256Samples)
{
    Spectrum({{150, 1.0}});
    // The sine makes exactly 150 cycles in FftLength samples, which puts it on the centre of the
    // bin that channel 0 was given.
    for (int t = 0; t < 1024; ++t)
        Scan->ProcessSample(static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * 150 * t / FftLength)));
    EXPECT_GT(Scan->Channels[0].LastEnvelope, 0.0);
    for (int c = 1; c < ScanChannelCount; ++c)
        EXPECT_EQ(Scan->Channels[c].LastEnvelope, 0.0) << c;
    // 1024 samples / 256 per column = 4 columns.
    ASSERT_EQ(Host.Columns.size(), 4u);
    EXPECT_EQ(Host.Columns.back().first, (std::vector<int32_t>{150, F, F, F, F}));
    EXPECT_EQ(Host.Columns.back().second[0], Scan->Channels[0].LastEnvelope);
}

// A channel that loses its signal stops decoding but keeps its timing state for the next signal.
TEST_F(Scanner, FreedChannelKeepsItsTimingState)
{
    Spectrum({{150, 1.0}});
    TCwDecoder& ch = Scan->Channels[0];
    // Arbitrary, distinct values, so that a reset or a mix-up of any one of them shows in the
    // checks below.
    ch.DotLen() = 1234, ch.DashLen() = 3702, ch.Code = 5, ch.MarkLength = 77, ch.SpaceLength = 99;
    ch.KeyWasDown = 1, ch.WindowMax = 0.25, ch.ThresholdCounter = 42;
    Spectrum({});
    EXPECT_EQ(Scan->ChannelBin[0], F);
    // Loud input while the channel is free: if it still decoded, the mark and space counters would
    // move.
    for (int t = 0; t < 4096; ++t)
        Scan->ProcessSample(12000);
    // With every channel free again, the new signal goes to the lowest one, so channel 0 also has
    // to keep its state through a change of bin.
    Spectrum({{300, 1.0}});
    EXPECT_EQ(Scan->ChannelBin[0], 300);
    EXPECT_EQ(ch.DotLen(), 1234);
    EXPECT_EQ(ch.DashLen(), 3702);
    EXPECT_EQ(ch.Code, 5u);
    EXPECT_EQ(ch.MarkLength, 77);
    EXPECT_EQ(ch.SpaceLength, 99);
    EXPECT_EQ(ch.KeyWasDown, 1);
    EXPECT_EQ(ch.WindowMax, 0.25);
    EXPECT_EQ(ch.ThresholdCounter, 42);
}

TEST_F(Scanner, SettingsReachEveryChannel)
{
    Scan->SetFilter(2); // an older code, read as 3500
    Scan->SetIntegrator(70);
    for (const auto& ch : Scan->Channels) {
        EXPECT_EQ(ch.FilterWidth(), 3500);
        EXPECT_EQ(ch.IntegratorLength(), 70);
        EXPECT_EQ(ch.PhaseResetRequest(), 1);
    }
    // The speed limits apply to the scanner only when it is set to reuse them.
    Params.SpeedLocked = 1;
    Params.MinDotLen = 441, Params.MaxDotLen = 662;
    Scan->ApplySpeedLimits();
    // 2600 is far above the maximum of 662, so an unchanged value proves that the limits were
    // skipped; once they are reused, the length is cut to 662.
    EXPECT_EQ(Scan->Channels[0].DotLen(), 2600);
    Params.ReUseSpeedLimits = 1;
    Scan->ApplySpeedLimits();
    for (const auto& ch : Scan->Channels)
        EXPECT_EQ(ch.DotLen(), 662);
}

struct RowCase {
    int32_t Bin, Start, Row;
};

class GridRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(GridRow, EightBinsPerRowAndNothingOutsideTheGrid)
{
    EXPECT_EQ(ScanGridRow(GetParam().Bin, GetParam().Start), GetParam().Row);
}

// The row is (bin - start) / 8 rounded down: (186 - 40) / 8 gives 18, and 351 gives 38, the last
// row. Bins 39 and 33 need their own check, since integer division turns -1 / 8 and -7 / 8 into 0,
// which would look like a valid row.
INSTANTIATE_TEST_SUITE_P(Rows, GridRow,
                         ::testing::Values(RowCase{186, 40, 18}, RowCase{40, 40, 0}, RowCase{47, 40, 0},
                                           RowCase{48, 40, 1}, RowCase{351, 40, 38}, RowCase{352, 40, -1},
                                           RowCase{39, 40, -1}, RowCase{33, 40, -1}, RowCase{100, 248, -1}));

// The whole engine: three tones for the scanner, each into its own grid row, while the main channel
// decodes a fourth on its own bin.
TEST(ScannerInEngine, DecodesThreeTonesBesideTheMainChannel)
{
    testing::RigHost host;
    auto rig = std::make_unique<testing::EngineRig>(host);
    rig->Params.MultiChannelOn = 1;
    rig->Scanner.Start();
    const std::vector<std::pair<int, std::string>> tones = {
        {186, "MAIN PARIS"}, {80, "VVV ONE ALPHA"}, {120, "VVV TWO BRAVO"}, {300, "VVV SIX DELTA"}};
    std::vector<int32_t> sum;
    for (const auto& [bin, text] : tones) {
        testing::CwSignal s;
        // Centre frequency of the bin, for example about 1001.3 Hz for bin 186.
        s.ToneHz = bin * 11025.0 / 2048;
        s.Amplitude = 5000.0;
        const std::vector<int16_t> cw = testing::GenerateCw(text, s);
        // Texts differ in length, so the sum grows to the longest and is never cut by a shorter
        // one.
        sum.resize(std::max(sum.size(), cw.size()), 0);
        for (size_t i = 0; i < cw.size(); ++i)
            sum[i] += cw[i];
    }
    std::array<int16_t, FftLength> block{};
    for (size_t at = 0; at < sum.size(); at += FftLength) {
        block.fill(0);
        // The last block is rarely full; its rest stays at zero. Four tones of 5000 add up to at
        // most 20000, so the cast to 16 bits loses nothing.
        for (size_t i = 0; i < FftLength && at + i < sum.size(); ++i)
            block[i] = static_cast<int16_t>(sum[at + i]);
        ASSERT_TRUE(rig->Block.ProcessInputBlock(block, true));
    }
    EXPECT_EQ(host.MainText.substr(host.MainText.find_first_not_of(' ')).substr(0, 10), "main paris");
    // With a start bin of 40, the bins 80, 120 and 300 fall in rows 5, 10 and 32. The leading VVV
    // is not compared, so characters missed while a channel settles do no harm.
    for (const auto& [row, text] :
         std::vector<std::pair<int, std::string>>{{5, "one alpha"}, {10, "two bravo"}, {32, "six delta"}}) {
        ASSERT_TRUE(host.ScanRows.count(row)) << row;
        EXPECT_NE(host.ScanRows[row].find(text), std::string::npos) << row << ": " << host.ScanRows[row];
    }
}

} // namespace
} // namespace nuvex
