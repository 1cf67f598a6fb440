/*
 * Drives the receiver one audio block at a time and checks what a block does to the spectrum, the
 * tuning, the squelch, the display and the listening output. A fixture joins a recording host to a
 * complete engine rig; tests either feed generated audio through ProcessInputBlock or write the
 * peak spectrum directly and call a tuning step. The order inside a block matters: AFC and
 * go-to-max read the spectrum of the block before, then drawing may pump messages, and the squelch
 * is decided after that. State carries over from block to block, so many expected values depend on
 * how many blocks ran earlier.
 */
#include "nuvex/engine/RxBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "nuvex/engine/tests/EngineRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace nuvex {
namespace {

using Block = std::array<int16_t, FftLength>;

// Calls keeps the window and rig requests in order, so a test can compare whole sequences, and
// Samples collects the listening output. A test steers the engine through OnPump, which runs in
// the middle of a block, and TuneResult, the answer to a retune request.
class BlockHost : public testing::RigHost {
public:
    void DrawSpectrum() override { Calls.push_back("draw"); }
    void ProcessMessages() override
    {
        // Logged before the handler runs, so anything the handler causes comes after "pump" in the
        // log.
        Calls.push_back("pump");
        if (OnPump)
            OnPump();
    }
    int TuneToTxFreq(int rig, int mode) override
    {
        Calls.push_back("tune " + std::to_string(rig) + " " + std::to_string(mode));
        return TuneResult;
    }
    void StartRigTuning(int mode) override { Calls.push_back("rig tuning " + std::to_string(mode)); }
    void ShowMessage(std::string_view text, std::string_view caption) override
    {
        Calls.push_back(std::string(caption) + ": " + std::string(text));
    }
    void PutSample(int16_t sample) override { Samples.push_back(sample); }

    std::function<void()> OnPump;
    int TuneResult = 0;
    std::vector<std::string> Calls;
    std::vector<int16_t> Samples;
};

// A tone whose frequency (in bins) may change from block to block without a phase jump.
class ToneSource {
public:
    Block Next(double bin, double amplitude)
    {
        Block b;
        for (auto& s : b) {
            // The amplitude must stay within the range of int16_t, as nothing limits it here.
            s = static_cast<int16_t>(std::lround(amplitude * std::sin(Phase)));
            // One block advances the phase by bin whole turns, so a tone on bin 100 makes 100
            // cycles per block. Fractional bins work too, because the phase carries over to the
            // next call.
            Phase += 2 * std::numbers::pi * bin / FftLength;
        }
        return b;
    }

private:
    double Phase = 0.0;
};

class BlockProcessing : public ::testing::Test {
protected:
    BlockProcessing() : Rig(std::make_unique<testing::EngineRig>(Host)) {}
    RxBlock& B() { return Rig->Block; }
    Nuvex_Params& P() { return Rig->Params; }
    // The ASSERT leaves this helper but not the calling test, which goes on after a refused block.
    // Blocks count as coming from a file by default, so they are drawn and pump messages whatever
    // the backlog.
    void Run(const Block& b, bool fromFile = true) { ASSERT_TRUE(B().ProcessInputBlock(b, fromFile)); }
    // A peak-hold spectrum of zeros with the given points, for the tuning operations.
    void Peaks(const std::vector<std::pair<int, double>>& points)
    {
        // The peak spectrum is written directly, bypassing the FFT, so a search sees exactly the
        // listed points against zeros.
        B().SpectrumPeak.fill(0.0);
        for (const auto& [bin, v] : points)
            B().SpectrumPeak[bin] = v;
    }

