// The system's sound devices through PortAudio: the capture or playback devices of the ALSA host
// (where PulseAudio appears as "pulse" and "default"), numbered in PortAudio's order.
#include <cstdarg> // before ALSA's header, which uses va_list
#include <alsa/error.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/WaveDevice.h"

#if defined(__SANITIZE_ADDRESS__)
#define NV_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_LEAK_CHECKER 1
#endif
#endif
#ifdef NV_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace win::wave {

namespace {

// While ALSA reads its configuration it loads plugins (the a52 one pulls in libavcodec) that
// allocate once and are unloaded again; the leak checker then finds their blocks unreachable.
#ifdef NV_LEAK_CHECKER
using LibraryStartup = __lsan::ScopedDisabler;
#else
struct LibraryStartup {};
#endif

// PortAudio's own calls are not thread-safe; every one runs under this, except the stream callback
// and the capture reader's reads of its own stream, which only run between the stream's start and
// the halt that joins the reader before the stream is touched again.
std::mutex& PaMutex()
{
    static std::mutex mutex;
    return mutex;
}

int paUsers = 0; // guarded by PaMutex

void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackReport(const char*) {}

// The sound libraries' own reports reach stderr only when the environment variable NUVEX_SOUND_LOG
// is set (and not "0").
bool SoundLogWanted()
{
    static const bool wanted = [] {
        const char* log = std::getenv("NUVEX_SOUND_LOG");
        return log != nullptr && *log != '\0' && std::strcmp(log, "0") != 0;
    }();
    return wanted;
}

// While PortAudio looks for devices, ALSA and JACK report each one they cannot open (some 80 lines
// at every start, on a machine without a card or a JACK server). JACK is reached through
// PortAudio, so its functions are looked up in the process rather than linked.
void QuietSoundLibraries()
{
    if (SoundLogWanted()) {
        return;
    }
    snd_lib_error_set_handler(&IgnoreAlsaReport);
    using SetReport = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (auto* set = reinterpret_cast<SetReport>(dlsym(RTLD_DEFAULT, name))) {
            set(&IgnoreJackReport);
        }
    }
}

// Keeps PortAudio initialised while it lives. The last holder terminates it, so the next open or
// count sees the devices present at that time (PortAudio lists devices only when initialised).
class PaSession {
public:
    PaSession()
    {
        std::lock_guard lock(PaMutex());
        [[maybe_unused]] LibraryStartup startup;
        [[maybe_unused]] static const bool quiet = (QuietSoundLibraries(), true);
        if (paUsers == 0 && Pa_Initialize() != paNoError) {
            return;
        }
        ++paUsers;
        ok_ = true;
    }
    ~PaSession()
    {
        std::lock_guard lock(PaMutex());
        if (ok_ && --paUsers == 0) {
            Pa_Terminate();
        }
    }
    PaSession(const PaSession&) = delete;
    PaSession& operator=(const PaSession&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// The host's devices that can capture (or play), in PortAudio's order, and its default one.
// Runs under PaMutex within a session.
std::vector<PaDeviceIndex> HostDevices(Direction direction, PaDeviceIndex* defaultDevice)
{
    std::vector<PaDeviceIndex> devices;
    *defaultDevice = paNoDevice;
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    const PaHostApiInfo* host = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
    if (host == nullptr) {
        return devices;
    }
    for (int i = 0; i < host->deviceCount; ++i) {
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info != nullptr && (direction == Direction::In ? info->maxInputChannels : info->maxOutputChannels) > 0) {
            devices.push_back(device);
        }
    }
    *defaultDevice = direction == Direction::In ? host->defaultInputDevice : host->defaultOutputDevice;
    if (std::find(devices.begin(), devices.end(), *defaultDevice) == devices.end()) {
        *defaultDevice = devices.empty() ? paNoDevice : devices.front();
    }
    return devices;
}

MMRESULT ResultOf(PaError error)
{
    switch (error) {
    case paNoError: return MMSYSERR_NOERROR;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported: return WAVERR_BADFORMAT;
    case paInsufficientMemory: return MMSYSERR_NOMEM;
    case paInvalidDevice: return MMSYSERR_BADDEVICEID;
    case paDeviceUnavailable: return MMSYSERR_ALLOCATED;
    default: return MMSYSERR_ERROR;
    }
}

// Output buffers through PulseAudio underrun at PortAudio's default latency; about one second of
// buffering plays steadily. Capture keeps a shorter but ample margin.
constexpr double OutputLatencySeconds = 1.0;
constexpr double InputLatencySeconds = 0.2;
// The capture reader's step: it wakes this often and takes at most this much at once.
constexpr auto ReadPollInterval = std::chrono::milliseconds(10);
constexpr long ReadChunkFrames = 2048;

class PaStreamBackend final : public Backend {
public:
    PaStreamBackend(Direction direction, WaveQueue& queue)
        : direction_(direction), queue_(queue), blockAlign_(queue.Format().nBlockAlign),
          rate_(queue.Format().nSamplesPerSec)
    {
    }

