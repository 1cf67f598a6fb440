#include "platform/omnirig/Pump.h"

#include <QCoreApplication>

#include <thread>

namespace omnirig {

bool WaitPumping(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done && done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace omnirig
