/*
 * Moves bytes between callers, a memory vector and POSIX file descriptors. The base stream builds
 * its size, whole-count and copy operations on the virtual Read, Write and Seek, so the same loops
 * serve both kinds of stream. Read and Write report a short count, and ReadBuffer and WriteBuffer
 * turn it into an exception. Each stream has a single position, shared by reading and writing.
 * Loading and saving a memory stream by file name opens a temporary file stream, whose destructor
 * closes the file and so drops its lock.
 */
#include "platform/vcl/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/vcl/SysUtils.h"

namespace vcl {

std::int64_t TStream::Size()
{
    // The end is found by seeking there, so the old position is saved first and put back. File
    // streams use this version.
    const std::int64_t pos = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count)
{
    // Size() restores the position it finds, so the copy starts at 0. A negative Count copies
    // nothing and returns 0.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    // Chunks are at most 65536 bytes: a Count of 100000 moves 65536, then 34464. If Source runs
    // out early, ReadBuffer throws and the chunks already written stay in this stream.
    std::vector<std::uint8_t> buf(
        static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(Count, 0), 65536)));
    std::int64_t done = 0;
    while (done < Count) {
        const auto n = std::min<std::int64_t>(Count - done, static_cast<std::int64_t>(buf.size()));
        Source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        done += n;
    }
    return done;
}

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count)
{
    const auto size = static_cast<std::int64_t>(FData.size());
    // Seek may leave the position beyond the end; this test keeps the subtraction below positive.
    if (Count <= 0 || FPosition >= size)
        return 0;
    const std::int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count)
{
    if (Count <= 0)
        return 0;
    const std::int64_t end = FPosition + Count;
    // Writing past the end fills the gap with zeros: with 4 bytes held and position 10, writing 2
    // bytes gives size 12, and bytes 4 to 9 are 0.
    if (end > static_cast<std::int64_t>(FData.size()))
        FData.resize(static_cast<std::size_t>(end));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = end;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const std::int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : Size();
    // Clamped at 0 but not at the size.
    FPosition = std::max<std::int64_t>(0, base + Offset);
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize)
{
    FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(NewSize, 0)));
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    const std::int64_t n = Stream.Size();
    // Read into a separate vector and swapped in only on success, so a failed read leaves the old
    // contents and position. A size of -1 from a failed seek makes ReadBuffer throw.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    Stream.ReadBuffer(data.data(), n);
    FData.swap(data);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& Stream)
{
    Stream.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& FileName)
{
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

TFileStream::TFileStream(const std::string& FileName, unsigned Mode) : FFileName(FileName)
{
    const bool create = (Mode & 0xFF00) == fmCreate;
    const unsigned access = Mode & 3;
    // Truncated only once the lock is held, so a refused create leaves the file as it was.
    const int flags = create                      ? (O_RDWR | O_CREAT)
                      : access == fmOpenWrite     ? O_WRONLY
                      : access == fmOpenReadWrite ? O_RDWR
                                                  : O_RDONLY;
    FHandle = ::open(FileName.c_str(), flags | O_CLOEXEC, 0644);
    // Always throws. The reason is taken before close, which may change errno, and the handle is
    // closed here because a constructor that throws never runs the destructor.
    const auto fail = [&](int err) {
        const std::string reason = std::strerror(err);
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
        if (create)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
    };
    if (FHandle < 0)
        fail(errno);
    const unsigned share = Mode & 0xF0;
    // Plain fmCreate has no share bits and locks exclusively; a plain open or fmShareDenyNone
    // takes no lock. LOCK_NB makes a conflict fail at once instead of waiting.
    const int lock = share == fmShareExclusive || (create && share == 0) ? LOCK_EX
                     : share == fmShareDenyWrite                         ? LOCK_SH
                                                                         : 0;
    if (lock && ::flock(FHandle, lock | LOCK_NB) != 0)
        fail(errno);
    if (create && ::ftruncate(FHandle, 0) != 0)
        fail(errno);
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

namespace {
// Repeats a read or write until Count bytes have moved, the end is reached or it fails.
template <class Op> std::int64_t Transfer(Op op, std::int64_t Count)
{
    std::int64_t done = 0;
    while (done < Count) {
        const ssize_t n = op(done, static_cast<std::size_t>(Count - done));
        // A signal interrupted the call before any byte moved, so it is tried again. Other errors
        // end the loop, and the bytes moved so far are returned.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}
} // namespace

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count)
{
    return Transfer([&](std::int64_t at, std::size_t n) { return ::read(FHandle, static_cast<char*>(Buffer) + at, n); },
                    Count);
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count)
{
    return Transfer(
        [&](std::int64_t at, std::size_t n) { return ::write(FHandle, static_cast<const char*>(Buffer) + at, n); },
        Count);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

void TFileStream::SetSize(std::int64_t NewSize)
{
    // The file position stays where it was, even when the file becomes shorter.
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError("Cannot set the size of \"" + FFileName + "\". " + std::strerror(errno));
}

} // namespace vcl
