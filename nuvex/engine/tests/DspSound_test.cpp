#include "nuvex/engine/DspSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "nuvex/engine/FilterCatalogue.h"
#include "nuvex/engine/FirTables.h"

namespace nuvex {
namespace {

constexpr double Rate = 11025.0;
constexpr int32_t ToneBin = 186;

double BinHz(double bin)
{
    return bin * Rate / 2048.0;
}

class ListeningFilter : public ::testing::Test {
protected:
    ListeningFilter()
    {
        SetParamsDefaults(Params);
        Params.NcoStep = ToneBin * 16;
    }
    // Peak output over the last `measure` seconds of `seconds` of a tone of amplitude `a` at `hz`.
    double PeakOutput(double hz, double a, double seconds = 3.0, double measure = 0.5)
    {
        const int n = static_cast<int>(seconds * Rate), from = n - static_cast<int>(measure * Rate);
        double peak = 0.0;
        for (int t = 0; t < n; ++t) {
            const double y = Sound->Process(a * std::sin(2 * std::numbers::pi * hz * t / Rate));
            if (t >= from)
                peak = std::max(peak, std::abs(y));
        }
        return peak;
    }
    Nuvex_Params Params;
    std::unique_ptr<DspSound> Sound = std::make_unique<DspSound>(Params);
};

TEST_F(ListeningFilter, SilentBeforeAnySelection)
{
    EXPECT_EQ(Sound->Busy, 1);
    EXPECT_EQ(Sound->Mode, 0);
    EXPECT_EQ(PeakOutput(BinHz(ToneBin), 10000.0, 0.2, 0.2), 0.0);
}

TEST_F(ListeningFilter, UnknownRateStaysSilentUntilAValidSelection)
{
    Sound->SetFir(918, 79, FirTaps140);
    EXPECT_EQ(Sound->Busy, 1);
    EXPECT_EQ(Sound->Mode, 0);
    EXPECT_EQ(PeakOutput(BinHz(ToneBin), 10000.0, 0.5, 0.5), 0.0);
    Sound->SetFir(919, 79, FirTaps140);
    EXPECT_EQ(Sound->Mode, 919);
    EXPECT_GT(PeakOutput(BinHz(ToneBin), 10000.0, 1.0, 0.2), 4000.0);
}

TEST_F(ListeningFilter, TableThatDoesNotFitStaysSilent)
{
    Sound->SetFir(919, FirFilter::MaxTaps + 1, FirTaps10);
    EXPECT_EQ(Sound->Busy, 1);
    EXPECT_EQ(PeakOutput(BinHz(ToneBin), 10000.0, 0.5, 0.5), 0.0);
}

// Every filter code: a tone on the oscillator comes out at about half its amplitude (times the
// decimators' DC gain), and a tone beyond the filter's stop band edge is at least 40 dB down.
struct PathCase {
    int32_t Code;
    int32_t Mode;
    double StopHz; // offset from the tone well inside the stop band
};

class ListeningPaths : public ListeningFilter, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ListeningPaths, PassBandGainAndStopBand)
{
    Sound->SetFilterCode(GetParam().Code);
    EXPECT_EQ(Sound->Busy, 0);
    EXPECT_EQ(Sound->Mode, GetParam().Mode);
    const double a = 10000.0;
    const double pass = PeakOutput(BinHz(ToneBin), a);
    EXPECT_NEAR(pass, a / 2, 0.06 * a / 2);
    Sound->SetFilterCode(GetParam().Code);
    const double stop = PeakOutput(BinHz(ToneBin) + GetParam().StopHz, a);
    EXPECT_LT(stop, 0.01 * pass);
}

INSTANTIATE_TEST_SUITE_P(Codes, ListeningPaths,
                         ::testing::Values(PathCase{10, 306, 8}, PathCase{20, 306, 14}, PathCase{30, 306, 20},
                                           PathCase{70, 919, 45}, PathCase{140, 919, 90}, PathCase{280, 919, 180},
                                           PathCase{600, 2756, 380}, PathCase{1000, 11025, 620},
                                           PathCase{2000, 11025, 1200}, PathCase{3500, 11025, 1800},
                                           PathCase{101, DspSound::IirMode, 110}, PathCase{251, DspSound::IirMode, 260},
                                           PathCase{1001, DspSound::IirMode, 1000}),
                         [](const ::testing::TestParamInfo<PathCase>& i) { return std::to_string(i.param.Code); });

// On the 306.25 Hz path the baseband is held for 36 samples, but the output is re-modulated with the
// running phase on every sample.
TEST_F(ListeningFilter, HeldBasebandRemodulatedEverySample)
{
    Sound->SetFilterCode(20);
    int heldChanges = 0, outputChanges = 0;
    double lastHeld = Sound->HeldI, lastOut = 0.0;
    const int n = 36 * 200;
    for (int t = 0; t < n; ++t) {
        const double y = Sound->Process(8000.0 * std::sin(2 * std::numbers::pi * BinHz(ToneBin + 0.3) * t / Rate));
        heldChanges += Sound->HeldI != lastHeld;
        outputChanges += y != lastOut;
        lastHeld = Sound->HeldI, lastOut = y;
    }
    EXPECT_LE(heldChanges, n / 36);
    EXPECT_GE(heldChanges, n / 36 - 2);
    EXPECT_GE(outputChanges, n - n / 36);
}

// The band follows the main channel's step at once; the phase runs on from where it was.
TEST_F(ListeningFilter, FollowsTheMainStepWithoutPhaseJump)
{
    Sound->SetFilterCode(140);
    EXPECT_LT(PeakOutput(BinHz(200), 10000.0, 1.0, 0.2), 100.0);
    const int32_t before = Sound->Phase;
    Params.NcoStep = 200 * 16;
    Sound->Process(0.0);
    EXPECT_EQ(Sound->Phase, (before + 200 * 16) & 32767);
    EXPECT_NEAR(PeakOutput(BinHz(200), 10000.0, 1.0, 0.2), 5000.0, 300.0);
}

TEST_F(ListeningFilter, NewSelectionRestartsPhaseAndHeldValues)
{
    Sound->SetFilterCode(600);
    PeakOutput(BinHz(ToneBin), 10000.0, 0.3, 0.1);
    Sound->SetFilterCode(101);
    EXPECT_EQ(Sound->Phase, 0);
    EXPECT_EQ(Sound->HeldI, 0.0);
    EXPECT_EQ(Sound->HeldQ, 0.0);
    EXPECT_EQ(Sound->StageCount, (std::array<uint32_t, 4>{}));
}

} // namespace
} // namespace nuvex
