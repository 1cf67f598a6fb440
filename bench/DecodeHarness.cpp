/*
 * Feeds recorded samples through a fresh engine and hands back what its host collected.
 * DecodeAudio builds the rig, lets ApplyOptions change its settings before the first block, then
 * runs every block in order, since the engine carries state from one to the next. The two file
 * readers fill a sample vector for it and report refusals as text, with an empty string meaning
 * success. NormaliseText is a separate step, so DecodeAudio returns the text just as it was
 * decoded.
 */
#include "bench/DecodeHarness.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "nuvex/app/WaveRead.h"
#include "nuvex/engine/tests/EngineRig.h"
#include "platform/win/Profile.h"

namespace nuvex::bench {

namespace {
void ApplyOptions(testing::EngineRig& rig, const DecodeOptions& options)
{
    if (options.Filter != 0)
        SelectMainFilter(rig.MainChannel, options.Filter);
    if (options.Afc >= 0)
        rig.Inputs.AfcOn = options.Afc;
    if (options.Squelch >= 0)
        rig.Params.SquelchEnabled = options.Squelch;
    if (options.FreqHz > 0) {
        const int32_t bin = ClampBin(HzToBins(options.FreqHz, rig.Params.SamplingFreq));
        // Receive bin, AFC base and oscillator step all come from the same clamped bin and have to
        // change together.
        rig.Params.RxBin = rig.Params.AfcBaseBin = bin;
        rig.Params.NcoStep = bin * StepPerBin;
    }
    rig.Inputs.AutoGoToMaxOn = options.GoToMax ? 1 : 0;
    if (options.Wpm > 0) {
        // With Wpm 20, lpm is 100 and the limits become 80 and 125, which is 16 to 25 WPM.
        const int32_t lpm = options.Wpm * 5;
        rig.Params.SpeedLocked = 1;
        rig.Params.ReUseSpeedLimits = 1;
        ApplySpeedLimits(rig.MainChannel, lpm * 4 / 5, lpm * 5 / 4);
    }
    if (options.Scan) {
        rig.Params.MultiChannelOn = 1;
        rig.Scanner.Start();
    }
}
} // namespace

DecodeResult DecodeAudio(std::span<const int16_t> samples, const DecodeOptions& options)
{
    testing::RigHost host;
    // The engine is large (spectra, filter histories); keep it off the stack.
    auto rig = std::make_unique<testing::EngineRig>(host);
    ApplyOptions(*rig, options);
    std::array<int16_t, FftLength> block;
    for (size_t at = 0; at < samples.size(); at += block.size()) {
        const size_t n = std::min(block.size(), samples.size() - at);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, block.begin());
        // Clears what the previous block left behind a short last one, which would otherwise be
        // decoded twice.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(n), block.end(), int16_t{0});
        rig->Block.ProcessInputBlock(block, true);
    }
    return {host.MainText, host.ScanRows};
}

std::string ReadWaveFile(const std::string& fileName, std::vector<int16_t>& samples)
{
    TWaveRead reader;
    if (const char* refusal = DecodeRefusal(reader.Open(fileName), reader))
        return refusal;
    // Reached only once the file is accepted, so a refusal leaves the caller's vector as it was.
    samples.clear();
    std::array<int16_t, FftLength> block;
    while (reader.ReadBlock(block))
        samples.insert(samples.end(), block.begin(), block.end());
    return "";
}

std::string ReadRawPcmFile(const std::string& fileName, std::vector<int16_t>& samples)
{
    std::string bytes;
    if (!win::ReadWholeFile(fileName, bytes))
        return "not a readable file";
    if (bytes.size() % 2 != 0)
        return "raw PCM with an odd number of bytes";
    samples.resize(bytes.size() / 2);
    // The unsigned casts stop a byte of 0x80 or more from sign-extending over the other half:
    // bytes 34 FF give 0xFF34, which is -204.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return "";
}

std::string NormaliseText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace nuvex::bench