    ~PaStreamBackend() override
    {
        std::lock_guard lock(PaMutex());
        if (stream_ != nullptr) {
            Pa_CloseStream(stream_);
        }
    }

    bool SessionOk() const { return session_.Ok(); }

    MMRESULT Open(PaDeviceIndex device, bool queryOnly)
    {
        const WAVEFORMATEX& format = queue_.Format();
        PaStreamParameters params{};
        params.device = device;
        params.channelCount = format.nChannels;
        params.sampleFormat = format.wBitsPerSample == 8 ? paUInt8 : paInt16;
        params.suggestedLatency = direction_ == Direction::In ? InputLatencySeconds : OutputLatencySeconds;
        const PaStreamParameters* in = direction_ == Direction::In ? &params : nullptr;
        const PaStreamParameters* out = direction_ == Direction::Out ? &params : nullptr;
        std::lock_guard lock(PaMutex());
        if (queryOnly) {
            return Pa_IsFormatSupported(in, out, format.nSamplesPerSec) == paFormatIsSupported ? MMSYSERR_NOERROR
                                                                                               : WAVERR_BADFORMAT;
        }
        // Capture is read by a thread of our own: PortAudio's callback thread spins on ALSA's poll
        // until the sound server delivers its first data (up to two seconds of a core at start).
        PaStreamCallback* callback = direction_ == Direction::In ? nullptr : &PaStreamBackend::Callback;
        return ResultOf(Pa_OpenStream(&stream_, in, out, format.nSamplesPerSec, paFramesPerBufferUnspecified,
                                      paClipOff | paDitherOff, callback, this));
    }

    MMRESULT Start() override
    {
        std::lock_guard lock(PaMutex());
        if (running_) {
            return MMSYSERR_NOERROR;
        }
        if (direction_ == Direction::Out) {
            const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
            primeFrames_ = static_cast<long>((info != nullptr ? info->outputLatency : OutputLatencySeconds) * rate_);
        }
        const PaError error = Pa_StartStream(stream_);
        running_ = error == paNoError;
        if (running_ && direction_ == Direction::In) {
            stopReading_ = false;
            reader_ = std::thread([this] { ReadCapture(); });
        }
        return running_ ? MMSYSERR_NOERROR : ResultOf(error);
    }

    void Halt() override
    {
        std::lock_guard lock(PaMutex());
        if (running_) {
            if (reader_.joinable()) {
                stopReading_ = true;
                reader_.join();
            }
            Pa_AbortStream(stream_); // returns after the callback's last run
            running_ = false;
            lastDataEnd_ = 0.0;
        }
    }

    // What PortAudio already took from the buffers was reported played; let it reach the speaker.
    // (PortAudio's own stop through ALSA cuts the last second off.)
    void Drain() override
    {
        bool running = false;
        {
            std::lock_guard lock(PaMutex());
            running = running_;
        }
        const auto streamTime = [this] {
            std::lock_guard lock(PaMutex());
            return Pa_GetStreamTime(stream_);
        };
        const double end = lastDataEnd_.load();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(OutputLatencySeconds + 1.0);
        while (running && streamTime() < end && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Halt();
    }

private:
    // Playback only.
    static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags, void* user)
    {
        try {
            static_cast<PaStreamBackend*>(user)->Play(static_cast<BYTE*>(output), frames, time);
        } catch (...) {
            // Nothing may unwind into PortAudio; the audio of this period is lost.
        }
        return paContinue;
    }

    // Takes what the capture holds, a period's worth at a time, and sleeps while it holds nothing;
    // a stream that fails (its server gone) reads as holding nothing.
    void ReadCapture() noexcept
    {
        std::vector<BYTE> chunk(ReadChunkFrames * blockAlign_);
        while (!stopReading_.load()) {
            const long available = Pa_GetStreamReadAvailable(stream_);
            if (available <= 0) {
                std::this_thread::sleep_for(ReadPollInterval);
                continue;
            }
            const long frames = std::min(available, ReadChunkFrames);
            const PaError error = Pa_ReadStream(stream_, chunk.data(), static_cast<unsigned long>(frames));
            if (error == paNoError || error == paInputOverflowed) {
                queue_.Deliver(chunk.data(), static_cast<std::size_t>(frames) * blockAlign_);
            } else {
                std::this_thread::sleep_for(ReadPollInterval);
            }
        }
    }

