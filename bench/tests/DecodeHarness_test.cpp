/*
 * Checks the harness at two levels. The parameterised tests pass generated Morse straight to
 * DecodeAudio and bound the character error rate, over several speeds and over ways of finding an
 * off-centre tone. The DecodeProgram tests write files into a temporary directory, run the built
 * executable on them through a shell and compare what it prints, so they also cover argument
 * parsing, the file readers and the error messages.
 */
#include "bench/DecodeHarness.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nuvex/app/WaveWrite.h"
#include "nuvex/engine/tests/support/CwGenerator.h"
#include "tests/support/TestSupport.h"

namespace nuvex::bench {
namespace {

// MaxCer is a fraction of the reference length: for the 26 characters sent here, 0.05 leaves room
// for one wrong character and 0.1 for two.
struct SpeedCase {
    double Wpm;
    bool Noise;
    double SnrDb;
    double MaxCer;
};

class HarnessDecodes : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(HarnessDecodes, GeneratedCw)
{
    const std::string text = "CQ CQ DE K1ABC K1ABC PSE K";
    testing::CwSignal signal;
    signal.Wpm = GetParam().Wpm;
    signal.Noise = GetParam().Noise;
    signal.SnrDb = GetParam().SnrDb;
    const std::vector<int16_t> audio = testing::GenerateCw(text, signal);
    // Neither side is given a tone, so the generator's default has to lie where the receiver
    // starts.
    const DecodeResult r = DecodeAudio(audio, {});
    EXPECT_LE(testing::CharacterErrorRate(text, NormaliseText(r.MainText)), GetParam().MaxCer) << r.MainText;
}

INSTANTIATE_TEST_SUITE_P(Speeds, HarnessDecodes,
                         ::testing::Values(SpeedCase{20, false, 0, 0.0}, SpeedCase{15, false, 0, 0.05},
                                           SpeedCase{30, false, 0, 0.05}, SpeedCase{20, true, 10, 0.1}),
                         [](const ::testing::TestParamInfo<SpeedCase>& i) {
                             // Test names must be unique and may not hold a sign or a point. These
                             // come out as "20WpmClean" and "20Wpm10dB"; a negative SNR would need
                             // another spelling.
                             return std::to_string(static_cast<int>(i.param.Wpm)) + "Wpm" +
                                    (i.param.Noise ? std::to_string(static_cast<int>(i.param.SnrDb)) + "dB" : "Clean");
                         });

// A recording away from the program's default tone: told where the signal is, or left to jump to the
// strongest signal, the harness decodes it from the first word.
struct StartCase {
    // Used directly as the test's name, so it must be unique and made of letters and digits.
    const char* Name;
    DecodeOptions Options;
    double MaxCer;
};

class HarnessStartsOnTheSignal : public ::testing::TestWithParam<StartCase> {};

TEST_P(HarnessStartsOnTheSignal, At700Hz)
{
    const std::string text = "CQ CQ DE K1ABC K1ABC PSE K";
    testing::CwSignal signal;
    // This is near bin 130, well away from the default bin 186, so decoding depends on the options
    // of the case.
    signal.ToneHz = 700.0;
    const DecodeResult r = DecodeAudio(testing::GenerateCw(text, signal), GetParam().Options);
    EXPECT_LE(testing::CharacterErrorRate(text, NormaliseText(r.MainText)), GetParam().MaxCer) << r.MainText;
}

// The cases that are told the tone must decode without an error; the one that has to find it by
// itself may miss up to a tenth.
INSTANTIATE_TEST_SUITE_P(Options, HarnessStartsOnTheSignal,
                         ::testing::Values(StartCase{"Freq", {.FreqHz = 700}, 0.0},
                                           StartCase{"GoToMax", {.GoToMax = true}, 0.1},
                                           StartCase{"FreqAndGoToMax", {.FreqHz = 700, .GoToMax = true}, 0.0}),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return i.param.Name; });

TEST(DecodeHarness, NormalisesLikeTheReference)
{
    EXPECT_EQ(NormaliseText("  cq  de\tk1abc "), "CQ DE K1ABC");
    // Empty input is the case in which the function must not look at the last character.
    EXPECT_EQ(NormaliseText(""), "");
}

// Runs the harness program on a file, as scripts/decode does, and returns its standard output.
std::string RunDecode(const std::string& args)
{
    std::string out;
    // The command goes through a shell, so args can carry a redirection, but a path with spaces
    // would be split. The exit status is not reported; tests see only the text.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((std::string(NUVEX_DECODE_EXE) + " " + args).c_str(), "r"),
                                                     pclose);
    std::array<char, 256> buf;
    // A line longer than the buffer arrives in pieces that are joined again here. If the pipe
    // could not be opened, the result is an empty string.
    while (pipe && fgets(buf.data(), buf.size(), pipe.get()))
        out += buf.data();
    return out;
}

