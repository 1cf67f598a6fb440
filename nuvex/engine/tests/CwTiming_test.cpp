// Key detection and timing: burst filter, automatic threshold, the timing machine on synthetic key
// run-lengths, speed display, burst-filter and speed-limit selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/tests/ChannelRig.h"

namespace nuvex {
namespace {

using Rig = testing::ChannelRig;

// Feeds n equal key decisions; returns KeyState after each.
std::vector<int> Burst(TCwDecoder& ch, int key, int n)
{
    std::vector<int> states;
    for (int i = 0; i < n; ++i)
        states.push_back(ch.BurstIntegrator(key));
    return states;
}

// Goes through the whole timing step, burst filter included. IntegratorLength is left alone here,
// so a test that counts exact samples sets it to 1 first.
void Key(TCwDecoder& ch, int key, int n)
{
    for (int i = 0; i < n; ++i)
        ch.MorseTimingStep(key);
}

// Marks and spaces alternate, starting with a mark; the key passes the burst filter unchanged.
void Runs(TCwDecoder& ch, const std::vector<int>& runs)
{
    // At the starting length of 175, shorter runs would vanish and every edge would come late, so
    // run-lengths would no longer match what the timing machine sees.
    ch.IntegratorLength() = 1;
    for (std::size_t i = 0; i < runs.size(); ++i)
        Key(ch, i % 2 == 0 ? 1 : 0, runs[i]);
}

TEST(BurstIntegrator, MarkNeedsFullLengthAndDropsAfterAsManyQuietSamples)
{
    Rig r;
    // A new channel starts with a burst filter length of 175, which is why 174 and 175 are the
    // numbers on either side of the change.
    const std::vector<int> on = Burst(r.Scan, 1, 175);
    EXPECT_EQ(std::count(on.begin(), on.end() - 1, 1), 0) << "174 key samples make no mark";
    EXPECT_EQ(on.back(), 1);
    const std::vector<int> off = Burst(r.Scan, 0, 175);
    EXPECT_EQ(std::count(off.begin(), off.end() - 1, 0), 0) << "held for 174 quiet samples";
    EXPECT_EQ(off.back(), 0);
}

TEST(BurstIntegrator, ShortKeyNeverMarks)
{
    Rig r;
    Burst(r.Scan, 1, 174);
    // The quiet samples are watched too, so a mark that came late, after the key had gone, would
    // also be caught.
    const std::vector<int> off = Burst(r.Scan, 0, 200);
    EXPECT_EQ(std::count(off.begin(), off.end(), 1), 0);
}

TEST(KeyDetection, EnvelopeEqualToTheThresholdIsNoKey)
{
    // Takes one sample through a new rig and returns the burst counter, which with a length of 1
    // is 1 for a key and 0 for none.
    auto firstSample = [](double threshold, double* envelope) {
        Rig r;
        r.Inputs.AutoThresholdOn = 0;
        r.Globals.CwFilterTreshold = 1;
        SelectMainFilter(r.Main, 1000); // full rate: the first sample already has an envelope
        r.Params.Threshold = threshold;
        *envelope = r.Main.ProcessMainSample(12000, true);
        return r.Main.IntegratorCount;
    };
    double e = 0.0;
    // This first run just measures the envelope. Its value then serves as the threshold: equal
    // gives no key, while the next smaller double gives one, so the comparison is a strict one.
    firstSample(1.0, &e);
    ASSERT_GT(e, 0.0);
    double again = 0.0;
    EXPECT_EQ(firstSample(e, &again), 0);
    EXPECT_EQ(again, e);
    EXPECT_EQ(firstSample(std::nextafter(e, 0.0), &again), 1);
}

TEST(KeyDetection, ManualThresholdIsUsedUnchanged)
{
    Rig r;
    r.Inputs.AutoThresholdOn = 0;
    r.Params.Threshold = 0.25;
    for (int n = 0; n < 3000; ++n)
        r.Main.ProcessMainSample(n % 7 == 0 ? 9000 : -9000, true);
    EXPECT_EQ(r.Params.Threshold, 0.25);
    // A counter still at 0 shows that the automatic threshold did not run at all, rather than that
    // it ran and its result was dropped.
    EXPECT_EQ(r.Main.ThresholdCounter, 0);
}

// 100 loud samples, then quiet ones: the window closes on the 5513th call of the scan role.
TEST(AutoThreshold, WindowMeasuresTheNoiseFloorAndKeepsThePeak)
{
    Rig r;
    double t = 0.0;
    for (int n = 0; n < 100; ++n)
        t = r.Scan.AutoThreshold(1.0);
    EXPECT_DOUBLE_EQ(t, 0.33) << "floor 0 at start, a third of the way to the peak";
    for (int n = 100; n < 5512; ++n)
        t = r.Scan.AutoThreshold(0.1);
    // 5512 calls less the 100 loud ones: samples above the threshold do not count as noise.
    EXPECT_EQ(r.Scan.NoiseCount, 5412);
    t = r.Scan.AutoThreshold(0.1);
    // The floor is the mean of the quiet samples times 1.565, here 0.1565, and the threshold lies
    // a third of the way from there to the peak: 0.1565 + 0.8435 * 0.33, about 0.435.
    const double floor = 0.1 * 1.565;
    EXPECT_NEAR(r.Scan.NoiseFloor, floor, 1e-12);
    EXPECT_EQ(r.Scan.RingMax, 1.0);
    EXPECT_NEAR(t, floor + (1.0 - floor) * 0.33, 1e-12);
    EXPECT_EQ(r.Params.MinAutoThreshold, 0.001) << "the scan role measures its own floor";
}

// A peak is remembered through the window it fell in and the four that close after it, no longer.
TEST(AutoThreshold, PeakStaysInTheRingForFourWindows)
{
    Rig r;
    r.Scan.AutoThreshold(1.0);
    for (int closed = 1; closed <= 5; ++closed) {
        // The loud sample already belongs to the first window, which therefore needs one quiet
        // sample fewer to close.
        for (int n = 0; n < ScanThresholdWindow - (closed == 1 ? 1 : 0); ++n)
            r.Scan.AutoThreshold(0.0);
        EXPECT_EQ(r.Scan.RingMax, closed <= 4 ? 1.0 : 0.0) << "after " << closed << " windows closed";
    }
}

TEST(AutoThreshold, MainRoleWritesTheSharedFloorUnlessItIsManual)
{
    for (int manual : {0, 1}) {
        Rig r;
        r.Params.EnableManualLimit = manual;
        // Exactly one window. The ten loud samples set the peak and stay out of the noise, leaving
        // a mean of 0.2 and a floor of 0.313.
        for (int n = 0; n < MainThresholdWindow; ++n)
            r.Main.AutoThreshold(n < 10 ? 1.0 : 0.2);
        EXPECT_NEAR(r.Params.MinAutoThreshold, manual ? 0.001 : 0.2 * 1.565, 1e-12) << manual;
    }
}

TEST(AutoThreshold, FloorBelowThePeakAndFloorAbove)
{
    Rig r;
    r.Params.ReUseThresholdLimit = r.Params.EnableManualLimit = 1;
    r.Params.MinAutoThreshold = 0.5;
    // The threshold does not drop below the floor: a peak of 0.2 under a floor of 0.5 gives 0.5
    // itself, and a peak of 2.0 gives 0.995.
    EXPECT_DOUBLE_EQ(r.Scan.AutoThreshold(0.2), 0.5) << "peak below the reused floor";
    EXPECT_DOUBLE_EQ(r.Scan.AutoThreshold(2.0), 0.5 + 1.5 * 0.33);
    r.Inputs.AutoThresholdOn = 0; // the reuse needs all three switches
    // With the reuse off, the channel's own floor of 0 applies, while the peak of 2.0 from the
    // call before is still remembered, hence 0.66 for a silent sample.
    EXPECT_DOUBLE_EQ(r.Scan.AutoThreshold(0.0), 2.0 * 0.33);
}

TEST(MorseTiming, FirstMarkCountsOnFromItsStartValue)
{
    Rig r;
    Runs(r.Main, {400, 2000});                             // 662 + 400 samples: longer than 1.6 dots
    EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{3})); // a dash: "t"
}

