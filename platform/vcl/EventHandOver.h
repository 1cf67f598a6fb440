#pragma once
// An event posted on another thread reaches the UI thread through Qt's queue, under Qt's own
// locks, which the race checker (ThreadSanitizer) cannot see: Qt is not built for it. The poster
// marks the event handed over and the event loop marks it taken, so that the checker knows the
// order Qt guarantees. Both do nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#define NV_RACE_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NV_RACE_CHECKER 1
#endif
#endif
#ifdef NV_RACE_CHECKER
#include <sanitizer/tsan_interface.h>
#endif

namespace vcl {

inline void HandOverEvent([[maybe_unused]] void* event)
{
#ifdef NV_RACE_CHECKER
    __tsan_release(event);
#endif
}

inline void TakeOverEvent([[maybe_unused]] void* event)
{
#ifdef NV_RACE_CHECKER
    __tsan_acquire(event);
#endif
}

} // namespace vcl
