/*
 * Forks a dbus-daemon, reads its address from a pipe and exports it to the environment; the
 * destructor ends and reaps the daemon.
 */
#include "platform/com/tests/support/PrivateSessionBus.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace comtest {

PrivateSessionBus::PrivateSessionBus()
{
    int out[2];
    if (::pipe(out) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // The 5 seconds apply to each byte. If execlp fails, the child's exit closes the last write
    // end, read returns 0 and address_ stays empty.
    pollfd p{out[0], POLLIN, 0};
    char c = 0;
    // The address is one line; the daemon prints it once it listens.
    while (pid_ > 0 && ::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        address_ += c;
    ::close(out[0]);
    if (!address_.empty())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace comtest