    // Host must be declared before Rig: members are built in this order and destroyed in reverse,
    // so the host exists for as long as the rig that calls it.
    BlockHost Host;
    std::unique_ptr<testing::EngineRig> Rig;
    ToneSource Tone;
    const Block Silence{};
};

TEST_F(BlockProcessing, AveragesAndHoldsTheSpectrumOfASteadyTone)
{
    Rig->Inputs.AfcOn = 0;
    // 16384 on bin 100 reads 16384 * 1024 / 2^23 = 2.0.
    const double m = 2.0;
    double avg = 0.0, peak = 0.0;
    for (int i = 0; i < 6; ++i) {
        Run(Tone.Next(100, 16384));
        // The new magnitude counts twice against the old average once, and the peak falls by 5
        // percent per block unless the average is higher. With m = 2.0 the average goes 1.333,
        // 1.778, 1.926, and the peak rises with it.
        avg = (2 * m + avg) / 3;
        peak = std::max(peak * 0.95, avg);
        EXPECT_NEAR(B().SpectrumAverage[100], avg, 1e-4) << i; // samples rounded to integers
        EXPECT_NEAR(B().SpectrumPeak[100], peak, 1e-4) << i;
    }
    EXPECT_LT(B().SpectrumAverage[110], 1e-3);
    for (int i = 0; i < 3; ++i) {
        Run(Silence);
        // With a magnitude of zero the average drops to a third per block, faster than the peak's
        // 0.95, so the peak is now pure decay.
        avg /= 3, peak *= 0.95;
        EXPECT_NEAR(B().SpectrumAverage[100], avg, 1e-4);
        EXPECT_NEAR(B().SpectrumPeak[100], peak, 1e-4);
    }
    EXPECT_EQ(B().SpectrumAverage[100 + 20], 0.0); // exactly 0 below the power cut
}

TEST_F(BlockProcessing, KeepsOnlyTheUsableBins)
{
    Rig->Inputs.AfcOn = 0;
    // Both bins lie outside the usable range of 32 to 558, one on each side.
    for (const double bin : {20.0, 600.0}) {
        Run(Tone.Next(bin, 16384));
        EXPECT_EQ(B().SpectrumAverage[static_cast<int>(bin)], 0.0);
        EXPECT_EQ(B().SpectrumPeak[static_cast<int>(bin)], 0.0);
    }
    // The raw FFT of the last block still has strong energy at bin 600, so the zeros above come
    // from the range limit and not from a missing signal.
    EXPECT_GT(B().FftRe[600] * B().FftRe[600] + B().FftIm[600] * B().FftIm[600], 1e12);
}

TEST_F(BlockProcessing, PeakFreezeHoldsTwoBlocksThenRaisesAgain)
{
    Rig->Inputs.AfcOn = 0;
    Run(Tone.Next(100, 16384));
    const double held = B().SpectrumPeak[100];
    // While frozen, the peak decays but is not raised. The averages climb to 1.778 and 1.926 while
    // the peak falls from 1.333 to 1.267 and 1.203; the third block then lifts it to the average,
    // about 1.975.
    B().PeakFreeze = 2;
    Run(Tone.Next(100, 16384));
    EXPECT_NEAR(B().SpectrumPeak[100], held * 0.95, 1e-9);
    Run(Tone.Next(100, 16384));
    EXPECT_NEAR(B().SpectrumPeak[100], held * 0.95 * 0.95, 1e-9);
    EXPECT_EQ(B().PeakFreeze, 0);
    Run(Tone.Next(100, 16384));
    EXPECT_NEAR(B().SpectrumPeak[100], B().SpectrumAverage[100], 1e-12);
}

TEST_F(BlockProcessing, AfcHoldSkipsTwoSteps)
{
    for (int i = 0; i < 3; ++i)
        Run(Tone.Next(188, 16384));
    // The first blocks have already pulled the receiver to the tone, so it is put back by hand.
    // The peak at 188 remains and would move it again at once if the hold did not count.
    P().RxBin = P().AfcBaseBin = 186;
    B().AfcHold = 2;
    Run(Tone.Next(188, 16384));
    Run(Tone.Next(188, 16384));
    EXPECT_EQ(P().RxBin, 186);
    EXPECT_EQ(B().AfcHold, 0);
    Run(Tone.Next(188, 16384));
    EXPECT_EQ(P().RxBin, 188);
    EXPECT_EQ(P().NcoStep, 188 * 16);
}

// A tone 15 Hz above the channel is caught in steps of the local deviation, followed as it drifts,
// and let go at the global deviation from the base bin.
TEST_F(BlockProcessing, AfcFollowsADriftingToneWithinTheGlobalWindow)
{
    // 15 Hz are about 2.79 bins, so the tone sits at 188.79 and the nearest bin is 189. The first
    // block finds no earlier spectrum to tune on, and the local limit then takes more than one
    // step to get there.
    double bin = 186 + 15.0 * FftLength / 11025.0;
    for (int i = 0; i < 4; ++i)
        Run(Tone.Next(bin, 12000));
    EXPECT_EQ(P().RxBin, 189);
    for (int i = 0; i < 60; ++i) {
        bin += 0.5;
        Run(Tone.Next(bin, 12000));
        // The tolerance leaves room for lag: AFC works on the spectrum of the block before, and
        // that spectrum is averaged and held.
        EXPECT_NEAR(P().RxBin, bin, 2.5) << i;
    }
    for (int i = 0; i < 60; ++i)
        Run(Tone.Next(bin += 0.5, 12000));
    // The base bin does not follow the tone, which keeps the global window in place. The tone ends
    // near 248.8 while the receiver stops at 242.
    EXPECT_EQ(P().AfcBaseBin, 186);
    EXPECT_EQ(P().RxBin, 186 + 56); // 300 Hz are 56 bins
}

struct AfcCase {
    std::string Name;
    int32_t RxBin, BaseBin, LocalHz, GlobalHz;
    std::vector<std::pair<int, double>> Peaks;
    int32_t Expected;
};

class AfcStep : public BlockProcessing, public ::testing::WithParamInterface<AfcCase> {};

TEST_P(AfcStep, SearchesTheLocalWindowInsideTheGlobalOne)
{
    const AfcCase& c = GetParam();
    P().RxBin = c.RxBin, P().AfcBaseBin = c.BaseBin;
    Rig->Inputs.AfcLocalDeviationHz = c.LocalHz, Rig->Inputs.AfcGlobalDeviationHz = c.GlobalHz;
    Peaks(c.Peaks);
    // The step is called without a block, so the spectrum from Peaks is exactly what it searches.
    B().AfcStep();
    EXPECT_EQ(P().RxBin, c.Expected);
    // The oscillator step is written even when the bin stays: a receiver left at 300 must end with
    // 300 * 16 = 4800.
    EXPECT_EQ(P().NcoStep, c.Expected * 16);
    EXPECT_EQ(P().AfcBaseBin, c.BaseBin);
}

std::vector<std::pair<int, double>> Ramp()
{
    std::vector<std::pair<int, double>> r;
    // Strength rises with the bin, so the winner is the highest bin the search may reach, which
    // makes the upper edge of the window visible.
    for (int k = 32; k <= 558; ++k)
        r.push_back({k, k * 1e-3});
    return r;
}

// Hz limits become whole bins: 10 Hz are 1.86 and count as 2, 5 Hz are 0.93 and count as 1. In
// LowEdgeOfTheUsableBins, 27 Hz are 5 bins, so the window 28 to 38 is cut to start at 32 and
// misses the stronger bin 39. In NarrowedLimitTouchingTheTone the windows 186 to 190 and 184 to
// 188 share 186 to 188, so 187 wins. LoadedBinsOutOfRange pulls 5000 to 558, while the stored base
// stays -50.
INSTANTIATE_TEST_SUITE_P(
    Windows, AfcStep,
    ::testing::Values(AfcCase{"StrongestInLocalWindow", 186, 186, 10, 300, {{187, 0.2}, {188, 0.5}, {189, 0.9}}, 188},
                      AfcCase{"TiesKeepTheCurrentBin", 186, 186, 10, 300, {{185, 0.5}, {186, 0.5}, {187, 0.5}}, 186},
                      AfcCase{"TiesKeepTheLowerCandidate", 186, 186, 10, 300, {{185, 0.5}, {187, 0.5}}, 185},
                      AfcCase{"LowEdgeOfTheUsableBins", 33, 60, 27, 300, {{32, 0.5}, {39, 1.0}}, 32},
                      AfcCase{"GlobalDeviationOfOneBin", 100, 100, 10, 5, Ramp(), 101},
                      AfcCase{"HighEdgeOfTheUsableBins", 556, 550, 10, 300, Ramp(), 558},
                      // A tone outside its global window (the limit was narrowed, or the tone moved by hand) stays
                      // where it is: the windows do not meet, so nothing pulls the receiver off its signal.
                      AfcCase{"ToneAboveTheGlobalWindow", 300, 186, 10, 300, {{241, 0.5}, {299, 0.1}}, 300},
                      AfcCase{"ToneBelowTheGlobalWindow", 60, 186, 10, 300, {{131, 0.5}}, 60},
                      AfcCase{"NarrowedLimitKeepsTheSignal", 200, 186, 10, 5, {{187, 0.5}, {200, 0.9}}, 200},
                      AfcCase{"NarrowedLimitTouchingTheTone", 188, 186, 10, 10, {{187, 0.5}, {188, 0.4}}, 187},
                      AfcCase{"LoadedBinsOutOfRange", 5000, -50, 10, 300, {{35, 0.9}, {87, 0.5}}, 558}),
    [](const ::testing::TestParamInfo<AfcCase>& i) { return i.param.Name; });

struct GoToMaxCase {
    std::string Name;
    int32_t RxBin;
    int32_t Squelch;
    std::vector<std::pair<int, double>> Peaks;
    int32_t ExpectedBin; // RxBin and AfcBaseBin afterwards
    int32_t ExpectedBase;
};

class GoToMax : public BlockProcessing, public ::testing::WithParamInterface<GoToMaxCase> {};

TEST_P(GoToMax, PicksTheStrongestBin)
{
    const GoToMaxCase& c = GetParam();
    // 77 and 1 are markers: if they are still there after the click, the base bin and the
    // oscillator step were not written.
    P().RxBin = c.RxBin, P().AfcBaseBin = 77, P().NcoStep = 1;
    P().SquelchEnabled = c.Squelch, P().SquelchThreshold = 0.4;
    Rig->Globals.SilenceDots = 9.0;
    Peaks(c.Peaks);
    B().GoToMaxButtonClick();
    // The silence count is cleared even when the squelch rejects the peak and nothing is tuned.
    EXPECT_EQ(Rig->Globals.SilenceDots, 0.0);
    EXPECT_EQ(P().RxBin, c.ExpectedBin);
    EXPECT_EQ(P().AfcBaseBin, c.ExpectedBase);
    // An expected base of 77 means the peak was refused, so the step must still be the marker 1.
    // Otherwise it follows the bin, also when the bin itself did not change.
    EXPECT_EQ(P().NcoStep, c.ExpectedBase == 77 ? 1 : c.ExpectedBin * 16);
    EXPECT_TRUE(Host.Calls.empty()); // no rig retune while rig tuning is off
}

// Equal peaks keep the current bin if it is among them, otherwise the lower one. The squelch level
// itself still passes: 0.4 is taken and 0.39 refused. Bins 31 and 559 lie just outside the usable
// range, so their 9.0 loses to 0.1 on bin 200.
INSTANTIATE_TEST_SUITE_P(
    Spectra, GoToMax,
    ::testing::Values(GoToMaxCase{"Strongest", 186, 0, {{100, 0.5}, {300, 0.9}, {400, 0.7}}, 300, 300},
                      GoToMaxCase{"TieKeepsTheEarlier", 186, 0, {{150, 0.9}, {250, 0.9}}, 150, 150},
                      GoToMaxCase{"TieKeepsTheCurrent", 250, 0, {{150, 0.9}, {250, 0.9}}, 250, 250},
                      GoToMaxCase{"FlatKeepsTheBinButSetsTheBase", 186, 0, {}, 186, 186},
                      GoToMaxCase{"OnlyUsableBins", 186, 0, {{31, 9.0}, {559, 9.0}, {200, 0.1}}, 200, 200},
                      GoToMaxCase{"SquelchedPeakChangesNothing", 186, 1, {{300, 0.39}}, 186, 77},
                      GoToMaxCase{"PeakAtTheSquelchLevelIsTaken", 186, 1, {{300, 0.4}}, 300, 300},
                      GoToMaxCase{"LoadedBinOutOfRange", 9000, 0, {{558, 0.5}}, 558, 558}),
    [](const ::testing::TestParamInfo<GoToMaxCase>& i) { return i.param.Name; });

TEST_F(BlockProcessing, GoToMaxRetunesTheRig)
{
    P().TuneRig = 2, P().RigNumber = 1;
    Peaks({{300, 0.9}});
    B().GoToMaxButtonClick();
    // The logged numbers are RigNumber and then TuneRig. TuneResult is 0 here, and rig tuning
    // stays on.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"tune 1 2"}));
    EXPECT_EQ(B().PeakDrawHold, 3);
    EXPECT_EQ(P().TuneRig, 2);
}

TEST_F(BlockProcessing, UnsupportedRigSwitchesRigTuningOff)
{
    P().TuneRig = 1, P().RigNumber = 2;
    // This answer makes the engine report an unsupported command set, after which it stops rig
    // tuning and clears TuneRig, so later retunes are not tried.
    Host.TuneResult = 20;
    Peaks({{300, 0.9}});
    B().GoToMaxButtonClick();
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{
                              "tune 2 1", "OmniRig Error: The RIG command set is not supported! Ask developer ...",
                              "rig tuning 0"}));
    EXPECT_EQ(P().TuneRig, 0);
}

