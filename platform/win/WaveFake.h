#pragma once
// Fake sound devices for tests. A fake registered at a device number is opened by waveInOpen or
// waveOutOpen like a sound card: its own thread moves the audio through the same buffer queue and
// callbacks, at the device's rate (or a multiple of it).
//
//   auto mic = std::make_shared<win::FakeWaveIn>(win::FakeTone(700.0, 8000.0));
//   win::HideSystemWaveDevices(true);      // the machine's own devices do not count
//   win::RegisterFakeWaveIn(0, mic);       // device 0, and WAVE_MAPPER
//   ... waveInOpen(&h, WAVE_MAPPER, &format, cb, 0, CALLBACK_FUNCTION) ...
//   win::ClearFakeWaveDevices();
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WaveTypes.h"

namespace win {

namespace wave {
class FakeBackend;
class FakeInBackend;
class FakeOutBackend;
} // namespace wave

// Produces `frames` interleaved 16-bit frames of `channels` channels at `rate` frames per second;
// called on the fake device's thread, in order; a device opened again goes on where it stopped.
using FakeSignal = std::function<void(std::int16_t* out, std::size_t frames, unsigned channels, unsigned rate)>;

// A sine of `hz` with peak `amplitude`, the same on every channel.
FakeSignal FakeTone(double hz, double amplitude);
// Each frame from a function of the frame number and the channel.
FakeSignal FakeGenerator(std::function<std::int16_t(std::uint64_t frame, unsigned channel)> sample);
// The given interleaved samples of `channels` channels once, then silence. A device with other
// channels takes channel min(c, channels - 1) for its channel c.
FakeSignal FakeSamples(std::vector<std::int16_t> interleaved, unsigned channels);
// The PCM data (8 or 16 bits) of a WAVE file, as FakeSamples; an empty function when the file
// cannot be read.
FakeSignal FakeWaveFile(const std::string& fileName);

// Failures a fake device gives, for the error paths of its users.
struct FakeWaveFaults {
    MMRESULT open = MMSYSERR_NOERROR;    // the open call
    MMRESULT prepare = MMSYSERR_NOERROR; // every header prepare
    MMRESULT start = MMSYSERR_NOERROR;   // waveInStart
    MMRESULT queue = MMSYSERR_NOERROR;   // waveInAddBuffer / waveOutWrite, after queueOkCount successes per open
    int queueOkCount = 0;
};

// What both kinds of fake share: speed, faults and the open state. One open at a time; a second
// open while open gives MMSYSERR_ALLOCATED.
class FakeWaveDevice {
public:
    FakeWaveDevice(const FakeWaveDevice&) = delete;
    FakeWaveDevice& operator=(const FakeWaveDevice&) = delete;

    // Speed 1 is real time, 4 four times faster; 0 (input only) delivers as fast as buffers are queued.
    double Speed() const { return speed_; }
    void SetFaults(const FakeWaveFaults& faults);
    FakeWaveFaults Faults() const;
    bool IsOpen() const;
    int OpenCount() const;
    WAVEFORMATEX LastFormat() const;

protected:
    FakeWaveDevice(double speed, const FakeWaveFaults& faults) : speed_(speed), faults_(faults) {}
    ~FakeWaveDevice() = default;
    mutable std::mutex mutex_;

private:
    friend class wave::FakeBackend;
    bool BeginOpen(const WAVEFORMATEX& format);
    void EndOpen();

    const double speed_;
    FakeWaveFaults faults_;
    bool open_ = false;
    int openCount_ = 0;
    WAVEFORMATEX format_{};
};

// A capture device that records `signal`.
class FakeWaveIn : public FakeWaveDevice {
public:
    explicit FakeWaveIn(FakeSignal signal, double speed = 1.0, const FakeWaveFaults& faults = {});

    // Frames placed into buffers, and frames produced while no buffer was queued (lost), over
    // every open.
    std::uint64_t FramesDelivered() const;
    std::uint64_t FramesLost() const;

private:
    friend class wave::FakeInBackend;
    void Produce(std::int16_t* out, std::size_t frames, unsigned channels, unsigned rate);
    void Count(std::uint64_t delivered, std::uint64_t lost);

    FakeSignal signal_; // used on the device's thread only
    std::uint64_t delivered_ = 0;
    std::uint64_t lost_ = 0;
};

// A playback device that records every sample it played.
class FakeWaveOut : public FakeWaveDevice {
public:
    explicit FakeWaveOut(double speed = 1.0, const FakeWaveFaults& faults = {});

    // The samples taken from written buffers, interleaved, 8-bit data scaled to 16 bits, over
    // every open.
    std::vector<std::int16_t> Played() const;
    std::size_t PlayedCount() const;

private:
    friend class wave::FakeOutBackend;
    void Record(const BYTE* data, std::size_t bytes, unsigned bitsPerSample);

    std::vector<std::int16_t> played_;
};

// A fake at `deviceId` replaces the system device of that number; devices then count up to the
// highest fake number + 1. WAVE_MAPPER opens the fake at 0 when there is one.
void RegisterFakeWaveIn(UINT deviceId, std::shared_ptr<FakeWaveIn> device);
void RegisterFakeWaveOut(UINT deviceId, std::shared_ptr<FakeWaveOut> device);
void ClearFakeWaveDevices();
// While hidden, only fake devices exist (so a test sees no device at all when it registers none).
void HideSystemWaveDevices(bool hide);

} // namespace win
