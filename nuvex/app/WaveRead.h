#pragma once
// Reads a PCM WAVE file and delivers 16-bit samples of its first channel at 11025 Hz, halving or
// quartering 22050 and 44100 Hz files through two halving low-pass stages.
#include <cstdint>
#include <span>
#include <string>

#include "nuvex/engine/Decimator2.h"
#include "platform/win/Mmio.h"

namespace nuvex {

// The start of a WAVE format chunk.
struct TWaveFormat {
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t ExtraSize = 0;
};

class TWaveRead {
public:
    // Open results.
    static constexpr std::int32_t CannotOpen = -1;
    static constexpr std::int32_t NotWave = -2;     // not a RIFF file of form "WAVE"
    static constexpr std::int32_t NoFormat = -3;    // no "fmt " chunk
    static constexpr std::int32_t BadFormat = -4;   // the format chunk cannot be read
    static constexpr std::int32_t NoData = -5;      // no "data" chunk after it
    static constexpr std::int32_t Undecodable = -6; // PCM that is not 8 or 16 bits of 1 to 8 channels
    static constexpr std::int32_t Truncated = -7;   // the format chunk claims more bytes than the file holds

    TWaveRead() = default;
    ~TWaveRead();
    TWaveRead(const TWaveRead&) = delete;
    TWaveRead& operator=(const TWaveRead&) = delete;

    // 0 or one of the results above; on failure no file stays open. Formats other than PCM are
    // opened unjudged: the caller checks the format tag and the rate.
    std::int32_t Open(const std::string& fileName);
    // The next frame's first channel as a signed 16-bit value; 0 at the end.
    std::int32_t ReadFrame();
    // The next sample at 11025 Hz: 1, 2 or 4 frames by the file's rate.
    std::int32_t ReadSample();
    // The next block of samples while a whole frame is left (the end of the data reads as
    // silence); false, with nothing read, once none is.
    bool ReadBlock(std::span<std::int16_t> block);
    void Close();

    const TWaveFormat& Format() const { return Fmt; }
    std::uint32_t BytesToRead() const { return BytesLeft; }
    // The header claimed more data than the file holds; what it holds is read.
    bool CutShort() const { return CutShortData; }

private:
    std::int32_t Fail(std::int32_t result);
    bool ReadFormat();
    bool IsDecodable() const;

    win::HMMIO File = nullptr;
    win::MMCKINFO RiffChunk{};
    win::MMCKINFO SubChunk{};
    Decimator2 Stage1;
    Decimator2 Stage2;
    TWaveFormat Fmt;
    std::uint32_t BytesLeft = 0;
    bool CutShortData = false;
};

// Decode From File's judgement of a file that Open gave `opened` for: nullptr when it decodes it,
// otherwise the message it shows ("File Open Error!", "Unsupported audio format!", "Unsupported
// sample rate!"). A refused file is closed.
const char* DecodeRefusal(std::int32_t opened, TWaveRead& reader);

} // namespace nuvex
