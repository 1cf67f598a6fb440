/*
 * Gives programs their view of a connection by forwarding to the TConnectionIo it owns, which
 * holds the parsed head, the peer's address and the reply being built. The two objects refer to
 * each other: FIo is owned here and keeps a reference back. The string getters return references
 * into that state, not copies, so a program that needs a value beyond the request must copy it.
 */
#include "platform/ics/HttpConnection.h"

#include <vector>

#include "platform/ics/ServerCore.h"

namespace ics {

// Only a reference to the half-built object is stored at this point; nothing is called through it.
THttpConnection::THttpConnection() : FIo(std::make_unique<TConnectionIo>(*this)) {}

// Defined here because the header only declares TConnectionIo, and unique_ptr needs the complete
// type to delete it.
THttpConnection::~THttpConnection() = default;

const std::string& THttpConnection::Method() const
{
    return FIo->Head.Method;
}
const std::string& THttpConnection::URI() const
{
    return FIo->Head.URI;
}
const std::string& THttpConnection::Path() const
{
    return FIo->Path;
}
const std::string& THttpConnection::Params() const
{
    return FIo->Params;
}
const std::string& THttpConnection::Version() const
{
    return FIo->Head.Version;
}
const std::string& THttpConnection::Document() const
{
    return FIo->Document;
}

// Lines can be longer than LineCount, as its strings are kept for reuse: after a request with 12
// lines, one with 5 still has 12 strings, and only the first 5 count.
std::span<const std::string> THttpConnection::RequestHeader() const
{
    return {FIo->Head.Lines.data(), FIo->Head.LineCount};
}

void THttpConnection::SetRequestHeader(std::span<const std::string> lines)
{
    std::vector<std::string> copy(lines.begin(), lines.end()); // lines may be our own
    FIo->Head.LineCount = 0;
    for (const std::string& line : copy)
        FIo->Head.AddLine(line);
}

std::int64_t THttpConnection::RequestContentLength() const
{
    return FIo->Head.ContentLength;
}
const std::string& THttpConnection::RequestContentType() const
{
    return FIo->Head.ContentType;
}
const std::string& THttpConnection::RequestHostName() const
{
    return FIo->Head.HostName;
}
const std::string& THttpConnection::RequestHostPort() const
{
    return FIo->Head.HostPort;
}
const std::string& THttpConnection::GetPeerAddr() const
{
    return FIo->PeerAddr;
}
const std::string& THttpConnection::GetPeerPort() const
{
    return FIo->PeerPort;
}

// False as well while no core is attached.
bool THttpConnection::SetURI(std::string_view uri)
{
    return FIo->Core && FIo->Reparse(uri);
}

int THttpConnection::Receive(void* buffer, int length)
{
    return FIo->Receive(buffer, length);
}
void THttpConnection::PostedDataReceived()
{
    FIo->PostedDataReceived();
}

THttpReply& THttpConnection::Reply()
{
    return FIo->Reply;
}
void THttpConnection::SendStream()
{
    FIo->QueueReply(false);
}
void THttpConnection::SendFileStream(int fd, std::int64_t size)
{
    FIo->QueueFileReply(fd, size);
}
void THttpConnection::Answer403()
{
    FIo->AnswerStatus(403, false);
}
void THttpConnection::Answer404()
{
    FIo->AnswerStatus(404, false);
}
void THttpConnection::Answer501()
{
    FIo->AnswerStatus(501, false);
}

// Null while no core is attached.
THttpServer* THttpConnection::Server() const
{
    return FIo->Core ? &FIo->Core->Owner : nullptr;
}

} // namespace ics
