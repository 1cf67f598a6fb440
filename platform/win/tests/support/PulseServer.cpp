/*
 * Runs a private PulseAudio server and its command-line clients as child processes, and makes and
 * measures 16-bit sound to check what went through. PulseServer points the environment at its own
 * folder, writes a startup script, spawns the server and polls it with pactl; children inherit
 * that environment, so it has to be set before the first spawn. Samples go out in a raw file that
 * pacat plays into the null sink and come back in a file that parec fills from the sink's monitor.
 * ChildProcess owns one pid at a time and reaps it.
 */
#include "platform/win/tests/support/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace wintest {

namespace {

using namespace std::chrono_literals;

void WriteBytes(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // One check after the write is enough for a failed open too: a stream that did not open stays
    // in its failed state.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

// ---- ChildProcess --------------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& logFile)
{
    // posix_spawnp wants mutable char pointers but leaves the text alone, so argv borrows the
    // strings of args, which outlive the call. args needs at least the program name.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading stdin gives end of file at once. The log is opened for appending, so clients that
    // share one log, or servers started one after another, add to it instead of overwriting.
    // Descriptor 2 is a copy of 1, so the copy has to follow the open.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The call returns the error number itself, hence strerror(error) below. The child gets
    // environ as it is at this moment, which TryStart relies on when it hides a variable around
    // the spawn.
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
}

// The source gives up its pid; otherwise both destructors would signal and reap the same process.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_)
{
    other.pid_ = -1;
}

// Ends the process held so far before taking over the other one, which can last as long as Stop's
// grace period. The self check keeps an object from stopping its own child.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        Stop();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    Stop();
}

// Polls without blocking, and reaps the process once it has ended: the status is kept in status_
// and pid_ becomes -1, so no later call signals a pid that the system may have given to another
// process.
bool ChildProcess::Running()
{
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A process ended by a signal reports 128 plus the signal number, as shells do: SIGKILL,
        // number 9, gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }
    return true;
}

// Polls every 10 ms. A timeout of zero still checks once, so a process that has already ended
// gives its status rather than -1.
int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status_;
}

int ChildProcess::Kill()
{
    // SIGKILL cannot be caught, so the wait after it is there to reap the process and store its
    // status; a process that had already ended keeps the status it had.
    if (Running()) {
        kill(pid_, SIGKILL);
        Wait(5000ms);
    }
    return status_;
}

int ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (!Running()) {
        return status_;
    }
    kill(pid_, SIGINT);
    // Wait gives -1 on a timeout, and a positive pid_ confirms that the child has not been reaped,
    // so SIGKILL goes to a process that is still ours.
    if (Wait(grace) == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait(5000ms);
    }
    return status_;
}

// ---- PulseServer -----------------------------------------------------------------------------------

PulseServer::PulseServer()
{
    // Folders for the variables that SetEnvironment sets, open to the current user alone.
    for (const char* sub : {"home", "runtime", "xdg", "config"}) {
        mkdir(Path(sub).c_str(), 0700);
    }
    SetEnvironment();
    std::string why;
    if (StartWithRetries(why)) {
        return;
    }
    // A constructor that throws gets no destructor call, so the environment has to be put back
    // here. The log is read into the message now, while the folder still exists.
    RestoreEnvironment();
    const std::string log = nvtest::ReadFile(Path("pulse.log"));
    throw std::runtime_error("private PulseAudio server did not start: " + why + "\n--- server log ---\n" + log);
}

void PulseServer::Kill()
{
    server_.Kill();
}

bool PulseServer::StartWithRetries(std::string& why)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (TryStart(why)) {
            return true;
        }
        server_.Stop();
    }
    return false;
}

void PulseServer::Restart()
{
    std::string why;
    if (StartWithRetries(why)) {
        return;
    }
    throw std::runtime_error("private PulseAudio server did not start again: " + why + "\n--- server log ---\n" +
                             nvtest::ReadFile(Path("pulse.log")));
}

// Members are destroyed after this body, so folder_ is still there while the server shuts down.
PulseServer::~PulseServer()
{
    server_.Stop(5000ms);
    RestoreEnvironment();
}

void PulseServer::SetEnvironment()
{
    const std::vector<std::pair<std::string, std::string>> values = {
        {"PULSE_SERVER", "unix:" + Path("native")},
        {"PULSE_RUNTIME_PATH", Path("runtime")},
        {"HOME", Path("home")},
        {"XDG_RUNTIME_DIR", Path("xdg")},
        {"XDG_CONFIG_HOME", Path("config")},
        {"PULSE_SINK", SinkName},
        {"PULSE_SOURCE", MonitorName()},
    };
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // A single NUL character marks a variable that was not set. No environment value can
        // contain one, so the mark differs from a variable set to an empty string.
        savedEnv_.emplace_back(name, old != nullptr ? old : std::string(1, '\0'));
        setenv(name.c_str(), value.c_str(), 1);
    }
}

