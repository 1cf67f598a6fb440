#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ics/ConnectionIo.h"
#include "platform/ics/DirectoryListing.h"
#include "platform/ics/HttpServer.h"
#include "platform/ics/ServerCore.h"
#include "platform/ics/ServerDocuments.h"
#include "platform/win/Paths.h"

namespace ics {

namespace {

constexpr std::size_t kInitialInput = 4096;
constexpr std::size_t kBodyBuffer = 262144;
constexpr std::int64_t kLingerMs = 2000;
constexpr std::int64_t kMaxDiscard = 1 << 20;

} // namespace

// The steady clock is unaffected by changes of the system time, so deadlines and idle times built
// on it hold.
std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PeerNameOf(int fd, std::string& addr, std::string& port)
{
    addr.clear();
    port.clear();
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    int number = 0;
    if (ss.ss_family == AF_INET6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
        number = ntohs(a6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr))
            inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
        number = ntohs(a4->sin_port);
        inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
    }
    addr = text;
    port = std::to_string(number);
}

void ReportRefusal(THttpServer& server, const std::string& addr, const std::string& port, int status,
                   const std::string& reason)
{
    if (!server.OnRequestRefused)
        return;
    try {
        server.OnRequestRefused(server, addr + ":" + port, status, reason);
    } catch (...) {
        // a handler's exception must not reach the event loop
    }
}

std::string HeadRefusalReason(int status, const THttpLimits& limits, const THttpRequestHead& head)
{
    switch (status) {
    case 411: return "a body framed by a transfer coding, not by a length";
    case 413:
        return "a body of " + std::to_string(head.ContentLength) + " bytes, over the limit of " +
               std::to_string(limits.MaxBodySize);
    case 414: return "a request line longer than " + std::to_string(limits.MaxRequestLine) + " bytes";
    case 431:
        return "a request head over " + std::to_string(limits.MaxHeadSize) + " bytes or " +
               std::to_string(limits.MaxHeaderLines) + " header lines";
    case 505: return "HTTP version " + head.Version;
    default: return "a malformed request head";
    }
}

