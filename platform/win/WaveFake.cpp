/*
 * Runs wave devices in software: signal functions supply input samples, device objects hold
 * faults, counters and played samples, and backends with their own thread move audio between a
 * device and its WaveQueue. OpenFakeBackend finds a device in the registry, claims it and builds
 * the backend, whose thread waits for Start and then works in periods. Input passes from the
 * signal through Deliver into the queue; output passes from Pull into Record. The device's mutex
 * guards what tests read, the backend's mutex guards the thread's flags. Destroying the backend
 * joins its thread before the device can be claimed again.
 */
#include "platform/win/WaveFake.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <numbers>
#include <thread>

#include "platform/win/Mmio.h"
#include "platform/win/WaveDevice.h"

namespace win {

// ---- signals -------------------------------------------------------------------------------------

FakeSignal FakeGenerator(std::function<std::int16_t(std::uint64_t frame, unsigned channel)> sample)
{
    // The frame counter lives in the function object, so numbering runs on from call to call and
    // across opens; a copy of the function counts on its own from there. The rate is ignored.
    return [sample = std::move(sample), frame = std::uint64_t{0}](std::int16_t* out, std::size_t frames,
                                                                  unsigned channels, unsigned) mutable {
        for (std::size_t i = 0; i < frames; ++i, ++frame) {
            for (unsigned c = 0; c < channels; ++c) {
                *out++ = sample(frame, c);
            }
        }
    };
}

FakeSignal FakeTone(double hz, double amplitude)
{
    return [hz, amplitude, frame = std::uint64_t{0}](std::int16_t* out, std::size_t frames, unsigned channels,
                                                     unsigned rate) mutable {
        for (std::size_t i = 0; i < frames; ++i, ++frame) {
            // fmod keeps just the fraction of a turn, so the sine's argument stays small however
            // long the tone runs. For 1000 Hz at rate 8000, frame 2 gives 0.25 turns and so the
            // full amplitude; frame 8 gives 0 again. The amplitude must fit 16 bits, at most
            // 32767.
            const double phase = 2.0 * std::numbers::pi * std::fmod(hz * static_cast<double>(frame) / rate, 1.0);
            const auto value = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
            std::fill_n(out, channels, value);
            out += channels;
        }
    };
}

FakeSignal FakeSamples(std::vector<std::int16_t> interleaved, unsigned channels)
{
    // At least 1, because channels - 1 below would wrap for 0 and `next` would not advance.
    channels = std::max(channels, 1u);
    return [data = std::move(interleaved), channels, next = std::size_t{0}](std::int16_t* out, std::size_t frames,
                                                                            unsigned outChannels, unsigned) mutable {
        for (std::size_t i = 0; i < frames; ++i) {
            // Takes whole frames only: with 5 samples of 2 channels, next = 4 gives 4 + 2 > 5, so
            // the odd sample is dropped and silence follows.
            const bool left = next + channels <= data.size();
            for (unsigned c = 0; c < outChannels; ++c) {
                *out++ = left ? data[next + std::min(c, channels - 1)] : 0;
            }
            if (left) {
                next += channels;
            }
        }
    };
}

namespace {

// The 16-bit interleaved PCM samples of a WAVE file and its channel count; false when unreadable.
bool LoadWavePcm(const std::string& fileName, std::vector<std::int16_t>& samples, unsigned& channels)
{
    // Walks the RIFF structure: WAVE form, format chunk, then data chunk. `ok` carries the first
    // failure through the later steps, so that the file is closed at one place however far the
    // walk came.
    HMMIO file = mmioOpen(fileName.c_str(), nullptr, MMIO_READ);
    if (file == nullptr) {
        return false;
    }
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    BYTE fmt[16] = {};
    // The ascend leaves the format chunk, including bytes beyond the 16 read here, so the search
    // for the data chunk starts behind it.
    bool ok = mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
              mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
              mmioRead(file, reinterpret_cast<char*>(fmt), sizeof fmt) == sizeof fmt &&
              mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
    // Fields are little-endian and put together from bytes, whatever the host's order. After a
    // failed read their values do not count, since `ok` is tested first.
    const unsigned tag = fmt[0] | (fmt[1] << 8);
    channels = fmt[2] | (fmt[3] << 8);
    const unsigned bits = fmt[14] | (fmt[15] << 8);
    ok = ok && tag == WAVE_FORMAT_PCM && channels >= 1 && (bits == 8 || bits == 16);
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ok = ok && mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
    std::vector<char> bytes(ok ? chunk.cksize : 0);
    ok = ok && mmioRead(file, bytes.data(), static_cast<std::int32_t>(bytes.size())) ==
                   static_cast<std::int32_t>(bytes.size());
    mmioClose(file, 0);
    if (!ok) {
        return false;
    }
    samples.clear();
    if (bits == 8) {
        // 8-bit WAVE samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (char b : bytes) {
            samples.push_back(static_cast<std::int16_t>((static_cast<BYTE>(b) - 128) * 256));
        }
    } else {
        // Low byte first; a single byte left over at the end is dropped.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            samples.push_back(
                static_cast<std::int16_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8)));
        }
    }
    return true;
}

} // namespace

