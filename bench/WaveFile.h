#pragma once
// A minimal reader and writer of 16-bit mono PCM WAVE images for the decoding harness. It walks the
// RIFF chunks within the bounds of the image and refuses anything it cannot decode exactly.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nuvex::bench {

struct PcmAudio {
    int32_t SampleRate = 0;
    std::vector<int16_t> Samples;
};

// Parses a WAVE image. Returns "" on success, otherwise why the image was refused.
std::string ParseWave(std::span<const uint8_t> image, PcmAudio& audio);
// Raw little-endian 16-bit samples (an odd last byte is refused); the rate is the caller's.
std::string ParseRawPcm(std::span<const uint8_t> image, int32_t sampleRate, PcmAudio& audio);
// The 44-byte-header image of 16-bit mono samples.
std::vector<uint8_t> MakeWave(std::span<const int16_t> samples, int32_t sampleRate);

// Reads a whole regular file of at most maxBytes. Returns "" on success, otherwise the reason.
std::string ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes,
                          std::uintmax_t maxBytes = std::uintmax_t{1} << 30);

} // namespace nuvex::bench
