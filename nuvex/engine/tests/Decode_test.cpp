// Generated CW through one main-role channel, sample by sample, with the automatic threshold.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nuvex/engine/CharTables.h"
#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/NuvexParams.h"
#include "nuvex/engine/tests/RecordingHost.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace nuvex {
namespace {

using testing::CwSignal;

constexpr double Bin186Hz = 186 * 11025.0 / 2048; // the channel's default tone

struct MainChain {
    explicit MainChain(int32_t filter)
    {
        SetParamsDefaults(P);
        SelectMainFilter(Main, filter);
        SelectBurstFilter(Main, 200);
        ApplySpeedLimits(Main, P.LowerSpeed, P.HigherSpeed);
    }
    std::string Decode(const std::vector<int16_t>& samples)
    {
        for (int16_t s : samples)
            Main.ProcessMainSample(s, true);
        std::string text;
        for (uint32_t code : Host.Symbols)
            text += Tables.CodeToText(code, P.Charset);
        return text;
    }
    Nuvex_Params P;
    MainGlobals G;
    EngineInputs In;
    testing::RecordingHost Host;
    TCwDecoder Main{P, G, In, Host};
    CharacterTables Tables;
};

// Everything after the first word (the speed may still be adapting there), without outer blanks.
std::string Body(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto gap = text.find(' ', first);
    if (gap == std::string::npos)
        return {};
    const auto start = text.find_first_not_of(' ', gap);
    const auto end = text.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

const std::string Text =
    "vvv the quick brown fox jumps over the lazy dog 0123456789 / pack my box with five dozen liquor jugs";

double BodyCer(int32_t filter, double wpm, bool noise, double snrDb, uint32_t seed = 7)
{
    CwSignal sig;
    sig.Wpm = wpm;
    sig.ToneHz = Bin186Hz;
    sig.Noise = noise;
    sig.SnrDb = snrDb;
    sig.Seed = seed;
    MainChain chain(filter);
    return testing::CharacterErrorRate(Body(Text), Body(chain.Decode(testing::GenerateCw(Text, sig))));
}

class CleanSpeeds : public ::testing::TestWithParam<double> {};

TEST_P(CleanSpeeds, DecodesTheBodyExactly)
{
    CwSignal sig;
    sig.Wpm = GetParam();
    sig.ToneHz = Bin186Hz;
    MainChain chain(140);
    const std::string decoded = chain.Decode(testing::GenerateCw(Text, sig));
    EXPECT_EQ(Body(decoded), Body(Text)) << "decoded: " << decoded;
}

INSTANTIATE_TEST_SUITE_P(Wpm, CleanSpeeds, ::testing::Values(15.0, 20.0, 30.0, 40.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "wpm"; });

// A hand-sent look: heavier marks and element lengths that wander by a twentieth of a dot.
TEST(Decode, JitterAndWeightStillDecodeTheBody)
{
    CwSignal sig;
    sig.Wpm = 25.0;
    sig.ToneHz = Bin186Hz;
    sig.Weight = 1.1;
    sig.Jitter = 0.05;
    MainChain chain(140);
    const std::string decoded = chain.Decode(testing::GenerateCw(Text, sig));
    EXPECT_LE(testing::CharacterErrorRate(Body(Text), Body(decoded)), 0.02) << "decoded: " << decoded;
}

struct NoisyCase {
    int32_t Filter;
    double SnrDb;
};

class NoisyFilters : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(NoisyFilters, BodyErrorRateIsAtMostTwoPercent)
{
    for (uint32_t seed : {7u, 8u})
        EXPECT_LE(BodyCer(GetParam().Filter, 20.0, true, GetParam().SnrDb, seed), 0.02) << "seed " << seed;
}

// The wide 1000 Hz filter passes about twice the noise of the 500 Hz reference band; the automatic
// threshold sits a third of the way up to the largest envelope of five seconds, and below 13 dB the
// noise peaks lift it above the tone's envelope. It is held to 2% at 14 dB.
INSTANTIATE_TEST_SUITE_P(Filter, NoisyFilters,
                         ::testing::Values(NoisyCase{140, 10.0}, NoisyCase{70, 10.0}, NoisyCase{251, 10.0},
                                           NoisyCase{1000, 14.0}),
                         [](const auto& info) {
                             return std::to_string(info.param.Filter) + "_at_" +
                                    std::to_string(static_cast<int>(info.param.SnrDb)) + "dB";
                         });

// Measurement, run by hand: body CER by filter and SNR (500 Hz) at 20 WPM, three noise seeds each.
//   nuvex_engine_tests --gtest_also_run_disabled_tests --gtest_filter='*CerTable*'
TEST(DecodeMeasurement, DISABLED_CerTable)
{
    std::printf("filter  14dB   10dB    6dB    3dB    0dB\n");
    for (int32_t filter : {140, 70, 1000, 251}) {
        std::printf("%6d", filter);
        for (double snr : {14.0, 10.0, 6.0, 3.0, 0.0}) {
            double sum = 0;
            for (uint32_t seed : {7u, 8u, 9u})
                sum += BodyCer(filter, 20.0, true, snr, seed);
            std::printf(" %5.1f%%", 100.0 * sum / 3);
        }
        std::printf("\n");
    }
}

} // namespace
} // namespace nuvex