FakeSignal FakeWaveFile(const std::string& fileName)
{
    std::vector<std::int16_t> samples;
    unsigned channels = 0;
    // The empty function returned on failure is still usable as a signal: Produce turns it into
    // silence.
    if (!LoadWavePcm(fileName, samples, channels)) {
        return {};
    }
    return FakeSamples(std::move(samples), channels);
}

// ---- the devices -------------------------------------------------------------------------------

void FakeWaveDevice::SetFaults(const FakeWaveFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

FakeWaveFaults FakeWaveDevice::Faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

bool FakeWaveDevice::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

int FakeWaveDevice::OpenCount() const
{
    std::lock_guard lock(mutex_);
    return openCount_;
}

WAVEFORMATEX FakeWaveDevice::LastFormat() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

// Test and set happen under one lock, so two opens at the same time cannot both get the device.
// The count and the format change only for an open that succeeds; a refused one leaves the format
// of the current open in place.
bool FakeWaveDevice::BeginOpen(const WAVEFORMATEX& format)
{
    std::lock_guard lock(mutex_);
    if (open_) {
        return false;
    }
    open_ = true;
    ++openCount_;
    format_ = format;
    return true;
}

// Called from Quit after the thread has ended, so the next open's thread cannot overlap with this
// one on the signal.
void FakeWaveDevice::EndOpen()
{
    std::lock_guard lock(mutex_);
    open_ = false;
}

FakeWaveIn::FakeWaveIn(FakeSignal signal, double speed, const FakeWaveFaults& faults)
    : FakeWaveDevice(speed, faults), signal_(std::move(signal))
{
}

std::uint64_t FakeWaveIn::FramesDelivered() const
{
    std::lock_guard lock(mutex_);
    return delivered_;
}

std::uint64_t FakeWaveIn::FramesLost() const
{
    std::lock_guard lock(mutex_);
    return lost_;
}

// Runs without the device's mutex: the signal belongs to the device's thread, and a slow one does
// not hold up tests that read the counters.
void FakeWaveIn::Produce(std::int16_t* out, std::size_t frames, unsigned channels, unsigned rate)
{
    if (signal_) {
        signal_(out, frames, channels, rate);
    } else {
        std::fill_n(out, frames * channels, std::int16_t{0});
    }
}

void FakeWaveIn::Count(std::uint64_t delivered, std::uint64_t lost)
{
    std::lock_guard lock(mutex_);
    delivered_ += delivered;
    lost_ += lost;
}

FakeWaveOut::FakeWaveOut(double speed, const FakeWaveFaults& faults) : FakeWaveDevice(speed, faults) {}

std::vector<std::int16_t> FakeWaveOut::Played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

std::size_t FakeWaveOut::PlayedCount() const
{
    std::lock_guard lock(mutex_);
    return played_.size();
}

// Widens 8-bit data as LoadWavePcm does, so tests compare 16-bit values for both sample sizes.
void FakeWaveOut::Record(const BYTE* data, std::size_t bytes, unsigned bitsPerSample)
{
    std::lock_guard lock(mutex_);
    if (bitsPerSample == 8) {
        for (std::size_t i = 0; i < bytes; ++i) {
            played_.push_back(static_cast<std::int16_t>((data[i] - 128) * 256));
        }
    } else {
        for (std::size_t i = 0; i + 1 < bytes; i += 2) {
            played_.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
        }
    }
}

// ---- the fake devices' threads ---------------------------------------------------------------------

namespace wave {

namespace {

using Clock = std::chrono::steady_clock;

// Audio moves in periods of this many frames, as a sound card's interrupts do.
constexpr std::size_t PeriodFrames = 256;

// The real time that frames take, divided by the speed: 256 frames at 8000 per second last 32 ms,
// at speed 4 just 8 ms. The speed must be above 0; the callers see to that.
Clock::duration PeriodOf(std::size_t frames, const WAVEFORMATEX& format, double speed)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / format.nSamplesPerSec / speed));
}

} // namespace

