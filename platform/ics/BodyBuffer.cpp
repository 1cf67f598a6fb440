/*
 * Collects a body in a string and moves it to a nameless temporary file once it outgrows
 * SpillSize. FFile tells which of the two holds the bytes: Spill sets it, and Clear, which
 * TakeInto also calls, resets it for the next body.
 */
#include "platform/ics/BodyBuffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace ics {

namespace {

constexpr std::size_t kKeptCapacity = 65536;

std::string TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// An unnamed file: nothing is left behind, whatever way the connection ends.
int OpenAnonymousFile()
{
    std::string dir = TempFolder();
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string path = dir + "/http-body-XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    // Where O_TMPFILE is not supported, the name is removed at once and the descriptor alone keeps
    // the file alive.
    if (fd >= 0)
        unlink(path.c_str());
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("Unable to store the request body: ") + std::strerror(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

TBodyBuffer::~TBodyBuffer()
{
    Clear();
}

void TBodyBuffer::Spill()
{
    FFile = OpenAnonymousFile();
    if (FFile < 0)
        throw std::runtime_error(std::string("Unable to store the request body: ") + std::strerror(errno));
    WriteAll(FFile, FMemory.data(), FMemory.size());
    // Swapping with an empty string frees the memory; clear() may keep the capacity.
    std::string().swap(FMemory);
}

void TBodyBuffer::Append(const char* data, std::size_t size)
{
    // Exactly 2097152 bytes still stay in memory, one more spills. Later pieces then go to the
    // file, however small.
    if (FFile < 0 && FMemory.size() + size > SpillSize)
        Spill();
    if (FFile >= 0)
        WriteAll(FFile, data, size);
    else
        FMemory.append(data, size);
    FSize += static_cast<std::int64_t>(size);
}

void TBodyBuffer::Clear()
{
    if (FFile >= 0)
        close(FFile);
    FFile = -1;
    FSize = 0;
    FMemory.clear();
    if (FMemory.capacity() > kKeptCapacity)
        std::string().swap(FMemory);
}

void TBodyBuffer::TakeInto(std::string& out)
{
    if (FFile < 0) {
        // The caller's old string lands in FMemory, where Clear empties it but keeps a capacity of
        // up to 65536 bytes for reuse.
        out.swap(FMemory);
        Clear();
        return;
    }
    out.resize(static_cast<std::size_t>(FSize));
    std::size_t got = 0;
    while (got < out.size()) {
        // Reads from explicit offsets, since the writes left the file position at the end.
        ssize_t n = pread(FFile, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Clear();
            throw std::runtime_error("Unable to read the stored request body");
        }
        got += static_cast<std::size_t>(n);
    }
    Clear();
}

} // namespace ics
