/*
 * Opens a RIFF WAVE file chunk by chunk and turns its frames into 16-bit samples of the first
 * channel. Open has to succeed first: it reads the format, finds the data and sets BytesLeft, the
 * count that later reads draw down and that ends the reading. ReadBlock calls ReadSample, which
 * takes one, two or four frames from ReadFrame by the file's rate and runs them through the
 * halving stages. DecodeRefusal then judges the formats and rates that Open lets through.
 */
#include "nuvex/app/WaveRead.h"

#include <algorithm>
#include <cmath>

namespace nuvex {

namespace {

constexpr std::size_t FormatRecordSize = 18;
// 8 channels of 2 bytes. ReadFrame's buffer has this size, so a larger block align must never
// reach the read.
constexpr std::uint16_t LargestBlockAlign = 16;

std::uint16_t Word(const unsigned char* p)
{
    // Built byte by byte, so the host's byte order does not matter: 0x11 0x2B gives 0x2B11, which
    // is 11025.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Dword(const unsigned char* p)
{
    return Word(p) | (static_cast<std::uint32_t>(Word(p + 2)) << 16);
}

// Descends to a chunk; the result when it is missing, Truncated when it is cut short.
std::int32_t Find(win::HMMIO file, win::MMCKINFO& chunk, const win::MMCKINFO* parent, win::UINT flags,
                  std::int32_t missing)
{
    const win::MMRESULT result = win::mmioDescend(file, &chunk, parent, flags);
    if (result == win::MMSYSERR_NOERROR) {
        return 0;
    }
    return result == win::MMIOERR_INVALIDFILE ? TWaveRead::Truncated : missing;
}

std::int32_t Rounded(double y)
{
    // Filtering can overshoot full scale, so the value is clamped before the cast: 32767.6 rounds
    // to 32768 and is held at 32767.
    return static_cast<std::int32_t>(std::clamp(std::floor(y + 0.5), -32768.0, 32767.0));
}

} // namespace

TWaveRead::~TWaveRead()
{
    Close();
}

void TWaveRead::Close()
{
    if (File != nullptr) {
        win::mmioClose(File, 0);
        File = nullptr;
    }
    BytesLeft = 0;
}

std::int32_t TWaveRead::Fail(std::int32_t result)
{
    Close();
    return result;
}

std::int32_t TWaveRead::Open(const std::string& fileName)
{
    Close();
    Fmt = TWaveFormat{}; // nothing of the previous file's format survives
    CutShortData = false;
    File = win::mmioOpen(fileName.c_str(), nullptr, win::MMIO_READ | win::MMIO_ALLOCBUF | win::MMIO_DENYNONE);
    if (File == nullptr) {
        return CannotOpen;
    }
    RiffChunk = {};
    RiffChunk.fccType = win::mmioFOURCC('W', 'A', 'V', 'E');
    if (const std::int32_t r = Find(File, RiffChunk, nullptr, win::MMIO_FINDRIFF | win::MMIO_ALLOWSHORT, NotWave);
        r != 0) {
        return Fail(r);
    }
    SubChunk = {};
    SubChunk.ckid = win::mmioFOURCC('f', 'm', 't', ' ');
    if (const std::int32_t r = Find(File, SubChunk, &RiffChunk, win::MMIO_FINDCHUNK, NoFormat); r != 0) {
        return Fail(r);
    }
    if (!ReadFormat()) {
        return Fail(BadFormat);
    }
    // Leaves the format chunk from wherever the reading stopped, so the unread rest of a longer
    // one is not searched for the data chunk.
    win::mmioAscend(File, &SubChunk, 0);
    if (!IsDecodable()) {
        return Fail(Undecodable);
    }
    SubChunk = {};
    SubChunk.ckid = win::mmioFOURCC('d', 'a', 't', 'a');
    // An interrupted recording claims more than it holds: it is read up to where its data ends.
    if (const std::int32_t r = Find(File, SubChunk, &RiffChunk, win::MMIO_FINDCHUNK | win::MMIO_ALLOWSHORT, NoData);
        r != 0) {
        return Fail(r);
    }
    CutShortData = (SubChunk.dwFlags & win::MMIO_CUTSHORT) != 0;
    BytesLeft = SubChunk.cksize;
    // The stages keep state between samples; without a reset the previous file would sound into
    // the first samples of this one.
    Stage1.Reset();
    Stage2.Reset();
    return 0;
}

// Reads the format chunk as far as the record goes (a longer chunk, such as an extensible format,
// is read in part); a chunk too short for the PCM fields is unreadable.
bool TWaveRead::ReadFormat()
{
    const std::size_t wanted = std::min<std::size_t>(SubChunk.cksize, FormatRecordSize);
    if (wanted < 16) {
        return false;
    }
    // Zeroed, so a 16-byte chunk, which has no extra size field, gives an ExtraSize of 0.
    unsigned char record[FormatRecordSize] = {};
    if (win::mmioRead(File, reinterpret_cast<char*>(record), static_cast<std::int32_t>(wanted)) !=
        static_cast<std::int32_t>(wanted)) {
        return false;
    }
    Fmt.FormatTag = Word(record);
    Fmt.Channels = Word(record + 2);
    Fmt.SamplesPerSec = Dword(record + 4);
    Fmt.AvgBytesPerSec = Dword(record + 8);
    Fmt.BlockAlign = Word(record + 12);
    Fmt.BitsPerSample = Word(record + 14);
    Fmt.ExtraSize = Word(record + 16);
    return true;
}

bool TWaveRead::IsDecodable() const
{
    if (Fmt.FormatTag != 1) {
        return true; // judged by the caller
    }
    return (Fmt.BitsPerSample == 8 || Fmt.BitsPerSample == 16) && Fmt.Channels >= 1 &&
           Fmt.BlockAlign == Fmt.Channels * (Fmt.BitsPerSample / 8) && Fmt.BlockAlign <= LargestBlockAlign;
}

std::int32_t TWaveRead::ReadFrame()
{
    // The block align is checked again because Open accepts formats other than PCM without looking
    // at it.
    if (File == nullptr || Fmt.BlockAlign == 0 || Fmt.BlockAlign > LargestBlockAlign || BytesLeft < Fmt.BlockAlign) {
        BytesLeft = 0; // a part frame at the end is dropped, so a reading loop ends
        return 0;
    }
    unsigned char frame[LargestBlockAlign];
    const std::int32_t got = win::mmioRead(File, reinterpret_cast<char*>(frame), Fmt.BlockAlign);
    // A frame cut off by the end of the file still counts when the bytes of its first channel
    // arrived.
    if (got < (Fmt.BitsPerSample == 8 ? 1 : 2)) {
        BytesLeft = 0;
        return 0;
    }
    BytesLeft -= std::min<std::uint32_t>(static_cast<std::uint32_t>(got), BytesLeft);
    if (Fmt.BitsPerSample == 8) {
        // Unsigned 8-bit data is centred on 128: 0 gives -32640, 128 gives 0 and 255 gives 32385.
        return (frame[0] - 128) * 255;
    }
    return static_cast<std::int16_t>(Word(frame));
}

std::int32_t TWaveRead::ReadSample()
{
    const std::uint32_t rate = Fmt.SamplesPerSec;
    // The two limits lie about midway between 11025, 22050 and 44100, so a rate is treated as the
    // nearest of the three.
    if (rate < 16537) {
        return ReadFrame();
    }
    if (rate < 33075) {
        const double y = Stage1.Process(ReadFrame());
        // The second frame's output is dropped, but the filter must still see the frame to keep
        // its history right.
        Stage1.Process(ReadFrame());
        return Rounded(y);
    }
    const double a = Stage1.Process(ReadFrame());
    Stage1.Process(ReadFrame());
    const double b = Stage1.Process(ReadFrame());
    Stage1.Process(ReadFrame());
    // Four frames gave two halved samples, a and b. Stage2 halves again: it takes both and only
    // the output for a is kept.
    const double y = Stage2.Process(a);
    Stage2.Process(b);
    return Rounded(y);
}

bool TWaveRead::ReadBlock(std::span<std::int16_t> block)
{
    // The minimum of 1 matters for a block align of 0: with no bytes left the test is still true
    // and the caller's loop ends.
    if (BytesLeft < std::max<std::uint32_t>(1, Fmt.BlockAlign)) {
        return false;
    }
    for (auto& s : block) {
        s = static_cast<std::int16_t>(ReadSample());
    }
    return true;
}

const char* DecodeRefusal(std::int32_t opened, TWaveRead& reader)
{
    const char* refusal = nullptr;
    if (opened == TWaveRead::Undecodable || (opened == 0 && reader.Format().FormatTag != 1)) {
        refusal = "Unsupported audio format!";
    } else if (opened != 0) {
        refusal = "File Open Error!";
    } else if (const auto rate = reader.Format().SamplesPerSec; rate != 11025 && rate != 22050 && rate != 44100) {
        refusal = "Unsupported sample rate!";
    }
    if (refusal != nullptr) {
        reader.Close();
    }
    return refusal;
}

} // namespace nuvex
