/*
 * Hands bytes from a writing process to readers through one shared-memory ring per channel.
 * MapRing gives both sides the same object: the writer keeps its mapping from Init to Done, while
 * a reader maps it for a single call. The count of all bytes ever written ties them together, as
 * its remainder by RingSize is the place in the ring and each reader keeps its own position in the
 * same count.
 */
#include "platform/pelmorex/Pelmorex.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t RingSize = 65536;

struct Ring {
    std::atomic<std::uint64_t> written; // bytes ever written
    unsigned char data[RingSize];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the ring is shared between processes");

std::string RingName(int channel)
{
    // The user id keeps the rings of different users apart: user 1000 and channel 3 give
    // /pelmorex-1000-3.
    return "/pelmorex-" + std::to_string(::getuid()) + "-" + std::to_string(channel);
}

Ring* MapRing(int channel)
{
    if (channel < 1 || channel > 255)
        return nullptr;
    const int fd = ::shm_open(RingName(channel).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // New shared memory is filled with zeros, so a fresh ring starts with a count of 0; one that
    // already has this size keeps its content.
    if (::ftruncate(fd, sizeof(Ring)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* p = ::mmap(nullptr, sizeof(Ring), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    // The mapping stays valid after the descriptor is closed.
    return p == MAP_FAILED ? nullptr : static_cast<Ring*>(p);
}

std::mutex writerMutex;
Ring* writer = nullptr;

} // namespace

extern "C" {

int _PelmorExchangeInit(int channel)
{
    // The new ring is mapped before the old one is given up, so a failure leaves the earlier
    // channel open.
    Ring* r = MapRing(channel);
    if (!r)
        return 0;
    std::lock_guard lock(writerMutex);
    if (writer)
        ::munmap(writer, sizeof(Ring));
    writer = r;
    return 1;
}

int _PelmorPutSymToRxBuffer(unsigned char symbol)
{
    std::lock_guard lock(writerMutex);
    if (!writer)
        return 0;
    const std::uint64_t n = writer->written.load(std::memory_order_relaxed);
    writer->data[n % RingSize] = symbol;
    // The count is raised after the byte is stored, with release order; a reader that loads the
    // new count with acquire order also sees the byte.
    writer->written.store(n + 1, std::memory_order_release);
    return 1;
}

void _PelmorExchangeDone(void)
{
    std::lock_guard lock(writerMutex);
    if (writer)
        ::munmap(writer, sizeof(Ring));
    writer = nullptr;
}

std::size_t _PelmorReadRxBuffer(int channel, std::uint64_t* position, unsigned char* out, std::size_t size)
{
    if (!position || (!out && size))
        return 0;
    Ring* r = MapRing(channel);
    if (!r)
        return 0;
    const std::uint64_t end = r->written.load(std::memory_order_acquire);
    std::uint64_t from = *position;
    // A position ahead of the count or more than a ring behind it moves to the oldest byte still
    // held: with 70000 written and position 0, reading starts at 4464.
    if (from > end || end - from > RingSize)
        from = end > RingSize ? end - RingSize : 0;
    std::size_t n = 0;
    // Stops when out is full; the position then stands at the first byte not copied, and the next
    // call goes on from there.
    for (; from < end && n < size; ++from, ++n)
        out[n] = r->data[from % RingSize];
    *position = from;
    ::munmap(r, sizeof(Ring));
    return n;
}
}
