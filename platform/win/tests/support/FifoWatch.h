#pragma once
// For tests of code that must never wait on a FIFO: runs it while a watcher stands by, which after
// a generous while opens the FIFO, so that an open waiting for its other end returns and the test
// can fail instead of hanging.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace wintest {

// True when run() returned by itself, false when the watcher had to free it.
template <class Run> bool ReturnsWithoutWaitingOn(const std::string& fifo, Run run)
{
    std::atomic<bool> returned{false};
    bool freed = false;
    std::thread watcher([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!returned.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (returned.load())
            return;
        freed = true;
        // Either end at once: frees an open waiting for a writer or for a reader.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    run();
    returned = true;
    watcher.join();
    return !freed;
}

} // namespace wintest