TEST_F(BlockProcessing, AutomaticGoToMaxAfterEightDotsOfSilence)
{
    Rig->Inputs.AfcOn = 0;
    Run(Tone.Next(300, 12000));
    // Processing a block changes the silence count itself, so it is set again before each step.
    // The comparison is strict: 8.0 does nothing and 8.01 tunes.
    Rig->Globals.SilenceDots = 8.5;
    Run(Tone.Next(300, 12000));
    EXPECT_EQ(P().RxBin, 186); // switched off
    Rig->Inputs.AutoGoToMaxOn = 1;
    Rig->Globals.SilenceDots = 8.0; // not above 8
    Run(Tone.Next(300, 12000));
    EXPECT_EQ(P().RxBin, 186);
    Rig->Globals.SilenceDots = 8.01;
    Run(Tone.Next(300, 12000));
    EXPECT_EQ(P().RxBin, 300);
    EXPECT_EQ(P().AfcBaseBin, 300);
}

// Noise alone keeps the gate shut: nothing is decoded and the silence count runs up at 0.2 per
// sample. A signal on the channel's bin opens it again.
TEST_F(BlockProcessing, SquelchClosesOnNoiseAndOpensOnTheSignal)
{
    Rig->Inputs.AfcOn = 0;
    P().SquelchEnabled = 1;
    P().SquelchThreshold = 0.1;
    testing::CwSignal s;
    s.Noise = true, s.SnrDb = 10, s.Amplitude = 6000;
    std::vector<int16_t> audio = testing::GenerateCw("", s);
    // The noise part is brought to exactly eight blocks, so the keyed signal starts on a block
    // boundary.
    audio.resize(8 * FftLength);
    std::vector<int16_t> cw = testing::GenerateCw("PARIS PARIS", s);
    audio.insert(audio.end(), cw.begin(), cw.end());
    Block b;
    for (int i = 0; i < 8; ++i) {
        std::copy_n(audio.begin() + i * FftLength, FftLength, b.begin());
        // Starting from zero shows that one closed block is enough. Steps of 0.2 end once the
        // count has passed 10, so it lands above 10.0 and at most at 10.2.
        Rig->Globals.SilenceDots = 0.0;
        Run(b);
        EXPECT_LT(B().SpectrumPeak[186], 0.1);
        EXPECT_GT(Rig->Globals.SilenceDots, 10.0) << i;
        EXPECT_LE(Rig->Globals.SilenceDots, 10.2) << i;
    }
    EXPECT_EQ(Host.MainText, "");
    // Just whole blocks are fed; a shorter remainder at the end is dropped.
    for (size_t at = 8 * FftLength; at + FftLength <= audio.size(); at += FftLength) {
        std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(at), FftLength, b.begin());
        Run(b);
    }
    EXPECT_NE(Host.MainText.find("paris"), std::string::npos) << Host.MainText;
}

