// The test-signal generator itself: keying times, edges, weight, noise level, seeds; and the CER.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "nuvex/engine/tests/support/CwGenerator.h"

namespace nuvex::testing {
namespace {

// Lengths of the runs in which the magnitude is at least half the amplitude, and of the runs between.
std::vector<long> HalfAmplitudeRuns(const std::vector<int16_t>& s, double amplitude, double toneHz, double rate)
{
    // Peak magnitude over one tone period tells keyed from quiet.
    const int period = static_cast<int>(rate / toneHz) + 1;
    // Runs begin with the quiet lead, so marks have odd indexes. The run still open when the
    // samples end is not returned.
    std::vector<long> runs;
    bool on = false;
    long length = 0;
    // Adding on the left keeps the window inside the samples, and a signal shorter than one period
    // gives no runs instead of an unsigned underflow.
    for (std::size_t n = 0; n + period < s.size(); ++n) {
        int peak = 0;
        for (int k = 0; k < period; ++k)
            peak = std::max(peak, std::abs(static_cast<int>(s[n + k])));
        const bool now = peak >= amplitude / 2;
        // Without the length test, a signal that is keyed from its first sample would begin with
        // an empty run.
        if (now != on && length > 0) {
            runs.push_back(length);
            length = 0;
        }
        on = now;
        ++length;
    }
    return runs;
}

TEST(CwGenerator, KeysDotsDashesAndGapsAtTheGivenSpeed)
{
    CwSignal sig;
    sig.Wpm = 20.0;
    sig.ToneHz = 1000.0;
    const double dot = 1.2 / 20 * 11025; // 661.5 samples
    const std::vector<long> runs = HalfAmplitudeRuns(GenerateCw("a e", sig), sig.Amplitude, 1000.0, 11025.0);
    // lead, dot, gap, dash, word gap (3 + 4), dot
    ASSERT_EQ(runs.size(), 6u);
    // In dot lengths, without the lead. The tolerance of 12 samples covers the look-ahead window,
    // which makes marks up to one tone period longer and gaps shorter.
    const double expected[] = {1, 1, 3, 7, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(runs[i + 1], expected[i] * dot, 12) << "run " << i + 1;
}

TEST(CwGenerator, WeightLengthensMarksAndKeepsThePace)
{
    CwSignal plain, heavy;
    heavy.Weight = 1.5;
    const auto ra = HalfAmplitudeRuns(GenerateCw("ee", plain), plain.Amplitude, plain.ToneHz, 11025.0);
    const auto rb = HalfAmplitudeRuns(GenerateCw("ee", heavy), heavy.Amplitude, heavy.ToneHz, 11025.0);
    ASSERT_EQ(ra.size(), 4u);
    ASSERT_EQ(rb.size(), 4u);
    // Half a dot more at 20 WPM is about 331 samples. The gap must shrink by as much, which the
    // sum of the first three runs shows.
    EXPECT_NEAR(rb[1] - ra[1], 0.5 * 1.2 / 20 * 11025, 12);
    EXPECT_NEAR(rb[0] + rb[1] + rb[2], ra[0] + ra[1] + ra[2], 2) << "the second mark starts on time";
}

TEST(CwGenerator, EdgesAreRaisedCosine)
{
    CwSignal sig;
    sig.EdgeMs = 5.0;
    const auto s = GenerateCw("t", sig);
    const std::size_t start = 5513; // first sample at or after the 0.5 s lead
    EXPECT_EQ(s[start - 1], 0);
    const int edge = 55; // 5 ms
    for (int k = 0; k < edge; ++k) {
        // The tone itself passes through zero, so a single sample can be held to an upper limit
        // only. The limit is the curve one step ahead, plus 1 for rounding.
        const double bound = sig.Amplitude * (0.5 - 0.5 * std::cos(std::numbers::pi * (k + 1) / edge)) + 1;
        EXPECT_LE(std::abs(static_cast<int>(s[start + k])), bound) << k;
    }
    int peak = 0;
    for (int k = edge; k < edge + 20; ++k)
        peak = std::max(peak, std::abs(static_cast<int>(s[start + k])));
    EXPECT_GT(peak, 0.95 * sig.Amplitude) << "full level after the edge";
}

TEST(CwGenerator, SamplesClipTo16Bits)
{
    CwSignal sig;
    // Beyond the 16-bit range on both sides, so each end must stop exactly at its limit.
    sig.Amplitude = 40000.0;
    const auto s = GenerateCw("t", sig);
    int top = 0, bottom = 0;
    for (int16_t v : s)
        top = std::max<int>(top, v), bottom = std::min<int>(bottom, v);
    EXPECT_EQ(top, 32767);
    EXPECT_EQ(bottom, -32768);
}

// Noise of 0 dB in 500 Hz: total variance is the tone power times 5512.5 / 500.
TEST(CwGenerator, NoiseLevelFollowsTheSnrIn500Hz)
{
    CwSignal sig;
    sig.Amplitude = 1000.0;
    sig.Noise = true;
    sig.SnrDb = 0.0;
    sig.LeadSeconds = 5.0;
    // An empty text leaves nothing but noise, at least 55125 samples of it, which makes the mean
    // power steady enough for the 3 percent tolerance. The expected value is 500000 * 11.025 =
    // 5512500.
    const auto s = GenerateCw("", sig);
    double power = 0.0;
    for (int16_t v : s)
        power += double(v) * v;
    power /= static_cast<double>(s.size());
    EXPECT_NEAR(power, 1000.0 * 1000.0 / 2 * 5512.5 / 500, 0.03 * 5.5e6);
}

TEST(CwGenerator, FixedSeedRepeatsAndAnotherSeedDiffers)
{
    CwSignal sig;
    sig.Noise = true;
    // Jitter is switched on as well, so that the repeat covers the keying times and not just the
    // noise.
    sig.Jitter = 0.2;
    const auto a = GenerateCw("paris", sig), b = GenerateCw("paris", sig);
    EXPECT_EQ(a, b);
    sig.Seed = 99;
    EXPECT_NE(a, GenerateCw("paris", sig));
}

TEST(CharacterErrorRate, IsEditDistanceOverReferenceLength)
{
    // Three edits over the six letters of the first argument, which is the reference. Two empty
    // texts count as 0, although the plain quotient would be 0 / 0.
    EXPECT_DOUBLE_EQ(CharacterErrorRate("kitten", "sitting"), 3.0 / 6);
    EXPECT_DOUBLE_EQ(CharacterErrorRate("abc", "abc"), 0.0);
    EXPECT_DOUBLE_EQ(CharacterErrorRate("abcd", ""), 1.0);
    EXPECT_DOUBLE_EQ(CharacterErrorRate("", ""), 0.0);
}

TEST(MorsePattern, KnowsLettersDigitsAndSigns)
{
    EXPECT_EQ(MorsePattern('A'), ".-");
    EXPECT_EQ(MorsePattern('q'), "--.-");
    EXPECT_EQ(MorsePattern('0'), "-----");
    EXPECT_EQ(MorsePattern('/'), "-..-.");
    // A character without a pattern gives an empty string.
    EXPECT_EQ(MorsePattern('~'), "");
}

} // namespace
} // namespace nuvex::testing
