#pragma once
// A plain blocking HTTP client on 127.0.0.1 for the server tests, and a runner that keeps the Qt
// event loop (which drives the server) turning while the client works on its own thread.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace icstest {

struct TReply {
    int Status = 0;                 // 0: nothing or no valid status line arrived
    std::vector<std::string> Lines; // header lines
    std::string Body;
    std::string Raw;            // the reply's bytes as they arrived: header block, empty line, body
    std::size_t BodyLength = 0; // the body's length, also when only its end was kept
    std::string Header(const std::string& name) const; // first value, "" when absent
};

class TClient {
public:
    // A receive buffer size above 0 is set before connecting: a small one makes a slow reader.
    explicit TClient(int port, int receiveBuffer = 0);
    ~TClient();
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    bool Connected() const { return FFd >= 0; }
    int Fd() const { return FFd; } // for waiting on several clients at once
    void Send(const std::string& bytes);
    // Reads one reply framed by its Content-Length (none for headOnly).
    TReply Read(bool headOnly = false);
    // Reads one reply as Read does, but drops its body as it arrives and keeps only its last `tail`
    // bytes (Raw holds the header block): a large reply costs the client no memory.
    TReply ReadDroppingBody(std::size_t tail);
    // Reads raw bytes until the server closes or timeoutMs passes; closed tells which happened.
    std::string ReadUntilClose(int timeoutMs, bool* closed = nullptr);
    // True when the server closes the connection within timeoutMs.
    bool ClosedWithin(int timeoutMs);
    void ShutdownWrite();

private:
    bool Fill(int timeoutMs);
    bool ReadHead(TReply& reply);
    int FFd = -1;
    std::string FBuf;
};

// Makes sure a QCoreApplication exists.
void EnsureApplication();
// Runs client on a thread while this thread runs the event loop; false on timeout.
bool RunClient(const std::function<void()>& client, int timeoutMs = 20000);
// Turns the event loop for ms milliseconds.
void SpinFor(int ms);

using nvtest::TTempDir;

} // namespace icstest
