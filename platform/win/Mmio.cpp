/*
 * Reads nested RIFF chunks through a handle that holds a stream, a logical position and a stack of
 * chunk ends. mmioDescend searches from the position, moves it to the data of the chunk found and
 * pushes that chunk's end. mmioRead stops at the innermost end, and mmioAscend pops it and moves
 * past the chunk. Each descent is thus paired with an ascent before the search goes on to the
 * chunk's siblings.
 */
#include "platform/win/Mmio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/win/Paths.h"

namespace win {

// Header searches move only the stream, not pos, so the two positions can differ; a seek is made
// only when they do.
struct MmioFile {
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;           // where the next read or chunk search starts
    std::uint64_t filePos = 0;       // where the stream stands
    std::vector<std::uint64_t> ends; // ends of the chunks descended into, innermost last
};

namespace {

MMRESULT OpenError(int error)
{
    switch (error) {
    case ENOENT: return MMIOERR_FILENOTFOUND;
    case ENOTDIR: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM: return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return MMIOERR_TOOMANYOPENFILES;
    case ENOMEM: return MMIOERR_OUTOFMEMORY;
    default: return MMIOERR_CANNOTOPEN;
    }
}

HMMIO Fail(MMIOINFO* info, MMRESULT error)
{
    if (info != nullptr) {
        info->wErrorRet = error;
    }
    return nullptr;
}

// The end of the innermost chunk descended into, or of the file.
std::uint64_t InnermostEnd(const MmioFile& f)
{
    return f.ends.empty() ? f.size : f.ends.back();
}

// Reads exactly `n` bytes at offset `at`.
bool ReadAt(MmioFile& f, std::uint64_t at, void* out, std::size_t n)
{
    if (f.filePos != at) {
        if (fseeko(f.file, static_cast<off_t>(at), SEEK_SET) != 0) {
            return false;
        }
        f.filePos = at;
    }
    const std::size_t got = std::fread(out, 1, n, f.file);
    // Counted on a short read too, so that filePos keeps matching the stream.
    f.filePos += got;
    return got == n;
}

bool ReadFourcc(MmioFile& f, std::uint64_t at, FOURCC* value)
{
    BYTE b[4];
    if (!ReadAt(f, at, b, sizeof b)) {
        return false;
    }
    *value =
        mmioFOURCC(static_cast<char>(b[0]), static_cast<char>(b[1]), static_cast<char>(b[2]), static_cast<char>(b[3]));
    return true;
}

// The first flag set decides, in this order; with none of them any chunk matches. RIFF and LIST
// are told apart further by form type, not by the caller's ckid.
bool Matches(UINT flags, FOURCC id, FOURCC type, const MMCKINFO& wanted)
{
    if ((flags & MMIO_FINDRIFF) != 0) {
        return id == FOURCC_RIFF && type == wanted.fccType;
    }
    if ((flags & MMIO_FINDLIST) != 0) {
        return id == FOURCC_LIST && type == wanted.fccType;
    }
    if ((flags & MMIO_FINDCHUNK) != 0) {
        return id == wanted.ckid;
    }
    return true;
}

} // namespace

HMMIO mmioOpen(const char* fileName, MMIOINFO* info, DWORD flags)
{
    if (fileName == nullptr) {
        return Fail(info, MMIOERR_CANNOTOPEN);
    }
    // MMIO_READ is zero, so reading is what remains when no writing flag is set.
    if ((flags & (MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE)) != 0) {
        return Fail(info, MMSYSERR_NOTSUPPORTED);
    }
    // Only a regular file: a FIFO or a device would hold the caller in the open, or read forever.
    const int fd = OpenRegularFile(fileName);
    if (fd < 0) {
        return Fail(info, OpenError(errno));
    }
    // From here the stream owns the descriptor and fclose closes both; only a failed fdopen leaves
    // it to be closed directly.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return Fail(info, MMIOERR_OUTOFMEMORY);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        std::fclose(file);
        return Fail(info, MMIOERR_CANNOTOPEN);
    }
    auto* handle = new MmioFile;
    handle->file = file;
    // The size is taken once and bounds all later searches and reads.
    handle->size = static_cast<std::uint64_t>(st.st_size);
    if (info != nullptr) {
        info->wErrorRet = MMSYSERR_NOERROR;
    }
    return handle;
}