TEST(MorseTiming, DotDashBoundary)
{
    struct Case {
        int Mark;
        uint32_t Code;
    };
    // The limit is 1.6 dots, or 1059.2 samples for a dot of 662. Codes 2 and 3 are a lone dot and
    // a lone dash, and MarkLength is cleared so that the mark counts from 0.
    for (Case c : {Case{1059, 2}, Case{1060, 3}}) {
        Rig r;
        r.Main.MarkLength = 0;
        Runs(r.Main, {c.Mark, 2000});
        EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{c.Code})) << c.Mark;
    }
}

// With dot and element gap at 662, a character ends after 993 quiet samples and the word space comes
// at exactly 3310.
TEST(MorseTiming, CharacterEndAndWordSpaceSamples)
{
    Rig r;
    r.Main.MarkLength = 0;
    r.Main.IntegratorLength() = 1;
    Key(r.Main, 1, 662);
    // The 993rd quiet sample is 1.5 times 662, and 3310 is 5 times 662; each limit is approached
    // to one sample below and then reached.
    Key(r.Main, 0, 992);
    EXPECT_TRUE(r.Host.Symbols.empty());
    Key(r.Main, 0, 1);
    EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{2}));
    Key(r.Main, 0, 3309 - 993);
    EXPECT_EQ(r.Host.Symbols.size(), 1u);
    Key(r.Main, 0, 1);
    EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{2, 0}));
    Key(r.Main, 0, 30000);
    EXPECT_EQ(r.Host.Symbols.size(), 2u) << "one word space per space";
    // The count stops just past 25 dot lengths, so however long the silence, it cannot overflow.
    EXPECT_EQ(r.Main.SpaceLength, 25 * 662 + 1);
}