void PulseServer::RestoreEnvironment()
{
    for (const auto& [name, value] : savedEnv_) {
        if (value == std::string(1, '\0')) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // With the list empty, a second call changes nothing.
    savedEnv_.clear();
}

bool PulseServer::TryStart(std::string& why)
{
    // A killed server can leave its socket file behind, and the readiness check below would take
    // that for the new server's. A missing file is no error here.
    std::filesystem::remove(Path("native"));
    std::ostringstream script;
    // This is the server's whole setup, since -n skips the default script. auth-anonymous lets
    // clients in without a cookie, and the defaults serve clients that name no device.
    script << "load-module module-null-sink sink_name=" << SinkName << " rate=44100 channels=2\n"
           << "load-module module-native-protocol-unix socket=" << Path("native") << " auth-anonymous=1\n"
           << "set-default-sink " << SinkName << "\n"
           << "set-default-source " << MonitorName() << "\n";
    const std::string scriptText = script.str();
    WriteBytes(Path("server.pa"), scriptText.data(), scriptText.size());

    // The server must not take names on the session bus that parallel tests share.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before unsetenv, which may invalidate the pointer from getenv; after that, bus is
    // merely compared with null.
    const std::string savedBus = bus != nullptr ? bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    try {
        // An exception is caught here so that the bus address is put back below even when the
        // spawn fails. An idle time of -1 keeps the server up while no client is connected.
        server_ = ChildProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--realtime=no", "--high-priority=no", "--log-target=stderr", "-F", Path("server.pa")},
                               Path("pulse.log"));
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (bus != nullptr) {
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    }
    if (!why.empty()) {
        return false;
    }
    // Ready when the socket exists and the server answers a client.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
        // Checked first in each round, so a server that dies on startup is reported at once
        // instead of after 15 s.
        if (!server_.Running()) {
            why = "the server process ended";
            return false;
        }
        // The socket can exist before the server answers, so a real client has to succeed too;
        // testing for the file first saves spawning pactl for nothing.
        if (std::filesystem::exists(Path("native")) && Pactl({"info"}) == 0) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    why = "the server did not answer within 15 s";
    return false;
}

int PulseServer::Pactl(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"pactl"};
    command.insert(command.end(), args.begin(), args.end());
    // When pactl is still running after 10 s the result is -1, and the destructor then stops it.
    ChildProcess pactl(command, Path("clients.log"));
    return pactl.Wait(10000ms);
}

ChildProcess PulseServer::Play(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels)
{
    // The counter gives play1.raw, play2.raw and so on, so playbacks that overlap do not overwrite
    // each other's input.
    const std::string file = Path("play" + std::to_string(++files_) + ".raw");
    WriteBytes(file, samples.data(), samples.size() * sizeof(std::int16_t));
    return ChildProcess({"pacat", "--playback", "--raw", "--format=s16le", "--rate=" + std::to_string(rate),
                         "--channels=" + std::to_string(channels), "--device=" + std::string(SinkName),
                         "--latency-msec=100", file},
                        Path("clients.log"));
}

// The server converts from the sink's 44100 Hz stereo when another rate or channel count is asked
// for.
ChildProcess PulseServer::Record(unsigned rate, unsigned channels, const std::string& name)
{
    return ChildProcess({"parec", "--raw", "--format=s16le", "--rate=" + std::to_string(rate),
                         "--channels=" + std::to_string(channels), "--device=" + MonitorName(), "--latency-msec=50",
                         Path(name)},
                        Path("clients.log"));
}

std::vector<std::int16_t> PulseServer::ReadRecording(const std::string& name) const
{
    const std::string bytes = nvtest::ReadFile(Path(name));
    // Halving the size drops an odd last byte, which a recording cut off in the middle of a sample
    // can leave.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. Without the unsigned
        // casts, a low byte of 0x80 or more could extend its sign over the high byte.
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// ---- measures ----------------------------------------------------------------------------------------

std::vector<std::int16_t> MakeTone(double hz, double amplitude, double seconds, double rate)
{
    // The length is cut to whole samples: 0.5 s at 44100 gives 22050. The amplitude has to stay
    // within 32767 to fit a sample.
    std::vector<std::int16_t> tone(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
    }
    return tone;
}

double Rms(const std::int16_t* samples, std::size_t count)
{
    if (count == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // Squares are summed as doubles, so long recordings do not overflow. A sine of amplitude
        // 10000 measures about 7071.
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

ToneSpan FindTone(const std::vector<std::int16_t>& samples, std::size_t window, double threshold)
{
    ToneSpan span;
    std::vector<bool> on;
    // Windows do not overlap, and a shorter rest at the end is left out. window is also the step,
    // so it must be above zero.
    for (std::size_t i = 0; i + window <= samples.size(); i += window) {
        on.push_back(Rms(samples.data() + i, window) >= threshold);
    }
    const auto first = std::find(on.begin(), on.end(), true);
    if (first == on.end()) {
        return span;
    }
    // base() points one past the element found from the back, hence the -1. For windows off, on,
    // off, on, off this gives first 1, last 3 and one gap.
    const auto last = std::find(on.rbegin(), on.rend(), true).base() - 1;
    span.first = static_cast<std::size_t>(first - on.begin());
    span.last = static_cast<std::size_t>(last - on.begin());
    span.gaps = static_cast<int>(std::count(first, last, false));
    return span;
}

std::vector<std::int16_t> Channel(const std::vector<std::int16_t>& interleaved, unsigned channels, unsigned channel)
{
    std::vector<std::int16_t> out;
    // channel counts from 0 and must be below channels: of 2 channels, channel 1 takes the samples
    // at 1, 3, 5 and so on.
    for (std::size_t i = channel; i < interleaved.size(); i += channels) {
        out.push_back(interleaved[i]);
    }
    return out;
}

namespace {

// Goertzel power of one frequency over the whole block.
double PowerAt(const std::vector<std::int16_t>& samples, double rate, double hz)
{
    const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::int16_t x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude without the phase. It grows with the block length, so compare it just
    // between frequencies of the same block.
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace

double DominantFrequency(const std::vector<std::int16_t>& samples, double rate, double lowHz, double highHz)
{
    double best = lowHz;
    // Below any real power, so the first candidate is taken. Ties keep the lower frequency, and
    // silence or an empty block therefore gives lowHz. Each step runs over the whole block, so a
    // narrow range is faster.
    double bestPower = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += 1.0) {
        const double power = PowerAt(samples, rate, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

} // namespace wintest
