#pragma once
// Test signal generator: text to keyed CW audio, 16-bit mono. Not part of the programs.
//
// SNR is tone power over noise power in a 500 Hz bandwidth: for a tone of amplitude A the noise is
// white Gaussian with a total variance of (A^2 / 2) / 10^(snr/10) * (fs / 2) / 500.

#include <cstdint>
#include <string>
#include <vector>

namespace nuvex::testing {

struct CwSignal {
    double Wpm = 20.0;         // PARIS speed: dot = 1.2 / Wpm seconds
    double ToneHz = 1001.25;   // near bin 186 at 11025 Hz
    double Amplitude = 8000.0; // tone peak, sample units
    double SampleRate = 11025.0;
    double EdgeMs = 5.0; // raised-cosine rise and fall
    double Weight = 1.0; // mark lengths times Weight, the following gap shortened to keep the pace
    double Jitter = 0.0; // standard deviation of every element and gap, in dot lengths
    bool Noise = false;
    double SnrDb = 20.0;      // in 500 Hz, used when Noise
    uint32_t Seed = 12345;    // noise and jitter
    double LeadSeconds = 0.5; // silence (or noise) before the text
    double TailSeconds = 1.0; // and after it
};

// International Morse pattern of a character ('.' and '-'), empty when it has none. Letters in
// either case, digits and . , ? / = -, and the Swedish ä, å, ö as Windows-1252 bytes.
std::string MorsePattern(char c);

// Keyed audio of `text`; words separated by blanks.
std::vector<int16_t> GenerateCw(const std::string& text, const CwSignal& signal);

// Character error rate: Levenshtein distance of `decoded` to `reference`, divided by the reference
// length.
double CharacterErrorRate(const std::string& reference, const std::string& decoded);

} // namespace nuvex::testing