// The thread protocol both fakes share: the thread runs a period while `running_`, marked `busy_`;
// Halt clears `running_` and waits until no period runs.
class FakeBackend : public Backend {
public:
    FakeBackend(FakeWaveDevice& device, WaveQueue& queue) : device_(device), queue_(queue) {}

    // The notify cuts short a sleep between periods; a period already under way is waited for.
    // Must not be called from the device's own thread within a period, such as from a buffer
    // callback, because `busy_` could not clear while it waits.
    void Halt() override
    {
        std::unique_lock lock(mutex_);
        running_ = false;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !busy_; });
    }

    // The queue changes under its own lock, not under `mutex_`. Taking `mutex_` here keeps the
    // notify from falling between the thread's look at the queue and its wait, where it would be
    // lost and the thread would sleep on.
    void Kick() override
    {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }

    MMRESULT PrepareResult() override { return device_.Faults().prepare; }

    // Takes the device for one open; false when it is open already.
    static bool Claim(FakeWaveDevice& device, const WAVEFORMATEX& format) { return device.BeginOpen(format); }

    // Faults are read afresh at each call, so SetFaults works on an open device too. With
    // queueOkCount 2 the first two calls succeed and the third fails. Successes count even while
    // no fault is set, and a new open starts at 0 with its new backend.
    MMRESULT QueueResult() override
    {
        const FakeWaveFaults faults = device_.Faults();
        if (faults.queue != MMSYSERR_NOERROR && queueCalls_ >= faults.queueOkCount) {
            return faults.queue;
        }
        ++queueCalls_;
        return MMSYSERR_NOERROR;
    }

protected:
    // Starts the thread; derived classes call it last in their constructor.
    template <class Loop> void Launch(Loop loop) { thread_ = std::thread(loop); }

    // Ends the thread; derived classes call it first in their destructor.
    void Quit()
    {
        {
            // The inner block releases the mutex before the join; the thread needs it to wake up
            // and see `quit_`.
            std::lock_guard lock(mutex_);
            quit_ = true;
            running_ = false;
            cv_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        device_.EndOpen();
    }

    // Waits until running and `ready` holds, then marks a period begun; false when quitting.
    template <class Ready> bool BeginPeriod(std::unique_lock<std::mutex>& lock, Ready ready)
    {
        // `ready` is evaluated with `mutex_` held and asks the queue, so no code may take `mutex_`
        // while it holds the queue's lock.
        cv_.wait(lock, [&] { return quit_ || (running_ && ready()); });
        busy_ = !quit_;
        return !quit_;
    }

    // Accepts the lock held or released and leaves it held, as the next wait needs. The notify
    // wakes a Halt that waits for `busy_`.
    void EndPeriod(std::unique_lock<std::mutex>& lock)
    {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        busy_ = false;
        cv_.notify_all();
    }

    // Sleeps until `when`; false when halted or quitting meanwhile.
    bool SleepUntil(std::unique_lock<std::mutex>& lock, Clock::time_point when)
    {
        // wait_until returns the condition's value, hence the negation. A Kick during the sleep
        // wakes the thread, but the condition is still false and it sleeps on until `when`.
        return !cv_.wait_until(lock, when, [this] { return quit_ || !running_; });
    }

    // Device and queue are held by reference and must outlive the backend; OpenDevice resets its
    // backend before its queue goes.
    FakeWaveDevice& device_;
    WaveQueue& queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;
    bool quit_ = false;
    bool busy_ = false;
    int queueCalls_ = 0; // application's thread only
    std::thread thread_;
};

