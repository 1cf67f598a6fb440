/*
 * Sends the global allocation operators through CountedAlloc and the matching deletes through
 * CountedFree, so allocations made through new anywhere in the executable reach the counter. The
 * throwing forms turn a null result into std::bad_alloc, and the nothrow forms pass it on. One
 * release function serves them all, because memory from both malloc and aligned_alloc goes back
 * through free.
 */
#pragma once
// Replaces the global operator new and delete with versions that count allocations while counting
// is switched on (AllocationCounter.h). Include in exactly one source file of an executable.

#include "nuvex/engine/tests/AllocationCounter.h"

void* operator new(std::size_t size)
{
    // An alignment of 0 is below the default one, so CountedAlloc takes its malloc branch.
    if (void* p = nuvex::testing::CountedAlloc(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = nuvex::testing::CountedAlloc(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align)
{
    // CountedAlloc rounds the size up to a multiple of this alignment before it calls
    // aligned_alloc.
    if (void* p = nuvex::testing::CountedAlloc(size, static_cast<std::size_t>(align)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    if (void* p = nuvex::testing::CountedAlloc(size, static_cast<std::size_t>(align)))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return nuvex::testing::CountedAlloc(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return nuvex::testing::CountedAlloc(size, 0);
}
void operator delete(void* p) noexcept
{
    nuvex::testing::CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    nuvex::testing::CountedFree(p);
}
// The size is not needed, since free finds the block by its address.
void operator delete(void* p, std::size_t) noexcept
{
    nuvex::testing::CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    nuvex::testing::CountedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    nuvex::testing::CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    nuvex::testing::CountedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    nuvex::testing::CountedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    nuvex::testing::CountedFree(p);
}