TEST_F(BlockProcessing, SquelchGateOpenAtExactlyTheThreshold)
{
    Rig->Inputs.AfcOn = 0;
    P().SquelchEnabled = 1;
    // Equality opens the gate. One block then adds about 2048 / 662 = 3.1 dots, which fits the
    // limits of 2 and 4, whereas a closed gate runs past 10.
    P().SquelchThreshold = 0.0; // the peak of silence is exactly 0.0
    Rig->Globals.SilenceDots = 0.0;
    Run(Silence);
    EXPECT_LT(Rig->Globals.SilenceDots, 4.0); // the timing machine counted, 1/662 per sample
    EXPECT_GT(Rig->Globals.SilenceDots, 2.0);
    P().SquelchThreshold = 1e-300;
    Rig->Globals.SilenceDots = 0.0;
    Run(Silence);
    EXPECT_GT(Rig->Globals.SilenceDots, 10.0);
}

TEST_F(BlockProcessing, SquelchGateWithALoadedBinOutOfRange)
{
    P().SquelchEnabled = 1;
    // The gate looks up the peak at the receive bin, and 100000 is far beyond the spectrum arrays,
    // so the index has to be limited before the read.
    P().RxBin = 100000;
    Rig->Inputs.AfcOn = 0;
    Run(Tone.Next(558, 12000));
    EXPECT_EQ(P().RxBin, 100000); // read clamped, left as loaded until something tunes
}