// Stands outside the unnamed namespace, like its base and the output backend, because the device
// classes name them as friends.
class FakeInBackend final : public FakeBackend {
public:
    FakeInBackend(FakeWaveIn& device, WaveQueue& queue) : FakeBackend(device, queue), in_(device)
    {
        const WAVEFORMATEX& format = queue.Format();
        // Sized once for a full period; Run does not ask for more than PeriodFrames.
        samples_.resize(PeriodFrames * format.nChannels);
        bytes_.resize(PeriodFrames * format.nBlockAlign);
        Launch([this] { Run(); });
    }
    // Quit belongs here and not in the base destructor: by then the buffers that the thread uses
    // would already be destroyed.
    ~FakeInBackend() override { Quit(); }

    MMRESULT Start() override
    {
        const MMRESULT fault = device_.Faults().start;
        if (fault != MMSYSERR_NOERROR) {
            return fault;
        }
        std::lock_guard lock(mutex_);
        // A second Start while running changes nothing; setting `restart_` again would shift the
        // schedule of the periods.
        if (!running_) {
            running_ = true;
            restart_ = true;
            cv_.notify_all();
        }
        return MMSYSERR_NOERROR;
    }

private:
    void Run()
    {
        const WAVEFORMATEX format = queue_.Format();
        const double speed = in_.Speed();
        const bool paced = speed > 0.0;
        Clock::time_point due{};
        std::unique_lock lock(mutex_);
        for (;;) {
            // Unpaced, the device waits for room instead of losing what nobody takes.
            if (!BeginPeriod(lock, [&] { return paced || queue_.SpaceBytes() > 0; })) {
                return;
            }
            if (restart_) {
                due = Clock::now();
                restart_ = false;
            }
            std::size_t frames = PeriodFrames;
            if (paced) {
                // Advances from the previous due time, not from now, so late wake-ups do not add
                // up and a thread that falls behind catches up. The first period arrives one
                // period length after the start, as recorded audio would.
                due += PeriodOf(frames, format, speed);
                // Not busy while asleep, so Halt need not wait out the sleep. The lock is held
                // again when SleepUntil returns, so `busy_` is set before Halt can look.
                busy_ = false;
                if (!SleepUntil(lock, due)) {
                    continue;
                }
                busy_ = true;
            } else {
                // Fits the period to the room left: 1000 bytes with 4-byte frames give 250 frames.
                // The lower bound of 1 keeps a remainder smaller than a frame from causing empty
                // periods without end.
                frames = std::clamp<std::size_t>(queue_.SpaceBytes() / format.nBlockAlign, 1, PeriodFrames);
            }
            // Deliver returns full buffers through the application's callback, which may queue
            // another one and so reach Kick; with `mutex_` still held that would deadlock.
            lock.unlock();
            DeliverPeriod(frames, format);
            EndPeriod(lock);
        }
    }

