#include "platform/ics/ReplyFraming.h"

#include <algorithm>
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ics {

namespace {

constexpr std::size_t kFilePiece = 1 << 20;
constexpr std::size_t kKeptBody = 262144;

// After a send that failed: true when it was only interrupted and is tried again at once.
bool Interrupted()
{
    return errno == EINTR;
}

TReplyOut::TResult Stopped()
{
    return errno == EAGAIN || errno == EWOULDBLOCK ? TReplyOut::TResult::Blocked : TReplyOut::TResult::Failed;
}

} // namespace

bool TReplyOut::ReadFileState(int fd, TFileState& state)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    state.Size = st.st_size;
    state.Modified = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    state.Changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return true;
}

void TReplyOut::Take(THttpReply& reply, std::string_view connection, bool sendBody)
{
    reply.EndHead(connection);
    reply.TakeInto(FHead, FBody);
    FHeadPos = 0;
    FBodyPos = sendBody ? 0 : FBody.size();
}

bool TReplyOut::TakeFile(int fd, std::int64_t size)
{
    DropFile();
    if (!ReadFileState(fd, FFileState) || FFileState.Size < size) {
        ::close(fd); // already shorter than the reply says
        return false;
    }
    FFile = fd;
    FFileSize = size;
    FFileSent = 0;
    return true;
}

void TReplyOut::DropFile()
{
    if (FFile >= 0)
        ::close(FFile);
    FFile = -1;
}

TReplyOut::TResult TReplyOut::Flush(int socket)
{
    while (FHeadPos < FHead.size() || FBodyPos < FBody.size()) {
        iovec iov[2];
        int count = 0;
        const std::size_t headLeft = FHead.size() - FHeadPos;
        if (headLeft)
            iov[count++] = {FHead.data() + FHeadPos, headLeft};
        if (FBodyPos < FBody.size())
            iov[count++] = {FBody.data() + FBodyPos, FBody.size() - FBodyPos};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        // The header block of a file reply waits for the file's first bytes: one segment, not two.
        const ssize_t n = sendmsg(socket, &msg, MSG_NOSIGNAL | (FFile >= 0 ? MSG_MORE : 0));
        if (n < 0) {
            if (Interrupted())
                continue;
            return Stopped();
        }
        const auto sent = static_cast<std::size_t>(n);
        const std::size_t fromHead = std::min(sent, headLeft);
        FHeadPos += fromHead;
        FBodyPos += sent - fromHead;
        FSent += n;
    }
    return FFile < 0 ? TResult::Done : FlushFile(socket);
}

// The file goes from the page cache to the socket. Before every piece, and again before its last
// byte, the file must be as it was when the reply was queued: one that shrank or was written
// meanwhile ends the connection short of the reply's length, so the client sees a cut reply, never
// changed bytes as the file.
TReplyOut::TResult TReplyOut::FlushFile(int socket)
{
    while (FFileSent < FFileSize) {
        TFileState now;
        if (!ReadFileState(FFile, now) || !(now == FFileState))
            return TResult::Failed;
        const std::int64_t left = FFileSize - FFileSent;
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(left > 1 ? left - 1 : 1, kFilePiece));
        off_t offset = FFileSent;
        const ssize_t n = sendfile(socket, FFile, &offset, piece);
        if (n < 0) {
            if (Interrupted())
                continue;
            return Stopped();
        }
        if (n == 0)
            return TResult::Failed; // the file ends before its length
        FFileSent += n;
        FSent += n;
    }
    return TResult::Done;
}

void TReplyOut::Finish()
{
    DropFile();
    FHead.clear();
    FBody.clear();
    if (FBody.capacity() > kKeptBody)
        std::string().swap(FBody);
    FHeadPos = FBodyPos = 0;
}

} // namespace ics
