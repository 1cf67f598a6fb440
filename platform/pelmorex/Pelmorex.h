#pragma once
// The exchange library: decoded characters for other programs of the same user. Each channel is
// a ring of bytes in shared memory; a writer appends, readers follow at their own pace.
#include <cstddef>
#include <cstdint>

extern "C" {

// Opens (creating when needed) the ring of a channel (1..255). Non-zero on success, 0 on failure.
int _PelmorExchangeInit(int channel);
// Appends one byte of decoded text to the open channel's ring; 0 when no channel is open.
int _PelmorPutSymToRxBuffer(unsigned char symbol);
// Closes the open channel.
void _PelmorExchangeDone(void);

// For readers: copies the bytes written since *position (a count of all bytes ever written) into
// out, at most size; returns how many, and advances *position. Bytes overwritten before they were
// read are skipped.
std::size_t _PelmorReadRxBuffer(int channel, std::uint64_t* position, unsigned char* out, std::size_t size);
}
