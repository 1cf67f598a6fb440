#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/ics/DirectoryListing.h"
#include "platform/ics/HttpServer.h"
#include "platform/ics/ConnectionIo.h"
#include "platform/ics/ServerCore.h"
#include "platform/win/Paths.h"
#include "platform/win/Strings.h"

namespace ics {

namespace {

constexpr std::size_t kInitialInput = 4096;
constexpr std::size_t kBodyBuffer = 262144;
constexpr std::int64_t kLingerMs = 2000;
constexpr std::int64_t kMaxDiscard = 1 << 20;
constexpr long long kMaxServedFile = 104857600;

// A status that never carries a body: the reply ends after its header block, whatever the program
// put behind it, and a Content-Length there would only mislead the client (for 304 it would stand
// for the length of a body the program cannot know).
bool StatusWithoutBody(std::string_view statusLine)
{
    std::size_t sp = statusLine.find(' ');
    std::string_view code = sp == std::string_view::npos ? std::string_view() : statusLine.substr(sp + 1, 3);
    return code.size() == 3 && (code[0] == '1' || code == "204" || code == "304");
}

void BuildPlainReply(std::string_view contentType, std::string_view body, std::string& reply)
{
    reply.assign("HTTP/1.1 200 OK\r\nContent-Type: ");
    reply.append(contentType);
    reply += "\r\nContent-Length: ";
    win::AppendDecimal(reply, static_cast<long long>(body.size()));
    reply += "\r\n\r\n";
    reply.append(body);
}

constexpr std::size_t kFilePiece = 1 << 20;

bool ReadFileState(int fd, std::int64_t& size, std::int64_t& modified, std::int64_t& changed)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    size = st.st_size;
    modified = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return true;
}

bool DeriveTarget(const THttpServer& server, std::string_view uri, std::string& path, std::string& params,
                  std::string& document, std::string& scratch)
{
    if (!SplitTarget(uri, path, params) || !MapDocument(server.DocDir(), path, document, scratch))
        return false;
    const std::string& defaultDoc = server.DefaultDoc();
    if (!defaultDoc.empty() && document.back() == '/') {
        std::string found = win::FirstExistingFile(document, {&defaultDoc, 1});
        if (!found.empty())
            document.swap(found);
    }
    return true;
}

} // namespace

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TConnectionIo::Attach(TServerCore& core, int fd)
{
    Core = &core;
    Fd = fd;
    In.resize(kInitialInput);
    LastActivity = NowMs();
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        char text[INET6_ADDRSTRLEN] = {};
        int port = 0;
        if (ss.ss_family == AF_INET6) {
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
            port = ntohs(a6->sin6_port);
            if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr))
                inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
            else
                inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
            port = ntohs(a4->sin_port);
            inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
        }
        PeerAddr = text;
        PeerPort = std::to_string(port);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = this;
    Interest = EPOLLIN;
    if (epoll_ctl(core.Epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        Close();
        return;
    }
    UpdateInterest();
}

TConnectionIo::TEvictionRank TConnectionIo::EvictionRank(std::int64_t now) const
{
    switch (Phase) {
    case TPhase::Lingering: return {0, 0}; // its reply is out: the first to go
    case TPhase::Body:
        // A body that has gone quiet holds a slot and memory for a client that may never finish;
        // one still arriving goes last, when every other slot is answering a request.
        return {now - LastActivity >= Core->Owner.Limits.BodySilentMs ? 1 : 3, LastActivity};
    case TPhase::WaitRequest: return {2, HeadStarted ? HeadStarted : LastActivity};
    default: return {-1, 0}; // being answered
    }
}

void TConnectionIo::OnEvents(unsigned events)
{
    if (Phase == TPhase::Closed)
        return;
    if (events & (EPOLLERR | EPOLLHUP)) {
        Close();
        return;
    }
    if ((events & EPOLLIN) && !ReadSocket())
        return;
    Pump();
}

std::size_t TConnectionIo::InputCap() const
{
    return Phase == TPhase::Body ? kBodyBuffer : Core->Owner.Limits.MaxHeadSize + kInitialInput;
}

void TConnectionIo::ConsumeInput(std::size_t n)
{
    InBegin += n;
    if (InBegin == InEnd)
        InBegin = InEnd = 0;
}