    void DeliverPeriod(std::size_t frames, const WAVEFORMATEX& format)
    {
        in_.Produce(samples_.data(), frames, format.nChannels, format.nSamplesPerSec);
        const std::size_t count = frames * format.nChannels;
        if (format.wBitsPerSample == 8) {
            for (std::size_t i = 0; i < count; ++i) {
                // Keeps the upper byte and moves it to unsigned: -32768 becomes 0, 0 becomes 128,
                // 32767 becomes 255.
                bytes_[i] = static_cast<BYTE>((samples_[i] >> 8) + 128);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const auto v = static_cast<std::uint16_t>(samples_[i]);
                bytes_[2 * i] = static_cast<BYTE>(v & 0xFF);
                bytes_[2 * i + 1] = static_cast<BYTE>(v >> 8);
            }
        }
        // The growth of the queue's loss counter across this one Deliver is this period's loss,
        // since no other thread delivers. For 256 mono 16-bit frames, 112 lost bytes are 56
        // frames, leaving 200 delivered.
        const std::uint64_t lostBefore = queue_.LostBytes();
        queue_.Deliver(bytes_.data(), frames * format.nBlockAlign);
        const std::uint64_t lost = (queue_.LostBytes() - lostBefore) / format.nBlockAlign;
        in_.Count(frames - lost, lost);
    }

    FakeWaveIn& in_;
    bool restart_ = false;
    std::vector<std::int16_t> samples_;
    std::vector<BYTE> bytes_;
};

class FakeOutBackend final : public FakeBackend {
public:
    FakeOutBackend(FakeWaveOut& device, WaveQueue& queue) : FakeBackend(device, queue), out_(device)
    {
        bytes_.resize(PeriodFrames * queue.Format().nBlockAlign);
        Launch([this] { Run(); });
    }
    ~FakeOutBackend() override { Quit(); }

    // Unlike input, this does not look at the `start` fault. Running alone moves nothing: the
    // thread also waits until the queue holds a buffer.
    MMRESULT Start() override
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        cv_.notify_all();
        return MMSYSERR_NOERROR;
    }

private:
    void Run()
    {
        const WAVEFORMATEX format = queue_.Format();
        // Output has no unpaced mode, so speed 0 or less plays in real time.
        const double speed = out_.Speed() > 0.0 ? out_.Speed() : 1.0;
        bool idle = true;
        Clock::time_point due{};
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!BeginPeriod(lock, [&] { return !queue_.Empty(); })) {
                return;
            }
            if (idle) {
                due = Clock::now(); // a starved device starts again when data comes
                idle = false;
            }
            lock.unlock();
            const std::size_t played = queue_.Pull(bytes_.data(), bytes_.size());
            // Records just the bytes that came from buffers, so the silence Pull adds does not
            // show up in Played.
            out_.Record(bytes_.data(), played, format.wBitsPerSample);
            EndPeriod(lock);
            // The period has ended before this sleep, so Halt returns without waiting for it. The
            // sleep lasts as long as the audio taken: of 300 queued frames, the first pass takes
            // 256 and the second 44, which is 5.5 ms at 8000 per second.
            due += PeriodOf(played / format.nBlockAlign, format, speed);
            const bool halted = !SleepUntil(lock, due);
            // A halt or a short period breaks the schedule, and the next data sets a new start
            // time; after a full period the next one follows on without a gap.
            idle = halted || played < bytes_.size();
        }
    }

    FakeWaveOut& out_;
    std::vector<BYTE> bytes_;
};

// ---- the registry ------------------------------------------------------------------------------

namespace {

// One mutex guards both maps and the flag. It covers lookups and changes, not the opening or
// running of a device.
struct FakeRegistry {
    std::mutex mutex;
    std::map<UINT, std::shared_ptr<FakeWaveIn>> in;
    std::map<UINT, std::shared_ptr<FakeWaveOut>> out;
    bool systemHidden = false;
};

// Created at first use, so fakes can be registered even from another file's static initializers.
FakeRegistry& Registry()
{
    static FakeRegistry registry;
    return registry;
}

template <class Map> UINT LimitOf(const Map& map)
{
    // The map is sorted, so the last key is the highest: fakes at 0 and 3 give 4, though 1 and 2
    // are no fakes.
    return map.empty() ? 0 : map.rbegin()->first + 1;
}

// Opens `device` (one of the two kinds) with a backend of kind B.
template <class B, class D>
MMRESULT OpenFake(const std::shared_ptr<D>& device, WaveQueue& queue, bool queryOnly, std::unique_ptr<Backend>& backend)
{
    // The open fault comes first and so also answers a query. A query without a fault succeeds
    // even while the device is open, because it claims nothing.
    const MMRESULT fault = device->Faults().open;
    if (fault != MMSYSERR_NOERROR || queryOnly) {
        return fault;
    }
    // Goes through FakeBackend, since BeginOpen is private and open to that friend alone.
    if (!FakeBackend::Claim(*device, queue.Format())) {
        return MMSYSERR_ALLOCATED;
    }
    backend = std::make_unique<B>(*device, queue);
    return MMSYSERR_NOERROR;
}

} // namespace

