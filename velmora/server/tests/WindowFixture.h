#pragma once
// What the window tests share: a private program folder and home, the window itself, recorded
// message boxes, folder dialogs and shell requests, free ports, and a small HTTP client on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lmd/BrowseDlg.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Shell.h"
#include "platform/vcl/tests/Pump.h"
#include "platform/win/VirtualKeys.h"
#include "tests/support/TestSupport.h"
#include "velmora/server/Mainform.h"

namespace velmora::test {

using vcltest::PumpUntil;

using nvtest::FreePort;
using nvtest::ReadFile;
using nvtest::TPortHolder;
using nvtest::WriteFile;

// Runs work on a thread while this thread turns the event loop, which drives the server.
template <class T> T WhilePumping(std::function<T()> work, int timeoutMs = 10000)
{
    auto result = std::async(std::launch::async, std::move(work));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        vcl::Application->ProcessMessages();
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error("timed out");
    }
    return result.get();
}

// True when a TCP connection to 127.0.0.1:port is accepted (or at least queued by the system).
inline bool CanConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Sends one HTTP/1.0 GET to 127.0.0.1:port and returns the whole reply ("" when no connection).
inline std::string HttpGet(int port, const std::string& path)
{
    return WhilePumping<std::string>([port, path] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                char buf[4096];
                for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
                    reply.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        return reply;
    });
}

// The body of an HTTP reply.
inline std::string BodyOf(const std::string& reply)
{
    const auto at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcl::Application->Initialize(); // the first call creates the application; later ones do nothing
        vcl::Application->SetTitle("Velmora Web Server by Tamsel");
        FOldDir = std::filesystem::current_path();
        Config = ConfigDir.Path();
        Home = HomeDir.Path();
        Root = RootDir.Path();
        ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
        ::setenv("HOME", Home.c_str(), 1);
        FOldSink = vcl::SetMessageBoxSink([this](const vcl::TMessageBoxRequest& r) {
            Boxes.push_back(r);
            return Answer;
        });
        FOldLauncher = vcl::SetShellLauncher([this](const vcl::TShellRequest& r) {
            Launched.push_back(r);
            return true;
        });
        FOldBrowse = lmd::SetBrowseSink([this](lmd::TBrowseRequest& r) {
            Browsed.push_back(r);
            if (BrowseAnswer.empty())
                return false;
            r.SelectedFolder = BrowseAnswer;
            return true;
        });
    }

    void TearDown() override
    {
        delete FForm;
        vcl::SetMessageBoxSink(FOldSink);
        vcl::SetShellLauncher(FOldLauncher);
        lmd::SetBrowseSink(FOldBrowse);
        std::filesystem::current_path(FOldDir);
    }

    // The window, built on first use so that a test can write the settings file before.
    TfrmMain& Form()
    {
        if (!FForm)
            FForm = new TfrmMain(nullptr);
        return *FForm;
    }

    // Drops the window; the next Form() builds a new one, as a new run of the program would.
    void Rebuild()
    {
        delete FForm;
        FForm = nullptr;
    }

    std::string IniPath() const { return Config + "/Velmora/Velmora.ini"; }
    void WriteIni(const std::string& bytes) const
    {
        std::filesystem::create_directories(Config + "/Velmora");
        WriteFile(IniPath(), bytes);
    }

    // Shows the window and waits until it is the active window, as a user would find it.
    bool ShowActive()
    {
        Form().Show();
        Form().BringToFront();
        return PumpUntil([this] { return Form().Active(); });
    }

    // Runs f, expecting it to raise an exception; returns its message.
    template <class F> static std::string MessageOf(F f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(nothing raised)";
    }

    nvtest::TTempDir ConfigDir{"velmora-config"}, HomeDir{"velmora-home"}, RootDir{"velmora-root"};
    std::string Config, Home, Root;
    std::vector<vcl::TMessageBoxRequest> Boxes;
    int Answer = vcl::IDOK;
    std::vector<vcl::TShellRequest> Launched;
    std::vector<lmd::TBrowseRequest> Browsed;
    std::string BrowseAnswer;

private:
    TfrmMain* FForm = nullptr;
    std::filesystem::path FOldDir;
    vcl::TMessageBoxSink FOldSink;
    vcl::TShellLauncher FOldLauncher;
    lmd::TBrowseSink FOldBrowse;
};

} // namespace velmora::test
