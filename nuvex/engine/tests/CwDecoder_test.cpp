// Decoder channel: oscillator table, mixer, envelope paths, filter selection in both roles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/SineTable.h"
#include "nuvex/engine/tests/ChannelRig.h"

namespace nuvex {
namespace {

using P = EnvelopePathKind;

using Rig = testing::ChannelRig;

// The seed is fixed by default, so a failing run can be repeated with the same samples.
std::vector<double> Noise(std::size_t n, uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

TEST(SineTable, HoldsTheOscillatorValues)
{
    struct Case {
        int Index;
        int Value;
    };
    // A full turn is 32768 entries, so 8192 is the quarter turn with the peak of 32000. Index 100
    // shows that values are rounded: 32000 times the sine is about 613.56, stored as 614, where
    // cutting off would give 613.
    for (Case c :
         {Case{0, 0}, Case{8192, 32000}, Case{16384, 0}, Case{24576, -32000}, Case{2976, 17285}, Case{100, 614}})
        EXPECT_EQ(SineTable[c.Index], c.Value) << c.Index;
    // Building the table again must give the same values, so a repeated call does no harm.
    const auto before = SineTable;
    BuildSineTable();
    EXPECT_EQ(SineTable, before);
}

TEST(CwDecoderMixer, PhaseAdvancesBeforeUse)
{
    Rig r;
    r.Scan.SetFilter(1000); // full-rate path; single-tap filters expose I alone
    const double one[1] = {1.0}, zero[1] = {0.0};
    ASSERT_EQ(r.Scan.FirI.Init(1, one), 0);
    ASSERT_EQ(r.Scan.FirQ.Init(1, zero), 0);
    for (int call = 1; call <= 3; ++call) {
        const double e = r.Scan.Envelope(1.0);
        // The first sample is mixed with entry 2976, not entry 0, because the phase steps first.
        // The mask wraps the phase at 32768, and 3.125e-5 is 1/32000, which scales the table back
        // to the range -1 to 1.
        EXPECT_DOUBLE_EQ(e, std::abs(SineTable[(2976 * call) & 32767] * 3.125e-5)) << "call " << call;
    }
    EXPECT_EQ(r.Scan.Paths[0].Phase, (3 * 2976) & 32767);
}

TEST(CwDecoderMixer, SilenceGivesExactlyZeroOnEveryPath)
{
    for (int32_t code : {10, 140, 600, 1000, 251}) {
        Rig r;
        r.Scan.SetFilter(code);
        // The first three samples are 1e-9 rather than 0, so the exact comparison also demands
        // that a vanishingly small input yields a true zero.
        for (int n = 0; n < 500; ++n)
            ASSERT_EQ(r.Scan.Envelope(n < 3 ? 1e-9 : 0.0), 0.0) << code;
    }
}

TEST(CwDecoderMixer, DecimatingPathsChangeTheEnvelopeOncePerOutputSample)
{
    struct Case {
        int32_t Code;
        int Period;
    };
    for (Case c : {Case{20, 36}, Case{70, 12}, Case{600, 4}, Case{2000, 1}}) {
        Rig r;
        r.Scan.SetFilter(c.Code);
        const std::vector<double> in = Noise(3000);
        std::set<int> phases;
        double last = 0.0;
        for (int n = 0; n < static_cast<int>(in.size()); ++n) {
            const double e = r.Scan.Envelope(in[n]);
            // Records at which position within the decimation period the envelope moved. A single
            // position means one update per output sample, and it also proves that the envelope
            // moved at all, which is what the period of 1 still checks.
            if (e != last)
                phases.insert(n % c.Period);
            last = e;
        }
        EXPECT_EQ(phases.size(), 1u) << c.Code;
    }
}

// A tone at the channel's bin comes out at half its scaled amplitude times the path's DC gain; a tone
// 30 bins (161 Hz) away is far down in the 140 Hz filter.
TEST(CwDecoderMixer, ToneAtTheBinPassesAndAToneAwayIsRejected)
{
    // Runs one second of tone at 11025 samples per second, so the filter has settled when the last
    // envelope is taken. A bin is 11025 / 2048, about 5.38 Hz, which puts bin 186 near 1001 Hz.
    auto level = [](int32_t code, int32_t toneBin) {
        Rig r;
        r.Scan.SetFilter(code);
        double e = 0.0;
        for (int n = 0; n < 11025; ++n)
            e = r.Scan.Envelope(8000 * std::sin(2 * std::numbers::pi * toneBin * n / 2048.0) * SampleScale);
        return e;
    };
    const double ideal = 8000 * SampleScale / 2;
    // The square is about 0.973, a loss of 2.7 percent. That exceeds the 1 percent tolerance
    // below, so leaving out even one of the two factors would fail the test.
    const double halving = 0.98642504 * 0.98642504;
    EXPECT_NEAR(level(140, 186), ideal * halving * 1.0000487 * 0.999715, 0.01 * ideal);
    EXPECT_NEAR(level(1000, 186), ideal * 0.999813, 0.01 * ideal);
    EXPECT_NEAR(level(251, 186), ideal, 0.01 * ideal);
    EXPECT_LT(level(140, 216), 0.01 * ideal);
}

TEST(CwDecoderScanRole, SetFilterRestartsPhaseAndCountersKeepsDecimators)
{
    Rig r;
    r.Scan.SetFrequencyBin(100);
    for (double x : Noise(50))
        r.Scan.Envelope(x);
    // The delay line is compared before and after, since SetFilter clears counters and the held
    // envelope but leaves the decimators' contents.
    const double kept = r.Scan.Halvers[0].Delay[3];
    r.Scan.SetFilter(2);
    EXPECT_EQ(r.Scan.FilterWidth(), 3500);
    EXPECT_EQ(r.Scan.Paths[0].StageCount, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(r.Scan.Paths[0].HeldEnvelope, 0.0);
    EXPECT_EQ(r.Scan.Halvers[0].Delay[3], kept);
    r.Scan.SetFilter(140);
    r.Scan.Envelope(0.5);
    EXPECT_EQ(r.Scan.Paths[0].Phase, 1600); // phase 0 plus one step of bin 100
    EXPECT_EQ(r.Scan.Paths[0].StageCount[0], 1u);
    EXPECT_TRUE(r.Host.Calls.empty()) << "the scan role has no window effects";
}

TEST(CwDecoderScanRole, FrequencyChangeKeepsThePhaseRunning)
{
    Rig r;
    r.Scan.Envelope(0.1);
    r.Scan.SetFrequencyBin(200);
    r.Scan.Envelope(0.1);
    // A bin counts 16 phase units: 2976 is one step at the starting bin 186, and 3200 is one at
    // bin 200.
    EXPECT_EQ(r.Scan.Paths[0].Phase, 2976 + 3200);
}

TEST(CwDecoderMainRole, MixerStepAndPhaseResetAreTheSharedOnes)
{
    Rig r;
    // Written straight into the record, without a call on the channel, and still used by the very
    // next sample.
    r.Params.NcoStep = 16 * 300; // mouse or rig tuning between samples
    r.Main.Envelope(0.1);
    EXPECT_EQ(r.Main.PathStateOf(P::Path919).Phase, 4800);
    EXPECT_EQ(r.Globals.PhaseResetRequest, 0);
    r.Main.Envelope(0.1);
    // The third sample would otherwise reach 14400; the request puts the phase back to 0 before
    // the step, and the sample takes the request away again.
    r.Globals.PhaseResetRequest = 1;
    r.Main.Envelope(0.1);
    EXPECT_EQ(r.Main.PathStateOf(P::Path919).Phase, 4800);
    EXPECT_EQ(r.Main.Step(), 4800) << "the main role's step is the parameter record's";
}

// One name, one value: the main channel's shared values are the parameter record's and
// MainGlobals' fields, read and written through the channel's accessors.
TEST(CwDecoderMainRole, SharedValuesAreTheRecordsFields)
{
    Rig r;
    r.Params.NcoStep = 4800, r.Params.Threshold = 0.25, r.Params.DotLen = 1234, r.Params.DashLen = 3702;
    r.Params.ShortPauseLen = 1100, r.Globals.CwFilterTreshold = 70, r.Globals.FilterWidth = 600;
    r.Globals.PhaseResetRequest = 0, r.Globals.SilenceDots = 2.5;
    const TCwDecoder& main = r.Main;
    EXPECT_EQ(main.Step(), 4800);
    EXPECT_EQ(main.Threshold(), 0.25);
    EXPECT_EQ(main.DotLen(), 1234);
    EXPECT_EQ(main.DashLen(), 3702);
    EXPECT_EQ(main.ElementGapLen(), 1100);
    EXPECT_EQ(main.IntegratorLength(), 70);
    EXPECT_EQ(main.FilterWidth(), 600);
    EXPECT_EQ(main.PhaseResetRequest(), 0);
    EXPECT_EQ(main.SilenceDots(), 2.5);
    r.Main.DotLen() = 900;
    // Besides storing the length, this raises PhaseResetRequest, which was cleared above so that
    // the change shows.
    r.Main.SetIntegrator(35);
    EXPECT_EQ(r.Params.DotLen, 900);
    EXPECT_EQ(r.Globals.CwFilterTreshold, 35);
    EXPECT_EQ(r.Globals.PhaseResetRequest, 1);
}

TEST(CwDecoderMainRole, EachPathResumesItsOwnPhaseAndCounters)
{
    Rig r;
    const std::vector<double> in = Noise(100);
    for (int n = 0; n < 25; ++n)
        r.Main.Envelope(in[n]);
    // A copy, taken before the switch, to compare with the state found on return.
    const TCwDecoder::PathState saved = r.Main.PathStateOf(P::Path919);
    SelectMainFilter(r.Main, 10);
    for (int n = 25; n < 60; ++n)
        r.Main.Envelope(in[n]);
    // This path has run 35 samples from phase 0, whatever the other path did: 35 * 2976 = 104160,
    // which wraps to 5856.
    EXPECT_EQ(r.Main.PathStateOf(P::Path306).Phase, (35 * 2976) & 32767);
    SelectMainFilter(r.Main, 140);
    const TCwDecoder::PathState resumed = r.Main.PathStateOf(P::Path919);
    EXPECT_EQ(resumed.Phase, saved.Phase);
    EXPECT_EQ(resumed.StageCount, saved.StageCount);
    EXPECT_EQ(resumed.HeldEnvelope, saved.HeldEnvelope);
    r.Main.Envelope(in[60]);
    EXPECT_EQ(r.Main.PathStateOf(P::Path919).Phase, (saved.Phase + 2976) & 32767);
}

TEST(SelectMainFilter, ShowsCaptionCheckAndPanelAndTheScannerFollows)
{
    struct Case {
        int32_t Code;
        int32_t Stored;
        const char* Caption;
        const char* Item;
        const char* Panel;
        P Path;
    };
    // Code and stored width can differ: 2 becomes 3500 yet is shown as 3000 Hz, 1 becomes 600, and
    // the unknown 9999 falls back to 140.
    const Case cases[] = {
        {2, 3500, "Main Filter  (3000Hz)", "FIR3000Menu", "MF: 3000 Hz", P::Path11025},
        {9999, 140, "Main Filter  (140 Hz)", "FIR140Menu", "MF: 140 Hz", P::Path919},
        {10, 10, "Main Filter  (10Hz)", "FIR10Menu", "MF: 10 Hz", P::Path306},
        {1, 600, "Main Filter  (600Hz)", "FIR600Menu", "MF: 600 Hz", P::Path2756},
        {101, 101, "Main Filter  (100 Hz IIR)", "IIR100Menu", "MF: 100 IIR", P::PathIir},
        {1001, 1001, "Main Filter  (1000 Hz IIR)", "IIR1000Menu", "MF: 1000 IIR", P::PathIir},
    };
    for (const Case& c : cases) {
        Rig r;
        SelectMainFilter(r.Main, c.Code);
        EXPECT_EQ(r.Globals.FilterWidth, c.Stored);
        EXPECT_EQ(r.Globals.EnvelopePath, c.Path);
        // The order of the calls is part of the test, and the scanner receives the stored width
        // rather than the code that was asked for.
        const std::vector<std::string> expected = {std::string("caption MainFilterMenu=") + c.Caption,
                                                   std::string("check ") + c.Item, std::string("panel 0=") + c.Panel,
                                                   "scan filter " + std::to_string(c.Stored)};
        EXPECT_EQ(r.Host.Calls, expected) << c.Code;
        if (c.Path == P::PathIir) {
            EXPECT_EQ(r.Main.IirI.Numerator, FilterByCode(c.Stored).Iir->Numerator);
        } else {
            EXPECT_EQ(r.Main.FirI.TapCount, FilterByCode(c.Stored).Fir.TapCount);
        }
    }
}

} // namespace
} // namespace nuvex