// AFC and go-to-max tune on the peak hold left by the block before: the new block's spectrum only
// shows after them.
TEST_F(BlockProcessing, AfcAndGoToMaxUseThePreviousBlocksSpectrum)
{
    Peaks({{188, 1.0}});
    P().RxBin = P().AfcBaseBin = 186;
    // The stored peak pulls towards 188 and the new tone towards 184, so the result shows which
    // spectrum was used. The later check confirms that the new tone had been entered by the end of
    // the block.
    Run(Tone.Next(184, 30000));
    EXPECT_EQ(P().RxBin, 188) << "AFC";
    EXPECT_GT(B().SpectrumPeak[184], B().SpectrumPeak[188]);

    // With AFC off, go-to-max alone can move the receiver. It must choose the stored 300, not the
    // 400 now arriving.
    Rig->Inputs.AfcOn = 0;
    Rig->Inputs.AutoGoToMaxOn = 1;
    Rig->Globals.SilenceDots = 9.0;
    Peaks({{300, 1.0}});
    Run(Tone.Next(400, 30000));
    EXPECT_EQ(P().RxBin, 300) << "go-to-max";
}

// A handler run by the block's message pump may switch the squelch or retune: the gate follows what
// it left.
TEST_F(BlockProcessing, SquelchDecidedAfterTheMessagePump)
{
    Rig->Inputs.AfcOn = 0;
    P().SquelchEnabled = 1;
    P().SquelchThreshold = 0.5;
    // Silence has a peak of 0.0, below the 0.5 threshold, so the gate depends entirely on the flag
    // flipped inside the pump. Both directions are tried, so neither a fixed state nor an early
    // decision would pass.
    Host.OnPump = [this] { P().SquelchEnabled = 0; };
    Rig->Globals.SilenceDots = 0.0;
    Run(Silence);
    EXPECT_LT(Rig->Globals.SilenceDots, 4.0) << "the gate was open: the timing machine counted";
    Host.OnPump = [this] { P().SquelchEnabled = 1; };
    P().SquelchEnabled = 0;
    Rig->Globals.SilenceDots = 0.0;
    Run(Silence);
    EXPECT_GT(Rig->Globals.SilenceDots, 10.0) << "the gate was closed";
}

