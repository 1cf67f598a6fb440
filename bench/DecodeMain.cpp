// scripts/decode's program: decodes a WAVE file as Decode From File does (or raw PCM) with the engine
// and prints the main channel's text, then with --scan one line per scanner grid row with text.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/DecodeHarness.h"

namespace {

// Returns the exit status as well, so main can return the call directly: 2 for a bad command line,
// against 1 for a file that cannot be read.
int Usage(const std::string& why)
{
    std::fprintf(stderr,
                 "decode: %s\n"
                 "usage: decode FILE [options]   decodes a WAVE file as Decode From File does and prints the text\n"
                 "                               (PCM, 8 or 16 bits, 11025, 22050 or 44100 Hz, its first channel)\n"
                 "  --freq HZ       receive tone to start on (default 1001 Hz, as the program starts)\n"
                 "  --goto-max      automatic go-to-max on: the receiver jumps to the strongest signal\n"
                 "  --filter CODE   main filter code (10..3500 FIR, 101/251/1001 IIR; default 140)\n"
                 "  --wpm N         lock the speed to N WPM (-20 %%..+25 %%)\n"
                 "  --afc 0|1       automatic frequency control off or on (default on)\n"
                 "  --squelch 0|1   squelch gate off or on (default off)\n"
                 "  --scan          also run the five-channel scanner and print its grid rows\n"
                 "  --raw           FILE is raw 16-bit little-endian PCM at 11025 Hz\n",
                 why.c_str());
    return 2;
}

// The whole argument must be a decimal number within lo..hi: "20x" fails because ptr stops short
// of the end, and a number too big for int32_t fails through ec. A number that parses but lies out
// of range has already been stored in value, so callers must give up on false.
bool ParseInt(std::string_view text, int32_t lo, int32_t hi, int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= lo && value <= hi;
}

} // namespace

int main(int argc, char** argv)
{
    nuvex::bench::DecodeOptions options;
    std::string file;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the option's value by advancing the loop's own i, so the value is not looked at
        // again as an argument. An option at the very end of the line has no value and fails.
        const auto number = [&](int32_t lo, int32_t hi, int32_t& value) {
            return i + 1 < argc && ParseInt(argv[++i], lo, hi, value);
        };
        if (arg == "--scan") {
            options.Scan = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--goto-max") {
            options.GoToMax = true;
        } else if (arg == "--freq") {
            if (!number(172, 3004, options.FreqHz))
                return Usage("--freq needs a tone of 172..3004 Hz");
        } else if (arg == "--filter") {
            if (!number(1, 9999, options.Filter))
                return Usage("--filter needs a filter code");
        } else if (arg == "--wpm") {
            if (!number(1, 600, options.Wpm))
                return Usage("--wpm needs a speed of 1..600");
        } else if (arg == "--afc") {
            if (!number(0, 1, options.Afc))
                return Usage("--afc needs 0 or 1");
        } else if (arg == "--squelch") {
            if (!number(0, 1, options.Squelch))
                return Usage("--squelch needs 0 or 1");
        } else if (arg.starts_with("--") || !file.empty()) {
            // Catches unknown options and a second file name alike. Since it follows the known
            // options, a new option needs its branch above this one.
            return Usage("unexpected argument " + std::string(arg));
        } else {
            file = arg;
        }
    }
    if (file.empty())
        return Usage("no file given");

    std::vector<int16_t> samples;
    const std::string error =
        raw ? nuvex::bench::ReadRawPcmFile(file, samples) : nuvex::bench::ReadWaveFile(file, samples);
    if (!error.empty()) {
        // Errors go to stderr, which leaves standard output to decoded text alone.
        std::fprintf(stderr, "decode: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }

    const nuvex::bench::DecodeResult result = nuvex::bench::DecodeAudio(samples, options);
    // The newline is printed even when nothing was decoded, so the first line belongs to the main
    // channel unless its text holds line breaks, and the scanner rows follow in ascending order.
    std::printf("%s\n", result.MainText.c_str());
    if (options.Scan)
        for (const auto& [row, text] : result.ScanRows)
            std::printf("row %d: %s\n", row, text.c_str());
    return 0;
}