TEST(MorseTiming, CharactersFromRunLengths)
{
    struct Case {
        std::vector<int> Runs;
        std::vector<uint32_t> Codes;
    };
    // These are the lengths the estimates start with, so the marks and gaps teach the channel
    // nothing new and the limits stay put throughout a case.
    const int d = 662, D = 1986;
    const std::vector<Case> cases = {
        {{d, d, D, 3 * d}, {5}},                                         // .- then a character gap
        {{D, d, d, d, D, d, d, 4000}, {26, 0}},                          // -.-. then a word space
        {{d, 3 * d, d, 8 * d}, {2, 2, 0}},                               // e e
        {{d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, 4000}, {256, 0}}, // eight dots
    };
    for (const Case& c : cases) {
        Rig r;
        r.Main.MarkLength = 0;
        Runs(r.Main, c.Runs);
        EXPECT_EQ(r.Host.Symbols, c.Codes);
    }
}

TEST(MorseTiming, SpeedAdaptsToAFasterSender)
{
    Rig r;
    r.Main.MarkLength = 0;
    const int d = 331; // 40 WPM
    std::vector<int> runs;
    // The first dash has 993 samples, below the starting limit of 1059, so it is taken for a dot.
    // The estimates need a few characters to adapt, which is why just the last symbol is checked.
    for (int i = 0; i < 20; ++i)
        runs.insert(runs.end(), {3 * d, d, d, 3 * d}); // "n" n n ...
    Runs(r.Main, runs);
    EXPECT_NEAR(r.Params.DotLen, d, 5);
    EXPECT_NEAR(r.Params.DashLen, 3 * d, 10);
    EXPECT_NEAR(r.Params.ShortPauseLen, d, 5);
    EXPECT_NEAR(r.Main.CharGapLen, 3 * d, 10);
    EXPECT_EQ(r.Host.Symbols.back(), 6u);
}