bool TConnectionIo::ReadSocket()
{
    if (Phase == TPhase::Lingering) {
        Discard();
        return Phase != TPhase::Closed;
    }
    if ((Phase != TPhase::WaitRequest && Phase != TPhase::Body) || PeerClosed)
        return true;
    for (;;) {
        if (InEnd == In.size()) {
            if (InBegin > 0) {
                std::memmove(In.data(), In.data() + InBegin, InEnd - InBegin);
                InEnd -= InBegin;
                InBegin = 0;
            } else if (In.size() < InputCap()) {
                In.resize(std::min(In.size() * 2, InputCap()));
            } else {
                return true; // full: the state machine must consume first
            }
        }
        std::size_t space = In.size() - InEnd;
        ssize_t n = recv(Fd, In.data() + InEnd, space, 0);
        if (n > 0) {
            InEnd += static_cast<std::size_t>(n);
            LastActivity = NowMs();
            if (static_cast<std::size_t>(n) < space)
                return true;
            continue;
        }
        if (n == 0) {
            PeerClosed = true; // what was sent before the end is still answered
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        Close();
        return false;
    }
}

// After the last reply of a closing connection: read and drop what the client still sends, so the
// close does not reset the connection before the client has read that reply.
void TConnectionIo::Discard()
{
    char sink[16384];
    for (;;) {
        ssize_t n = recv(Fd, sink, sizeof sink, 0);
        if (n > 0) {
            Discarded += n;
            if (Discarded > kMaxDiscard) {
                Close();
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        Close();
        return;
    }
}

void TConnectionIo::Pump()
{
    while (!InEvent && Phase != TPhase::Closed) {
        if (Phase == TPhase::WaitRequest) {
            if (Buffered() == 0) {
                if (PeerClosed)
                    Close();
                break;
            }
            auto r = Scanner.Scan(std::string_view(In.data() + InBegin, Buffered()), Core->Owner.Limits);
            if (Scanner.Started() && HeadStarted == 0)
                HeadStarted = NowMs();
            if (r == THttpHeadScanner::TResult::NeedMore) {
                if (PeerClosed)
                    Close();
                break;
            }
            if (r == THttpHeadScanner::TResult::Error) {
                Head.Clear(); // the refused head is not the last request's
                Phase = TPhase::Processing;
                AnswerStatus(Scanner.Status(), true);
            } else
                StartRequest();
        } else if (Phase == TPhase::Body) {
            DeliverBody();
            if (Phase == TPhase::Body)
                break;
        } else if (Phase == TPhase::Sending) {
            if (!Flush())
                break;
            FinishReply();
        } else {
            break; // Processing waits for SendStream, Lingering for the client's end
        }
    }
    UpdateInterest();
}

void TConnectionIo::UpdateInterest()
{
    if (Phase == TPhase::Closed)
        return;
    const THttpLimits& limits = Core->Owner.Limits;
    unsigned want = 0;
    switch (Phase) {
    case TPhase::WaitRequest:
        want = PeerClosed ? 0u : unsigned(EPOLLIN);
        Deadline = HeadStarted ? HeadStarted + limits.HeadTimeoutMs : LastActivity + limits.IdleTimeoutMs;
        break;
    case TPhase::Body:
        want = PeerClosed ? 0u : unsigned(EPOLLIN);
        Deadline = std::min(LastActivity + limits.IdleTimeoutMs, BodyDeadline());
        break;
    case TPhase::Sending:
        want = EPOLLOUT;
        Deadline = LastActivity + limits.IdleTimeoutMs;
        break;
    case TPhase::Lingering: want = EPOLLIN; break;
    default:
        Deadline = 0; // the program is answering; its own time
        break;
    }
    if (want != Interest) {
        epoll_event ev{};
        ev.events = want;
        ev.data.ptr = this;
        epoll_ctl(Core->Epoll, EPOLL_CTL_MOD, Fd, &ev);
        Interest = want;
    }
}

// The body's whole time: a fixed allowance, extended by what has arrived at the minimum rate. A
// client trickling its body cannot hold the connection for longer than its bytes earn.
std::int64_t TConnectionIo::BodyDeadline() const
{
    const THttpLimits& limits = Core->Owner.Limits;
    if (limits.MinBodyRate <= 0)
        return std::numeric_limits<std::int64_t>::max();
    std::int64_t arrived = Head.ContentLength - BodyLeft + std::min<std::int64_t>(Buffered(), BodyLeft);
    return BodyStarted + limits.BodyTimeoutMs + arrived * 1000 / limits.MinBodyRate;
}

void TConnectionIo::OnTimeout()
{
    if (Phase == TPhase::Body) {
        AnswerStatus(408, true);
        return;
    }
    if (Phase == TPhase::WaitRequest && HeadStarted) {
        Head.Clear();
        Phase = TPhase::Processing;
        AnswerStatus(408, true);
        return;
    }
    Close();
}

void TConnectionIo::Close()
{
    if (Phase == TPhase::Closed)
        return;
    Phase = TPhase::Closed;
    DropFile();
    if (Fd >= 0) {
        ::close(Fd); // also leaves the epoll set: the descriptor is never duplicated
        Fd = -1;
    }
    Core->Retire(*this);
}

template <class F> bool TConnectionIo::Fire(F&& handler)
{
    bool failed = false;
    InEvent = true;
    ++Core->DispatchDepth;
    try {
        handler();
    } catch (...) {
        failed = true; // a handler's exception must not reach the event loop
    }
    --Core->DispatchDepth;
    InEvent = false;
    if (Phase == TPhase::Closed)
        return false;
    if (failed) {
        if (ReplyQueued)
            CloseAfterSend = LingerOnClose = true;
        else
            AnswerStatus(500, true);
        return false;
    }
    return true;
}

bool TConnectionIo::MapTarget()
{
    return DeriveTarget(Core->Owner, Head.URI, Path, Params, Document, Scratch);
}

bool TConnectionIo::Reparse(std::string_view uri)
{
    std::string path, params, document, scratch;
    if (!DeriveTarget(Core->Owner, uri, path, params, document, scratch))
        return false;
    Head.URI.assign(uri);
    Path.swap(path);
    Params.swap(params);
    Document.swap(document);
    return true;
}

bool TConnectionIo::Outside() const
{
    return !win::IsInsideFolder(Core->Owner.DocDir(), Document);
}

// Symbolic links are followed where they stay inside the document folder. Tested only where the
// server itself answers from the disk: a program's handler maps the document by its own rules.
bool TConnectionIo::LinksLeadOut() const
{
    return !win::LinksStayInside(Core->Owner.DocDir(), Document);
}

void TConnectionIo::StartRequest()
{
    std::string_view buffered(In.data() + InBegin, Buffered());
    std::string_view head = buffered.substr(Scanner.HeadBegin(), Scanner.HeadEnd() - Scanner.HeadBegin());
    int status = ParseRequestHead(head, Core->Owner.Limits, Head);
    ConsumeInput(Scanner.HeadEnd());
    Scanner.Reset();
    HeadStarted = 0;
    ReplyQueued = false;
    CloseAfterSend = false;
    BodyLeft = status ? 0 : Head.ContentLength;
    BodyDone = BodyLeft == 0;
    BodyFired = false;
    Phase = TPhase::Processing;
    if (status || !MapTarget()) {
        AnswerStatus(status ? status : 400, true);
        return;
    }
    THttpServer& server = Core->Owner;
    if (Head.HasHost && Head.HostPort.empty())
        Head.HostPort.assign(server.Port());
    if (server.OnBeforeProcessRequest && !Fire([&] { server.OnBeforeProcessRequest(server, Owner); }))
        return;
    if (!ReplyQueued)
        Dispatch();
}

void TConnectionIo::Dispatch()
{
    THttpServer& server = Core->Owner;
    THttpServer::TDocumentEvent* event;
    THttpGetFlag flags;
    if (Head.Method == "GET" || Head.Method == "HEAD") {
        event = Head.Method == "GET" ? &server.OnGetDocument : &server.OnHeadDocument;
        if (Outside())
            flags = hg403;
        else if ((server.Options & hoAllowDirList) && win::IsFolder(Document))
            flags = hgSendDirList;
        else
            flags = hgSendDoc;
    } else if (Head.Method == "POST") {
        event = &server.OnPostDocument;
        flags = Outside() ? hg403 : hg404;
    } else {
        AnswerStatus(501, false);
        return;
    }
    if (*event && !Fire([&] { (*event)(server, Owner, flags); }))
        return;
    if (!ReplyQueued)
        ActOnFlags(flags);
}

void TConnectionIo::ActOnFlags(THttpGetFlag flags)
{
    switch (flags) {
    case hgWillSendMySelf: break;
    case hgSendDoc:
    case hgSendDirList:
        if (Outside() || LinksLeadOut())
            AnswerStatus(403, false);
        else if (flags == hgSendDoc)
            SendFile();
        else
            SendListing();
        break;
    case hg403: AnswerStatus(403, false); break;
    case hgAcceptData:
        Phase = TPhase::Body;
        LastActivity = BodyStarted = NowMs();
        if (Head.ExpectContinue && BodyLeft > 0 && Buffered() == 0 && Head.Version == "HTTP/1.1") {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            // Nothing else is being sent, so the socket takes these few bytes at once.
            if (send(Fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) != sizeof kContinue - 1)
                Close();
        }
        break;
    default: AnswerStatus(404, false); break;
    }
}

void TConnectionIo::DeliverBody()
{
    THttpServer& server = Core->Owner;
    while (Phase == TPhase::Body) {
        bool available = Buffered() > 0 && BodyLeft > 0;
        if (!available && !(BodyLeft == 0 && !BodyFired)) {
            if (PeerClosed)
                Close(); // the body will never be complete: no reply
            return;
        }
        BodyFired = true;
        std::int64_t before = BodyLeft;
        if (server.OnPostedData && !Fire([&] { server.OnPostedData(server, Owner, 0); }))
            return;
        if (Phase != TPhase::Body || BodyLeft == before)
            return;
    }
}

int TConnectionIo::Receive(void* buffer, int length)
{
    if (Phase != TPhase::Body || length <= 0)
        return 0;
    std::size_t n = std::min({static_cast<std::size_t>(length), Buffered(), static_cast<std::size_t>(BodyLeft)});
    std::memcpy(buffer, In.data() + InBegin, n);
    ConsumeInput(n);
    BodyLeft -= static_cast<std::int64_t>(n);
    LastActivity = NowMs();
    return static_cast<int>(n);
}

void TConnectionIo::PostedDataReceived()
{
    if (Phase != TPhase::Body)
        return;
    BodyDone = BodyLeft == 0;
    Phase = TPhase::Processing;
}

void TConnectionIo::SendFile()
{
    int fd = open(Document.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        AnswerStatus(404, false);
        return;
    }
    if (st.st_size > kMaxServedFile) {
        ::close(fd);
        AnswerStatus(500, false);
        return;
    }
    Scratch.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < Scratch.size()) {
        ssize_t n = read(fd, Scratch.data() + got, Scratch.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < Scratch.size()) {
        AnswerStatus(500, false); // the file shrank or failed: a short body is no 200
        return;
    }
    BuildPlainReply("application/octet-stream", Scratch, Doc);
    QueueReply(false);
}

void TConnectionIo::SendListing()
{
    if (!BuildDirectoryListing(Document, Path, Core->Owner.DocDir(), Scratch)) {
        AnswerStatus(404, false);
        return;
    }
    BuildPlainReply("text/html", Scratch, Doc);
    QueueReply(false);
}

void TConnectionIo::AnswerStatus(int status, bool forceClose)
{
    BuildStatusReply(status, Doc);
    QueueReply(forceClose);
}

void TConnectionIo::QueueReply(bool forceClose)
{
    // One reply per request, and only while a request is being answered.
    if (!Core || (Phase != TPhase::Processing && Phase != TPhase::Body)) {
        Doc.clear();
        return;
    }
    ReplyQueued = true;
    std::string_view doc = Doc;
    std::size_t headEnd = doc.find("\r\n\r\n");
    bool keep = !forceClose && Head.KeepAlive && BodyDone && !PeerClosed && Core->Accepting;
    std::size_t bodyPos = 0;
    SendsBody = false;
    OutHead.clear();
    if (headEnd == std::string_view::npos) {
        keep = false; // not a reply we can frame: send it as it is and close
    } else {
        std::string_view block = doc.substr(0, headEnd + 2);
        std::size_t eol = block.find("\r\n");
        std::string_view statusLine = block.substr(0, eol);
        const bool noBody = StatusWithoutBody(statusLine);
        bool framed = noBody;
        OutHead.append(statusLine).append("\r\n");
        block.remove_prefix(eol + 2);
        while (!block.empty()) {
            eol = block.find("\r\n");
            std::string_view line = block.substr(0, eol);
            block.remove_prefix(eol + 2);
            std::size_t colon = line.find(':');
            std::string_view name = line.substr(0, colon);
            if (win::SameText(name, "Connection")) {
                if (colon != std::string_view::npos && HasToken(line.substr(colon + 1), "close"))
                    keep = false;
                continue; // replaced by the header that says what this connection does
            }
            if (win::SameText(name, "Content-Length")) {
                if (noBody)
                    continue;
                framed = true;
            } else if (win::SameText(name, "Transfer-Encoding"))
                keep = false;
            OutHead.append(line).append("\r\n");
        }
        keep = keep && framed;
        if (!keep)
            OutHead += "Connection: close\r\n";
        else if (Head.Version == "HTTP/1.0")
            OutHead += "Connection: keep-alive\r\n";
        OutHead += "\r\n";
        SendsBody = !noBody && Head.Method != "HEAD";
        bodyPos = SendsBody ? headEnd + 4 : doc.size();
    }
    OutBody.swap(Doc);
    Doc.clear();
    OutHeadPos = 0;
    OutBodyPos = bodyPos;
    CloseAfterSend = !keep;
    LingerOnClose = forceClose || !BodyDone;
    Phase = TPhase::Sending;
    LastActivity = NowMs();
    if (!InEvent)
        Core->RequestPump(*this);
}

void TConnectionIo::QueueFileReply(int fd, std::int64_t size)
{
    if (!Core || (Phase != TPhase::Processing && Phase != TPhase::Body)) {
        ::close(fd); // as QueueReply: one reply per request
        Doc.clear();
        return;
    }
    TFileState state;
    if (!ReadFileState(fd, state.Size, state.Modified, state.Changed) || state.Size < size) {
        ::close(fd); // already shorter than the reply says: nothing of it has gone out yet
        AnswerStatus(500, true);
        return;
    }
    QueueReply(false);
    if (!SendsBody) {
        ::close(fd);
        return;
    }
    BodyFile = fd;
    FileSize = size;
    FileSent = 0;
    FileState = state;
}

void TConnectionIo::DropFile()
{
    if (BodyFile >= 0)
        ::close(BodyFile);
    BodyFile = -1;
}

bool TConnectionIo::Flush()
{
    while (OutHeadPos < OutHead.size() || OutBodyPos < OutBody.size()) {
        iovec iov[2];
        int count = 0;
        std::size_t headLeft = OutHead.size() - OutHeadPos;
        if (headLeft)
            iov[count++] = {OutHead.data() + OutHeadPos, headLeft};
        if (OutBodyPos < OutBody.size())
            iov[count++] = {OutBody.data() + OutBodyPos, OutBody.size() - OutBodyPos};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        // The header block of a file reply waits for the file's first bytes: one segment, not two.
        ssize_t n = sendmsg(Fd, &msg, MSG_NOSIGNAL | (BodyFile >= 0 ? MSG_MORE : 0));
        if (n < 0) {
            if (SendInterrupted())
                continue;
            return false;
        }
        std::size_t sent = static_cast<std::size_t>(n);
        std::size_t fromHead = std::min(sent, headLeft);
        OutHeadPos += fromHead;
        OutBodyPos += sent - fromHead;
        LastActivity = NowMs();
    }
    return BodyFile < 0 || FlushFile();
}

// After a send that failed: true when it was only interrupted and is tried again at once. Otherwise
// the connection waits for room in the socket, or is closed on any other error.
bool TConnectionIo::SendInterrupted()
{
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        Close();
    return false;
}

// The file goes from the page cache to the socket. Before every piece, and again before its last
// byte, the file must be as it was when the reply was queued: one that shrank or was written
// meanwhile ends the connection short of the reply's length, so the client sees a cut reply, never
// changed bytes as the file.
bool TConnectionIo::FlushFile()
{
    while (FileSent < FileSize) {
        TFileState now;
        if (!ReadFileState(BodyFile, now.Size, now.Modified, now.Changed) || now != FileState) {
            Close();
            return false;
        }
        const std::int64_t left = FileSize - FileSent;
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(left > 1 ? left - 1 : 1, kFilePiece));
        off_t offset = FileSent;
        ssize_t n = sendfile(Fd, BodyFile, &offset, piece);
        if (n < 0) {
            if (SendInterrupted())
                continue;
            return false;
        }
        if (n == 0) {
            Close(); // the file ends before its length
            return false;
        }
        FileSent += n;
        LastActivity = NowMs();
    }
    return true;
}

void TConnectionIo::FinishReply()
{
    DropFile();
    OutHead.clear();
    OutBody.clear();
    if (OutBody.capacity() > kBodyBuffer)
        std::string().swap(OutBody); // one large reply does not stay with a kept-alive connection
    OutHeadPos = OutBodyPos = 0;
    ReplyQueued = false;
    LastActivity = NowMs();
    if (CloseAfterSend) {
        // A client that has sent nothing more is closed at once; one that may still be sending
        // (an error mid-request, a body not taken) is drained first, so that closing over unread
        // bytes does not reset the connection before the client has read the reply.
        char probe;
        ssize_t peek = recv(Fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        bool quiet = peek < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (PeerClosed || peek == 0 || (!LingerOnClose && Buffered() == 0 && quiet)) {
            Close();
            return;
        }
        shutdown(Fd, SHUT_WR);
        Phase = TPhase::Lingering;
        Deadline = LastActivity + kLingerMs;
        InBegin = InEnd = 0;
        return;
    }
    Phase = TPhase::WaitRequest;
}

} // namespace ics
