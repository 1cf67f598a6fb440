#pragma once
// Waiting on the UI thread without freezing it: the application's events (timers, painting, the
// sound input's buffers) keep being handled while the wait lasts, and the user's input and other
// programs' calls too unless a vcl::TInputHold holds them (a wait inside a block of the input).
#include <chrono>
#include <functional>

namespace omnirig {

// Returns when done() holds (true) or when limit has passed (false); without done it waits the
// whole time.
bool WaitPumping(std::chrono::milliseconds limit, const std::function<bool()>& done = {});

} // namespace omnirig