TEST(MorseTiming, BlipAfterAWordSpaceAddsNoElementButTrainsTheDot)
{
    Rig r;
    r.Main.MarkLength = 0;
    Runs(r.Main, {662, 4000, 300, 1500}); // 1500 stays below five of the new dots
    EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{2, 0}));
    // The newest mark weighs three parts and the old estimate one: 1562 / 4 gives 390. Five of
    // these dots are 1950 samples, so the closing 1500 bring no second word space.
    EXPECT_EQ(r.Params.DotLen, (3 * 300 + 662) / 4);
    EXPECT_EQ(r.Params.CharCount, 2) << "the empty character still counts";
}

TEST(MorseTiming, FullCodeStopsGrowing)
{
    Rig r;
    r.Main.MarkLength = 0;
    // The leading 1 sits in the top bit already. One more element would push it out and lose the
    // length, so the dash is dropped and the code is sent unchanged.
    r.Main.Code = 0x80000001u;
    Runs(r.Main, {1986, 2000});
    EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{0x80000001u}));
}

TEST(MorseTiming, SpeedLockKeepsEstimatesOutsideTheLimits)
{
    Rig r;
    r.Params.SpeedLocked = 1; // limits 441..662 samples per dot
    r.Main.MarkLength = 0;
    // None of the lengths lies within its limits, so the three estimates keep their starting
    // values.
    Runs(r.Main, {300, 300, 2500, 300}); // a short dot, a short gap, a dash beyond 3 x 662
    EXPECT_EQ(r.Params.DotLen, 662);
    EXPECT_EQ(r.Params.ShortPauseLen, 662);
    EXPECT_EQ(r.Params.DashLen, 1986);
    Rig scan;
    scan.Params.SpeedLocked = 1; // the scan role also needs ReUseSpeedLimits
    scan.Scan.MarkLength = 0;
    Runs(scan.Scan, {300, 300});
    // Without the shared limits the scan channel learns from the same short dot: (900 + 2600) / 4
    // = 875.
    EXPECT_EQ(scan.Scan.DotLen(), (3 * 300 + 2600) / 4);
}

// While locked, a dash trains the estimates only strictly between three times the dot limits
// (441..662 samples per dot at the default 100..150 LPM).
TEST(MorseTiming, SpeedLockDashBoundsAreThreeTimesTheDotLimits)
{
    struct Case {
        int Mark;
        bool Trains;
    };
    for (Case c : {Case{1323, false}, Case{1324, true}, Case{1985, true}, Case{1986, false}}) {
        Rig r;
        r.Params.SpeedLocked = 1;
        // Not the usual 1986, so that training would show even for a mark of 1986 samples.
        r.Params.DashLen = 1900;
        r.Main.MarkLength = 0;
        Runs(r.Main, {c.Mark, 300});
        EXPECT_EQ(r.Params.DashLen, c.Trains ? (3 * c.Mark + 1900) / 4 : 1900) << c.Mark;
        // A dash counts as three dots towards the dot estimate: a mark of 1324 gives (662 + 1324)
        // / 4 = 496, while one of exactly 1986 would leave 662 as it is.
        EXPECT_EQ(r.Params.DotLen, c.Trains ? (662 + c.Mark) / 4 : 662) << c.Mark;
    }
}

// With a long element gap estimate the character ends by the dot rule, at 1.8 dot lengths.
TEST(MorseTiming, CharacterEndsAtOnePointEightDots)
{
    Rig r;
    r.Main.MarkLength = 0;
    // In the starting state the character ended after 993 samples by the gap rule; this value
    // moves that limit far out, so the dot rule comes first, at 1191 samples.
    r.Params.ShortPauseLen = 2000;
    r.Main.IntegratorLength() = 1;
    Key(r.Main, 1, 662);
    Key(r.Main, 0, 662 * 18 / 10 - 1);
    EXPECT_TRUE(r.Host.Symbols.empty());
    Key(r.Main, 0, 1);
    EXPECT_EQ(r.Host.Symbols, (std::vector<uint32_t>{2}));
}

