#pragma once
// Multimedia file I/O for reading RIFF files (WAVE): open, descend into chunks, read, ascend, close.
// A bounded chunk reader: no chunk may pass the end of its parent or of the file (such a file is
// refused), and a read never passes the end of the innermost chunk it is in.
#include <cstdint>

#include "platform/win/WaveTypes.h"

namespace win {

using FOURCC = DWORD;

constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3)
{
    return static_cast<FOURCC>(static_cast<BYTE>(c0)) | (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24);
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

struct MmioFile;
using HMMIO = MmioFile*;

struct MMIOINFO {
    DWORD dwFlags = 0;
    UINT wErrorRet = 0; // why mmioOpen failed
};

// A chunk: its identifier, data size, form type (RIFF and LIST only) and the file offset of its data.
struct MMCKINFO {
    FOURCC ckid = 0;
    DWORD cksize = 0;
    FOURCC fccType = 0;
    DWORD dwDataOffset = 0;
    DWORD dwFlags = 0;
};

// mmioOpen flags. Only reading is offered; sharing and buffering flags are accepted and need nothing.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_COMPAT = 0x00000000;
constexpr DWORD MMIO_EXCLUSIVE = 0x00000010;
constexpr DWORD MMIO_DENYWRITE = 0x00000020;
constexpr DWORD MMIO_DENYREAD = 0x00000030;
constexpr DWORD MMIO_DENYNONE = 0x00000040;
constexpr DWORD MMIO_CREATE = 0x00001000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;

// mmioDescend flags
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
// This layer's own: a chunk sought that claims more than its parent or the file holds (an
// interrupted recording) is entered as far as its data goes; its cksize is cut to that and its
// dwFlags get MMIO_CUTSHORT.
constexpr UINT MMIO_ALLOWSHORT = 0x0100;
constexpr DWORD MMIO_CUTSHORT = 0x0100;

constexpr MMRESULT MMIOERR_BASE = 256;
constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
constexpr MMRESULT MMIOERR_UNBUFFERED = MMIOERR_BASE + 10;
constexpr MMRESULT MMIOERR_PATHNOTFOUND = MMIOERR_BASE + 11;
constexpr MMRESULT MMIOERR_ACCESSDENIED = MMIOERR_BASE + 12;
constexpr MMRESULT MMIOERR_SHARINGVIOLATION = MMIOERR_BASE + 13;
constexpr MMRESULT MMIOERR_NETWORKERROR = MMIOERR_BASE + 14;
constexpr MMRESULT MMIOERR_TOOMANYOPENFILES = MMIOERR_BASE + 15;
constexpr MMRESULT MMIOERR_INVALIDFILE = MMIOERR_BASE + 16;

// Opens a file for reading; nullptr on failure, with the reason in info->wErrorRet when given.
HMMIO mmioOpen(const char* fileName, MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);

// Reads up to `count` bytes at the current position, never past the innermost chunk descended
// into; the number read (0 at its end), or -1 on an error.
std::int32_t mmioRead(HMMIO file, char* buffer, std::int32_t count);

// Finds a chunk from the current position, within `parent` (or the innermost chunk descended
// into, or the file), and moves to its data (after the form type of RIFF and LIST chunks).
// Flags: none (the next chunk), MMIO_FINDCHUNK (ckid), MMIO_FINDRIFF or MMIO_FINDLIST (fccType).
// MMIOERR_CHUNKNOTFOUND when the search reaches the end or a chunk that claims more bytes than its
// parent or the file holds; MMIOERR_INVALIDFILE when the chunk sought is such a chunk.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves past the end of a chunk descended into, and its pad byte when its size is odd.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);

} // namespace win