class DecodeProgram : public ::testing::Test {
protected:
    void SetUp() override { Dir = Temp.Path(); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = Dir + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before another process opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // 16-bit mono, written by the program's own writer.
    std::string WriteWave(const std::string& name, const std::vector<int16_t>& samples, int32_t rate)
    {
        const std::string path = Dir + "/" + name;
        TWaveWrite w;
        EXPECT_EQ(w.Open(path, 1, 16, rate), 0);
        EXPECT_EQ(w.Write(samples.data(), static_cast<int32_t>(samples.size())), 0);
        EXPECT_EQ(w.Close(), 0);
        return path;
    }
    // The framework builds a new fixture for each test, so each gets its own directory object and
    // files do not carry over.
    nvtest::TTempDir Temp{"nuvex-decode"};
    std::string Dir;
};

// Three signals for the scanner and a fourth, on the main channel's bin, for the main channel. A scan
// channel starts from its own slow speed estimate and only once its peak has shown, so each signal
// leads in with a few letters before the text that must come out whole.
TEST_F(DecodeProgram, MainTextAndScanRowsFromAWaveFile)
{
    struct Tone {
        int Bin;
        std::string Text;
    };
    const std::vector<Tone> tones = {
        {186, "MAIN TEXT"}, {90, "VVV ALPHA ONE"}, {130, "VVV BRAVO TWO"}, {290, "VVV DELTA SIX"}};
    // Added up in 32 bits; four tones of amplitude 6000 reach at most 24000, so the conversion to
    // int16_t below loses nothing. Raising the amplitude or adding tones has to respect that
    // limit.
    std::vector<int32_t> sum;
    for (const Tone& t : tones) {
        testing::CwSignal s;
        s.ToneHz = t.Bin * 11025.0 / 2048;
        s.Amplitude = 6000.0;
        const std::vector<int16_t> cw = testing::GenerateCw(t.Text, s);
        // The texts differ in length; the mix is as long as the longest, and a shorter signal is
        // followed by silence from its side.
        sum.resize(std::max(sum.size(), cw.size()), 0);
        for (size_t i = 0; i < cw.size(); ++i)
            sum[i] += cw[i];
    }
    const std::vector<int16_t> mixed(sum.begin(), sum.end());
    const std::string path = WriteWave("four.wav", mixed, 11025);

    const std::string out = RunDecode(path + " --scan");
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t nl = out.find('\n', at);
        // For a last line without a newline nl is npos, and the huge count just makes substr run
        // to the end.
        lines.push_back(out.substr(at, nl - at));
        at = nl == std::string::npos ? out.size() : nl + 1;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(NormaliseText(lines[0]), "MAIN TEXT");
    // Grid rows count 8 bins from the scan window's start (bin 40).
    for (const auto& [row, text] :
         std::vector<std::pair<int, std::string>>{{6, "ALPHA ONE"}, {11, "BRAVO TWO"}, {31, "DELTA SIX"}}) {
        // Bin 90 lies 50 bins above the start, and 50 / 8 gives row 6; likewise bin 130 gives row
        // 11 and bin 290 row 31.
        const std::string prefix = "row " + std::to_string(row) + ": ";
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        // An assertion and not an expectation, because the iterator is dereferenced next.
        ASSERT_NE(it, lines.end()) << out;
        // Only the end of the row is compared, so a garbled lead-in is accepted; the space in
        // front makes the text start at a word boundary.
        EXPECT_TRUE(NormaliseText(it->substr(prefix.size())).ends_with(" " + text)) << *it;
    }
}

TEST_F(DecodeProgram, RawInputAndOptions)
{
    testing::CwSignal s;
    const std::vector<int16_t> cw = testing::GenerateCw("TEST", s);
    std::vector<uint8_t> raw;
    // Low byte first, the order in which the raw reader puts the samples together.
    for (const int16_t v : cw)
        raw.push_back(static_cast<uint8_t>(v)), raw.push_back(static_cast<uint8_t>(v >> 8));
    const std::string path = Write("test.raw", raw);
    EXPECT_EQ(NormaliseText(RunDecode(path + " --raw --filter 280 --afc 0 --squelch 1 --wpm 20")), "TEST");
    s.ToneHz = 700.0;
    const std::string off = WriteWave("700.wav", testing::GenerateCw("TEST", s), 11025);
    // With AFC off, the tone given on the command line has to be enough by itself; the next run
    // gets no tone and relies on the jump.
    EXPECT_EQ(NormaliseText(RunDecode(off + " --freq 700 --afc 0")), "TEST");
    EXPECT_EQ(NormaliseText(RunDecode(off + " --goto-max")), "TEST");
}

TEST_F(DecodeProgram, RefusesBadInput)
{
    // Refused with the message of Decode From File.
    const std::string notWave = Write("bad.wav", {1, 2, 3, 4});
    // The message goes to stderr, so the redirection is needed to see it. Comparing the whole
    // output also shows that no decoded text was printed.
    EXPECT_EQ(RunDecode(notWave + " 2>&1"), "decode: " + notWave + ": File Open Error!\n");
    const std::string slow = WriteWave("slow.wav", std::vector<int16_t>(100, 0), 8000);
    EXPECT_EQ(RunDecode(slow + " 2>&1"), "decode: " + slow + ": Unsupported sample rate!\n");
    EXPECT_EQ(RunDecode(Dir + " 2>&1"), "decode: " + Dir + ": File Open Error!\n");
    const std::string odd = Write("odd.raw", {1, 2, 3});
    EXPECT_EQ(RunDecode(odd + " --raw 2>&1"), "decode: " + odd + ": raw PCM with an odd number of bytes\n");
    const std::string fast = WriteWave("fast.wav", std::vector<int16_t>(100, 0), 44100);
    // The lone newline is the one the program prints after an empty main text.
    EXPECT_EQ(RunDecode(fast), "\n") << "a 44100 Hz file of silence decodes to nothing";
    // The file itself is accepted, so the message can only come from the option; arguments are
    // checked before the file is opened.
    EXPECT_NE(RunDecode(fast + " --afc 2 2>&1").find("--afc needs 0 or 1"), std::string::npos);
    // The shell takes the redirection for itself, so the program starts with no arguments at all.
    EXPECT_NE(RunDecode("2>&1").find("no file given"), std::string::npos);
    EXPECT_NE(RunDecode(fast + " --freq 50 2>&1").find("--freq needs a tone of 172..3004 Hz"), std::string::npos);
    const std::string usage = RunDecode("2>&1");
    // A new option belongs in this list as well as in the usage text.
    for (const char* option : {"--freq HZ", "--goto-max", "--filter", "--wpm", "--afc", "--squelch", "--scan", "--raw"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
} // namespace nuvex::bench