struct DrawCase {
    int32_t Pending;
    bool FromFile;
    std::vector<std::string> Calls;
};

class Drawing : public BlockProcessing, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(Drawing, SkippedWhileThreeBuffersWaitUnlessFromFile)
{
    B().PendingBuffers = GetParam().Pending;
    Run(Silence, GetParam().FromFile);
    // A skipped block leaves out the message pump as well as the drawing, so handlers do not run
    // in it. The limit is reached at three waiting buffers; blocks from a file ignore it.
    EXPECT_EQ(Host.Calls, GetParam().Calls);
}

const std::vector<std::string> Drawn = {"draw", "pump"};
INSTANTIATE_TEST_SUITE_P(Backlog, Drawing,
                         ::testing::Values(DrawCase{0, false, Drawn}, DrawCase{2, false, Drawn}, DrawCase{3, false, {}},
                                           DrawCase{7, true, Drawn}));

// The message pump may run handlers in the middle of a block: a nested block is refused and the
// handlers can see that a block is in progress.
TEST_F(BlockProcessing, BusyWhileTheBlockPumpsMessages)
{
    int nested = 0;
    // nestedResult starts as true so that the refusal has to change it.
    bool busyInside = false, nestedResult = true;
    Host.OnPump = [&] {
        busyInside = B().Busy();
        // The nested call is tried in the first pump alone. If it were accepted, its own pump
        // would raise the count to 2 and fail the check below, without endless recursion.
        if (nested++ == 0)
            nestedResult = B().ProcessInputBlock(Silence, true);
    };
    EXPECT_FALSE(B().Busy());
    Run(Silence);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(B().Busy());
    Run(Silence); // and the next block runs normally
    EXPECT_EQ(nested, 2);
}

