#pragma once
// Hamlib's rig daemon over its dummy rig, on a free port of 127.0.0.1, for the time the object
// lives; rigctl talks to it as a second client.
#include <string>
#include <vector>

namespace omnirigtest {

class Rigctld {
public:
    // vfoMode: the daemon takes a VFO with every command (rigctld -o).
    explicit Rigctld(bool vfoMode = false);
    ~Rigctld();
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;

    int Port() const { return P; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(P); }
    // rigctl -m 2 -r ADDRESS [-o] ARGS...: its output, trimmed; lines joined by '\n'.
    std::string Rigctl(const std::vector<std::string>& args) const;
    // One number that rigctl prints (frequency, offset, state).
    long long Number(const std::vector<std::string>& args) const;
    // The daemon stops; the port stays taken by nobody.
    void Stop();

private:
    bool VfoMode;
    int P = 0;
    int Pid = -1;
};

} // namespace omnirigtest