// Spaces of five to twenty dot lengths train the word gap; longer ones train nothing.
TEST(MorseTiming, WordGapLearnedBelowTwentyDots)
{
    struct Case {
        int Space;
        int32_t WordGap;
    };
    // The new space weighs three parts and the old estimate of 4634 one, so 3310 samples give
    // 14564 / 4 = 3641. At 13240 samples, exactly twenty dots, the estimate no longer moves.
    for (Case c : {Case{5 * 662, (3 * 5 * 662 + 4634) / 4}, Case{20 * 662 - 1, (3 * (20 * 662 - 1) + 4634) / 4},
                   Case{20 * 662, 4634}}) {
        Rig r;
        r.Main.MarkLength = 0;
        // The final mark is needed because the full length of a space is known once the next mark
        // begins.
        Runs(r.Main, {662, c.Space, 662});
        EXPECT_EQ(r.Main.WordGapLen, c.WordGap) << c.Space;
        EXPECT_EQ(r.Main.CharGapLen, 1986) << c.Space;
    }
}

TEST(MorseTiming, LongCarrierSaturatesInsteadOfOverflowing)
{
    Rig r;
    // One sample short of the 32-bit limit, so five more would wrap a plain counter to negative.
    r.Main.MarkLength = std::numeric_limits<int32_t>::max() - 1;
    Runs(r.Main, {5, 10});
    // Three times the limit does not fit 32 bits, so the average must be formed in 64 bits before
    // it is divided by 4.
    EXPECT_EQ(r.Params.DashLen, static_cast<int32_t>((3 * int64_t{std::numeric_limits<int32_t>::max()} + 1986) / 4));
    EXPECT_GT(r.Params.DotLen, 0);
}

TEST(MorseTiming, DotEstimateNeverReachesZero)
{
    Rig r;
    r.Params.DotLen = 1;
    r.Main.MarkLength = 0;
    // Two samples exceed 1.6 dots and are a dash, for which (1 + 2) / 4 gives 0 in whole numbers.
    // A dot length of 0 would take every limit derived from it to 0 as well, so the estimate is
    // held at 1.
    Runs(r.Main, {2, 50, 2, 50});
    EXPECT_EQ(r.Params.DotLen, 1);
}

TEST(MainSampleLoop, ClosedGateFreezesTimingAndCountsSilence)
{
    Rig r;
    r.Globals.SilenceDots = 0.0;
    r.Main.MarkLength = 0;
    const TCwDecoder::PathState before = r.Main.PathStateOf(EnvelopePathKind::Path919);
    // These samples are loud, so it is the closed gate, the second argument, that keeps them from
    // the burst filter, the threshold and the timing.
    for (int n = 0; n < 2047; ++n)
        r.Main.ProcessMainSample(n % 2 ? 20000 : -20000, false);
    EXPECT_TRUE(r.Host.Symbols.empty());
    EXPECT_GT(r.Globals.SilenceDots, 10.0);
    EXPECT_LE(r.Globals.SilenceDots, 10.2 + 1e-9);
    EXPECT_EQ(r.Main.ThresholdCounter, 0);
    EXPECT_EQ(r.Main.IntegratorCount, 0);
    EXPECT_NE(r.Main.PathStateOf(EnvelopePathKind::Path919).Phase, before.Phase) << "the envelope still runs";
}

