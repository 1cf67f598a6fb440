#include "bench/WaveFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvex::bench {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}
void Append32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16)
{
    Bytes b;
    Append(b, "fmt ");
    Append32(b, size);
    Append16(b, tag);
    Append16(b, channels);
    Append32(b, rate);
    Append32(b, rate * channels * bits / 8);
    Append16(b, static_cast<uint16_t>(channels * bits / 8));
    Append16(b, bits);
    b.resize(8 + std::min<uint32_t>(size, 16), 0);
    return b;
}

Bytes Chunk(const std::string& id, const Bytes& body, uint32_t declared)
{
    Bytes b;
    Append(b, id);
    Append32(b, declared);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    Append(body, "WAVE");
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    Append(b, "RIFF");
    Append32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

const Bytes TwoSamples = {0x01, 0x00, 0xff, 0x7f}; // 1, 32767
const Bytes Pcm = Fmt(1, 1, 11025, 16);

struct GoodCase {
    std::string Name;
    Bytes Image;
    std::vector<int16_t> Samples;
};

class ParseWaveAccepts : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParseWaveAccepts, Samples)
{
    PcmAudio audio;
    ASSERT_EQ(ParseWave(GetParam().Image, audio), "");
    EXPECT_EQ(audio.SampleRate, 11025);
    EXPECT_EQ(audio.Samples, GetParam().Samples);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ParseWaveAccepts,
    ::testing::Values(GoodCase{"Plain", Riff({Pcm, Chunk("data", TwoSamples, 4)}), {1, 32767}},
                      // An odd-sized chunk before the data is followed by its pad byte.
                      GoodCase{"OddChunkPadded",
                               Riff({Pcm, Chunk("LIST", {'a', 'b', 'c', 0}, 3), Chunk("data", TwoSamples, 4)}),
                               {1, 32767}},
                      GoodCase{"DataBeforeFmt", Riff({Chunk("data", TwoSamples, 4), Pcm}), {1, 32767}},
                      // A capture that was never closed declares more data than it holds: what is there is kept.
                      GoodCase{"DataCutShort", Riff({Pcm, Chunk("data", TwoSamples, 4000)}), {1, 32767}},
                      GoodCase{"ExtensibleFmtSize",
                               Riff({Fmt(1, 1, 11025, 16, 18), Bytes{0, 0}, Chunk("data", TwoSamples, 4)}),
                               {1, 32767}},
                      GoodCase{"NegativeSample", Riff({Pcm, Chunk("data", {0x00, 0x80}, 2)}), {-32768}}),
    [](const ::testing::TestParamInfo<GoodCase>& i) { return i.param.Name; });

struct BadCase {
    std::string Name;
    Bytes Image;
    std::string Error;
};

class ParseWaveRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseWaveRefuses, WithReason)
{
    PcmAudio audio;
    EXPECT_EQ(ParseWave(GetParam().Image, audio).substr(0, GetParam().Error.size()), GetParam().Error);
}

// 15 bytes of format and the pad byte of an odd-sized chunk.
Bytes ShortFmt()
{
    Bytes f = Fmt(1, 1, 11025, 16);
    f[4] = 15;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Images, ParseWaveRefuses,
    ::testing::Values(BadCase{"Empty", {}, "not a RIFF WAVE file"},
                      BadCase{"NotRiff", Bytes(44, 0), "not a RIFF WAVE file"},
                      BadCase{"NoFmt", Riff({Chunk("data", TwoSamples, 4)}), "no fmt chunk"},
                      BadCase{"NoData", Riff({Pcm}), "no data chunk"},
                      BadCase{"ShortFmt", Riff({ShortFmt(), Chunk("data", TwoSamples, 4)}), "fmt chunk too short"},
                      BadCase{"Float", Riff({Fmt(3, 1, 11025, 16), Chunk("data", TwoSamples, 4)}), "not PCM"},
                      BadCase{"Stereo", Riff({Fmt(1, 2, 11025, 16), Chunk("data", TwoSamples, 4)}), "not mono"},
                      BadCase{"EightBit", Riff({Fmt(1, 1, 11025, 8), Chunk("data", TwoSamples, 4)}), "not 16-bit"},
                      BadCase{"ZeroRate", Riff({Fmt(1, 1, 0, 16), Chunk("data", TwoSamples, 4)}), "implausible"},
                      BadCase{"ChunkPastEnd",
                              Riff({Pcm, Chunk("LIST", {1, 2}, 0xfffffff0u), Chunk("data", TwoSamples, 4)}),
                              "chunk runs past the end"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return i.param.Name; });

TEST(WaveFile, MadeImageReadsBack)
{
    const std::vector<int16_t> samples = {0, -1, 32767, -32768, 1234};
    const Bytes image = MakeWave(samples, 11025);
    EXPECT_EQ(image.size(), 44u + 2 * samples.size());
    PcmAudio audio;
    ASSERT_EQ(ParseWave(image, audio), "");
    EXPECT_EQ(audio.Samples, samples);
}

TEST(WaveFile, RawPcm)
{
    PcmAudio audio;
    ASSERT_EQ(ParseRawPcm(TwoSamples, 11025, audio), "");
    EXPECT_EQ(audio.Samples, (std::vector<int16_t>{1, 32767}));
    EXPECT_EQ(ParseRawPcm(Bytes{1, 2, 3}, 11025, audio), "raw PCM with an odd number of bytes");
}

TEST(WaveFile, MissingFileIsRefused)
{
    Bytes bytes;
    EXPECT_NE(ReadFileBytes("/nonexistent/nuvex.wav", bytes), "");
    EXPECT_NE(ReadFileBytes("/", bytes), "");
}

} // namespace
} // namespace nuvex::bench
