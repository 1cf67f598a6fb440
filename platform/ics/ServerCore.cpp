#include "platform/ics/ServerCore.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ics/HttpReply.h"
#include "platform/ics/HttpServer.h"

namespace ics {

namespace {

constexpr int kEventsPerWait = 64;
constexpr std::int64_t kSpinUs = 100;
constexpr std::int64_t kMaxBusyUs = 2000; // then the event loop gets its turn again

std::int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TServerCore::~TServerCore()
{
    CloseAll();
}

bool TServerCore::Open()
{
    if (Epoll < 0)
        Epoll = epoll_create1(EPOLL_CLOEXEC);
    Accepting = Epoll >= 0;
    return Accepting;
}

// The listening socket joins the epoll set, so connections that arrive while the set is being
// polled are taken without a round through the event loop. Qt's server keeps accepting as well;
// whichever comes second finds nothing.
void TServerCore::WatchListener(int fd)
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = this;
    if (Epoll >= 0 && epoll_ctl(Epoll, EPOLL_CTL_ADD, fd, &ev) == 0)
        ListenFd = fd;
}

void TServerCore::AcceptPending()
{
    for (int i = 0; i < kEventsPerWait && ListenFd >= 0; ++i) {
        int fd = accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Accept(fd, true);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Out of descriptors or similar: leave it to Qt's server, which pauses and reports.
            epoll_ctl(Epoll, EPOLL_CTL_DEL, ListenFd, nullptr);
            ListenFd = -1;
        }
        return;
    }
}

void TServerCore::CloseAll()
{
    Accepting = false;
    if (ListenFd >= 0 && Epoll >= 0)
        epoll_ctl(Epoll, EPOLL_CTL_DEL, ListenFd, nullptr);
    ListenFd = -1;
    while (!Connections.empty())
        Connections.back()->FIo->Close();
    Pending.clear();
    if (Epoll >= 0)
        ::close(Epoll);
    Epoll = -1;
    Collect();
}

int TServerCore::EffectiveMaxConnections() const
{
    int cap = Owner.Limits.MaxConnections;
    return Owner.MaxClients > 0 ? std::min(cap, Owner.MaxClients) : cap;
}

// At the limit a connection gives way: one whose reply is out, then a body gone quiet, then the one
// that has waited longest for a request, then a trickling body, and a new connection last, so idle
// or trickling clients cannot lock out a new one.
bool TServerCore::EvictIdle()
{
    std::int64_t now = NowMs();
    TConnectionIo* victim = nullptr;
    TConnectionIo::TEvictionRank best{};
    for (auto& c : Connections) {
        TConnectionIo::TEvictionRank r = c->FIo->EvictionRank(now);
        if (r.Rank < 0)
            continue;
        if (!victim || r.Rank < best.Rank || (r.Rank == best.Rank && r.Since < best.Since)) {
            victim = c->FIo.get();
            best = r;
        }
    }
    if (!victim)
        return false;
    victim->Close();
    return true;
}

void TServerCore::Accept(int fd, bool nonBlocking)
{
    int flags = nonBlocking ? O_NONBLOCK : fcntl(fd, F_GETFL, 0);
    if (!Accepting || flags < 0 || (!nonBlocking && fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)) {
        ::close(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (static_cast<int>(Connections.size()) >= EffectiveMaxConnections() && !EvictIdle()) {
        static const std::string kBusy = [] {
            THttpReply busy;
            busy.Start(503);
            busy.SetLength(0);
            busy.EndHead("close");
            return busy.Head();
        }();
        std::string addr, port;
        PeerNameOf(fd, addr, port);
        ReportRefusal(Owner, addr, port, 503,
                      "every one of the " + std::to_string(EffectiveMaxConnections()) +
                          " connections is answering a request");
        (void)!send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL);
        ::close(fd);
        return;
    }
    std::unique_ptr<THttpConnection> conn;
    try {
        conn = Owner.ClientClass ? Owner.ClientClass() : std::make_unique<THttpConnection>();
    } catch (...) {
        conn.reset(); // the program's constructor failed: refuse this client only
    }
    if (!conn) {
        ::close(fd);
        return;
    }
    TConnectionIo& io = *conn->FIo;
    io.Index = Connections.size();
    Connections.push_back(std::move(conn));
    io.Attach(*this, fd);
}

void TServerCore::OnReady()
{
    // After activity the set is polled a little longer before going back to the event loop: a
    // keep-alive client's next request usually follows within microseconds, and catching it here
    // saves a sleep and a wake-up. The window is short and bounded, so the loop is never held up.
    epoll_event events[kEventsPerWait];
    std::int64_t start = NowUs();
    std::int64_t quietUntil = start + kSpinUs;
    while (Epoll >= 0) {
        int n = epoll_wait(Epoll, events, kEventsPerWait, 0);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.ptr == this) {
                AcceptPending();
                continue;
            }
            auto* io = static_cast<TConnectionIo*>(events[i].data.ptr);
            try {
                io->OnEvents(events[i].events);
            } catch (...) {
                io->Close(); // out of memory in this connection: drop it, keep serving others
            }
        }
        std::int64_t now = NowUs();
        if (n > 0)
            quietUntil = now + kSpinUs;
        if (now >= quietUntil || now - start >= kMaxBusyUs)
            break;
    }
    Collect();
}

void TServerCore::Sweep()
{
    std::int64_t now = NowMs();
    // Backwards: a connection closed here is replaced in its slot by one already visited.
    for (std::size_t i = Connections.size(); i-- > 0;) {
        TConnectionIo& io = *Connections[i]->FIo;
        if (io.Deadline && now >= io.Deadline)
            io.OnTimeout();
    }
    Collect();
}

void TServerCore::RequestPump(TConnectionIo& io)
{
    if (io.PumpQueued)
        return;
    io.PumpQueued = true;
    Pending.push_back(&io);
    if (Pending.size() == 1 && SchedulePump)
        SchedulePump();
}

void TServerCore::PumpPending()
{
    Batch.clear();
    Batch.swap(Pending);
    for (TConnectionIo* io : Batch) {
        // Retired connections stay allocated until Collect, and they are marked closed.
        io->PumpQueued = false;
        try {
            io->Pump();
        } catch (...) {
            io->Close();
        }
    }
    Collect();
}

void TServerCore::Retire(TConnectionIo& io)
{
    if (io.PumpQueued) {
        Pending.erase(std::remove(Pending.begin(), Pending.end(), &io), Pending.end());
        io.PumpQueued = false;
    }
    std::size_t i = io.Index;
    if (i >= Connections.size() || Connections[i]->FIo.get() != &io)
        return;
    Retired.push_back(std::move(Connections[i]));
    if (i + 1 != Connections.size()) {
        Connections[i] = std::move(Connections.back());
        Connections[i]->FIo->Index = i;
    }
    Connections.pop_back();
}

void TServerCore::Collect()
{
    if (DispatchDepth == 0)
        Retired.clear();
}

} // namespace ics
