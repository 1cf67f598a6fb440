// Character error rate of the decoding harness on generated CW: one row per speed, one column per
// signal-to-noise ratio (in 500 Hz), each cell the mean over a few noise seeds. Every signal goes
// through a WAVE file, written and read by the program's own writer and reader.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/DecodeHarness.h"
#include "nuvex/app/WaveWrite.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace {

constexpr const char* Text = "CQ CQ DE K1ABC K1ABC PSE K  THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890";
constexpr int Seeds = 3;

double CellCer(int wpm, bool noise, double snr, bool lockSpeed)
{
    const std::string reference = nuvex::bench::NormaliseText(Text);
    nuvex::bench::DecodeOptions options;
    if (lockSpeed)
        options.Wpm = wpm;
    double sum = 0.0;
    for (int seed = 1; seed <= Seeds; ++seed) {
        nuvex::testing::CwSignal signal;
        signal.Wpm = wpm;
        signal.Noise = noise;
        signal.SnrDb = snr;
        signal.Seed = static_cast<uint32_t>(seed * 7919 + wpm);
        const std::vector<int16_t> audio = nuvex::testing::GenerateCw(Text, signal);
        const std::string file = (std::filesystem::temp_directory_path() / "nuvex-cer-table.wav").string();
        nuvex::TWaveWrite wave;
        std::vector<int16_t> read;
        std::string error = "cannot write " + file;
        if (wave.Open(file, 1, 16, 11025) == 0 && wave.Write(audio.data(), static_cast<int32_t>(audio.size())) == 0 &&
            wave.Close() == 0)
            error = nuvex::bench::ReadWaveFile(file, read);
        std::filesystem::remove(file);
        if (!error.empty()) {
            std::fprintf(stderr, "cer: %s\n", error.c_str());
            return 1.0;
        }
        const std::string decoded = nuvex::bench::NormaliseText(nuvex::bench::DecodeAudio(read, options).MainText);
        sum += nuvex::testing::CharacterErrorRate(reference, decoded);
    }
    return sum / Seeds;
}

} // namespace

// With --lock, every row runs with the speed locked around its own speed (the harness's --wpm).
int main(int argc, char** argv)
{
    const bool lock = argc > 1 && std::string(argv[1]) == "--lock";
    const std::vector<int> speeds = {15, 20, 30, 40};
    const std::vector<double> snrs = {10, 6, 3, 0, -3};
    std::printf("CER (%%), %s, mean of %d seeds\n%-6s %8s", lock ? "speed locked to the row's WPM" : "default settings",
                Seeds, "WPM", "clean");
    for (const double s : snrs)
        std::printf(" %7.0fdB", s);
    std::printf("\n");
    for (const int wpm : speeds) {
        std::printf("%-6d %8.1f", wpm, 100.0 * CellCer(wpm, false, 0.0, lock));
        for (const double s : snrs)
            std::printf(" %9.1f", 100.0 * CellCer(wpm, true, s, lock));
        std::printf("\n");
    }
    return 0;
}
