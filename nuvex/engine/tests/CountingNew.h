#pragma once
// Replaces the global operator new and delete with versions that count allocations while counting
// is switched on. Include in exactly one source file of an executable.

#include <atomic>
#include <cstdlib>
#include <new>

namespace nuvex::testing {

inline std::atomic<bool> CountAllocations{false};
inline std::atomic<long> AllocationCount{0};

inline void* CountedAlloc(std::size_t size, std::size_t align) {
  if (CountAllocations.load(std::memory_order_relaxed)) AllocationCount.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  return align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                           : std::malloc(size);
}

// Kept out of line so that the compiler never pairs a replaced new with this free.
[[gnu::noinline]] inline void CountedFree(void* p) noexcept { std::free(p); }

// Allocations made between construction and Count().
class AllocationScope {
 public:
  AllocationScope() {
    AllocationCount = 0;
    CountAllocations = true;
  }
  ~AllocationScope() { CountAllocations = false; }
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  long Count() const { return AllocationCount.load(); }
};

}  // namespace nuvex::testing

void* operator new(std::size_t size) {
  if (void* p = nuvex::testing::CountedAlloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = nuvex::testing::CountedAlloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = nuvex::testing::CountedAlloc(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = nuvex::testing::CountedAlloc(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return nuvex::testing::CountedAlloc(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return nuvex::testing::CountedAlloc(size, 0);
}
void operator delete(void* p) noexcept { nuvex::testing::CountedFree(p); }
void operator delete[](void* p) noexcept { nuvex::testing::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { nuvex::testing::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { nuvex::testing::CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { nuvex::testing::CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { nuvex::testing::CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { nuvex::testing::CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { nuvex::testing::CountedFree(p); }
