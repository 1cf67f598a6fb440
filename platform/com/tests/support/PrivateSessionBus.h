#pragma once
// A session bus of a test process's own. Broadcasts go to everyone on a bus and tests run in
// parallel, so each process that broadcasts or serves a bus name gets its own daemon; children
// started afterwards (dbus-send, the program under test) inherit it through the environment.
// Start it before anything in the process uses the session bus.
#include <string>

#include <sys/types.h>

namespace comtest {

class PrivateSessionBus {
public:
    // Starts dbus-daemon with the session configuration (its service folders follow the
    // environment, XDG_DATA_HOME among them) and points DBUS_SESSION_BUS_ADDRESS at it.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    bool Started() const { return !address_.empty(); }
    // The one private bus of this process, started on first use (every fixture of a test program
    // must share it: the process's own connection stays on the first bus it reached).
    static PrivateSessionBus& OfProcess()
    {
        static PrivateSessionBus bus;
        return bus;
    }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace comtest
