#include "nuvex/app/WaveBuff.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "nuvex/app/WaveWrite.h"

namespace nuvex {

namespace {

// Far beyond any history the program keeps (about 3 hours at 11025 Hz), so that a wild rate or
// length fails cleanly instead of asking for all memory.
constexpr double MaxBlocks = 60000.0;

} // namespace

std::int32_t TWaveBuff::Alloc(std::int32_t seconds, double samplesPerSecond)
{
    Rate = samplesPerSecond;
    if (seconds <= 0) {
        seconds = 1;
    }
    const double blocks = std::trunc(seconds * samplesPerSecond / BlockSamples + 3.0);
    Ring.clear();
    Ring.shrink_to_fit();
    Seconds = 0;
    LastBlock = 0;
    WriteIndex = 0;
    WritePos = 0;
    if (!(blocks >= 1.0 && blocks <= MaxBlocks)) {
        return 1;
    }
    try {
        Ring.assign(static_cast<std::size_t>(blocks) * BlockSamples, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    Seconds = seconds;
    LastBlock = static_cast<std::int32_t>(blocks) - 1;
    return 0;
}

std::int32_t TWaveBuff::PutBlock(const std::int16_t* samples)
{
    if (Ring.empty()) {
        return 1;
    }
    std::copy_n(samples, BlockSamples, Ring.begin() + static_cast<std::ptrdiff_t>(WritePos));
    WritePos += BlockSamples;
    if (++WriteIndex > LastBlock) {
        WriteIndex = 0;
        WritePos = 0;
    }
    return 0;
}

std::int32_t TWaveBuff::WriteLastSeconds(const std::string& fileName, std::int32_t seconds)
{
    const std::int32_t n = std::min(seconds, Seconds);
    // Never more blocks than the ring holds, whatever the rate.
    const auto blocks = static_cast<std::int32_t>(
        std::clamp(std::trunc(n * Rate / BlockSamples + 1.0), 0.0, static_cast<double>(Blocks())));
    std::int32_t block = WriteIndex - blocks;
    if (block < 0) {
        block += Blocks();
    }
    TWaveWrite writer;
    if (writer.Open(fileName, 1, 16, 11025) != 0) {
        return 1;
    }
    std::int32_t result = 0;
    for (std::int32_t i = 0; i < blocks && result == 0; ++i) {
        if (writer.Write(Ring.data() + static_cast<std::size_t>(block) * BlockSamples, BlockSamples) != 0) {
            result = 2;
        }
        block = block == LastBlock ? 0 : block + 1;
    }
    // The sizes are written at the close; a file whose close fails is not a saved file.
    if (writer.Close() != 0) {
        result = 2;
    }
    return result;
}

} // namespace nuvex
