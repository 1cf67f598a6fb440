/*
 * Runs rigctld as a child process on a free loopback port and queries it by running rigctl through
 * the shell. The constructor tries ports until its own child both lives and accepts connections.
 * Pid is -1 whenever there is no child, and the retry loop, Stop and the final check go by that.
 * Number builds on Rigctl, which takes the port and VFO mode from the object.
 */
#include "platform/omnirig/tests/support/Rigctld.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "tests/support/TestSupport.h"

namespace omnirigtest {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Probes the port with a bare connection and sends nothing; the socket is closed whether or not it
// connected.
bool Accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// The daemon's output goes nowhere, and it ends with the test process even when that crashes.
int Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null pointer at the end. The other pointers lead into the strings of args,
    // which therefore have to stay unchanged until then.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The setting survives execvp, so it still holds for the daemon.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            dup2(null, fd);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied
        // from the test process. The parent already has a valid pid by then and learns of the
        // failure through waitpid.
        _exit(127);
    }
    return pid;
}

} // namespace

Rigctld::Rigctld(bool vfoMode) : VfoMode(vfoMode)
{
    for (int attempt = 0; attempt < 5 && Pid < 0; ++attempt) {
        P = nvtest::FreePort();
        std::vector<std::string> args{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(P)};
        if (vfoMode)
            args.push_back("-o");
        Pid = Spawn(args);
        if (Pid < 0)
            throw std::runtime_error("rigctld cannot be started");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Ends when the port answers, after five seconds, or when the child has ended; waitpid
        // gives 0 only while the child runs.
        while (!Accepts(P) && std::chrono::steady_clock::now() < end && waitpid(Pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Another test's daemon may answer on a port that ours could not take; ours has then ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If the loop above has already collected the ended child, waitpid gives -1 here,
        // otherwise the pid; both differ from 0 and mean that the child is gone.
        if (waitpid(Pid, nullptr, WNOHANG) != 0)
            Pid = -1; // try another port
        else if (!Accepts(P))
            Stop(); // the port was taken in between, or the daemon failed: try another one
    }
    if (Pid < 0)
        throw std::runtime_error("rigctld did not come up");
}

Rigctld::~Rigctld()
{
    Stop();
}

void Rigctld::Stop()
{
    if (Pid < 0)
        return;
    kill(Pid, SIGTERM);
    // Waiting collects the child, so no zombie is left; the reset of Pid makes a second Stop, such
    // as the destructor's, do nothing.
    waitpid(Pid, nullptr, 0);
    Pid = -1;
}

std::string Rigctld::Rigctl(const std::vector<std::string>& args) const
{
    std::string cmd = "rigctl -m 2 -r " + Address() + (VfoMode ? " -o" : "");
    for (const auto& a : args)
        cmd += " '" + a + "'";
    // Error messages join the output, so that Number can show them in its exception.
    cmd += " 2>&1";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            out.append(buf, n);
        pclose(f);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

long long Rigctld::Number(const std::vector<std::string>& args) const
{
    const std::string text = Rigctl(args);
    try {
        // Takes the number at the start and ignores what follows: "145000000\n2400" gives
        // 145000000.
        return std::stoll(text);
    } catch (const std::exception&) {
        throw std::runtime_error("rigctl printed no number: " + text);
    }
}

} // namespace omnirigtest