void TConnectionIo::Attach(TServerCore& core, int fd)
{
    Core = &core;
    Fd = fd;
    In.resize(kInitialInput);
    LastActivity = AcceptedAt = NowMs();
    PeerNameOf(fd, PeerAddr, PeerPort);
    // Edge-triggered: the set tells of a connection when bytes arrive, in the order they arrive, so
    // waiting requests are taken in turn. Level-triggered, a connection just answered would stay
    // queued ahead of the others, be dropped as having nothing yet, and its next request would go
    // behind every other: one request in each round would wait two.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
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
        // one still arriving goes after the idle ones.
        return {now - LastActivity >= Core->Owner.Limits.BodySilentMs ? 1 : 3, LastActivity};
    case TPhase::WaitRequest:
        // A new connection goes last: under a flood of reconnects it would otherwise be dropped
        // before its head, which is on its way, while trickling bodies hold their slots.
        return {now - AcceptedAt < Core->Owner.Limits.NewConnectionGraceMs ? 4 : 2,
                HeadStarted ? HeadStarted : LastActivity};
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

// The head limit gets 4096 bytes on top, so a head of the largest permitted size does not fill the
// buffer before the scanner has judged it.
std::size_t TConnectionIo::InputCap() const
{
    return Phase == TPhase::Body ? kBodyBuffer : Core->Owner.Limits.MaxHeadSize + kInitialInput;
}

// n must not exceed Buffered(). No bytes move here; an emptied buffer just starts again at the
// front, which spares ReadSocket a memmove.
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
    if (PeerClosed)
        return true;
    if (Phase != TPhase::WaitRequest && Phase != TPhase::Body) {
        UnreadInput = true; // read once the request being answered is out of the way
        return true;
    }
    for (;;) {
        if (InEnd == In.size()) {
            if (InBegin > 0) {
                std::memmove(In.data(), In.data() + InBegin, InEnd - InBegin);
                InEnd -= InBegin;
                InBegin = 0;
            } else if (In.size() < InputCap()) {
                In.resize(std::min(In.size() * 2, InputCap()));
            } else {
                UnreadInput = true; // full: the state machine must consume first
                return true;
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

// The socket reports only bytes that arrive: what was left in it (a full buffer, a request being
// answered) is read when the state machine can take more. True when that brought something.
bool TConnectionIo::ReadUnread()
{
    if (!UnreadInput || Phase == TPhase::Closed)
        return false;
    UnreadInput = false;
    const std::size_t before = Buffered();
    const bool wasClosed = PeerClosed;
    return ReadSocket() && (Buffered() != before || PeerClosed != wasClosed);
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
                if (ReadUnread())
                    continue;
                if (PeerClosed)
                    Close();
                break;
            }
            auto r = Scanner.Scan(std::string_view(In.data() + InBegin, Buffered()), Core->Owner.Limits);
            if (Scanner.Started() && HeadStarted == 0)
                HeadStarted = NowMs();
            if (r == THttpHeadScanner::TResult::NeedMore) {
                if (ReadUnread())
                    continue;
                if (PeerClosed)
                    Close();
                break;
            }
            if (r == THttpHeadScanner::TResult::Error) {
                Head.Clear(); // the refused head is not the last request's
                Phase = TPhase::Processing;
                Refuse(Scanner.Status(), HeadRefusalReason(Scanner.Status(), Core->Owner.Limits, Head));
            } else
                StartRequest();
        } else if (Phase == TPhase::Body) {
            DeliverBody();
            if (Phase == TPhase::Body && !ReadUnread())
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
        ev.events = want | EPOLLET;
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
    const THttpLimits& limits = Core->Owner.Limits;
    if (Phase == TPhase::Body) {
        Refuse(408, "the body of " + Head.Method + " " + Path + " (" + std::to_string(Head.ContentLength) +
                        " bytes) came slower than " + std::to_string(limits.MinBodyRate) + " bytes a second");
        return;
    }
    if (Phase == TPhase::WaitRequest && HeadStarted) {
        Head.Clear();
        Phase = TPhase::Processing;
        Refuse(408, "no whole request head within " + std::to_string(limits.HeadTimeoutMs) + " ms");
        return;
    }
    Close();
}

void TConnectionIo::Close()
{
    if (Phase == TPhase::Closed)
        return;
    Phase = TPhase::Closed;
    Out.DropFile();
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

// Works on local strings and swaps them in only on success, so a refused target leaves the current
// request unchanged. Dispatch looks at Document after OnBeforeProcessRequest, so a target replaced
// there decides the outcome.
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
    if (status) {
        Refuse(status, HeadRefusalReason(status, Core->Owner.Limits, Head));
        return;
    }
    if (!DeriveTarget(Core->Owner, Head.URI, Path, Params, Document, Scratch)) {
        Refuse(400, "a request target that names no document: " + Head.URI.substr(0, 200));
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
        if (IsOutside(server, Document))
            flags = hg403;
        else if ((server.Options & hoAllowDirList) && win::IsFolder(Document))
            flags = hgSendDirList;
        else
            flags = hgSendDoc;
    } else if (Head.Method == "POST") {
        event = &server.OnPostDocument;
        flags = IsOutside(server, Document) ? hg403 : hg404;
    } else {
        ReportRefusal(Core->Owner, PeerAddr, PeerPort, 501, "the method " + Head.Method.substr(0, 40));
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
    case hgSendDirList: AnswerFromDisk(flags); break;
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
    // Limiting by BodyLeft keeps a pipelined request out of the body: with 500 bytes buffered and
    // 300 left, a call for 1000 returns 300 and the other 200 stay for the next head.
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
    // If the program stops before the end, BodyDone stays false and QueueReply will close the
    // connection after the reply.
    BodyDone = BodyLeft == 0;
    Phase = TPhase::Processing;
}

void TConnectionIo::AnswerFromDisk(THttpGetFlag flags)
{
    const THttpServer& server = Core->Owner;
    if (IsOutside(server, Document) || LinksLeadOut(server, Document)) {
        AnswerStatus(403, false);
        return;
    }
    const int status =
        flags == hgSendDoc ? BuildFileReply(Document, Reply) : BuildListingReply(server, Document, Path, Reply);
    if (status)
        AnswerStatus(status, false);
    else
        QueueReply(false);
}

void TConnectionIo::AnswerStatus(int status, bool forceClose)
{
    BuildStatusReply(status, Reply);
    QueueReply(forceClose);
}

void TConnectionIo::Refuse(int status, const std::string& reason)
{
    ReportRefusal(Core->Owner, PeerAddr, PeerPort, status, reason);
    if (Phase != TPhase::Closed) // a handler may have stopped the server
        AnswerStatus(status, true);
}

void TConnectionIo::QueueReply(bool forceClose)
{
    // One reply per request, and only while a request is being answered.
    if (!Core || (Phase != TPhase::Processing && Phase != TPhase::Body)) {
        Reply.Clear();
        return;
    }
    if (Reply.Code() == 0) {
        BuildStatusReply(500, Reply); // nothing was built: no reply we can stand behind
        forceClose = true;
    }
    ReplyQueued = true;
    const bool keep = !forceClose && Head.KeepAlive && BodyDone && !PeerClosed && Core->Accepting && Reply.Framed() &&
                      !Reply.AsksToClose();
    SendsBody = Reply.CarriesBody() && Head.Method != "HEAD";
    Out.Take(Reply, !keep ? "close" : Head.Version == "HTTP/1.0" ? "keep-alive" : "", SendsBody);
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
        Reply.Clear();
        return;
    }
    if (!Out.TakeFile(fd, size)) {
        AnswerStatus(500, true); // already shorter than the reply says: nothing of it has gone out yet
        return;
    }
    QueueReply(false);
    if (!SendsBody)
        Out.DropFile();
}

bool TConnectionIo::Flush()
{
    const std::int64_t before = Out.Sent();
    const TReplyOut::TResult r = Out.Flush(Fd);
    if (Out.Sent() != before)
        LastActivity = NowMs();
    if (r == TReplyOut::TResult::Failed)
        Close();
    return r == TReplyOut::TResult::Done;
}

void TConnectionIo::FinishReply()
{
    Out.Finish();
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
