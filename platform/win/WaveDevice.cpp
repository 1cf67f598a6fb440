/*
 * Moves sound between the callers' buffer headers and a backend, behind numeric handles.
 * OpenDeviceHandle checks the format, lets OpenBackend choose a fake or a system device, and
 * enters the device in a table. Later calls find it through DeviceCall, which holds the device's
 * call mutex while they work. Prepared headers go into a WaveQueue, where Deliver fills them for
 * recording and Pull empties them for playback; finished ones go back through the callback. A
 * device closes only once its queue is empty, so a reset comes first when buffers are still
 * waiting.
 */
#include "platform/win/WaveDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win::wave {

// ---- WaveQueue -------------------------------------------------------------------------------

WaveQueue::WaveQueue(Direction direction, const WAVEFORMATEX& format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD_PTR handle)
    : direction_(direction), format_(format), callback_(callback), instance_(instance), handle_(handle)
{
}

// The queue's methods call this with mutex_ released, because a callback may lead back into Add,
// which takes the same mutex. Without a callback the message is dropped.
void WaveQueue::Notify(UINT message, DWORD_PTR param1) const
{
    if (callback_ == 0) {
        return;
    }
    if (direction_ == Direction::In) {
        reinterpret_cast<WAVEINPROC>(callback_)(reinterpret_cast<HWAVEIN>(handle_), message, instance_, param1, 0);
    } else {
        reinterpret_cast<WAVEOUTPROC>(callback_)(reinterpret_cast<HWAVEOUT>(handle_), message, instance_, param1, 0);
    }
}

// Links the caller's header itself into the list, without a copy. The header and its data must
// stay in place until the queue gives them back.
MMRESULT WaveQueue::Add(WAVEHDR* header)
{
    std::lock_guard lock(mutex_);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    header->lpNext = nullptr;
    if (tail_ != nullptr) {
        tail_->lpNext = header;
    } else {
        head_ = header;
        // The offset belongs to the head buffer alone, so a new head starts at 0.
        headOffset_ = 0;
    }
    tail_ = header;
    return MMSYSERR_NOERROR;
}

bool WaveQueue::Empty() const
{
    std::lock_guard lock(mutex_);
    return head_ == nullptr;
}

// Room left for recording in all queued buffers: two of 1000 bytes, the first holding 300, give
// 1700.
std::size_t WaveQueue::SpaceBytes() const
{
    std::lock_guard lock(mutex_);
    std::size_t space = 0;
    for (const WAVEHDR* header = head_; header != nullptr; header = header->lpNext) {
        space += header->dwBufferLength - header->dwBytesRecorded;
    }
    return space;
}

// The caller holds mutex_ and has checked that head_ is not null. The header is unlinked and
// marked done before the callback sees it, so it can be queued again from then on.
WAVEHDR* WaveQueue::PopLocked()
{
    WAVEHDR* header = head_;
    head_ = header->lpNext;
    if (head_ == nullptr) {
        tail_ = nullptr;
    }
    header->lpNext = nullptr;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    headOffset_ = 0;
    return header;
}

// Spreads the data over as many buffers as it needs. With two buffers of 1000 bytes, 1500 bytes
// fill and return the first; the second keeps 500 and stays at the head for the next call. What
// finds no buffer is counted in lostBytes_ and dropped.
void WaveQueue::Deliver(const BYTE* data, std::size_t bytes)
{
    std::size_t taken = 0;
    while (taken < bytes) {
        WAVEHDR* done = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (head_ == nullptr) {
                lostBytes_ += bytes - taken;
                return;
            }
            WAVEHDR* header = head_;
            const std::size_t n =
                std::min<std::size_t>(bytes - taken, header->dwBufferLength - header->dwBytesRecorded);
            std::memcpy(header->lpData + header->dwBytesRecorded, data + taken, n);
            header->dwBytesRecorded += static_cast<DWORD>(n);
            taken += n;
            if (header->dwBytesRecorded == header->dwBufferLength) {
                done = PopLocked();
            }
        }
        // The lock is released by now, and the callback may change the queue, so each round reads
        // head_ afresh.
        if (done != nullptr) {
            Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(done));
        }
    }
}

