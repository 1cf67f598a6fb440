#pragma once
// Waiting on the UI thread without freezing it: the application's events (input, timers, the
// sound input's buffers) keep being handled while the wait lasts.
#include <chrono>
#include <functional>

namespace omnirig {

// Returns when done() holds (true) or when limit has passed (false); without done it waits the
// whole time.
bool WaitPumping(std::chrono::milliseconds limit, const std::function<bool()>& done = {});

} // namespace omnirig
