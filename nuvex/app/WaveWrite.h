#pragma once
// Writes a PCM WAVE file with a 44-byte header whose sizes are kept up to date while it writes.
#include <cstdint>
#include <cstdio>
#include <string>

namespace nuvex {

class TWaveWrite {
public:
    // The most data a WAVE file can describe: its RIFF size (36 + data size) is 32 bits.
    static constexpr std::uint32_t MaxDataSize = 0xFFFFFFFFu - 36u;
    // Bytes written between two header refreshes: 30 s of 11025 Hz 16-bit mono.
    static constexpr std::uint32_t RefreshBytes = 661500;
    // Write: the next block would pass the size limit, so the file was finished and closed.
    static constexpr std::int32_t SizeLimitReached = 3;

    explicit TWaveWrite(std::uint32_t dataSizeLimit = MaxDataSize) : DataSizeLimit(dataSizeLimit) {}
    ~TWaveWrite();
    TWaveWrite(const TWaveWrite&) = delete;
    TWaveWrite& operator=(const TWaveWrite&) = delete;

    // Creates (or truncates) the file and writes the header with data size 0. 0; 1 the file cannot
    // be created; 2 to 14 the header field that failed, in file order (the file is then closed).
    std::int32_t Open(const std::string& fileName, std::int16_t channels, std::int16_t bits,
                      std::int32_t samplesPerSecond);
    // Appends frames × block align bytes. 0; 1 no file open; 2 a short write (file closed);
    // SizeLimitReached.
    std::int32_t Write(const void* data, std::int32_t frames);
    // Rewrites RIFF size and data size in place. 0; 1 no file or the seek to 4 failed; 2 RIFF size
    // not written; 3 seek to 40 failed; 4 data size not written; 5 seek back failed; 6 position
    // unreadable. Every failure but "no file" closes the file.
    std::int32_t UpdateHeader();
    // 1 no file open; else UpdateHeader's failure; else 7 when closing failed, 0 otherwise.
    std::int32_t Close();

    bool IsOpen() const { return Stream != nullptr; }
    std::uint32_t GetDataSize() const { return DataSize; }

private:
    void Forget();

    std::FILE* Stream = nullptr;
    std::uint32_t RiffSize = 0;
    std::int16_t Channels = 0;
    std::int32_t SamplesPerSec = 0;
    std::int32_t BytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::int16_t BitsPerSample = 0;
    std::uint32_t DataSize = 0;
    std::uint32_t BytesSinceRefresh = 0;
    const std::uint32_t DataSizeLimit;
};

} // namespace nuvex
