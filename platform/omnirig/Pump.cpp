/*
 * Polls a condition roughly every 2 ms and handles the application's events in between.
 */
#include "platform/omnirig/Pump.h"

#include <thread>

#include "platform/vcl/Forms.h"

namespace omnirig {

bool WaitPumping(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the limit, so a condition that already holds succeeds even with a limit of
        // 0.
        if (done && done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (vcl::Application)
            vcl::Application->ProcessMessagesAsAllowed();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace omnirig
