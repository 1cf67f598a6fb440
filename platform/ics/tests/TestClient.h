#pragma once
// A plain blocking HTTP client on 127.0.0.1 for the server tests, and a runner that keeps the Qt
// event loop (which drives the server) turning while the client works on its own thread.
#include <functional>
#include <string>
#include <vector>

namespace icstest {

struct TReply {
    int Status = 0;                 // 0: nothing or no valid status line arrived
    std::vector<std::string> Lines; // header lines
    std::string Body;
    std::string Raw; // the reply's bytes as they arrived: header block, empty line, body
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
    // Reads raw bytes until the server closes or timeoutMs passes; closed tells which happened.
    std::string ReadUntilClose(int timeoutMs, bool* closed = nullptr);
    // True when the server closes the connection within timeoutMs.
    bool ClosedWithin(int timeoutMs);
    void ShutdownWrite();

private:
    bool Fill(int timeoutMs);
    int FFd = -1;
    std::string FBuf;
};

// Makes sure a QCoreApplication exists.
void EnsureApplication();
// Runs client on a thread while this thread runs the event loop; false on timeout.
bool RunClient(const std::function<void()>& client, int timeoutMs = 20000);
// Turns the event loop for ms milliseconds.
void SpinFor(int ms);

// A fresh folder (mkdtemp) removed by the destructor.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::string& Path() const { return FPath; }
    void Write(const std::string& relative, const std::string& bytes) const;
    void MakeDir(const std::string& relative) const;

private:
    std::string FPath;
};

} // namespace icstest