    // A starting stream asks for its whole buffer at once, faster than real time. That first
    // buffer is silence, so the application's buffers are taken at the pace they are heard.
    void Play(BYTE* out, unsigned long frames, const PaStreamCallbackTimeInfo* time)
    {
        const long prime = std::min<long>(primeFrames_, static_cast<long>(frames));
        const std::size_t silent = static_cast<std::size_t>(prime) * blockAlign_;
        primeFrames_ -= prime;
        std::memset(out, queue_.Format().wBitsPerSample == 8 ? 0x80 : 0, silent);
        const std::size_t played = queue_.Pull(out + silent, frames * blockAlign_ - silent);
        if (played > 0) {
            const double start =
                time->outputBufferDacTime > 0.0 ? time->outputBufferDacTime : time->currentTime + OutputLatencySeconds;
            lastDataEnd_ = start + static_cast<double>(prime + static_cast<long>(played / blockAlign_)) / rate_;
        }
    }

    PaSession session_; // outlives the stream
    const Direction direction_;
    WaveQueue& queue_;
    const std::size_t blockAlign_;
    const double rate_;
    std::atomic<double> lastDataEnd_{0.0}; // stream time at which the last sample taken is heard
    std::atomic<long> primeFrames_{0};     // silence still to play before the first buffer
    PaStream* stream_ = nullptr;
    bool running_ = false; // guarded by PaMutex
    std::thread reader_;   // capture only, between start and halt
    std::atomic<bool> stopReading_{false};
};

} // namespace

UINT SystemDeviceCount(Direction direction)
{
    PaSession session;
    if (!session.Ok()) {
        return 0;
    }
    std::lock_guard lock(PaMutex());
    PaDeviceIndex defaultDevice = paNoDevice;
    return static_cast<UINT>(HostDevices(direction, &defaultDevice).size());
}

bool SystemDeviceName(Direction direction, UINT deviceId, std::string& name)
{
    PaSession session;
    if (!session.Ok()) {
        return false;
    }
    std::lock_guard lock(PaMutex());
    PaDeviceIndex defaultDevice = paNoDevice;
    const std::vector<PaDeviceIndex> devices = HostDevices(direction, &defaultDevice);
    const PaDeviceInfo* info = deviceId < devices.size() ? Pa_GetDeviceInfo(devices[deviceId]) : nullptr;
    if (info == nullptr || info->name == nullptr) {
        return false;
    }
    name = info->name;
    return true;
}

MMRESULT OpenSystemBackend(Direction direction, UINT deviceId, WaveQueue& queue, bool queryOnly,
                           std::unique_ptr<Backend>& backend)
{
    auto stream = std::make_unique<PaStreamBackend>(direction, queue);
    if (!stream->SessionOk()) {
        return MMSYSERR_NODRIVER;
    }
    PaDeviceIndex device = paNoDevice;
    {
        std::lock_guard lock(PaMutex());
        PaDeviceIndex defaultDevice = paNoDevice;
        const std::vector<PaDeviceIndex> devices = HostDevices(direction, &defaultDevice);
        if (deviceId == WAVE_MAPPER) {
            device = defaultDevice;
        } else if (deviceId < devices.size()) {
            device = devices[deviceId];
        }
    }
    if (device == paNoDevice) {
        return MMSYSERR_BADDEVICEID;
    }
    const MMRESULT result = stream->Open(device, queryOnly);
    if (result == MMSYSERR_NOERROR && !queryOnly) {
        backend = std::move(stream);
    }
    return result;
}

} // namespace win::wave

// PortAudio prints its own report of each call that fails ("Expression '...' failed in
// 'src/hostapi/alsa/pa_linux_alsa.c', line: ...") to stderr with vfprintf, several lines whenever
// the sound server dies under a stream; it offers no hook for them. The program's vfprintf keeps
// them off stderr as the other sound reports are, and hands every other call to the C library's.
extern "C" int vfprintf(FILE* stream, const char* format, va_list args)
{
    using Vfprintf = int (*)(FILE*, const char*, va_list);
    static const auto next = reinterpret_cast<Vfprintf>(dlsym(RTLD_NEXT, "vfprintf"));
    if (stream == stderr && !win::wave::SoundLogWanted() && std::strncmp(format, "Expression '", 12) == 0 &&
        std::strstr(format, "' failed in 'src/hostapi/") != nullptr) {
        return 0;
    }
    return next != nullptr ? next(stream, format, args) : -1;
}
