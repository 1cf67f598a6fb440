#pragma once
// One connection's request/reply state machine over a non-blocking socket, free of Qt: reads and
// frames requests, raises the server's events, queues replies, keeps alive or closes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ics/HttpConnection.h"
#include "platform/ics/HttpReply.h"
#include "platform/ics/HttpRequestParser.h"
#include "platform/ics/ReplyFraming.h"

namespace ics {

class TServerCore;

std::int64_t NowMs();

// The address and port of the socket's peer, as text; both empty when the system does not say.
void PeerNameOf(int fd, std::string& addr, std::string& port);
// Tells the server's OnRequestRefused; an exception of the handler goes no further.
void ReportRefusal(THttpServer& server, const std::string& addr, const std::string& port, int status,
                   const std::string& reason);
// Why a request head was refused with this status (by the scanner or the parser).
std::string HeadRefusalReason(int status, const THttpLimits& limits, const THttpRequestHead& head);

class TConnectionIo {
public:
    enum class TPhase { WaitRequest, Processing, Body, Sending, Lingering, Closed };

    explicit TConnectionIo(THttpConnection& owner) : Owner(owner) {}

    void Attach(TServerCore& core, int fd);
    void OnEvents(unsigned events);
    void Pump(); // runs the state machine as far as it can go without waiting
    void OnTimeout();
    void Close(); // closes the socket now; the object is retired by the core
    // For the connection limit: which connection gives way first. Lower ranks go first, and within
    // a rank the one quiet since the earliest time; a rank below 0 (being answered) never gives way.
    struct TEvictionRank {
        int Rank;
        std::int64_t Since;
    };
    TEvictionRank EvictionRank(std::int64_t now) const;

    void QueueReply(bool forceClose); // frames and sends Reply
    // Frames Reply and sends the first size bytes of the open file fd as its body, from the file
    // itself; the descriptor is the connection's from here on.
    void QueueFileReply(int fd, std::int64_t size);
    void AnswerStatus(int status, bool forceClose);
    // Tells OnRequestRefused, then answers with the status and closes.
    void Refuse(int status, const std::string& reason);
    bool Reparse(std::string_view uri);
    int Receive(void* buffer, int length);
    void PostedDataReceived();

    THttpConnection& Owner;
    TServerCore* Core = nullptr;
    int Fd = -1;
    std::size_t Index = 0; // position in the core's connection list
    TPhase Phase = TPhase::WaitRequest;
    std::int64_t Deadline = 0;
    std::int64_t LastActivity = 0;
    std::int64_t AcceptedAt = 0;
    bool PumpQueued = false;

    std::string PeerAddr, PeerPort;
    THttpRequestHead Head;
    std::string Path, Params, Document, Scratch;
    THttpReply Reply; // the reply being built

private:
    bool ReadSocket();
    bool ReadUnread();
    void Discard();
    std::size_t InputCap() const;
    bool Flush();
    void FinishReply();
    void StartRequest();
    void Dispatch();
    void ActOnFlags(THttpGetFlag flags);
    void DeliverBody();
    void AnswerFromDisk(THttpGetFlag flags);
    void UpdateInterest();
    std::int64_t BodyDeadline() const;
    template <class F> bool Fire(F&& handler);
    std::size_t Buffered() const { return InEnd - InBegin; }
    void ConsumeInput(std::size_t n);

    std::vector<char> In;
    std::size_t InBegin = 0, InEnd = 0;
    THttpHeadScanner Scanner;
    std::int64_t HeadStarted = 0;
    std::int64_t BodyLeft = 0;    // body bytes not yet handed to the program
    std::int64_t BodyStarted = 0; // when the body phase began
    bool BodyDone = true;         // no body, or PostedDataReceived after all of it
    bool BodyFired = false;       // OnPostedData raised at least once
    bool InEvent = false;
    bool PeerClosed = false;  // the client ended its sending side
    bool UnreadInput = false; // bytes may wait in the socket that no readiness event will report
    bool ReplyQueued = false;
    bool CloseAfterSend = false;
    bool LingerOnClose = false;
    TReplyOut Out;
    bool SendsBody = false; // the queued reply carries a body (no HEAD, no 1xx, 204 or 304)
    std::int64_t Discarded = 0;
    unsigned Interest = 0;
};

} // namespace ics
