#pragma once
// Test support for every module with windows: turns the application's event loop until something
// has happened, or the time runs out.
#include <chrono>
#include <thread>

#include "platform/vcl/Forms.h"

namespace vcltest {

// Processes events until cond() holds or limit has passed; returns cond().
template <class Cond> bool PumpUntil(Cond cond, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond() && std::chrono::steady_clock::now() < end) {
        vcl::Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

template <class Cond> bool PumpUntil(Cond cond, int ms)
{
    return PumpUntil(cond, std::chrono::milliseconds(ms));
}

} // namespace vcltest
