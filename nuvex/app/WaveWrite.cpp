/*
 * Writes a WAVE file as a fixed 44-byte header followed by raw frames. Open writes the header with
 * a data size of 0, Write appends and counts the bytes, and UpdateHeader patches the two sizes
 * from time to time and once more in Close. The file therefore stays readable up to the last
 * refresh if the program stops early. A failed write or seek closes the stream through Forget,
 * after which IsOpen is false.
 */
#include "nuvex/app/WaveWrite.h"

#include "platform/win/Paths.h"

namespace nuvex {

namespace {

// Writes `size` bytes of `value`, little-endian.
bool PutNumber(std::FILE* stream, std::uint32_t value, int size)
{
    unsigned char bytes[4];
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return std::fwrite(bytes, 1, static_cast<std::size_t>(size), stream) == static_cast<std::size_t>(size);
}

bool PutTag(std::FILE* stream, const char* tag)
{
    return std::fwrite(tag, 1, 4, stream) == 4;
}

} // namespace

TWaveWrite::~TWaveWrite()
{
    Close();
}

void TWaveWrite::Forget()
{
    if (Stream != nullptr) {
        std::fclose(Stream);
        Stream = nullptr;
    }
}

std::int32_t TWaveWrite::Open(const std::string& fileName, std::int16_t channels, std::int16_t bits,
                              std::int32_t samplesPerSecond)
{
    Close(); // a second open finishes the first file
    Channels = channels;
    SamplesPerSec = samplesPerSecond;
    BitsPerSample = bits;
    // Bits are rounded up to whole bytes: 12 bits take 2, so two channels give a block align of 4.
    BlockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    BytesPerSec = BlockAlign * samplesPerSecond;
    // The RIFF size leaves out the tag and the size field themselves: 44 - 8 = 36 bytes while
    // there is no data.
    RiffSize = 36;
    DataSize = 0;
    BytesSinceRefresh = 0;
    // fopen would hold the window for good on a FIFO that nobody reads.
    Stream = win::WouldWaitToWrite(fileName) ? nullptr : std::fopen(fileName.c_str(), "wb");
    if (Stream == nullptr) {
        return 1;
    }
    struct Field {
        const char* tag; // or a number of `size` bytes
        std::uint32_t value;
        int size;
    };
    const Field fields[] = {
        {"RIFF", 0, 4},
        {nullptr, RiffSize, 4},
        {"WAVE", 0, 4},
        {"fmt ", 0, 4},
        {nullptr, 16, 4},
        {nullptr, 1, 2},
        {nullptr, static_cast<std::uint16_t>(Channels), 2},
        {nullptr, static_cast<std::uint32_t>(SamplesPerSec), 4},
        {nullptr, static_cast<std::uint32_t>(BytesPerSec), 4},
        {nullptr, BlockAlign, 2},
        {nullptr, static_cast<std::uint16_t>(BitsPerSample), 2},
        {"data", 0, 4},
        {nullptr, DataSize, 4},
    };
    // Codes follow the position in the table, from 2 for the first field to 14 for the last, so
    // reordering the fields changes what a code means.
    std::int32_t code = 2;
    for (const Field& field : fields) {
        const bool written =
            field.tag != nullptr ? PutTag(Stream, field.tag) : PutNumber(Stream, field.value, field.size);
        if (!written) {
            Forget();
            return code;
        }
        ++code;
    }
    return 0;
}

std::int32_t TWaveWrite::Write(const void* data, std::int32_t frames)
{
    if (Stream == nullptr) {
        return 1;
    }
    if (frames <= 0) {
        return 0;
    }
    // Computed in 64 bits, so neither this product nor the sum in the limit check can wrap round.
    const std::uint64_t n = std::uint64_t{static_cast<std::uint32_t>(frames)} * BlockAlign;
    if (DataSize + n > DataSizeLimit) {
        Close();
        return SizeLimitReached;
    }
    if (std::fwrite(data, 1, n, Stream) != n) {
        Forget();
        return 2;
    }
    DataSize += static_cast<std::uint32_t>(n);
    RiffSize = DataSize + 36;
    BytesSinceRefresh += static_cast<std::uint32_t>(n);
    if (BytesSinceRefresh > RefreshBytes) {
        // The surplus is carried over. With 4096-byte writes the 162nd reaches 663552, the header
        // is refreshed and 2052 bytes count towards the next refresh.
        BytesSinceRefresh -= RefreshBytes;
        UpdateHeader(); // a failure closes the file; the next Write reports it
    }
    return 0;
}

std::int32_t TWaveWrite::UpdateHeader()
{
    if (Stream == nullptr) {
        return 1;
    }
    // Remembered because the patching moves the file position; the next Write has to go on at the
    // end of the data.
    const long position = std::ftell(Stream);
    std::int32_t code = 0;
    if (position < 0) {
        code = 6;
    } else if (std::fseek(Stream, 4, SEEK_SET) != 0) {
        code = 1;
    } else if (!PutNumber(Stream, RiffSize, 4)) {
        code = 2;
    } else if (std::fseek(Stream, 40, SEEK_SET) != 0) {
        code = 3;
    } else if (!PutNumber(Stream, DataSize, 4)) {
        code = 4;
    } else if (std::fseek(Stream, position, SEEK_SET) != 0) {
        code = 5;
    }
    if (code != 0) {
        Forget();
    }
    return code;
}

std::int32_t TWaveWrite::Close()
{
    if (Stream == nullptr) {
        return 1;
    }
    const std::int32_t header = UpdateHeader();
    // UpdateHeader has already closed the stream when it fails here, so a second fclose must not
    // follow.
    if (header != 0) {
        return header;
    }
    const bool closed = std::fclose(Stream) == 0;
    Stream = nullptr;
    return closed ? 0 : 7;
}

} // namespace nuvex
