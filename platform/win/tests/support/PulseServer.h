#pragma once
// A private PulseAudio server for tests of real sound: one null sink whose monitor is the default
// source, on a unix socket in a fresh temporary folder. While it runs, this process's environment
// points PulseAudio clients (PortAudio's ALSA "pulse" and "default" devices, pacat, parec) at it.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/TestSupport.h"

namespace wintest {

// A child process; the destructor ends it when it still runs.
class ChildProcess {
public:
    ChildProcess() = default;
    // Starts `args` (args[0] found on PATH) with stdout and stderr going to `logFile`.
    ChildProcess(const std::vector<std::string>& args, const std::string& logFile);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    bool Running();
    // Waits up to `timeout` for the process to end; its exit status, or -1 when it still runs.
    int Wait(std::chrono::milliseconds timeout);
    // SIGINT (lets pacat and parec flush), then SIGKILL after `grace`; the exit status.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    // SIGKILL at once; the exit status.
    int Kill();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

class PulseServer {
public:
    // Starts the server and waits until it answers; throws std::runtime_error with the server's
    // log when it cannot start after a few tries.
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    const std::string& Folder() const { return folder_.Path(); }
    // Kills the server at once, as a crash would; its clients lose it.
    void Kill();
    // Starts it again on the same socket (after Kill); throws as the constructor does.
    void Restart();
    static constexpr const char* SinkName = "nuvex_test_sink";
    static std::string MonitorName() { return std::string(SinkName) + ".monitor"; }

    // Plays interleaved signed 16-bit samples into the sink with pacat; returns at once.
    ChildProcess Play(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels);
    // Records the sink's monitor with parec into a file of the folder; stop the process, then
    // read the file with ReadRecording.
    ChildProcess Record(unsigned rate, unsigned channels, const std::string& name);
    std::vector<std::int16_t> ReadRecording(const std::string& name) const;

    // Runs a pactl command; its exit status.
    int Pactl(const std::vector<std::string>& args);

private:
    bool TryStart(std::string& why);
    bool StartWithRetries(std::string& why);
    void SetEnvironment();
    void RestoreEnvironment();
    std::string Path(const std::string& name) const { return folder_.File(name); }

    nvtest::TTempDir folder_{"nv-pulse"};
    ChildProcess server_;
    std::vector<std::pair<std::string, std::string>> savedEnv_; // name, old value ("\0" when unset)
    int files_ = 0;
};

// Signals and measures for the tests.
std::vector<std::int16_t> MakeTone(double hz, double amplitude, double seconds, double rate);
double Rms(const std::int16_t* samples, std::size_t count);
// Where a tone sits in a mono recording, judged in windows of `window` samples whose RMS is at
// least `threshold`: the first and last such window, and how many windows between them fall short
// (dropouts). first > last when no window reaches the threshold.
struct ToneSpan {
    std::size_t first = 1;
    std::size_t last = 0;
    int gaps = 0;
};
ToneSpan FindTone(const std::vector<std::int16_t>& samples, std::size_t window, double threshold);
// Channel `channel` of interleaved samples.
std::vector<std::int16_t> Channel(const std::vector<std::int16_t>& interleaved, unsigned channels, unsigned channel);
// The frequency of the strongest tone between `lowHz` and `highHz`, found in 1 Hz steps.
double DominantFrequency(const std::vector<std::int16_t>& samples, double rate, double lowHz, double highHz);

} // namespace wintest