MMRESULT mmioClose(HMMIO file, UINT)
{
    if (file == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    const bool closed = std::fclose(file->file) == 0;
    // The handle is gone even when closing reports an error.
    delete file;
    return closed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

std::int32_t mmioRead(HMMIO file, char* buffer, std::int32_t count)
{
    if (file == nullptr || buffer == nullptr || count < 0) {
        return -1;
    }
    const std::uint64_t end = InnermostEnd(*file);
    // The comparison keeps the unsigned subtraction from wrapping when the position is at or past
    // the end.
    const std::uint64_t left = file->pos < end ? end - file->pos : 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(count)));
    if (n == 0) {
        return 0;
    }
    if (file->filePos != file->pos && fseeko(file->file, static_cast<off_t>(file->pos), SEEK_SET) != 0) {
        return -1;
    }
    file->filePos = file->pos;
    const std::size_t got = std::fread(buffer, 1, n, file->file);
    file->filePos += got;
    file->pos += got;
    // An error after some bytes were read still returns those bytes.
    if (got == 0 && std::ferror(file->file)) {
        return -1;
    }
    return static_cast<std::int32_t>(got);
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    if (file == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (chunk == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    std::uint64_t bound = InnermostEnd(*file);
    if (parent != nullptr) {
        const std::uint64_t parentEnd = std::uint64_t{parent->dwDataOffset} + parent->cksize;
        // A parent may only narrow the search, never widen it past the innermost open chunk.
        if (parentEnd > bound) {
            return MMIOERR_INVALIDFILE;
        }
        bound = parentEnd;
    }
    std::uint64_t at = file->pos;
    // A chunk header takes 8 bytes; with fewer left the search ends.
    while (at + 8 <= bound) {
        FOURCC id = 0;
        FOURCC sizeField = 0;
        if (!ReadFourcc(*file, at, &id) || !ReadFourcc(*file, at + 4, &sizeField)) {
            return MMIOERR_CANNOTREAD;
        }
        const std::uint64_t data = at + 8;
        // Summed in 64 bits, so a size near 4 GiB cannot wrap to a small end.
        std::uint64_t end = data + sizeField;
        const bool isList = id == FOURCC_RIFF || id == FOURCC_LIST;
        // MMCKINFO holds 32-bit offsets and sizes, so a chunk ending beyond that range does not
        // fit either.
        const std::uint64_t limit = std::min<std::uint64_t>(bound, 0xFFFFFFFFu);
        const bool fits = end <= limit && (!isList || sizeField >= 4);
        FOURCC type = 0;
        if (isList && data + 4 <= bound && !ReadFourcc(*file, data, &type)) {
            return MMIOERR_CANNOTREAD;
        }
        if (Matches(flags, id, type, *chunk)) {
            // With data at 44, a claimed size of 1000 and a limit of 544, the end is cut from 1044
            // to 544 and cksize becomes 500. A list is cut only if its form type is still within
            // the limit.
            const bool cut = !fits && (flags & MMIO_ALLOWSHORT) != 0 && end > limit && data + (isList ? 4 : 0) <= limit;
            if (!fits && !cut) {
                return MMIOERR_INVALIDFILE; // the chunk sought is cut short
            }
            if (cut) {
                end = limit;
            }
            chunk->ckid = id;
            chunk->cksize = static_cast<DWORD>(end - data);
            chunk->fccType = type;
            chunk->dwDataOffset = static_cast<DWORD>(data);
            chunk->dwFlags = cut ? MMIO_CUTSHORT : 0;
            // dwDataOffset stays at the form type while reading starts after it, so offset plus
            // cksize still gives the chunk's end. Position and stack change only here, on success.
            file->pos = data + (isList ? 4 : 0);
            file->ends.push_back(end);
            return MMSYSERR_NOERROR;
        }
        if (!fits) {
            break; // nothing can be found past a chunk that claims more than there is
        }
        // A missing pad byte after the last chunk of its parent ends the search rather than the file.
        at = std::min(end + (sizeField & 1u), bound);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT)
{
    if (file == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (chunk == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // The chunk is recognised by its end alone, so the caller must keep dwDataOffset and cksize as
    // mmioDescend set them.
    const std::uint64_t end = std::uint64_t{chunk->dwDataOffset} + chunk->cksize;
    // Searched from the innermost, since a nested chunk can end where its parent does.
    const auto open = std::find(file->ends.rbegin(), file->ends.rend(), end);
    if (open == file->ends.rend()) {
        return MMIOERR_CANNOTSEEK; // not a chunk descended into
    }
    // Ascending from an outer chunk also drops the chunks still open inside it.
    file->ends.erase(std::prev(open.base()), file->ends.end());
    // Data at 44 with size 5 ends at 49, so the position becomes 50, or stays at 49 if the
    // enclosing chunk ends there.
    file->pos = std::min(end + (chunk->cksize & 1u), InnermostEnd(*file));
    return MMSYSERR_NOERROR;
}

} // namespace win
