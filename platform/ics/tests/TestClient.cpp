/*
 * Plays the HTTP client in server tests over a blocking loopback socket. Received bytes collect in
 * FBuf, and each reader takes its reply from the front, so bytes past one reply wait there for the
 * next read. RunClient puts the client on a worker thread while the calling thread turns the Qt
 * event loop.
 */
#include "platform/ics/tests/TestClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace icstest {

namespace {

// Compares header names without regard to case. The unsigned char casts matter because tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

constexpr int kReadTimeoutMs = 5000;

} // namespace

std::string TReply::Header(const std::string& name) const
{
    for (const std::string& line : Lines) {
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && SameName(line.substr(0, colon), name)) {
            // For "Content-Length: 612" the colon is at 14 and the value starts at 16. A value
            // that is empty or only spaces gives "".
            std::size_t v = line.find_first_not_of(' ', colon + 1);
            return v == std::string::npos ? std::string() : line.substr(v);
        }
    }
    return {};
}

TClient::TClient(int port, int receiveBuffer)
{
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(FFd);
        FFd = -1;
    }
}

TClient::~TClient()
{
    if (FFd >= 0)
        close(FFd);
}

void TClient::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (FFd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test program. send may also take only part of the bytes,
        // hence the loop.
        ssize_t n = send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

void TClient::ShutdownWrite()
{
    shutdown(FFd, SHUT_WR);
}

// Appends one chunk to FBuf. Timeout, error and end of stream all return false and leave FBuf as
// it was.
bool TClient::Fill(int timeoutMs)
{
    pollfd p{FFd, POLLIN, 0};
    if (FFd < 0 || poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buf[65536];
    ssize_t n = recv(FFd, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    FBuf.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool TClient::ReadHead(TReply& reply)
{
    std::size_t end;
    while ((end = FBuf.find("\r\n\r\n")) == std::string::npos)
        if (!Fill(kReadTimeoutMs))
            return false;
    std::string head = FBuf.substr(0, end);
    // The extra 4 covers the blank line's "\r\n\r\n", which goes into Raw but not into head.
    reply.Raw = FBuf.substr(0, end + 4);
    FBuf.erase(0, end + 4);
    std::size_t pos = 0;
    std::size_t eol = head.find("\r\n");
    std::string status = head.substr(0, eol);
    // "HTTP/1.1 200" is 12 characters long and its code starts at index 9. A shorter or different
    // line leaves Status at 0.
    if (status.rfind("HTTP/1.", 0) == 0 && status.size() >= 12)
        reply.Status = std::atoi(status.c_str() + 9);
    pos = eol == std::string::npos ? head.size() : eol + 2;
    while (pos < head.size()) {
        eol = head.find("\r\n", pos);
        if (eol == std::string::npos)
            eol = head.size();
        reply.Lines.push_back(head.substr(pos, eol - pos));
        pos = eol + 2;
    }
    return true;
}

TReply TClient::Read(bool headOnly)
{
    TReply reply;
    if (!ReadHead(reply))
        return reply;
    // A missing Content-Length yields "", which strtoull turns into 0, so the reply is read as
    // having no body.
    std::size_t length = headOnly ? 0 : std::strtoull(reply.Header("Content-Length").c_str(), nullptr, 10);
    while (FBuf.size() < length)
        if (!Fill(kReadTimeoutMs))
            break;
    // After a timeout or an early close this takes what did arrive, so BodyLength can be less than
    // the announced length.
    reply.Body = FBuf.substr(0, length);
    reply.BodyLength = reply.Body.size();
    reply.Raw += reply.Body;
    FBuf.erase(0, reply.Body.size());
    return reply;
}

TReply TClient::ReadDroppingBody(std::size_t tail)
{
    TReply reply;
    if (!ReadHead(reply))
        return reply;
    std::size_t left = std::strtoull(reply.Header("Content-Length").c_str(), nullptr, 10);
    for (;;) {
        // Never takes more than this reply's share: with 10 bytes left and 15 buffered, 10 are
        // taken and 5 stay for the next reply.
        const std::size_t take = std::min(left, FBuf.size());
        reply.Body.append(FBuf, 0, take);
        if (reply.Body.size() > tail)
            reply.Body.erase(0, reply.Body.size() - tail);
        FBuf.erase(0, take);
        reply.BodyLength += take;
        left -= take;
        if (left == 0 || !Fill(kReadTimeoutMs))
            return reply;
    }
}

std::string TClient::ReadUntilClose(int timeoutMs, bool* closed)
{
    // One deadline covers the whole loop, so a server that keeps trickling bytes cannot extend the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (!ended && FFd >= 0) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left < 0)
            break; // a timeout of 0 still takes what has already arrived
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            break;
        char buf[65536];
        ssize_t n = recv(FFd, buf, sizeof buf, 0);
        // An orderly close (0) and a receive error such as a reset (-1) both count as closed.
        if (n <= 0)
            ended = true;
        else
            FBuf.append(buf, static_cast<std::size_t>(n));
    }
    if (closed)
        *closed = ended;
    std::string all;
    all.swap(FBuf);
    return all;
}

bool TClient::ClosedWithin(int timeoutMs)
{
    bool closed = false;
    ReadUntilClose(timeoutMs, &closed);
    return closed;
}

void EnsureApplication()
{
    // Static because QCoreApplication keeps references to argc and argv, which must stay valid as
    // long as it exists.
    static int argc = 1;
    static char name[] = "platform_ics_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the whole test program
}

bool RunClient(const std::function<void()>& client, int timeoutMs)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        client();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Sampled before the join, so a client that finishes only while being joined still counts as
    // timed out. The join must come before returning, since the thread uses done and client by
    // reference.
    bool finished = done;
    worker.join(); // the client's own read timeouts bound this
    return finished;
}

void SpinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace icstest
