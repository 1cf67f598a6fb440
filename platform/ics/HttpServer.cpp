/*
 * Ties the server core to Qt's event loop. The listener passes accepted descriptors to the core, a
 * notifier on Core.Epoll leads to OnReady, a queued call leads to PumpPending and a repeating
 * timer leads to Sweep. OnReady and PumpPending wait while Core.DispatchDepth is above zero, so a
 * nested event loop inside a handler does not start them. Start builds these objects after
 * resolving address and port, and Stop takes them down before the core closes its connections.
 */
#include "platform/ics/HttpServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/ics/ServerCore.h"
#include "platform/win/Paths.h"
#include "platform/win/Strings.h"

namespace ics {

namespace {

constexpr int kBusyRetryMs = 5;

class TListener : public QTcpServer {
public:
    TListener(TServerCore& core, QObject* parent) : QTcpServer(parent), FCore(core) {}

protected:
    // Replaces QTcpServer's own handling, which would wrap the descriptor in a QTcpSocket and
    // queue it.
    void incomingConnection(qintptr fd) override
    {
        try {
            FCore.Accept(static_cast<int>(fd));
        } catch (...) {
            ::close(static_cast<int>(fd)); // nothing may escape into Qt's event loop
        }
    }

private:
    TServerCore& FCore;
};

// Runs f and drops whatever it throws; the caller gets no sign of the failure.
template <class F> void Guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

// Tries the text as a literal address first, so only host names reach the lookup, which blocks the
// calling thread. A name with several addresses yields its first IPv4 one, or the first of any
// kind if it has none.
QHostAddress ResolveAddress(const std::string& text)
{
    std::string addr(win::TrimmedView(text));
    if (addr.empty())
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(addr)))
        return address;
    QHostInfo info = QHostInfo::fromName(QString::fromStdString(addr));
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw ESocketException(info.errorString().toStdString());
    const auto addresses = info.addresses();
    auto v4 = std::find_if(addresses.begin(), addresses.end(),
                           [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    return v4 != addresses.end() ? *v4 : addresses.first();
}

quint16 ParsePort(const std::string& text)
{
    std::string_view port = win::TrimmedView(text);
    unsigned value = 0;
    bool ok = !port.empty() && port.size() <= 10;
    for (char c : port) {
        // Testing value before it grows keeps it from overflowing: at most 65535 * 10 + 9 =
        // 655359. "655360" stops at its sixth digit with value 65536, while "65536" runs out of
        // digits and is refused after the loop.
        if (c < '0' || c > '9' || value > 65535) {
            ok = false;
            break;
        }
        value = value * 10 + unsigned(c - '0');
    }
    if (!ok || value > 65535)
        throw ESocketException("Invalid port number: " + text);
    return static_cast<quint16>(value);
}

} // namespace

// Members are destroyed in reverse order, so Context and its child objects go before Core, which
// the listener refers to and the notifier watches.
struct THttpServer::TImpl {
    explicit TImpl(THttpServer& server) : Core(server) {}

    void StartNotifier();
    void SchedulePump();

