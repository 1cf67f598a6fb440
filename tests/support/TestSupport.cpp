/*
 * Gives tests temporary folders, byte-exact file access and loopback ports. Folders and sockets
 * are tied to the lifetime of their objects, and failing to get either throws std::runtime_error,
 * while plain file reads and writes report nothing.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nvtest {

namespace fs = std::filesystem;

TTempDir::TTempDir(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    FPath = pattern;
}

TTempDir::~TTempDir()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(FPath, ec);
}

void TTempDir::Write(const std::string& relative, const std::string& bytes) const
{
    const fs::path p = File(relative);
    fs::create_directories(p.parent_path());
    WriteFile(p.string(), bytes);
}

void TTempDir::MakeDir(const std::string& relative) const
{
    fs::create_directories(File(relative));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TPortHolder::TPortHolder(bool listen)
{
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose; getsockname then reads back its choice.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || (listen && ::listen(FFd, 1) != 0)) {
        // A constructor that throws gets no destructor call, so the socket must be closed here.
        if (FFd >= 0)
            ::close(FFd);
        throw std::runtime_error("no free port");
    }
    FPort = ntohs(a.sin_port);
}

TPortHolder::~TPortHolder()
{
    ::close(FFd);
}

int FreePort()
{
    // The temporary closes its socket once Port has been read, so another process may take the
    // port before the caller does.
    return TPortHolder(false).Port();
}

} // namespace nvtest
