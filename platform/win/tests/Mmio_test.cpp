// The bounded RIFF chunk reader on well-formed and malformed files.
#include <gtest/gtest.h>

#include <ostream>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Mmio.h"
#include "platform/win/tests/support/FifoWatch.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace win;
using Bytes = std::string;

// RIFF stores its numbers low byte first, so U32(3) gives the bytes 03 00 00 00 whatever the
// host's own order.
Bytes U32(std::uint32_t v)
{
    return Bytes{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
}
// A chunk with its true size (or `claimed` instead) and a pad byte after odd data.
Bytes Chunk(const char* id, const Bytes& data, std::int64_t claimed = -1)
{
    // The pad is written but not counted in the size: "odd" makes a chunk of 8 + 3 + 1 = 12 bytes
    // whose size field says 3.
    Bytes pad = data.size() % 2 ? Bytes(1, '\0') : Bytes();
    // A claimed size changes only the size field, not the bytes that follow. It is 64 bits wide so
    // that 0xFFFFFFFF can be claimed and still differ from the -1 that asks for the true size.
    return Bytes(id, 4) +
           U32(claimed < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(claimed)) + data +
           pad;
}
// The four-character type is part of the chunk's data, so the true size is 4 more than the body's.
Bytes List(const char* id, const char* type, const Bytes& body, std::int64_t claimed = -1)
{
    return Chunk(id, Bytes(type, 4) + body, claimed);
}

// Each test writes its bytes to a file in a temporary folder and works on the one handle in file_,
// which TearDown closes. OpenBytes overwrites that handle without closing it, so a test that opens
// several files must close the earlier one itself.
class Mmio : public ::testing::Test {
protected:
    void SetUp() override { folder_ = Temp.Path(); }
    void TearDown() override
    {
        if (file_ != nullptr) {
            mmioClose(file_, 0);
        }
    }
    HMMIO OpenBytes(const Bytes& bytes)
    {
        const std::string path = folder_ + "/f.riff";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before mmioOpen looks at it.
        std::ofstream(path, std::ios::binary) << bytes;
        file_ = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
        return file_;
    }
    std::string Read(std::int32_t count)
    {
        std::string out(static_cast<std::size_t>(count), '\0');
        const std::int32_t got = mmioRead(file_, out.data(), count);
        // An error (-1) and the end of the data (0) both come out as an empty string; a test that
        // must tell them apart calls mmioRead directly.
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return out;
    }
    nvtest::TTempDir Temp{"nv-mmio"};
    std::string folder_;
    HMMIO file_ = nullptr;
};

TEST_F(Mmio, FourccPacksItsCharactersLowByteFirst)
{
    // 'R' is 0x52 and lands in the lowest byte, so the constant equals the four id bytes of a file
    // read as a little-endian number.
    EXPECT_EQ(FOURCC_RIFF, 0x46464952u);
    EXPECT_EQ(mmioFOURCC('f', 'm', 't', ' '), 0x20746D66u);
}

TEST_F(Mmio, DescendsFindsChunksSkipsPaddingAndReadsWithinTheChunk)
{
    // The odd-sized junk and INAM chunks come before the ones looked for, so a reader that forgot
    // a pad byte would take the next header one byte too early.
    const Bytes body = Chunk("junk", "odd") + List("LIST", "INFO", Chunk("INAM", "x")) + Chunk("fmt ", "FORMAT") +
                       Chunk("data", "0123456789");
    // The eight trailing bytes lie after the form and are long enough to pass for a chunk header,
    // so only the form's own bound keeps them out.
    ASSERT_NE(OpenBytes(List("RIFF", "WAVE", body) + "trailing"), nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file_, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    // The offset is just past the id and size fields, at the form type. The size therefore counts
    // the type: the body's 12 + 22 + 14 + 18 = 66 bytes give 70.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(riff.cksize, 4 + body.size());

    MMCKINFO list;
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(file_, &list, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    MMCKINFO name;
    // Without a find flag the next chunk is entered whatever its id.
    ASSERT_EQ(mmioDescend(file_, &name, &list, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Read(100), "x"); // one byte, the pad is not data
    // Chunks are left innermost first. The next search goes on from the position this leaves, so
    // without these two steps it would begin inside the list.
    ASSERT_EQ(mmioAscend(file_, &name, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(file_, &list, 0), MMSYSERR_NOERROR);

    MMCKINFO fmt;
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(file_, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(Read(4), "FORM");
    EXPECT_EQ(Read(100), "AT"); // stops at the end of the chunk, not in the next one
    EXPECT_EQ(Read(100), "");
    ASSERT_EQ(mmioAscend(file_, &fmt, 0), MMSYSERR_NOERROR);

    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(file_, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 10u);
    EXPECT_EQ(Read(1000), "0123456789");
    // Nothing further inside the form, even though the file goes on.
    MMCKINFO more;
    more.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioAscend(file_, &data, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioDescend(file_, &more, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
}

// When the form itself is refused the last field is not looked at, and the table puts 0 there.
struct MalformedCase {
    const char* name;
    Bytes file;
    MMRESULT riff; // descending into RIFF/WAVE
    MMRESULT data; // then finding "data" in it (when the first succeeded)
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joining the fixture with the parameter interface gives the test both the file helpers and
// GetParam.
class MmioMalformed : public Mmio, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MmioMalformed, RefusesWhatWouldReadPastItsBounds)
{
    const MalformedCase& c = GetParam();
    ASSERT_NE(OpenBytes(c.file), nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file_, &riff, nullptr, MMIO_FINDRIFF), c.riff);
    if (c.riff != MMSYSERR_NOERROR) {
        return;
    }
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(file_, &data, &riff, MMIO_FINDCHUNK), c.data);
    // The ends are added in 64 bits, so a huge size cannot wrap round and seem to fit. In
    // OddDataWithoutPadAtTheEnd the data ends at 20 + 3 = 23, exactly where the form ends at 8 +
    // 15.
    if (c.data == MMSYSERR_NOERROR) {
        // Whatever is found lies inside the file and inside its form.
        EXPECT_LE(std::uint64_t{data.dwDataOffset} + data.cksize, std::uint64_t{riff.dwDataOffset} + riff.cksize);
        // Asking for 100 bytes more than the chunk holds must still give exactly its size.
        EXPECT_EQ(Read(static_cast<std::int32_t>(data.cksize) + 100).size(), data.cksize);
    }
}

const Bytes Data4 = Chunk("data", "abcd");

// A size that passes its bounds is an invalid file when the chunk is the one sought, but an
// overlong chunk on the way there only means that nothing is found. In DataPassesTheForm the data
// would end at 20 + 8 = 28, inside the 32-byte file but past the form's end at 24. A form of size
// 2 is refused since it cannot hold its own type.
INSTANTIATE_TEST_SUITE_P(
    Files, MmioMalformed,
    ::testing::Values(
        MalformedCase{"Empty", "", MMIOERR_CHUNKNOTFOUND, 0},
        MalformedCase{"ShorterThanAHeader", "RIFF\x04", MMIOERR_CHUNKNOTFOUND, 0},
        MalformedCase{"Text", "This is not a sound file at all.\n", MMIOERR_CHUNKNOTFOUND, 0},
        MalformedCase{"OtherForm", List("RIFF", "AVI ", Data4), MMIOERR_CHUNKNOTFOUND, 0},
        MalformedCase{"RiffLongerThanFile", List("RIFF", "WAVE", Data4, 1000), MMIOERR_INVALIDFILE, 0},
        MalformedCase{"RiffTooShortForItsType", Bytes("RIFF") + U32(2) + "WAVE", MMIOERR_INVALIDFILE, 0},
        MalformedCase{"RiffSizeNearFourGigabytes", List("RIFF", "WAVE", Data4, 0xFFFFFFFF), MMIOERR_INVALIDFILE, 0},
        MalformedCase{"DataCutShort", List("RIFF", "WAVE", Chunk("data", "abcd", 5000)), MMSYSERR_NOERROR,
                      MMIOERR_INVALIDFILE},
        MalformedCase{"DataPassesTheForm", List("RIFF", "WAVE", Chunk("data", "abcd", 8)) + "abcdefgh",
                      MMSYSERR_NOERROR, MMIOERR_INVALIDFILE},
        MalformedCase{"JunkLongerThanFileHidesData", List("RIFF", "WAVE", Chunk("junk", "xy", 99999) + Data4),
                      MMSYSERR_NOERROR, MMIOERR_CHUNKNOTFOUND},
        MalformedCase{"NoData", List("RIFF", "WAVE", Chunk("fmt ", "0123456789abcdef")), MMSYSERR_NOERROR,
                      MMIOERR_CHUNKNOTFOUND},
        MalformedCase{"HeaderCutAfterId", List("RIFF", "WAVE", Chunk("junk", "ab")) + "dat", MMSYSERR_NOERROR,
                      MMIOERR_CHUNKNOTFOUND},
        MalformedCase{"OddDataWithoutPadAtTheEnd", List("RIFF", "WAVE", Bytes("data") + U32(3) + "abc"),
                      MMSYSERR_NOERROR, MMSYSERR_NOERROR},
        MalformedCase{"OddJunkThenData", List("RIFF", "WAVE", Chunk("junk", "abc") + Data4), MMSYSERR_NOERROR,
                      MMSYSERR_NOERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// An interrupted recording: the header claims more than was written. Asked to, the reader enters
// the form and the data as far as the file goes, says they were cut, and never reads past the end.
TEST_F(Mmio, CutShortChunksAreEnteredAsFarAsTheFileGoesWhenAsked)
{
    const struct {
        const char* name;
        Bytes file;
        // Tells whether the form also claims more than the file holds. In DataOnly the form's size
        // is the true 4 + 8 + 6 = 18, and only the data chunk overstates its own.
        bool riffCut;
    } cases[] = {
        {"DataOnly", List("RIFF", "WAVE", Chunk("data", "abcdef", 5000)), false},
        {"FormAndData", List("RIFF", "WAVE", Chunk("data", "abcdef", 5000), 6000), true},
        {"SizesNearFourGigabytes", List("RIFF", "WAVE", Chunk("data", "abcdef", 0xFFFFFFF0), 0xFFFFFFFF), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // OpenBytes would lose the handle of the previous case; the last one is left to TearDown.
        if (file_ != nullptr) {
            mmioClose(file_, 0);
        }
        ASSERT_NE(OpenBytes(c.file), nullptr);
        MMCKINFO riff;
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ASSERT_EQ(mmioDescend(file_, &riff, nullptr, MMIO_FINDRIFF | MMIO_ALLOWSHORT), MMSYSERR_NOERROR);
        EXPECT_EQ(riff.dwFlags, c.riffCut ? MMIO_CUTSHORT : 0u);
        // Cut or not, the form reaches the end of the file: 26 bytes less the 8 of its header
        // leave 18.
        EXPECT_EQ(riff.cksize, c.file.size() - 8);
        MMCKINFO data;
        data.ckid = mmioFOURCC('d', 'a', 't', 'a');
        ASSERT_EQ(mmioDescend(file_, &data, &riff, MMIO_FINDCHUNK | MMIO_ALLOWSHORT), MMSYSERR_NOERROR);
        EXPECT_EQ(data.dwFlags, MMIO_CUTSHORT);
        // The data starts at offset 20 of a 26-byte file, so 6 bytes remain of the size claimed.
        EXPECT_EQ(data.cksize, 6u);
        EXPECT_EQ(Read(100), "abcdef");
        EXPECT_EQ(mmioAscend(file_, &data, 0), MMSYSERR_NOERROR);
    }
}

TEST_F(Mmio, ReadsStayInsideTheFileWithoutAnyChunk)
{
    ASSERT_NE(OpenBytes("abc"), nullptr);
    EXPECT_EQ(Read(10), "abc");
    EXPECT_EQ(Read(10), "");
    // A null buffer or a negative count is an error, -1, unlike the end of the file, which reads
    // as 0 bytes.
    EXPECT_EQ(mmioRead(file_, nullptr, 1), -1);
    char c;
    EXPECT_EQ(mmioRead(file_, &c, -1), -1);
}

TEST_F(Mmio, AscendRefusesAChunkNeverDescendedInto)
{
    ASSERT_NE(OpenBytes(List("RIFF", "WAVE", Data4)), nullptr);
    MMCKINFO made;
    // The fields are filled in by hand: the chunk would end at 2 + 1000 = 1002 in a file of 24
    // bytes, and ascending must not seek there.
    made.dwDataOffset = 2;
    made.cksize = 1000;
    EXPECT_EQ(mmioAscend(file_, &made, 0), MMIOERR_CANNOTSEEK);
}

// A FIFO or a device chosen as a WAVE file: refused at once, never waited on or read.
TEST_F(Mmio, AFifoOrADeviceIsRefusedWithoutWaiting)
{
    const std::string fifo = folder_ + "/pipe.wav", device = folder_ + "/device.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link has an ordinary file name, so the refusal must depend on what it leads to.
    std::filesystem::create_symlink("/dev/zero", device);
    for (const std::string& path : {fifo, device, std::string("/dev/null")}) {
        MMIOINFO info;
        HMMIO opened = nullptr;
        // Opening a FIFO for reading normally blocks until a writer appears, so the call runs
        // inside a helper that reports a wait as a failure instead of hanging the test.
        EXPECT_TRUE(wintest::ReturnsWithoutWaitingOn(fifo, [&] { opened = mmioOpen(path.c_str(), &info, MMIO_READ); }))
            << path;
        EXPECT_EQ(opened, nullptr) << path;
        EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN) << path;
        // This handle is not in file_, so TearDown would not close it if the expectation above
        // failed.
        if (opened != nullptr)
            mmioClose(opened, 0);
    }
}

struct OpenCase {
    const char* name;
    const char* path; // under the test folder
    DWORD flags;
    MMRESULT error;
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class MmioOpen : public Mmio, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(MmioOpen, FailsWithTheReason)
{
    const OpenCase& c = GetParam();
    // Every case gets the same plain file and folder, so that the table can name either one, or a
    // path that wrongly runs through the file.
    std::ofstream(folder_ + "/file") << "x";
    std::filesystem::create_directory(folder_ + "/folder");
    MMIOINFO info;
    const std::string path = folder_ + "/" + c.path;
    // The null handle says only that the open failed; the reason is in wErrorRet.
    EXPECT_EQ(mmioOpen(path.c_str(), &info, c.flags), nullptr);
    EXPECT_EQ(info.wErrorRet, c.error);
}

// A missing folder counts as a missing file, while a path that treats a plain file as a folder has
// its own error. Create names a file that does not exist and still gets MMSYSERR_NOTSUPPORTED, so
// an unsupported flag takes precedence over the state of the path.
INSTANTIATE_TEST_SUITE_P(Errors, MmioOpen,
                         ::testing::Values(OpenCase{"Missing", "none.wav", MMIO_READ, MMIOERR_FILENOTFOUND},
                                           OpenCase{"MissingFolder", "none/x.wav", MMIO_READ, MMIOERR_FILENOTFOUND},
                                           OpenCase{"UnderAFile", "file/x.wav", MMIO_READ, MMIOERR_PATHNOTFOUND},
                                           OpenCase{"Folder", "folder", MMIO_READ, MMIOERR_CANNOTOPEN},
                                           OpenCase{"ForWriting", "file", MMIO_WRITE, MMSYSERR_NOTSUPPORTED},
                                           OpenCase{"Create", "new.wav", MMIO_CREATE, MMSYSERR_NOTSUPPORTED}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
