#pragma once
// The HTTP server component: listens on Qt's TCP server in the program's event loop and raises one
// request's events in this order: OnBeforeProcessRequest, then OnGetDocument, OnHeadDocument or
// OnPostDocument (any other method gets the server's 501 reply), then OnPostedData while a body that
// the handler accepted arrives. Handlers run on the event loop's thread, one request at a time.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ics/HttpConnection.h"
#include "platform/ics/HttpRequestParser.h"

namespace ics {

enum THttpOption : unsigned {
    hoAllowDirList = 1u << 0, // folders left to the server are listed instead of answered with 404
};
using THttpOptions = unsigned;

// Raised by Start with the socket layer's own message.
class ESocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TServerCore;

class THttpServer {
public:
    using TClientFactory = std::function<std::unique_ptr<THttpConnection>()>;
    using TRequestEvent = std::function<void(THttpServer& sender, THttpConnection& client)>;
    using TDocumentEvent = std::function<void(THttpServer& sender, THttpConnection& client, THttpGetFlag& flags)>;
    using TPostedDataEvent = std::function<void(THttpServer& sender, THttpConnection& client, int error)>;
    // peer is "address:port"; reason says in a few words why the request was refused.
    using TRefusedEvent =
        std::function<void(THttpServer& sender, const std::string& peer, int status, const std::string& reason)>;

    THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;
    ~THttpServer();

    // Binding address as text: an IPv4 or IPv6 address or a host name; blanks around it are
    // ignored, empty means 127.0.0.1 (never every interface unless asked for).
    const std::string& Addr() const;
    void SetAddr(const std::string& addr);
    // Decimal port text; "0" picks a free port (BoundPort tells which).
    const std::string& Port() const;
    void SetPort(const std::string& port);
    // The document folder: one trailing '/' is removed and the path made absolute and normalised;
    // DocDir() then returns it with exactly one trailing '/'.
    const std::string& DocDir() const;
    void SetDocDir(const std::string& dir);
    // A name looked up in a requested folder ("" for none).
    const std::string& DefaultDoc() const;
    void SetDefaultDoc(const std::string& name);

    THttpOptions Options = 0;
    int ListenBacklog = 128;
    int MaxClients = 0; // 0: Limits.MaxConnections alone bounds the open connections
    THttpLimits Limits;

    // Creates the object for every accepted connection; the default makes a THttpConnection.
    TClientFactory ClientClass;
    template <class T> void SetClientClass()
    {
        ClientClass = [] { return std::unique_ptr<THttpConnection>(new T()); };
    }

    TRequestEvent OnBeforeProcessRequest;
    TDocumentEvent OnGetDocument;
    TDocumentEvent OnHeadDocument;
    TDocumentEvent OnPostDocument;
    TPostedDataEvent OnPostedData;
    // The server refused a request itself, before or instead of the request's events: a malformed,
    // oversized or slow request, an unsupported method or version, a server with every connection
    // busy. Fired before the refusal is sent.
    TRefusedEvent OnRequestRefused;

    // Listens on Addr:Port, or raises ESocketException with the socket's message. A QCoreApplication
    // (or QApplication) must exist; its event loop drives the server.
    void Start();
    // Stops listening and closes every open connection at once; no event follows.
    void Stop();
    bool Listening() const;
    int BoundPort() const;
    // The address the listening socket is bound to ("127.0.0.1"); "" while not listening.
    std::string BoundAddr() const;
    int ClientCount() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FAddr;
    std::string FPort = "80";
    std::string FDocDir;
    std::string FDefaultDoc;
};

} // namespace ics