// Always fills the whole of out, and returns how much of it is real sound. If 1000 bytes are
// wanted and 600 are queued, 600 are copied, 400 become silence and the result is 600. The
// position is kept in headOffset_ and carries over to the next call.
std::size_t WaveQueue::Pull(BYTE* out, std::size_t bytes)
{
    std::size_t filled = 0;
    while (filled < bytes) {
        WAVEHDR* done = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (head_ == nullptr) {
                break;
            }
            WAVEHDR* header = head_;
            const std::size_t n = std::min<std::size_t>(bytes - filled, header->dwBufferLength - headOffset_);
            std::memcpy(out + filled, header->lpData + headOffset_, n);
            headOffset_ += static_cast<DWORD>(n);
            filled += n;
            if (headOffset_ == header->dwBufferLength) {
                done = PopLocked();
            }
        }
        if (done != nullptr) {
            Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(done));
        }
    }
    // Unsigned 8-bit silence is the middle value.
    std::memset(out + filled, format_.wBitsPerSample == 8 ? 0x80 : 0, bytes - filled);
    return filled;
}

// Gives back queued buffers whether finished or not. For recording, dwBytesRecorded tells how much
// of each is filled.
void WaveQueue::ReturnAll()
{
    for (;;) {
        WAVEHDR* done = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (head_ == nullptr) {
                return;
            }
            done = PopLocked();
        }
        Notify(direction_ == Direction::In ? WIM_DATA : WOM_DONE, reinterpret_cast<DWORD_PTR>(done));
    }
}

// Gives back a recording buffer that has some data without waiting for it to fill; an untouched
// one stays queued. It serves recording only: playback leaves dwBytesRecorded at 0.
void WaveQueue::ReturnPartial()
{
    WAVEHDR* done = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (head_ == nullptr || head_->dwBytesRecorded == 0) {
            return;
        }
        done = PopLocked();
    }
    Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(done));
}

// ---- formats and the device table ------------------------------------------------------------

bool IsSupportedFormat(const WAVEFORMATEX* format)
{
    if (format == nullptr || format->wFormatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) {
        return false;
    }
    if (format->nChannels < 1 || format->nChannels > 8 || format->nSamplesPerSec == 0) {
        return false;
    }
    // The derived fields must agree exactly. 16-bit stereo at 44100 Hz needs a block of 2 * 16 / 8
    // = 4 bytes and 4 * 44100 = 176400 bytes per second.
    const DWORD blockAlign = format->nChannels * format->wBitsPerSample / 8u;
    return format->nBlockAlign == blockAlign && format->nAvgBytesPerSec == blockAlign * format->nSamplesPerSec;
}

UINT DeviceCount(Direction direction)
{
    const UINT system = SystemDevicesHidden() ? 0 : SystemDeviceCount(direction);
    // The larger number, not the sum, because fake and system devices share the same numbering;
    // DeviceName tries the fake one first.
    return std::max(system, FakeDeviceLimit(direction));
}

MMRESULT DeviceName(Direction direction, UINT deviceId, char (&name)[MAXPNAMELEN])
{
    std::string text;
    const bool found = FakeDeviceName(direction, deviceId, text) ||
                       (!SystemDevicesHidden() && SystemDeviceName(direction, deviceId, text));
    if (!found) {
        return MMSYSERR_BADDEVICEID;
    }
    // A long name is cut to leave room for the terminating zero.
    const std::size_t n = std::min(text.size(), sizeof name - 1);
    std::copy_n(text.data(), n, name);
    name[n] = '\0';
    return MMSYSERR_NOERROR;
}