TEST(MainSampleLoop, EnvelopeHistoryTakesEvery221stEnvelope)
{
    Rig r;
    // Starts at the last index, so the first of the two stores goes to 0 and the second to 1. The
    // second falls on the very last sample, which is why the entry equals the envelope just
    // returned.
    r.Params.EnvelopeHistoryIndex = 2047;
    double e = 0.0;
    for (int n = 0; n < 221 * 2; ++n)
        e = r.Main.ProcessMainSample(static_cast<int16_t>(n * 37), true);
    EXPECT_EQ(r.Params.EnvelopeHistoryIndex, 1) << "wraps after 2047";
    EXPECT_EQ(r.Globals.EnvelopeHistory[1], e);
    EXPECT_EQ(r.Globals.EnvelopeHistoryCounter, 0);
}

TEST(SpeedDisplay, DefaultsShowTwentyWpm)
{
    Rig r;
    RefreshSpeedDisplay(r.Main);
    // The starting lengths add up to a standard word of 50 dot lengths, or 33100 samples, and a
    // minute has 661500: the quotient is 19.985. LPM is five times that, rounded to a whole
    // number.
    EXPECT_NEAR(EstimatedWpm(r.Main), 19.985, 0.001);
    EXPECT_EQ(r.Host.Calls, (std::vector<std::string>{"panel 5=20.0 WPM", "panel 4=100 LPM"}));
}

