// The WAVE writer, reader and replay ring against byte fixtures and each other.
#include <gtest/gtest.h>

#include <ostream>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nuvex/app/WaveBuff.h"
#include "nuvex/app/WaveRead.h"
#include "nuvex/app/WaveWrite.h"
#include "tests/support/TestSupport.h"

namespace {

using nuvex::TWaveBuff;
using nuvex::TWaveRead;
using nuvex::TWaveWrite;
using Bytes = std::string;

// Takes the low `size` bytes of v, least significant first, the byte order of the numbers in a
// WAVE file: Le(11025, 2) gives 11 2b. Bits above the requested size are dropped.
Bytes Le(std::uint32_t v, int size)
{
    Bytes out;
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i)));
    }
    return out;
}

Bytes Hex(const char* text)
{
    Bytes out;
    std::istringstream in(text);
    unsigned v;
    while (in >> std::hex >> v) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

Bytes Pcm16(const std::vector<std::int16_t>& samples)
{
    Bytes out;
    for (std::int16_t s : samples) {
        out += Le(static_cast<std::uint16_t>(s), 2);
    }
    return out;
}

// The defaults describe 16-bit mono PCM at 11025 Hz, so a case names just the leading values it
// changes, and {} is a valid format. A value further back needs those before it spelled out.
struct Format {
    Format(std::uint16_t tag_ = 1, std::uint16_t channels_ = 1, std::uint32_t rate_ = 11025, std::uint16_t bits_ = 16,
           int blockAlign_ = -1, Bytes extra_ = {})
        : tag(tag_), channels(channels_), rate(rate_), bits(bits_), blockAlign(blockAlign_), extra(std::move(extra_))
    {
    }
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    int blockAlign; // -1: channels × bytes per sample
    Bytes extra;    // bytes after the 16 of PCM
};

Bytes FmtChunk(const Format& f)
{
    // Without an explicit value the frame size is derived: 2 channels of 16 bits give 4. The
    // division rounds down, so 12-bit mono would give 1; the Bits12 case passes 2 explicitly.
    const std::uint16_t align = f.blockAlign >= 0 ? static_cast<std::uint16_t>(f.blockAlign)
                                                  : static_cast<std::uint16_t>(f.channels * f.bits / 8);
    const Bytes body = Le(f.tag, 2) + Le(f.channels, 2) + Le(f.rate, 4) + Le(f.rate * align, 4) + Le(align, 2) +
                       Le(f.bits, 2) + f.extra;
    return "fmt " + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A claimed value of zero or more replaces the real length in the size field, so a case can
// describe a chunk longer than its data.
Bytes Chunk(const char* id, const Bytes& data, std::int64_t claimed = -1)
{
    const auto size = claimed < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(claimed);
    // Chunks start at even offsets, so odd data gets a zero byte that the size field does not
    // count: 5 bytes of data are stored as 6 with size 5.
    return Bytes(id, 4) + Le(size, 4) + data + (data.size() % 2 ? Bytes(1, '\0') : Bytes());
}

Bytes Riff(const Bytes& body)
{
    return "RIFF" + Le(static_cast<std::uint32_t>(body.size() + 4), 4) + "WAVE" + body;
}

Bytes WaveFile(const Format& f, const Bytes& data)
{
    return Riff(FmtChunk(f) + Chunk("data", data));
}

class WaveFiles : public ::testing::Test {
protected:
    void SetUp() override { folder_ = Temp.Path(); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Put(const Bytes& bytes, const std::string& name = "in.wav") const
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    static Bytes Contents(const std::string& path) { return nvtest::ReadFile(path); }
    // Reads a little-endian number back, the reverse of Le(v, 4). The string must reach at least
    // to at + 3, since operator[] does not check.
    static std::uint32_t U32At(const Bytes& b, std::size_t at)
    {
        // Where char is signed, bytes from 80 up would be sign-extended and fill the higher bytes
        // with ones; the casts prevent that. The top byte is widened to 32 unsigned bits because a
        // shift by 24 could reach the sign bit of an int.
        return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8) |
               (static_cast<unsigned char>(b[at + 2]) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
    }
    // Every sample ReadSample gives while a frame is left.
    static std::vector<std::int32_t> ReadAll(TWaveRead& reader)
    {
        std::vector<std::int32_t> out;
        // A rest shorter than one frame ends the loop. The lower bound of 1 matters when
        // BlockAlign is 0: an unsigned count is at least 0 even at the end, so the loop would not
        // stop.
        while (reader.BytesToRead() >= std::max<std::uint32_t>(reader.Format().BlockAlign, 1)) {
            out.push_back(reader.ReadSample());
        }
        return out;
    }

    nvtest::TTempDir Temp{"nv-wave"};
    std::string folder_;
};

// ---- TWaveWrite ------------------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    std::int16_t channels;
    std::int16_t bits;
    std::int32_t rate;
    const char* header; // the 44 bytes with two frames written
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveWriteHeader : public WaveFiles, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WaveWriteHeader, WritesTheExactHeader)
{
    const HeaderCase& c = GetParam();
    TWaveWrite writer;
    ASSERT_EQ(writer.Open(Path("out.wav"), c.channels, c.bits, c.rate), 0);
    const Bytes frames = "\x01\x02\x03\x04\x05\x06\x07\x08";
    const int frameBytes = c.channels * ((c.bits + 7) / 8);
    ASSERT_EQ(writer.Write(frames.data(), 2), 0);
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_EQ(Contents(Path("out.wav")), Hex(c.header) + frames.substr(0, 2 * frameBytes));
}

// The RIFF size is 36 plus the data bytes: two mono 16-bit frames are 4 bytes, so 40, or 28 in
// hex. The byte rate is rate times frame size, so stereo at 44100 has 176400, stored as 10 b1 02
// 00.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveWriteHeader,
    ::testing::Values(
        HeaderCase{"Mono16At11025", 1, 16, 11025,
                   "52 49 46 46 28 00 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 11 2b 00 00 22 56 00 00 "
                   "02 00 10 00 64 61 74 61 04 00 00 00"},
        HeaderCase{"Stereo16At44100", 2, 16, 44100,
                   "52 49 46 46 2c 00 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 02 00 44 ac 00 00 10 b1 02 00 "
                   "04 00 10 00 64 61 74 61 08 00 00 00"},
        HeaderCase{"Mono8At22050", 1, 8, 22050,
                   "52 49 46 46 26 00 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 22 56 00 00 22 56 00 00 "
                   "01 00 08 00 64 61 74 61 02 00 00 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFiles, TenSecondsHaveTheirSizesAndTheHeaderIsRefreshedWhileWriting)
{
    TWaveWrite writer;
    ASSERT_EQ(writer.Open(Path("ten.wav"), 1, 16, 11025), 0);
    const std::vector<std::int16_t> block(2048, 100);
    // 661500 bytes are 161.5 blocks: the 162nd write refreshes the header on disk.
    for (int i = 1; i <= 162; ++i) {
        ASSERT_EQ(writer.Write(block.data(), 2048), 0);
        // The file is read while the writer still has it open, so this sees what has reached the
        // disk. The 44 header bytes must be there from the first write on.
        const Bytes header = Contents(Path("ten.wav")).substr(0, 44);
        // Up to the refresh, the sizes on disk are those of an empty recording, 0 and 36. Write
        // 162 brings the data to 663552 bytes, past the 661500 mark, and both fields must then
        // count all blocks so far.
        ASSERT_EQ(U32At(header, 40), i < 162 ? 0u : 162u * 4096u) << "after write " << i;
        ASSERT_EQ(U32At(header, 4), i < 162 ? 36u : 162u * 4096u + 36u);
    }
    ASSERT_EQ(writer.Close(), 0);
    ASSERT_EQ(writer.Open(Path("ten.wav"), 1, 16, 11025), 0); // truncates
    ASSERT_EQ(writer.Write(std::vector<std::int16_t>(110250).data(), 110250), 0);
    ASSERT_EQ(writer.Close(), 0);
    const Bytes file = Contents(Path("ten.wav"));
    EXPECT_EQ(file.size(), 44u + 220500u);
    EXPECT_EQ(U32At(file, 40), 220500u);
    EXPECT_EQ(U32At(file, 4), 220536u);
}

TEST_F(WaveFiles, WriterResults)
{
    TWaveWrite writer;
    const std::int16_t frame[2] = {1, 2};
    EXPECT_EQ(writer.Close(), 1);
    EXPECT_EQ(writer.Write(frame, 1), 1);
    EXPECT_EQ(writer.UpdateHeader(), 1);
    EXPECT_EQ(writer.Open(Path("no/such/folder.wav"), 1, 16, 11025), 1);
    // A device that takes nothing: the header sits in the stream's buffer, the first big write fails.
    ASSERT_EQ(writer.Open("/dev/full", 1, 16, 11025), 0);
    const std::vector<std::int16_t> big(100000);
    // Result 2 is a failed write. The writer gives up the file then, so the calls after it answer
    // 1 as if nothing had been opened.
    EXPECT_EQ(writer.Write(big.data(), 100000), 2);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.Write(frame, 1), 1);
    EXPECT_EQ(writer.Close(), 1);
    // A second open finishes the first file.
    ASSERT_EQ(writer.Open(Path("a.wav"), 1, 16, 11025), 0);
    ASSERT_EQ(writer.Write(frame, 2), 0);
    ASSERT_EQ(writer.Open(Path("b.wav"), 1, 16, 11025), 0);
    EXPECT_EQ(U32At(Contents(Path("a.wav")), 40), 4u);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(writer.Close(), 1);
}

TEST_F(WaveFiles, ACaptureThatWouldPassTheSizeLimitIsFinishedAndReported)
{
    // Two blocks make 8192 bytes and a third would make 12288, over the limit of 10000.
    TWaveWrite writer(10000);
    ASSERT_EQ(writer.Open(Path("limit.wav"), 1, 16, 11025), 0);
    const std::vector<std::int16_t> block(2048, 5);
    ASSERT_EQ(writer.Write(block.data(), 2048), 0);
    ASSERT_EQ(writer.Write(block.data(), 2048), 0);
    // The block that does not fit is left out whole rather than in part, and the writer closes the
    // file with its final sizes in the header. The caller gets a code of its own here, and 1 from
    // the next write.
    EXPECT_EQ(writer.Write(block.data(), 2048), TWaveWrite::SizeLimitReached);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.Write(block.data(), 2048), 1);
    const Bytes file = Contents(Path("limit.wav"));
    EXPECT_EQ(file.size(), 44u + 8192u);
    EXPECT_EQ(U32At(file, 40), 8192u);
    EXPECT_EQ(U32At(file, 4), 8228u);
}

// ---- TWaveRead -------------------------------------------------------------------------------------

TEST_F(WaveFiles, ReadsBackWhatTheWriterWrote)
{
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 5000; ++i) {
        samples.push_back(static_cast<std::int16_t>(i * 13 - 32768));
    }
    {
        TWaveWrite writer;
        ASSERT_EQ(writer.Open(Path("round.wav"), 1, 16, 11025), 0);
        ASSERT_EQ(writer.Write(samples.data(), 5000), 0);
    } // the destructor finishes the file
    TWaveRead reader;
    ASSERT_EQ(reader.Open(Path("round.wav")), 0);
    EXPECT_EQ(reader.Format().FormatTag, 1);
    EXPECT_EQ(reader.Format().SamplesPerSec, 11025u);
    EXPECT_EQ(reader.Format().BlockAlign, 2);
    EXPECT_EQ(reader.BytesToRead(), 10000u);
    const std::vector<std::int32_t> read = ReadAll(reader);
    EXPECT_EQ(read, std::vector<std::int32_t>(samples.begin(), samples.end()));
    // Reading past the end gives 0 and must leave the count at 0; it is unsigned, so going below
    // would wrap to a huge value.
    EXPECT_EQ(reader.ReadFrame(), 0) << "past the end";
    EXPECT_EQ(reader.BytesToRead(), 0u);
}

struct FrameCase {
    const char* name;
    Format format;
    Bytes data;
    std::vector<std::int32_t> samples;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveReadFrames : public WaveFiles, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(WaveReadFrames, DecodesTheFirstChannel)
{
    const FrameCase& c = GetParam();
    TWaveRead reader;
    ASSERT_EQ(reader.Open(Put(WaveFile(c.format, c.data))), 0);
    EXPECT_EQ(ReadAll(reader), c.samples);
    // A reader loop on "bytes left" ends too: a part frame is dropped, not left forever.
    EXPECT_EQ(reader.ReadFrame(), 0);
    EXPECT_EQ(reader.BytesToRead(), 0u);
}

// Eight-bit samples are unsigned around 128 and are scaled by 255: ff gives 127 * 255 = 32385 and
// 00 gives -128 * 255 = -32640. With more channels, each frame yields its first value and the rest
// are skipped. In the part-frame case five bytes hold two frames, and the last byte is dropped.
INSTANTIATE_TEST_SUITE_P(
    Frames, WaveReadFrames,
    ::testing::Values(FrameCase{"EightBit", {1, 1, 11025, 8}, Hex("80 ff 00 81"), {0, 32385, -32640, 255}},
                      FrameCase{"EightBitStereo", {1, 2, 11025, 8}, Hex("00 80 ff 80"), {-32640, 32385}},
                      FrameCase{
                          "Stereo16", {1, 2, 11025, 16}, Pcm16({1000, -5, -2000, 7, 32767, 0}), {1000, -2000, 32767}},
                      FrameCase{"EightChannels", {1, 8, 11025, 16}, Pcm16({-9, 1, 2, 3, 4, 5, 6, 7}), {-9}},
                      FrameCase{"PartFrameAtTheEndIsDropped", {1, 1, 11025, 16}, Hex("01 00 02 00 03"), {1, 2}},
                      FrameCase{"LongerFormatChunk", {0xFFFE, 1, 11025, 16, -1, Bytes(24, '\x01')}, Pcm16({42}), {42}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
    const char* name;
    std::uint32_t rate;
    std::uint16_t bits;
    double gain; // of the halving stages at DC
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveReadRates : public WaveFiles, public ::testing::WithParamInterface<RateCase> {};

TEST_P(WaveReadRates, OneSecondGivesOneSecondAt11025)
{
    const RateCase& c = GetParam();
    // The level expected before filtering. For 8 bits the byte 200 decodes to 72 * 255 = 18360.
    const std::int16_t level = c.bits == 8 ? static_cast<std::int16_t>((200 - 128) * 255) : 10000;
    const Bytes data =
        c.bits == 8 ? Bytes(c.rate, static_cast<char>(200)) : Pcm16(std::vector<std::int16_t>(c.rate, level));
    TWaveRead reader;
    ASSERT_EQ(reader.Open(Put(WaveFile({1, 1, c.rate, c.bits}, data))), 0);
    const std::vector<std::int32_t> samples = ReadAll(reader);
    ASSERT_EQ(samples.size(), 11025u);
    // The last sample is checked because the filters have settled by then, leaving the constant
    // level times the gain. At 44100 Hz that is 10000 * 0.98642504 squared, about 9730.34, which
    // rounds to 9730.
    EXPECT_EQ(samples.back(), static_cast<std::int32_t>(std::floor(level * c.gain + 0.5)));
}

// Gain of one halving stage for a constant signal. 44100 Hz needs two halvings to reach 11025,
// hence the square below.
constexpr double StageGain = 0.98642504;

INSTANTIATE_TEST_SUITE_P(Rates, WaveReadRates,
                         ::testing::Values(RateCase{"Rate11025", 11025, 16, 1.0},
                                           RateCase{"Rate22050", 22050, 16, StageGain},
                                           RateCase{"Rate44100", 44100, 16, StageGain* StageGain},
                                           RateCase{"Rate22050EightBit", 22050, 8, StageGain},
                                           RateCase{"Rate44100EightBit", 44100, 8, StageGain* StageGain}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFiles, DecimatedSamplesStayWithinSixteenBits)
{
    // A full-scale square wave rings over the top in the low-pass stages.
    std::vector<std::int16_t> square;
    for (int i = 0; i < 44100; ++i) {
        square.push_back((i / 40) % 2 ? static_cast<std::int16_t>(-32768) : static_cast<std::int16_t>(32767));
    }
    TWaveRead reader;
    ASSERT_EQ(reader.Open(Put(WaveFile({1, 1, 44100, 16}, Pcm16(square)))), 0);
    const std::vector<std::int32_t> samples = ReadAll(reader);
    // The flat parts alone would settle near 32767 * 0.973 = 31883, since the stages lose a
    // little. Peaks at exactly the limits therefore show both that the overshoot occurs and that
    // it is clamped and does not wrap.
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 32767);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -32768);
}

struct MalformedCase {
    const char* name;
    Bytes file;
    std::int32_t result;
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveReadMalformed : public WaveFiles, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(WaveReadMalformed, IsRefusedWithItsCode)
{
    const MalformedCase& c = GetParam();
    TWaveRead reader;
    EXPECT_EQ(reader.Open(Put(c.file)), c.result);
    // A refused file leaves the reader empty: no bytes to read, a sample of 0, and a count that
    // stays at 0 after that read.
    EXPECT_EQ(reader.BytesToRead(), 0u);
    EXPECT_EQ(reader.ReadSample(), 0);
    EXPECT_EQ(reader.BytesToRead(), 0u);
}

const Bytes Pcm = FmtChunk({});
const Bytes Data = Chunk("data", Pcm16({1, 2, 3}));

// Data ahead of the format does not count, so FormatAfterData ends as NoData. A junk chunk
// claiming 70000 bytes swallows the data chunk behind it, with the same result. FormatCutShort
// offers 16 bytes where 40 are claimed. A BlockAlign of 4 is refused for 16-bit mono, whose frames
// take 2, and sixteen channels are refused although their frame size of 32 agrees.
INSTANTIATE_TEST_SUITE_P(
    Files, WaveReadMalformed,
    ::testing::Values(
        MalformedCase{"Empty", "", TWaveRead::NotWave},
        MalformedCase{"Text", "Morse code is a method of encoding text\n", TWaveRead::NotWave},
        MalformedCase{"OtherForm", "RIFF" + Le(4 + 8, 4) + "AVI " + Chunk("data", ""), TWaveRead::NotWave},
        MalformedCase{"NoFormat", Riff(Data), TWaveRead::NoFormat},
        MalformedCase{"FormatAfterData", Riff(Data + Pcm), TWaveRead::NoData},
        MalformedCase{"FormatTooShort", Riff(Chunk("fmt ", Bytes(12, '\x01')) + Data), TWaveRead::BadFormat},
        MalformedCase{"FormatCutShort", Riff(Chunk("fmt ", Pcm.substr(8), 40)), TWaveRead::Truncated},
        MalformedCase{"NoData", Riff(Pcm + Chunk("LIST", "INFO")), TWaveRead::NoData},
        MalformedCase{"JunkLongerThanFile", Riff(Pcm + Chunk("junk", "ab", 70000) + Data), TWaveRead::NoData},
        MalformedCase{"Bits24", WaveFile({1, 1, 11025, 24}, Bytes(6, '\0')), TWaveRead::Undecodable},
        MalformedCase{"Bits12", WaveFile({1, 1, 11025, 12, 2}, Bytes(6, '\0')), TWaveRead::Undecodable},
        MalformedCase{"NoChannels", WaveFile({1, 0, 11025, 16, 2}, Bytes(6, '\0')), TWaveRead::Undecodable},
        MalformedCase{"BlockAlignZero", WaveFile({1, 1, 11025, 16, 0}, Bytes(6, '\0')), TWaveRead::Undecodable},
        MalformedCase{"BlockAlignWrong", WaveFile({1, 1, 11025, 16, 4}, Bytes(8, '\0')), TWaveRead::Undecodable},
        MalformedCase{"SixteenChannels", WaveFile({1, 16, 11025, 16}, Bytes(64, '\0')), TWaveRead::Undecodable}),
    [](const auto& info) { return std::string(info.param.name); });

// An interrupted recording: the header claims more than the file holds. What is there is read, and
// the reader says the data was cut short only when it was.
TEST_F(WaveFiles, AHeaderClaimingMoreThanTheFileIsReadToTheEnd)
{
    // The cut flag concerns the data chunk: in the first case just the RIFF size is too large and
    // the data is whole, so nothing is reported as cut.
    const struct {
        const char* name;
        Bytes file;
        bool cut;
    } cases[] = {
        {"RiffLongerThanFile", "RIFF" + Le(5000, 4) + "WAVE" + Pcm + Data, false},
        {"DataLongerThanFile", Riff(Pcm + Chunk("data", Pcm16({1, 2}), 100000)), true},
        {"BothLongerThanFile", "RIFF" + Le(900000, 4) + "WAVE" + Pcm + Chunk("data", Pcm16({1, 2}), 800000), true},
        {"DataEndsInAFrame", Riff(Pcm + Chunk("data", Pcm16({1, 2}) + "x", 100000)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWaveRead reader;
        ASSERT_EQ(reader.Open(Put(c.file)), 0);
        EXPECT_EQ(reader.CutShort(), c.cut);
        const std::vector<std::int32_t> samples = ReadAll(reader);
        ASSERT_GE(samples.size(), 2u);
        EXPECT_EQ(samples[0], 1);
        EXPECT_EQ(samples[1], 2);
        EXPECT_LE(samples.size(), 3u);
        EXPECT_EQ(reader.BytesToRead(), 0u);
    }
}

TEST_F(WaveFiles, MissingFileCannotBeOpened)
{
    TWaveRead reader;
    EXPECT_EQ(reader.Open(Path("none.wav")), TWaveRead::CannotOpen);
}

TEST_F(WaveFiles, OtherFormatsOpenForTheCallerToJudge)
{
    TWaveRead reader;
    // Tag 1 with 24 bits is refused, but here 32 bits under tag 3 must open, so the caller can
    // look at the format fields and decide.
    ASSERT_EQ(reader.Open(Put(WaveFile({3, 1, 8000, 32}, Bytes(8, '\0')))), 0);
    EXPECT_EQ(reader.Format().FormatTag, 3);
    EXPECT_EQ(reader.Format().SamplesPerSec, 8000u);
}

TEST_F(WaveFiles, NothingOfThePreviousFormatSurvivesTheNextOpen)
{
    TWaveRead reader;
    ASSERT_EQ(reader.Open(Put(WaveFile({0xFFFE, 2, 44100, 16, -1, Le(22, 2) + Bytes(22, '\x07')}, Bytes(4, '\0')))), 0);
    EXPECT_EQ(reader.Format().ExtraSize, 22);
    // A format chunk of 16 bytes has no length field for extra data, so ExtraSize has to be reset,
    // not left at 22.
    ASSERT_EQ(reader.Open(Put(WaveFile({}, Bytes(2, '\0')), "plain.wav")), 0);
    EXPECT_EQ(reader.Format().ExtraSize, 0);
    EXPECT_EQ(reader.Open(Put(Riff(Chunk("fmt ", Bytes(12, '\x01')) + Data), "short.wav")), TWaveRead::BadFormat);
    EXPECT_EQ(reader.Format().SamplesPerSec, 0u);
    EXPECT_EQ(reader.Format().BlockAlign, 0u);
}

// ---- TWaveBuff ---------------------------------------------------------------------------------------

class WaveRing : public WaveFiles {
protected:
    // Puts `count` blocks, block k holding the value k in every sample.
    void PutNumbered(TWaveBuff& ring, int count)
    {
        std::vector<std::int16_t> block(TWaveBuff::BlockSamples);
        for (int k = 0; k < count; ++k) {
            // Numbering starts again at 0 with each call. A block number must fit 16 bits, as it
            // is also the sample value.
            std::fill(block.begin(), block.end(), static_cast<std::int16_t>(k));
            ASSERT_EQ(ring.PutBlock(block.data()), 0);
        }
    }
    // The block numbers of a written file, checking each block is whole.
    std::vector<int> BlockNumbers(const std::string& path)
    {
        const Bytes file = Contents(path);
        // Ties the sizes together: the data size must match the real file length less 44, and the
        // RIFF size must be that plus 36. These are expectations because an ASSERT cannot return
        // from a function that yields a value.
        EXPECT_EQ(file.substr(0, 44), Hex("52 49 46 46") + Le(U32At(file, 40) + 36, 4) +
                                          Hex("57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 11 2b 00 00 22 56 00 "
                                              "00 02 00 10 00 64 61 74 61") +
                                          Le(static_cast<std::uint32_t>(file.size() - 44), 4));
        std::vector<int> numbers;
        for (std::size_t at = 44; at + 4096 <= file.size(); at += 4096) {
            const Bytes block = file.substr(at, 4096);
            // Repeats the first sample to a full block; a block pieced together from two others,
            // or shifted by a sample, would differ.
            std::string same;
            for (int i = 0; i < 2048; ++i) {
                same += block.substr(0, 2);
            }
            EXPECT_EQ(block, same) << "block at " << at << " is not one value";
            numbers.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(block[0]) |
                                                        (static_cast<unsigned char>(block[1]) << 8)));
        }
        return numbers;
    }
    static std::vector<int> Range(int first, int last)
    {
        std::vector<int> out;
        for (int k = first; k <= last; ++k) {
            out.push_back(k);
        }
        return out;
    }
};

// 60 s at 11025 Hz are 322.998 blocks: the ring holds 325 (60.4 s), the last minute is 323 blocks
// (60.0004 s).
TEST_F(WaveRing, RightAfterStartTheLastMinuteIsSilence)
{
    TWaveBuff ring;
    ASSERT_EQ(ring.Alloc(60, 11025.0), 0);
    EXPECT_EQ(ring.GetSeconds(), 60);
    EXPECT_EQ(ring.Blocks(), 325);
    // A fresh ring counts as full of zeros, so the file has its full length before the first block
    // arrives.
    ASSERT_EQ(ring.WriteLastSeconds(Path("last.wav"), 60), 0);
    EXPECT_EQ(BlockNumbers(Path("last.wav")), std::vector<int>(323, 0));
}

TEST_F(WaveRing, KeepsExactlyTheNewestBlocksInOrder)
{
    TWaveBuff ring;
    ASSERT_EQ(ring.Alloc(60, 11025.0), 0);
    // 335 blocks go into 325 slots: blocks 325 to 334 have replaced 0 to 9, so the oldest left is
    // block 10 in slot 10.
    PutNumbered(ring, 325 + 10); // the write index is at 10
    ASSERT_EQ(ring.WriteLastSeconds(Path("ten.wav"), 10), 0);
    // Ten seconds are 110250 samples or 53.8 blocks, rounded up to 54, and the newest is 334. The
    // copy has to wrap from the last slot to slot 0 to stay in order.
    EXPECT_EQ(BlockNumbers(Path("ten.wav")), Range(281, 334)) << "54 blocks: slots 281..324, then 0..9";
    PutNumbered(ring, 1000);
    ASSERT_EQ(ring.WriteLastSeconds(Path("sixty.wav"), 60), 0);
    EXPECT_EQ(BlockNumbers(Path("sixty.wav")), Range(1000 - 323, 999));
    ASSERT_EQ(ring.WriteLastSeconds(Path("more.wav"), 600), 0) << "no more than the ring was sized for";
    EXPECT_EQ(BlockNumbers(Path("more.wav")), Range(1000 - 323, 999));
}

TEST_F(WaveRing, Results)
{
    TWaveBuff ring;
    const std::vector<std::int16_t> block(TWaveBuff::BlockSamples, 1);
    EXPECT_EQ(ring.PutBlock(block.data()), 1);
    EXPECT_EQ(ring.GetSeconds(), 0);
    ASSERT_EQ(ring.WriteLastSeconds(Path("empty.wav"), 10), 0);
    EXPECT_EQ(BlockNumbers(Path("empty.wav")), std::vector<int>{});
    // Zero seconds are raised to one: 11025 samples are 5.4 blocks, so 6 are needed, plus the same
    // 2 extra as in 325 against 323.
    ASSERT_EQ(ring.Alloc(0, 11025.0), 0);
    EXPECT_EQ(ring.GetSeconds(), 1);
    EXPECT_EQ(ring.Blocks(), 8);
    // A request too large fails and also drops the ring held before, so the length is 0 and blocks
    // are refused until a later Alloc succeeds.
    EXPECT_EQ(ring.Alloc(2000000000, 44100.0), 1);
    EXPECT_EQ(ring.GetSeconds(), 0);
    EXPECT_EQ(ring.PutBlock(block.data()), 1);
    ASSERT_EQ(ring.Alloc(60, 11025.0), 0);
    // 1 means the file could not be created, 2 that writing to it failed; /dev/full opens but
    // refuses data on Linux.
    EXPECT_EQ(ring.WriteLastSeconds(Path("no/folder.wav"), 10), 1);
    EXPECT_EQ(ring.WriteLastSeconds("/dev/full", 10), 2);
}

} // namespace
