#pragma once
// Inside the wave layer: the buffer queue of one open device, the backend that moves its audio (a
// PortAudio stream or a fake device's thread) and the table of open handles. Not for programs.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/WaveTypes.h"

namespace win::wave {

enum class Direction { In, Out };

// The buffers an application handed to one device, in order, and the callback that returns them.
// The backend's thread calls Deliver (input) or Pull (output); the application's thread calls the
// rest. Finished buffers are returned through the callback outside the queue's lock.
class WaveQueue {
public:
    WaveQueue(Direction direction, const WAVEFORMATEX& format, DWORD_PTR callback, DWORD_PTR instance,
              DWORD_PTR handle);
    WaveQueue(const WaveQueue&) = delete;
    WaveQueue& operator=(const WaveQueue&) = delete;

    const WAVEFORMATEX& Format() const { return format_; }
    void Notify(UINT message, DWORD_PTR param1) const;

    // Appends a prepared buffer that is not queued yet.
    MMRESULT Add(WAVEHDR* header);
    bool Empty() const;
    // Input: the bytes the queued buffers can still take.
    std::size_t SpaceBytes() const;

    // Input: copies recorded bytes into the queued buffers, returning each one that fills up;
    // the bytes for which no buffer was queued are lost (counted).
    void Deliver(const BYTE* data, std::size_t bytes);
    // Output: copies up to `bytes` queued bytes to `out` and fills the rest with silence; returns
    // the bytes that came from buffers.
    std::size_t Pull(BYTE* out, std::size_t bytes);

    // Returns every queued buffer, marked done (reset).
    void ReturnAll();
    // Returns the buffer being recorded when it holds data (stop of an input).
    void ReturnPartial();

    std::uint64_t LostBytes() const { return lostBytes_.load(); }

private:
    WAVEHDR* PopLocked();

    const Direction direction_;
    const WAVEFORMATEX format_;
    const DWORD_PTR callback_;
    const DWORD_PTR instance_;
    const DWORD_PTR handle_;
    mutable std::mutex mutex_;
    WAVEHDR* head_ = nullptr; // linked through lpNext
    WAVEHDR* tail_ = nullptr;
    DWORD headOffset_ = 0; // output: bytes of the head buffer already played
    std::atomic<std::uint64_t> lostBytes_{0};
};

// What moves audio for one open device.
class Backend {
public:
    virtual ~Backend() = default;
    // Begins moving audio; idempotent. Output starts with the first buffer written.
    virtual MMRESULT Start() = 0;
    // Stops at once; when it returns, no Deliver or Pull of this backend runs.
    virtual void Halt() = 0;
    // Output: plays out what it already took from the queue, then stops.
    virtual void Drain() { Halt(); }
    // A buffer was queued (wakes a backend that waits for one).
    virtual void Kick() {}
    // Results the device gives to prepare and queue calls (fake devices inject failures here).
    virtual MMRESULT PrepareResult() { return MMSYSERR_NOERROR; }
    virtual MMRESULT QueueResult() { return MMSYSERR_NOERROR; }
};

// One open device: its queue, its backend and the lock that orders the application's calls on it.
struct OpenDevice {
    OpenDevice(Direction direction, const WAVEFORMATEX& format, DWORD_PTR callback, DWORD_PTR instance,
               DWORD_PTR handle)
        : queue(direction, format, callback, instance, handle)
    {
    }
    ~OpenDevice() { backend.reset(); } // the backend stops before the queue goes

