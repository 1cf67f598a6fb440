#pragma once
// Counts allocations while counting is switched on; the replaced operator new and delete that do the
// counting are in CountingNew.h, which exactly one source file of an executable includes.

#include <atomic>
#include <cstdlib>
#include <new>

namespace nuvex::testing {

inline std::atomic<bool> CountAllocations{false};
inline std::atomic<long> AllocationCount{0};

inline void* CountedAlloc(std::size_t size, std::size_t align)
{
    if (CountAllocations.load(std::memory_order_relaxed))
        AllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    return align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                             : std::malloc(size);
}

// Kept out of line so that the compiler never pairs a replaced new with this free.
[[gnu::noinline]] inline void CountedFree(void* p) noexcept
{
    std::free(p);
}

// Allocations made between construction and Count().
class AllocationScope {
public:
    AllocationScope()
    {
        AllocationCount = 0;
        CountAllocations = true;
    }
    ~AllocationScope() { CountAllocations = false; }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    long Count() const { return AllocationCount.load(); }
};

} // namespace nuvex::testing