bool SystemDevicesHidden()
{
    std::lock_guard lock(Registry().mutex);
    return Registry().systemHidden;
}

UINT FakeDeviceLimit(Direction direction)
{
    std::lock_guard lock(Registry().mutex);
    return direction == Direction::In ? LimitOf(Registry().in) : LimitOf(Registry().out);
}

bool FakeDeviceName(Direction direction, UINT deviceId, std::string& name)
{
    std::lock_guard lock(Registry().mutex);
    const bool found =
        direction == Direction::In ? Registry().in.count(deviceId) != 0 : Registry().out.count(deviceId) != 0;
    if (found) {
        name = (direction == Direction::In ? "Fake input " : "Fake output ") + std::to_string(deviceId);
    }
    return found;
}

bool OpenFakeBackend(Direction direction, UINT deviceId, WaveQueue& queue, bool queryOnly, MMRESULT& result,
                     std::unique_ptr<Backend>& backend)
{
    std::shared_ptr<FakeWaveIn> in;
    std::shared_ptr<FakeWaveOut> out;
    {
        // Copies the pointer under the lock and opens after releasing it, so the registry stays
        // usable meanwhile and the fake survives the opening even if it is unregistered.
        std::lock_guard lock(Registry().mutex);
        if (direction == Direction::In) {
            const auto it = Registry().in.find(deviceId);
            in = it == Registry().in.end() ? nullptr : it->second;
        } else {
            const auto it = Registry().out.find(deviceId);
            out = it == Registry().out.end() ? nullptr : it->second;
        }
    }
    if (in) {
        // True even when the open failed: the number belongs to a fake, and `result` carries its
        // error. With false, `result` and `backend` are left untouched.
        result = OpenFake<FakeInBackend>(in, queue, queryOnly, backend);
        return true;
    }
    if (out) {
        result = OpenFake<FakeOutBackend>(out, queue, queryOnly, backend);
        return true;
    }
    return false;
}

} // namespace wave

void RegisterFakeWaveIn(UINT deviceId, std::shared_ptr<FakeWaveIn> device)
{
    // WAVE_MAPPER is the largest UINT; kept as a key, it would make LimitOf wrap round to 0. A
    // fake already at the number is replaced.
    if (deviceId == WAVE_MAPPER) {
        deviceId = 0;
    }
    std::lock_guard lock(wave::Registry().mutex);
    wave::Registry().in[deviceId] = std::move(device);
}

void RegisterFakeWaveOut(UINT deviceId, std::shared_ptr<FakeWaveOut> device)
{
    if (deviceId == WAVE_MAPPER) {
        deviceId = 0;
    }
    std::lock_guard lock(wave::Registry().mutex);
    wave::Registry().out[deviceId] = std::move(device);
}

// Leaves the hiding of system devices as it is; that needs its own call to HideSystemWaveDevices.
void ClearFakeWaveDevices()
{
    std::lock_guard lock(wave::Registry().mutex);
    wave::Registry().in.clear();
    wave::Registry().out.clear();
}

void HideSystemWaveDevices(bool hide)
{
    std::lock_guard lock(wave::Registry().mutex);
    wave::Registry().systemHidden = hide;
}

} // namespace win