struct ListenCase {
    std::string Name;
    int32_t SoundFilter;
    double Amplitude;
    double MinPeak, MaxPeak; // of the output's last block
};

class Listening : public BlockProcessing, public ::testing::WithParamInterface<ListenCase> {};

TEST_P(Listening, PathsAndGains)
{
    const ListenCase& c = GetParam();
    Rig->Inputs.AfcOn = 0;
    P().SoundFilter = c.SoundFilter;
    // 0 and 9998 are settings without a filter, so no code is selected for them.
    if (c.SoundFilter != 0 && c.SoundFilter != 9998)
        Rig->Listening.SetFilterCode(c.SoundFilter);
    // The first eleven blocks let the filter settle, and the measurements use the twelfth. Its
    // input is kept for the unfiltered comparison.
    Block last{};
    for (int i = 0; i < 12; ++i)
        Run(last = Tone.Next(186, c.Amplitude));
    if (c.SoundFilter == 0) {
        EXPECT_TRUE(Host.Samples.empty());
        return;
    }
    // One output sample is expected per input sample, whichever filter path is in use.
    ASSERT_EQ(Host.Samples.size(), 12u * FftLength);
    const auto tail = Host.Samples.end() - FftLength;
    if (c.SoundFilter == 9998) {
        // Unfiltered listening returns the input unchanged and without delay, so the tail must
        // equal the last block.
        EXPECT_TRUE(std::equal(tail, Host.Samples.end(), last.begin()));
    }
    int lo = 0, hi = 0;
    for (auto it = tail; it != Host.Samples.end(); ++it)
        lo = std::min<int>(lo, *it), hi = std::max<int>(hi, *it);
    // Both half-waves are measured. At amplitude 30000 a gain of two would reach 60000, so both
    // ends must stop at 32767; a low end of -32768 would fail the last check.
    EXPECT_GE(hi, c.MinPeak);
    EXPECT_LE(hi, c.MaxPeak);
    EXPECT_GE(-lo, c.MinPeak);
    EXPECT_LE(-lo, c.MaxPeak);
}