    TServerCore Core;
    QObject Context; // parent of every Qt object below, and the receiver of queued calls
    TListener* Listener = nullptr;
    QPointer<QSocketNotifier> Notifier;
    QTimer* SweepTimer = nullptr;
};

void THttpServer::TImpl::StartNotifier()
{
    Notifier = new QSocketNotifier(Core.Epoll, QSocketNotifier::Read, &Context);
    // This copy stays with its own notifier even if a restart puts another one in Notifier, and
    // turns null once that object is deleted.
    QPointer<QSocketNotifier> notifier = Notifier;
    QObject::connect(Notifier, &QSocketNotifier::activated, &Context, [this, notifier] {
        if (Core.DispatchDepth > 0) {
            // A handler runs a nested event loop: its request ends before another one starts.
            notifier->setEnabled(false);
            // Unread readiness would keep firing an enabled notifier throughout the nested loop,
            // so it rests between attempts.
            QTimer::singleShot(kBusyRetryMs, &Context, [notifier] {
                if (notifier)
                    notifier->setEnabled(true);
            });
            return;
        }
        Guarded([this] { Core.OnReady(); });
    });
}

void THttpServer::TImpl::SchedulePump()
{
    // Queued, so pumping begins from the event loop and never inside the caller's stack.
    QMetaObject::invokeMethod(
        &Context,
        [this] {
            if (Core.DispatchDepth > 0) {
                QTimer::singleShot(kBusyRetryMs, &Context, [this] { SchedulePump(); });
                return;
            }
            Guarded([this] { Core.PumpPending(); });
        },
        Qt::QueuedConnection);
}

THttpServer::THttpServer() : FImpl(std::make_unique<TImpl>(*this)) {}

THttpServer::~THttpServer()
{
    Stop();
}

const std::string& THttpServer::Addr() const
{
    return FAddr;
}
void THttpServer::SetAddr(const std::string& addr)
{
    FAddr = addr;
}
const std::string& THttpServer::Port() const
{
    return FPort;
}
void THttpServer::SetPort(const std::string& port)
{
    FPort = port;
}
const std::string& THttpServer::DocDir() const
{
    return FDocDir;
}
const std::string& THttpServer::DefaultDoc() const
{
    return FDefaultDoc;
}
void THttpServer::SetDefaultDoc(const std::string& name)
{
    FDefaultDoc = name;
}

void THttpServer::SetDocDir(const std::string& dir)
{
    // An empty dir needs its own case, since appending the slash to it would name the root folder.
    win::FullPathName(dir.empty() ? std::string("./") : dir + "/", FDocDir);
}

void THttpServer::Start()
{
    if (!QCoreApplication::instance())
        throw ESocketException("No application event loop");
    // A running server is restarted; if a later step throws, it stays stopped.
    Stop();
    if (FDocDir.empty())
        throw ESocketException("No document folder");
    QHostAddress address = ResolveAddress(FAddr);
    quint16 port = ParsePort(FPort);
    TImpl& d = *FImpl;
    if (!d.Core.Open())
        throw ESocketException(std::strerror(errno));
    auto* listener = new TListener(d.Core, &d.Context);
    listener->setListenBacklogSize(std::max(1, ListenBacklog));
    if (!listener->listen(address, port)) {
        std::string message = listener->errorString().toStdString();
        delete listener;
        d.Core.CloseAll();
        throw ESocketException(message);
    }
    d.Listener = listener;
    d.Core.WatchListener(static_cast<int>(listener->socketDescriptor()));
    d.StartNotifier();
    d.Core.SchedulePump = [&d] { d.SchedulePump(); };
    d.SweepTimer = new QTimer(&d.Context);
    int shortest = std::min({Limits.IdleTimeoutMs, Limits.HeadTimeoutMs, Limits.BodyTimeoutMs});
    // A quarter of the shortest timeout, within 5 to 1000 ms: the default 10000 gives 2500, cut to
    // 1000, and 100 gives 25. Limits changed later affect this interval only at the next Start.
    d.SweepTimer->setInterval(std::clamp(shortest / 4, 5, 1000));
    QObject::connect(d.SweepTimer, &QTimer::timeout, &d.Context, [&d] { Guarded([&d] { d.Core.Sweep(); }); });
    d.SweepTimer->start();
}

void THttpServer::Stop()
{
    TImpl& d = *FImpl;
    // deleteLater: Stop may run inside one of these objects' own signals.
    if (d.Listener) {
        d.Listener->close();
        d.Listener->deleteLater();
        d.Listener = nullptr;
    }
    if (d.Notifier) {
        // Deletion is deferred, so disabling it here prevents activations in the meantime.
        d.Notifier->setEnabled(false);
        d.Notifier->deleteLater();
        d.Notifier = nullptr;
    }
    if (d.SweepTimer) {
        d.SweepTimer->stop();
        d.SweepTimer->deleteLater();
        d.SweepTimer = nullptr;
    }
    d.Core.CloseAll();
}

bool THttpServer::Listening() const
{
    return FImpl->Listener && FImpl->Listener->isListening();
}
int THttpServer::BoundPort() const
{
    return FImpl->Listener ? FImpl->Listener->serverPort() : 0;
}
std::string THttpServer::BoundAddr() const
{
    return FImpl->Listener ? FImpl->Listener->serverAddress().toString().toStdString() : std::string();
}
int THttpServer::ClientCount() const
{
    return static_cast<int>(FImpl->Core.Connections.size());
}

} // namespace ics
