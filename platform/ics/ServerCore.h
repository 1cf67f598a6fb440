#pragma once
// The server's own machinery behind THttpServer, free of Qt: the open connections on one epoll set,
// their request/reply state machine, timeouts and the connection limit. The Qt side only accepts,
// tells when the epoll set is ready and ticks the timeout sweep.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ics/ConnectionIo.h"
#include "platform/ics/HttpConnection.h"

namespace ics {

class THttpServer;

class TServerCore {
public:
    explicit TServerCore(THttpServer& owner) : Owner(owner) {}
    ~TServerCore();

    bool Open(); // creates the epoll set
    void WatchListener(int fd);
    void CloseAll(); // closes every connection and the epoll set
    void Accept(int fd, bool nonBlocking = false);
    void OnReady(); // the epoll set is readable
    void Sweep();   // closes connections past their deadline
    void PumpPending();
    void RequestPump(TConnectionIo& io);
    void Retire(TConnectionIo& io);
    void Collect(); // frees retired connections once no handler runs
    int EffectiveMaxConnections() const;

    THttpServer& Owner;
    int Epoll = -1;
    int ListenFd = -1; // the listening socket, also accepted from here while the set is busy
    int DispatchDepth = 0;
    bool Accepting = false;
    std::vector<std::unique_ptr<THttpConnection>> Connections;
    std::vector<std::unique_ptr<THttpConnection>> Retired;
    std::vector<TConnectionIo*> Pending;
    std::function<void()> SchedulePump; // set by the Qt side: calls PumpPending from the event loop

private:
    std::vector<TConnectionIo*> Batch; // the pumps being run, kept for its capacity
    bool EvictIdle();
    void AcceptPending();
};

} // namespace ics