// One decimal, half up, as the "###.0" format rounds: a tie goes up, never to the even digit.
TEST(SpeedDisplay, RoundsHalfUp)
{
    struct Case {
        int32_t wordGap; // the only non-zero length of the estimate's sum
        const char* wpm;
        const char* lpm;
    };
    // With the other lengths at 0, the word gap alone is the length of the word: 661500 / 25200 is
    // exactly 26.25, a tie that must show as 26.3. Five times 26.25 is 131.25, shown as 131.
    const Case cases[] = {{25200, "panel 5=26.3 WPM", "panel 4=131 LPM"}, // 26.25
                          {26460, "panel 5=25.0 WPM", "panel 4=125 LPM"}, // 25.0
                          {661500, "panel 5=1.0 WPM", "panel 4=5 LPM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wordGap);
        Rig r;
        r.Main.DotLen() = r.Main.DashLen() = r.Main.ElementGapLen() = 0;
        r.Main.CharGapLen = 0;
        r.Main.WordGapLen = c.wordGap;
        RefreshSpeedDisplay(r.Main);
        EXPECT_EQ(r.Host.Calls, (std::vector<std::string>{c.wpm, c.lpm}));
    }
}

TEST(SpeedDisplay, RefreshedEveryFifthCharacterAndAtWordSpacesAfterFour)
{
    Rig r;
    r.Main.MarkLength = 0;
    std::vector<int> runs;
    // The 1500 quiet samples end each character but stay short of a word space, so no refresh
    // comes from there.
    for (int i = 0; i < 4; ++i)
        runs.insert(runs.end(), {662, 1500});
    runs.insert(runs.end(), {662, 4000});
    Runs(r.Main, runs);
    // Five characters: one refresh at the fifth, one at the word space after it.
    EXPECT_EQ(std::count_if(r.Host.Calls.begin(), r.Host.Calls.end(),
                            [](const std::string& c) { return c.starts_with("panel 5="); }),
              2);
}

TEST(SelectBurstFilter, LengthCaptionPanelAndCheck)
{
    struct Case {
        int32_t Lpm;
        int32_t Length;
        int32_t Shown;
        const char* Item; // nullptr: not a menu value
    };
    // The length is 35000 / LPM, rounded and at least 1, and the speed shown is worked back from
    // it: 1500 gives 23 samples, and 35000 / 23 shows as 1522. The menu item still follows the
    // request, so N1500CPM1 is checked. A request of 0 counts as 1.
    for (Case c : {Case{200, 175, 200, "N200CPM1"}, Case{1500, 23, 1522, "N1500CPM1"}, Case{5, 7000, 5, "N5CPM1"},
                   Case{123, 285, 123, nullptr}, Case{0, 35000, 1, nullptr}, Case{100000, 1, 35000, nullptr}}) {
        Rig r;
        r.Globals.PhaseResetRequest = 0;
        SelectBurstFilter(r.Main, c.Lpm);
        EXPECT_EQ(r.Globals.CwFilterTreshold, c.Length) << c.Lpm;
        EXPECT_EQ(r.Globals.PhaseResetRequest, 1);
        std::vector<std::string> expected = {"scan integrator " + std::to_string(c.Length),
                                             "caption CwFilterMenu=Burst Filter (" + std::to_string(c.Shown) + " LPM)",
                                             "panel 1=BF: " + std::to_string(c.Shown)};
        // A speed that no menu item offers sends no check call at all.
        if (c.Item)
            expected.push_back(std::string("check ") + c.Item);
        EXPECT_EQ(r.Host.Calls, expected) << c.Lpm;
    }
}

// A length that the settings loaded shows as the speed it stands for (a length below 1 as 1).
TEST(ShowBurstFilterSpeed, CaptionAndPanelFromTheLength)
{
    struct Case {
        int32_t Length;
        int32_t Shown;
    };
    for (Case c : {Case{175, 200}, Case{23, 1522}, Case{7000, 5}, Case{0, 35000}, Case{-3, 35000}}) {
        Rig r;
        r.Globals.CwFilterTreshold = c.Length;
        EXPECT_EQ(ShowBurstFilterSpeed(r.Main), c.Shown);
        // Showing the speed touches neither the scanner nor the menu checks, unlike choosing a
        // length. A length of 0 or less counts as 1, which also keeps the division defined.
        EXPECT_EQ(r.Host.Calls,
                  (std::vector<std::string>{"caption CwFilterMenu=Burst Filter (" + std::to_string(c.Shown) + " LPM)",
                                            "panel 1=BF: " + std::to_string(c.Shown)}))
            << c.Length;
    }
}

// The menu's items, slowest first; choosing one checks that item itself.
TEST(BurstFilterItems, EachItemChecksItself)
{
    int32_t previous = 0;
    for (const BurstFilterItem& item : BurstFilterItems()) {
        // Strictly rising speeds also rule out two items with the same value.
        EXPECT_GT(item.Lpm, previous);
        previous = item.Lpm;
        EXPECT_EQ(std::string(item.ItemCaption), std::to_string(item.Lpm) + " LPM");
        Rig r;
        SelectBurstFilter(r.Main, item.Lpm);
        ASSERT_FALSE(r.Host.Calls.empty());
        EXPECT_EQ(r.Host.Calls.back(), std::string("check ") + item.RadioItem);
    }
    // The fixed count keeps the loop above from passing on an empty list.
    EXPECT_EQ(BurstFilterItems().size(), 13u);
}

TEST(ApplySpeedLimits, OrderFreePairAndDotLimits)
{
    Rig r;
    ApplySpeedLimits(r.Main, 150, 100);
    EXPECT_EQ(r.Params.LowerSpeed, 100);
    EXPECT_EQ(r.Params.HigherSpeed, 150);
    // A dot lasts 66150 / LPM samples, so the lower speed sets the longer limit: 661.5 rounds to
    // 662 for 100 LPM, and 150 LPM gives 441.
    EXPECT_EQ(r.Params.MaxDotLen, 662);
    EXPECT_EQ(r.Params.MinDotLen, 441);
    EXPECT_EQ(r.Host.Calls, (std::vector<std::string>{"limits 100-150"}));
    // Values outside 5 to 3000 are pulled to the nearest end instead of being refused.
    ApplySpeedLimits(r.Main, 1, 9999);
    EXPECT_EQ(r.Params.LowerSpeed, 5);
    EXPECT_EQ(r.Params.HigherSpeed, 3000);
}

TEST(ApplySpeedLimits, LockedClampsTheMainEstimates)
{
    struct Case {
        int32_t DotLen;
        int32_t Expected;
    };
    for (Case c : {Case{300, 441}, Case{900, 662}, Case{500, 500}}) {
        Rig r;
        r.Params.SpeedLocked = 1;
        r.Params.DotLen = c.DotLen;
        // An impossible value, so it is plain whether the gap and dash were rewritten along with
        // the dot.
        r.Params.ShortPauseLen = r.Params.DashLen = 7;
        ApplySpeedLimits(r.Main, 100, 150);
        EXPECT_EQ(r.Params.DotLen, c.Expected);
        // When the dot moves to a limit, the gap becomes equal to it and the dash three times as
        // long; a dot already within the limits skips this check.
        if (c.Expected != c.DotLen) {
            EXPECT_EQ(r.Params.ShortPauseLen, c.Expected);
            EXPECT_EQ(r.Params.DashLen, 3 * c.Expected);
        }
        EXPECT_EQ(r.Host.Calls, (std::vector<std::string>{"limits 100-150", "panel 4=100-150", "scan limits"}));
    }
}

TEST(ApplySpeedLimits, ReentryFromTheControlsIsIgnored)
{
    // Behaves like controls that report a change when the program sets them: the call to show the
    // limits applies other limits at once. Without the busy flag the two functions would call each
    // other without end.
    struct ReenteringHost : testing::RecordingHost {
        void SetSpeedLimitControls(int lower, int higher) override
        {
            RecordingHost::SetSpeedLimitControls(lower, higher);
            // Null until the channel exists, because the host has to be built first and is handed
            // to the channel's constructor.
            if (Channel)
                ApplySpeedLimits(*Channel, 5, 10);
        }
        TCwDecoder* Channel = nullptr;
    };
    Nuvex_Params p;
    SetParamsDefaults(p);
    MainGlobals g;
    EngineInputs in;
    ReenteringHost host;
    TCwDecoder ch(p, g, in, host);
    host.Channel = &ch;
    ApplySpeedLimits(ch, 100, 150);
    EXPECT_EQ(p.LowerSpeed, 100);
    EXPECT_EQ(host.Calls.size(), 1u);
    // The flag must be cleared on the way out, or later changes of the limits would be ignored as
    // well.
    EXPECT_EQ(g.SpeedLimitsBusy, 0);
}

TEST(ClampToSpeedLimits, ScanRoleOnlyWithReusedLimits)
{
    for (int reuse : {0, 1}) {
        Rig r;
        r.Params.SpeedLocked = 1;
        r.Params.ReUseSpeedLimits = reuse;
        // With the dot at 2600 and the dash at 5000, all the lengths lie above the limits, so a
        // clamp would show in each of them.
        r.Scan.DashLen() = 5000;
        r.Scan.ClampToSpeedLimits();
        EXPECT_EQ(r.Scan.DotLen(), reuse ? 662 : 2600);
        EXPECT_EQ(r.Scan.ElementGapLen(), reuse ? 662 : 2600);
        EXPECT_EQ(r.Scan.DashLen(), reuse ? 3 * 662 : 5000);
    }
}

TEST(ScanSymbols, GoToTheChannelWithItsBin)
{
    Rig r;
    r.Scan.SetFrequencyBin(250);
    r.Scan.MarkLength = 0;
    // The limit between dot and dash is 1.6 * 2600 = 4160 samples here, so 5000 make a dash.
    Runs(r.Scan, {5000, 2600 * 6}); // a dash for the scan role's start dot of 2600
    ASSERT_FALSE(r.Host.ScanSymbols.empty());
    // The channel number is the 3 given to the constructor in the rig.
    EXPECT_EQ(r.Host.ScanSymbols[0].Channel, 3);
    EXPECT_EQ(r.Host.ScanSymbols[0].Bin, 250);
    EXPECT_EQ(r.Host.ScanSymbols[0].Code, 3u);
    EXPECT_TRUE(r.Host.Symbols.empty());
    EXPECT_EQ(r.Params.CharCount, 0) << "only the main role counts characters";
}

} // namespace
} // namespace nuvex