    WaveQueue queue;
    std::unique_ptr<Backend> backend;
    std::mutex callMutex;
    bool started = false; // input: between start and stop or reset
};

// Checks a PCM format the layer can carry: 8 or 16 bits, 1 to 8 channels, consistent block align
// and byte rate.
bool IsSupportedFormat(const WAVEFORMATEX* format);

// The devices programs see: fake devices at their numbers, else the system's devices of the
// audio host (unless hidden). Number of devices, and opening one (WAVE_MAPPER included).
UINT DeviceCount(Direction direction);
// The product name of a device, cut to fit and terminated.
MMRESULT DeviceName(Direction direction, UINT deviceId, char (&name)[MAXPNAMELEN]);
// The capabilities (WAVEINCAPS or WAVEOUTCAPS) of a device: its product name; caps must be whole.
template <class Caps> MMRESULT DeviceCaps(Direction direction, UINT deviceId, Caps* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(Caps)) {
        return MMSYSERR_INVALPARAM;
    }
    return DeviceName(direction, deviceId, caps->szPname);
}
MMRESULT OpenBackend(Direction direction, UINT deviceId, WaveQueue& queue, bool queryOnly,
                     std::unique_ptr<Backend>& backend);

// Fake devices (WaveFake.cpp): whether system devices are hidden, one past the highest fake
// number, and opening the fake at a number (false when there is none; else `result` tells).
bool SystemDevicesHidden();
UINT FakeDeviceLimit(Direction direction);
// The name of the fake at a number; false when there is none.
bool FakeDeviceName(Direction direction, UINT deviceId, std::string& name);
bool OpenFakeBackend(Direction direction, UINT deviceId, WaveQueue& queue, bool queryOnly, MMRESULT& result,
                     std::unique_ptr<Backend>& backend);

// System devices (WavePortAudio.cpp): the capture or playback devices of one audio host.
UINT SystemDeviceCount(Direction direction);
// The audio host's name of a device; false when there is no such device.
bool SystemDeviceName(Direction direction, UINT deviceId, std::string& name);
MMRESULT OpenSystemBackend(Direction direction, UINT deviceId, WaveQueue& queue, bool queryOnly,
                           std::unique_ptr<Backend>& backend);

// Open handles. A handle value is never reused within a process.
DWORD_PTR NextHandleValue();
void AddHandle(Direction direction, DWORD_PTR handle, std::shared_ptr<OpenDevice> device);
std::shared_ptr<OpenDevice> FindHandle(Direction direction, DWORD_PTR handle);
void RemoveHandle(Direction direction, DWORD_PTR handle);

// One call on an open device: finds it and holds its call lock; false for an unknown or closed handle.
class DeviceCall {
public:
    DeviceCall(Direction direction, DWORD_PTR handle);
    explicit operator bool() const { return device_ != nullptr; }
    OpenDevice* operator->() const { return device_.get(); }

private:
    std::shared_ptr<OpenDevice> device_;
    std::unique_lock<std::mutex> lock_;
};

// The value behind a typed handle (HWAVEIN or HWAVEOUT).
template <class Handle> DWORD_PTR HandleValue(Handle handle)
{
    return reinterpret_cast<DWORD_PTR>(handle);
}

// The calls wave-in and wave-out share, on an open device.
MMRESULT OpenDeviceHandle(Direction direction, DWORD_PTR* handle, UINT deviceId, const WAVEFORMATEX* format,
                          DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
// The same for a typed handle (HWAVEIN or HWAVEOUT), set only on success.
template <class Handle>
MMRESULT OpenTyped(Direction direction, Handle* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                   DWORD_PTR instance, DWORD flags)
{
    DWORD_PTR value = 0;
    const MMRESULT result =
        OpenDeviceHandle(direction, handle != nullptr ? &value : nullptr, deviceId, format, callback, instance, flags);
    if (result == MMSYSERR_NOERROR && handle != nullptr) {
        *handle = reinterpret_cast<Handle>(value);
    }
    return result;
}
MMRESULT PrepareHeader(Direction direction, DWORD_PTR handle, WAVEHDR* header, UINT size);
MMRESULT UnprepareHeader(Direction direction, DWORD_PTR handle, WAVEHDR* header, UINT size);
MMRESULT QueueHeader(Direction direction, DWORD_PTR handle, WAVEHDR* header, UINT size);
MMRESULT ResetDevice(Direction direction, DWORD_PTR handle);
MMRESULT CloseDeviceHandle(Direction direction, DWORD_PTR handle);

} // namespace win::wave
