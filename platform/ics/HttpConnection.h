#pragma once
// One client connection of THttpServer: the parsed request, its body and the reply. A program
// derives its own connection class and hands the server a factory for it (THttpServer::ClientClass).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ics/HttpReply.h"

namespace ics {

class THttpServer;
class TConnectionIo;

// What the server does with a GET, HEAD or POST once its event handler has returned.
enum THttpGetFlag {
    hgSendDoc,        // send the file Document, or the server's 404 page when it is no regular file
    hgSendDirList,    // send the server's listing of the folder Document
    hgWillSendMySelf, // the handler answers through SendStream (now or later)
    hg404,            // the server's 404 page
    hg403,            // the server's 403 page
    hgAcceptData,     // hand the request body to OnPostedData until PostedDataReceived
};

class THttpConnection {
public:
    THttpConnection();
    THttpConnection(const THttpConnection&) = delete;
    THttpConnection& operator=(const THttpConnection&) = delete;
    virtual ~THttpConnection();

    // The request, valid from OnBeforeProcessRequest until the reply has been sent.
    const std::string& Method() const;  // upper-cased
    const std::string& URI() const;     // raw target with its query
    const std::string& Path() const;    // target before the first '?', not decoded
    const std::string& Params() const;  // text after the first '?'
    const std::string& Version() const; // "HTTP/1.0" or "HTTP/1.1"
    // DocDir joined with the percent-decoded Path, normalised ("." and ".." resolved); a trailing
    // "/" stays. Never holds NUL or control bytes: such a target is answered with 400 beforehand.
    const std::string& Document() const;
    std::span<const std::string> RequestHeader() const; // header lines as received, in order
    // Replaces the header lines seen by later handlers; the framing items below stay as parsed.
    void SetRequestHeader(std::span<const std::string> lines);
    std::int64_t RequestContentLength() const; // 0 when absent; never above the body limit
    const std::string& RequestContentType() const;
    const std::string& RequestHostName() const; // Host before ':'; empty without Host
    const std::string& RequestHostPort() const; // after ':'; the server's Port without one
    const std::string& GetPeerAddr() const;
    const std::string& GetPeerPort() const;

    // Takes a rewritten target and derives Path, Params and Document from it as for a received
    // request. A target that is not origin-form or cannot be decoded safely is refused: false, and
    // the request keeps its previous target.
    bool SetURI(std::string_view uri);

    // Body phase (after hgAcceptData): copies at most length bytes of the body that have arrived;
    // never reads past the body into a following request. Returns the count, 0 when none is there.
    int Receive(void* buffer, int length);
    // The body has been taken: the connection reads the next request after this one's reply.
    void PostedDataReceived();

    // The reply, built in place (status, header lines, length, body). SendStream frames and sends
    // it; the storage is kept for the next request. The server owns the reply's Connection line: it
    // states whether the connection stays open, and a reply whose program asked for "close" is
    // closed after sending.
    THttpReply& Reply();
    void SendStream();
    // The same with a body that goes out from a file, without being read into memory: Reply holds
    // the status and header lines with the length, the body is the first size bytes of the open
    // file fd, and the connection takes the descriptor over (it is closed once the reply is out). A
    // file that shrinks or is written while it is being sent ends the connection short of the
    // reply's length, so the client never takes changed bytes for the file.
    void SendFileStream(int fd, std::int64_t size);
    void Answer403();
    void Answer404();
    void Answer501();

    THttpServer* Server() const;

private:
    friend class TServerCore;
    std::unique_ptr<TConnectionIo> FIo;
};

} // namespace ics
