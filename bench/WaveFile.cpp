/*
 * Turns WAVE or raw PCM bytes into samples, and samples back into a WAVE image. ParseWave first
 * finds the fmt and data chunks, then has CheckFormat judge the format, and only then decodes;
 * ParseRawPcm shares the decoding step but takes the rate from its caller. Parsing works on an
 * image already in memory, which ReadFileBytes can supply. The functions that can fail return an
 * empty string for success and a reason otherwise.
 */
#include "bench/WaveFile.h"

#include <filesystem>
#include <fstream>

namespace nuvex::bench {

namespace {
constexpr uint16_t PcmFormat = 1;
constexpr size_t ChunkHeaderSize = 8;
constexpr size_t FmtMinSize = 16;

uint32_t Le32(const uint8_t* p)
{
    // The top byte is widened first, so that a value of 0x80 or more is not shifted into the sign
    // bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

bool IsTag(const uint8_t* p, const char* tag)
{
    return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

void DecodeSamples(std::span<const uint8_t> bytes, std::vector<int16_t>& samples)
{
    // An odd last byte is dropped: 5 bytes make 2 samples.
    samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(Le16(&bytes[2 * i]));
}

std::string CheckFormat(std::span<const uint8_t> fmt, int32_t& rate)
{
    if (fmt.size() < FmtMinSize)
        return "fmt chunk too short";
    // The byte rate at offset 8 is not looked at; the block align and bits checked below settle
    // the sample layout.
    const uint16_t tag = Le16(&fmt[0]), channels = Le16(&fmt[2]), align = Le16(&fmt[12]), bits = Le16(&fmt[14]);
    const uint32_t rateField = Le32(&fmt[4]);
    if (tag != PcmFormat)
        return "not PCM (format tag " + std::to_string(tag) + ")";
    if (channels != 1)
        return "not mono (" + std::to_string(channels) + " channels)";
    if (bits != 16 || align != 2)
        return "not 16-bit samples (" + std::to_string(bits) + " bits)";
    // The upper bound also keeps the conversion to int32_t exact.
    if (rateField == 0 || rateField > 1000000)
        return "implausible sample rate " + std::to_string(rateField);
    rate = static_cast<int32_t>(rateField);
    return "";
}
} // namespace

std::string ParseWave(std::span<const uint8_t> image, PcmAudio& audio)
{
    if (image.size() < 12 || !IsTag(&image[0], "RIFF") || !IsTag(&image[8], "WAVE"))
        return "not a RIFF WAVE file";
    std::span<const uint8_t> fmt, data;
    bool haveFmt = false, haveData = false;
    size_t at = 12;
    // The subtraction is unsigned, so it needs at to stay within the image; the check at the end
    // of the loop keeps it there.
    while (image.size() - at >= ChunkHeaderSize && !(haveFmt && haveData)) {
        const uint8_t* header = &image[at];
        const size_t left = image.size() - at - ChunkHeaderSize;
        const uint32_t declared = Le32(header + 4);
        // A data chunk cut short (a capture that was never closed) keeps what is there; any other chunk
        // must fit.
        const bool isData = IsTag(header, "data");
        if (declared > left && !isData)
            return "chunk runs past the end of the file";
        const size_t size = declared > left ? left : declared;
        const std::span<const uint8_t> body = image.subspan(at + ChunkHeaderSize, size);
        if (IsTag(header, "fmt ") && !haveFmt)
            fmt = body, haveFmt = true;
        if (isData && !haveData)
            data = body, haveData = true;
        // Chunks start on even offsets: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += ChunkHeaderSize + size + (size & 1);
        // The last chunk may lack its pad byte, which puts at one past the end; going round again
        // would wrap the subtraction to a huge size.
        if (at > image.size())
            break;
    }
    if (!haveFmt)
        return "no fmt chunk";
    if (!haveData)
        return "no data chunk";
    int32_t rate = 0;
    // The format is checked after the walk, so the two chunks may come in either order. The
    // caller's audio is not touched until this has passed.
    if (std::string e = CheckFormat(fmt, rate); !e.empty())
        return e;
    audio.SampleRate = rate;
    DecodeSamples(data, audio.Samples);
    return "";
}

std::string ParseRawPcm(std::span<const uint8_t> image, int32_t sampleRate, PcmAudio& audio)
{
    if (image.size() % 2 != 0)
        return "raw PCM with an odd number of bytes";
    audio.SampleRate = sampleRate;
    DecodeSamples(image, audio.Samples);
    return "";
}

std::vector<uint8_t> MakeWave(std::span<const int16_t> samples, int32_t sampleRate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 100 samples are 200 data bytes, so the
    // field holds 236 and the image is 244 bytes long.
    PutLe32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe32(out, 16);
    PutLe16(out, PcmFormat);
    PutLe16(out, 1);
    PutLe32(out, static_cast<uint32_t>(sampleRate));
    PutLe32(out, static_cast<uint32_t>(sampleRate) * 2);
    PutLe16(out, 2);
    PutLe16(out, 16);
    PutTag(out, "data");
    PutLe32(out, dataBytes);
    for (const int16_t s : samples)
        PutLe16(out, static_cast<uint16_t>(s));
    return out;
}

std::string ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::uintmax_t maxBytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return "not a readable file: " + path;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return "cannot read the size of " + path;
    // Checked before the buffer is resized, so an oversized file costs no memory.
    if (size > maxBytes)
        return "file too large: " + path;
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    // Also catches a file that failed to open or that shrank after its size was taken, since a
    // short read fails the stream.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return "read error: " + path;
    return "";
}

} // namespace nuvex::bench