// The filtered output is about twice the input tone (half through the filter, times 4), clamped to
// +-32767 rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Filters, Listening,
    ::testing::Values(ListenCase{"Off", 0, 4000, 0, 0}, ListenCase{"Unfiltered", 9998, 4000, 3990, 4000},
                      ListenCase{"Fir140", 140, 4000, 7500, 8300}, ListenCase{"Fir20", 20, 4000, 7500, 8300},
                      ListenCase{"Fir600", 600, 4000, 7500, 8300}, ListenCase{"Fir3500", 3500, 4000, 7500, 8300},
                      ListenCase{"Iir251", 251, 4000, 7500, 8300},
                      ListenCase{"ClampedNotWrapped", 1000, 30000, 32767, 32767}),
    [](const ::testing::TestParamInfo<ListenCase>& i) { return i.param.Name; });

} // namespace
} // namespace nuvex

namespace nuvex {
namespace {

bool AnySubnormal(const IirFilter& f)
{
    for (int s = 0; s < IirSectionCount; ++s)
        if (std::fpclassify(f.State1[s]) == FP_SUBNORMAL || std::fpclassify(f.State2[s]) == FP_SUBNORMAL)
            return true;
    return false;
}

// After a signal ends, the IIR states decay towards zero; they must never pass through subnormal
// numbers (which would make silence many times slower than noise), and the spectra neither.
TEST_F(BlockProcessing, SilenceLeavesNoSubnormalNumbers)
{
    for (const int32_t code : {101, 1001}) {
        Rig->SelectFilter(code);
        // Multi-channel mode puts the scanner's channels to work too, so their filters are covered
        // by the checks below.
        Rig->Params.MultiChannelOn = 1;
        for (int i = 0; i < 8; ++i)
            Run(Tone.Next(186, 12000));
        for (int i = 0; i < 400; ++i) {
            // The states are checked after each silent block, because a decay could pass through
            // the subnormal range and reach zero before a single check at the end.
            Run(Silence);
            ASSERT_FALSE(AnySubnormal(Rig->MainChannel.IirI) || AnySubnormal(Rig->MainChannel.IirQ))
                << code << " " << i;
            ASSERT_FALSE(AnySubnormal(Rig->Listening.IirI) || AnySubnormal(Rig->Listening.IirQ)) << code << " " << i;
            for (const auto& ch : Rig->Scanner.Channels)
                ASSERT_FALSE(AnySubnormal(ch.IirI) || AnySubnormal(ch.IirQ)) << i;
            for (int k = 32; k <= 558; ++k) {
                ASSERT_NE(std::fpclassify(B().SpectrumPeak[k]), FP_SUBNORMAL) << k;
                ASSERT_NE(std::fpclassify(B().SpectrumAverage[k]), FP_SUBNORMAL) << k;
            }
        }
        EXPECT_EQ(Rig->MainChannel.IirI.State1[0], 0.0) << code; // and settle at exactly zero
    }
}

} // namespace
} // namespace nuvex