MMRESULT OpenBackend(Direction direction, UINT deviceId, WaveQueue& queue, bool queryOnly,
                     std::unique_ptr<Backend>& backend)
{
    // The mapper prefers a fake device at number 0, so tests reach it through the default device.
    const UINT fakeId = deviceId == WAVE_MAPPER ? 0 : deviceId;
    MMRESULT result = MMSYSERR_NOERROR;
    // True means the fake side has answered for this number, and result holds its verdict, which
    // may be an error. Only false leads on to the system, which gets the original deviceId with
    // WAVE_MAPPER intact.
    if (OpenFakeBackend(direction, fakeId, queue, queryOnly, result, backend)) {
        return result;
    }
    if (SystemDevicesHidden()) {
        return MMSYSERR_BADDEVICEID;
    }
    return OpenSystemBackend(direction, deviceId, queue, queryOnly, backend);
}

// ---- handles -----------------------------------------------------------------------------------

namespace {

// One map for each direction, so an input handle is not found by an output call.
struct HandleTable {
    std::mutex mutex;
    DWORD_PTR next = 0x1000;
    std::map<DWORD_PTR, std::shared_ptr<OpenDevice>> open[2];
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

int Slot(Direction direction)
{
    return direction == Direction::In ? 0 : 1;
}

} // namespace

// The first value is 0x1010, and the counter only moves on, so a closed handle's number does not
// soon come to mean another device.
DWORD_PTR NextHandleValue()
{
    std::lock_guard lock(Handles().mutex);
    Handles().next += 0x10;
    return Handles().next;
}

void AddHandle(Direction direction, DWORD_PTR handle, std::shared_ptr<OpenDevice> device)
{
    std::lock_guard lock(Handles().mutex);
    Handles().open[Slot(direction)][handle] = std::move(device);
}

// The shared pointer keeps the device alive for the caller even if another thread removes the
// handle meanwhile.
std::shared_ptr<OpenDevice> FindHandle(Direction direction, DWORD_PTR handle)
{
    std::lock_guard lock(Handles().mutex);
    auto& open = Handles().open[Slot(direction)];
    const auto it = open.find(handle);
    return it == open.end() ? nullptr : it->second;
}

void RemoveHandle(Direction direction, DWORD_PTR handle)
{
    std::lock_guard lock(Handles().mutex);
    Handles().open[Slot(direction)].erase(handle);
}

DeviceCall::DeviceCall(Direction direction, DWORD_PTR handle) : device_(FindHandle(direction, handle))
{
    if (device_) {
        lock_ = std::unique_lock(device_->callMutex);
        // Another call may have closed the device while this one waited for the mutex. A missing
        // backend shows that, and the handle then counts as invalid. The unlock comes before the
        // reset, which may destroy the device together with its mutex.
        if (!device_->backend) {
            lock_.unlock();
            device_.reset();
        }
    }
}

// ---- calls on devices ----------------------------------------------------------------------------

namespace {

// The checks that open every call on a buffer header: a live handle, then a whole header.
MMRESULT CheckHeaderCall(const DeviceCall& device, const WAVEHDR* header, UINT size)
{
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    return header != nullptr && size >= sizeof(WAVEHDR) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

} // namespace

MMRESULT OpenDeviceHandle(Direction direction, DWORD_PTR* handle, UINT deviceId, const WAVEFORMATEX* format,
                          DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    const DWORD callbackType = flags & CALLBACK_TYPEMASK;
    const bool queryOnly = (flags & WAVE_FORMAT_QUERY) != 0;
    if (callbackType != CALLBACK_NULL && callbackType != CALLBACK_FUNCTION) {
        return MMSYSERR_INVALFLAG;
    }
    if (format == nullptr || (callbackType == CALLBACK_FUNCTION && callback == 0) ||
        (!queryOnly && handle == nullptr)) {
        return MMSYSERR_INVALPARAM;
    }
    if (!IsSupportedFormat(format)) {
        return WAVERR_BADFORMAT;
    }
    // The number is drawn before the device exists because the queue passes it to every callback.
    const DWORD_PTR value = NextHandleValue();
    auto device = std::make_shared<OpenDevice>(direction, *format, callbackType == CALLBACK_FUNCTION ? callback : 0,
                                               instance, value);
    const MMRESULT result = OpenBackend(direction, deviceId, device->queue, queryOnly, device->backend);
    // A query ends here with the backend's verdict; the device is dropped without entering the
    // table.
    if (result != MMSYSERR_NOERROR || queryOnly) {
        return result;
    }
    AddHandle(direction, value, device);
    *handle = value;
    // The table and the caller's variable are set first, so the callback can already use the
    // handle.
    device->queue.Notify(direction == Direction::In ? WIM_OPEN : WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT PrepareHeader(Direction direction, DWORD_PTR handle, WAVEHDR* header, UINT size)
{
    DeviceCall device(direction, handle);
    if (const MMRESULT checked = CheckHeaderCall(device, header, size); checked != MMSYSERR_NOERROR) {
        return checked;
    }
    if (header->lpData == nullptr || header->dwBufferLength == 0) {
        return MMSYSERR_INVALPARAM;
    }
    // Preparing twice succeeds without asking the backend again.
    if ((header->dwFlags & WHDR_PREPARED) != 0) {
        return MMSYSERR_NOERROR;
    }
    const MMRESULT result = device->backend->PrepareResult();
    if (result == MMSYSERR_NOERROR) {
        header->dwFlags |= WHDR_PREPARED;
    }
    return result;
}

MMRESULT UnprepareHeader(Direction direction, DWORD_PTR handle, WAVEHDR* header, UINT size)
{
    DeviceCall device(direction, handle);
    if (const MMRESULT checked = CheckHeaderCall(device, header, size); checked != MMSYSERR_NOERROR) {
        return checked;
    }
    // The queue still links to this header, so it cannot be released yet.
    if ((header->dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Everything that can refuse comes before Add, so a header that gets an error here has not been
// queued by this call.
MMRESULT QueueHeader(Direction direction, DWORD_PTR handle, WAVEHDR* header, UINT size)
{
    DeviceCall device(direction, handle);
    if (const MMRESULT checked = CheckHeaderCall(device, header, size); checked != MMSYSERR_NOERROR) {
        return checked;
    }
    if ((header->dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    if ((header->dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    MMRESULT result = device->backend->QueueResult();
    // Output plays from the first buffer written on, as a wave-out device does.
    if (result == MMSYSERR_NOERROR && direction == Direction::Out) {
        result = device->backend->Start();
    }
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    device->queue.Add(header);
    // Comes after Add, so that the backend finds the new header in the queue.
    device->backend->Kick();
    return MMSYSERR_NOERROR;
}

MMRESULT ResetDevice(Direction direction, DWORD_PTR handle)
{
    DeviceCall device(direction, handle);
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    // The backend is halted before its buffers are taken away.
    device->backend->Halt();
    device->started = false;
    device->queue.ReturnAll();
    return MMSYSERR_NOERROR;
}

MMRESULT CloseDeviceHandle(Direction direction, DWORD_PTR handle)
{
    DeviceCall device(direction, handle);
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    // A partly used buffer counts too, since it stays at the head until it is finished.
    if (!device->queue.Empty()) {
        return WAVERR_STILLPLAYING;
    }
    if (direction == Direction::Out) {
        device->backend->Drain();
    }
    device->backend.reset(); // stream or thread ends here: no callback after the close
    // The table lets go of the device, but this call's own reference keeps the queue alive for the
    // closing message.
    RemoveHandle(direction, handle);
    device->queue.Notify(direction == Direction::In ? WIM_CLOSE : WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

} // namespace win::wave
