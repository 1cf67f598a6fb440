#pragma once
// Drives the bus-client program (BusClient.cpp) in a child process: another program on the bus,
// with connections and objects of its own, that can also be killed.
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <sys/types.h>

namespace comtest {

class BusClientProcess {
public:
    BusClientProcess(const std::string& service, const std::string& factoryPath);
    ~BusClientProcess();
    BusClientProcess(const BusClientProcess&) = delete;
    BusClientProcess& operator=(const BusClientProcess&) = delete;

    // One command; its answer split at tabs ("ok" or "error" first), empty when none came in time.
    // pump runs while waiting (a server in the calling process needs its event loop turned).
    std::vector<std::string> Command(const std::string& line, void (*pump)() = nullptr,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The next event line split at tabs ("event", path, member, values), empty when none came.
    std::vector<std::string> NextEvent(void (*pump)() = nullptr,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5));
    // SIGKILL: the client ends without releasing anything.
    void Kill();

private:
    bool ReadLine(std::string& line, void (*pump)(), std::chrono::steady_clock::time_point until);
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::deque<std::vector<std::string>> events_;
};

// Splits a line at tabs and undoes the client's escapes.
std::vector<std::string> SplitAnswer(const std::string& line);

} // namespace comtest
