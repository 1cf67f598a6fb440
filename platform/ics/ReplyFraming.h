#pragma once
// A queued reply on its way out of a connection: its header block and body from memory, then the
// body's file if it has one, sent as far as the socket takes them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ics/HttpReply.h"

namespace ics {

class TReplyOut {
public:
    TReplyOut() = default;
    TReplyOut(const TReplyOut&) = delete;
    TReplyOut& operator=(const TReplyOut&) = delete;
    ~TReplyOut() { DropFile(); }

    // Takes the built reply over, its header block ended by "Connection: <connection>" (none when
    // empty) and the empty line; its body goes out only when sendBody. The reply keeps the storage
    // of the last one sent.
    void Take(THttpReply& reply, std::string_view connection, bool sendBody);
    // The body is the first size bytes of the open file fd; the descriptor is ours from here on.
    // False, and fd closed, when the file is already shorter than that.
    bool TakeFile(int fd, std::int64_t size);

    enum class TResult { Done, Blocked, Failed };
    // Sends until everything is out (Done), the socket is full (Blocked), or the connection must
    // end (Failed): a send error, or a file that changed on the way.
    TResult Flush(int socket);
    std::int64_t Sent() const { return FSent; } // bytes sent so far, to tell progress
    // The reply is out or abandoned: the file is closed, and a large body does not stay with a
    // kept-alive connection.
    void Finish();
    void DropFile();

private:
    TResult FlushFile(int socket);

    // What the body's file looked like when the reply was queued.
    struct TFileState {
        std::int64_t Size = 0, Modified = 0, Changed = 0;
        bool operator==(const TFileState&) const = default;
    };
    static bool ReadFileState(int fd, TFileState& state);

    std::string FHead, FBody;
    std::size_t FHeadPos = 0, FBodyPos = 0;
    std::int64_t FSent = 0;
    int FFile = -1;
    std::int64_t FFileSize = 0, FFileSent = 0;
    TFileState FFileState;
};

} // namespace ics
