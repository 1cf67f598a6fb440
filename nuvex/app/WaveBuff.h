#pragma once
// The replay history: the last minute (or so) of input audio in a ring of 2048-sample blocks, of
// which the last N seconds can be written to a WAVE file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nuvex {

class TWaveBuff {
public:
    static constexpr std::int32_t BlockSamples = 2048;

    // Replaces any ring by a zeroed one of trunc(seconds × rate / 2048 + 3) blocks (seconds of 0 or
    // less count as 1). 0; 1 when memory is short (the ring is then empty).
    std::int32_t Alloc(std::int32_t seconds, double samplesPerSecond);
    // Stores one block of BlockSamples samples over the oldest; 1 when there is no ring.
    std::int32_t PutBlock(const std::int16_t* samples);
    // Writes the last trunc(n × rate / 2048 + 1) blocks, n = min(seconds, GetSeconds()), oldest
    // first, as an 11025 Hz 16-bit mono file. 0; 1 the file cannot be created; 2 a write failed.
    std::int32_t WriteLastSeconds(const std::string& fileName, std::int32_t seconds);
    std::int32_t GetSeconds() const { return Seconds; }
    std::int32_t Blocks() const { return Ring.empty() ? 0 : LastBlock + 1; }

private:
    std::int32_t Seconds = 0;
    std::int32_t LastBlock = 0;
    std::int32_t WriteIndex = 0;
    std::vector<std::int16_t> Ring;
    std::size_t WritePos = 0; // sample index of block WriteIndex
    double Rate = 0.0;
};

} // namespace nuvex
