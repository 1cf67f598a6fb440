/*
 * Runs a client program with pipes on its standard input and output and talks to it in lines.
 * Command writes a line and reads until something other than an event comes back; NextEvent hands
 * out event lines in order of arrival. Both read through ReadLine and share buffer_ and events_,
 * so an event that arrives ahead of an answer waits for a later NextEvent.
 */
#include "platform/com/tests/support/BusClientProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace comtest {

BusClientProcess::BusClientProcess(const std::string& service, const std::string& factoryPath)
{
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        // A copy of toChild[1] left open in the child would keep its own standard input from ever
        // reaching end of file.
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            ::close(fd);
        ::execl(NV_BUS_CLIENT, NV_BUS_CLIENT, service.c_str(), factoryPath.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

BusClientProcess::~BusClientProcess()
{
    if (in_ >= 0)
        ::close(in_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        ::close(out_);
}

void BusClientProcess::Kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Once reaped, the number may belong to another process, so neither a second Kill nor the
    // destructor may signal it.
    pid_ = -1;
}

bool BusClientProcess::ReadLine(std::string& line, void (*pump)(), std::chrono::steady_clock::time_point until)
{
    for (;;) {
        // Buffered lines come before the deadline check: "a\nb\n" yields "a" now and "b" on the
        // next call, even with no time left.
        if (const auto eol = buffer_.find('\n'); eol != std::string::npos) {
            line = buffer_.substr(0, eol);
            buffer_.erase(0, eol + 1);
            return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        if (pump)
            pump();
        pollfd p{out_, POLLIN, 0};
        // With a pump the wait is only 2 ms, so the caller's event loop keeps turning.
        if (::poll(&p, 1, pump ? 2 : 50) > 0) {
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
}

std::vector<std::string> BusClientProcess::Command(const std::string& line, void (*pump)(),
                                                   std::chrono::milliseconds limit)
{
    const std::string text = line + "\n";
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {};
    // Fixed once, so a stream of events cannot extend the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string answer;
    while (ReadLine(answer, pump, until)) {
        auto parts = SplitAnswer(answer);
        if (!parts.empty() && parts[0] == "event")
            events_.push_back(std::move(parts));
        else
            return parts;
    }
    return {};
}

std::vector<std::string> BusClientProcess::NextEvent(void (*pump)(), std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string line;
    // Lines that are not events are dropped here, such as an answer that came after its Command
    // gave up.
    while (events_.empty() && ReadLine(line, pump, until)) {
        auto parts = SplitAnswer(line);
        if (!parts.empty() && parts[0] == "event")
            events_.push_back(std::move(parts));
    }
    if (events_.empty())
        return {};
    auto e = std::move(events_.front());
    events_.pop_front();
    return e;
}

std::vector<std::string> SplitAnswer(const std::string& line)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            parts.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            // An escaped tab stays inside its field, while a raw one starts a new field. Any other
            // escaped character, a backslash included, stands for itself.
            parts.back() += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

} // namespace comtest
