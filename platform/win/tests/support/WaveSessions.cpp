/*
 * Runs winmm capture and playback for tests, with buffers that circulate between the device and a
 * worker thread. The device's callback puts a returned header into returned_ under mutex_ and
 * signals cv_; the worker takes it out and either keeps its samples and queues it again, or fills
 * it with the next samples and writes it. outstanding_ counts the buffers given to the device that
 * the worker has not yet taken back. Closing first keeps new buffers from going out, then waits
 * for the pending ones, joins the worker, unprepares the headers and closes the device.
 */
#include "platform/win/tests/support/WaveSessions.h"

#include <algorithm>
#include <cstring>

namespace wintest {

using namespace std::chrono_literals;
using namespace win;

WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    // Bytes per frame, from which the byte rate follows: 2 channels of 16 bits give 4, and at
    // 44100 Hz 176400 bytes per second.
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

namespace {

// The samples of `bytes` recorded bytes in the given format, as signed 16-bit values.
void AppendSamples(const char* data, std::size_t bytes, WORD bits, std::vector<std::int16_t>& out)
{
    if (bits == 8) {
        for (std::size_t i = 0; i < bytes; ++i) {
            // 8-bit PCM is unsigned with its middle at 128, so 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            out.push_back(static_cast<std::int16_t>((static_cast<unsigned char>(data[i]) - 128) * 256));
        }
        return;
    }
    // An odd last byte is ignored. memcpy avoids reading a 16-bit value through a pointer that may
    // not be aligned for it.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        std::int16_t v;
        std::memcpy(&v, data + i, 2);
        out.push_back(v);
    }
}

} // namespace

namespace detail {

// The end both sessions share: waits until every buffer is back, ends the worker, unprepares the
// headers and closes the device; false when a step fails.
template <class Session, class Handle>
bool FinishSession(Session& session, Handle& handle, MMRESULT (*unprepare)(Handle, WAVEHDR*, UINT),
                   MMRESULT (*close)(Handle))
{
    bool ok = true;
    {
        std::unique_lock lock(session.mutex_);
        // The worker must still be running here, since it is what lowers outstanding_. After 5 s
        // the shutdown goes on regardless and the result is false.
        ok = session.cv_.wait_for(lock, 5s, [&] { return session.outstanding_ == 0; });
        session.quit_ = true;
        session.cv_.notify_all();
    }
    session.worker_.join();
    for (WAVEHDR& header : session.headers_) {
        // The call stands before `&& ok`, so an earlier failure does not skip the remaining
        // headers; the close below does the same.
        ok = unprepare(handle, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR && ok;
    }
    ok = close(handle) == MMSYSERR_NOERROR && ok;
    // handle refers to the session's own member, so a later Close finds null and does not repeat
    // the shutdown.
    handle = nullptr;
    return ok;
}

} // namespace detail

// ---- Capture -----------------------------------------------------------------------------------------

Capture::Capture(UINT device, const WAVEFORMATEX& format, std::size_t frames, std::size_t buffers)
    : bits_(format.wBitsPerSample), memory_(buffers, std::vector<char>(frames * format.nBlockAlign)), headers_(buffers),
      caller_(std::this_thread::get_id())
{
    // The device gets `this` as callback data, so the object must stay at its address until Close.
    openResult_ = waveInOpen(&handle_, device, &format, reinterpret_cast<DWORD_PTR>(&Capture::Callback),
                             reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (openResult_ != MMSYSERR_NOERROR) {
        return;
    }
    for (std::size_t i = 0; i < buffers; ++i) {
        // memory_ is not resized after this, so the pointers in the headers stay valid for the
        // whole session.
        headers_[i].lpData = memory_[i].data();
        headers_[i].dwBufferLength = static_cast<DWORD>(memory_[i].size());
        if (waveInPrepareHeader(handle_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(handle_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            // Recorded while the loop goes on with the other headers; Close then returns false.
            openResult_ = MMSYSERR_ERROR;
        }
    }
    // Set without the lock because the worker does not exist yet and Callback does not touch this
    // count.
    outstanding_ = buffers;
    worker_ = std::thread([this] { Requeue(); });
}

Capture::~Capture()
{
    Close();
}

MMRESULT Capture::Start()
{
    return waveInStart(handle_);
}

void Capture::Callback(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    // Opening and closing the device also send messages here, and those carry no buffer.
    if (message != WIM_DATA) {
        return;
    }
    auto* self = reinterpret_cast<Capture*>(instance);
    std::lock_guard lock(self->mutex_);
    // Checked until Close sets closing_, so that buffers handed back during the shutdown calls do
    // not count against the device.
    if (!self->closing_ && std::this_thread::get_id() == self->caller_) {
        self->offThread_ = false;
    }
    self->returned_.push_back(reinterpret_cast<WAVEHDR*>(param1));
    self->cv_.notify_all();
}

void Capture::Requeue()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || !returned_.empty(); });
        // Tested before returned_, so on quitting the headers still in the queue are left alone.
        if (quit_) {
            return;
        }
        WAVEHDR* header = returned_.front();
        returned_.pop_front();
        // Copied before the buffer goes back, since the device will write over it. dwBytesRecorded
        // may be less than the buffer's size when recording stops partway.
        AppendSamples(header->lpData, header->dwBytesRecorded, bits_, samples_);
        ++buffers_;
        --outstanding_;
        // Queued outside the lock, since the device calls Callback under its own lock; Close waits
        // for a queueing under way, so that once it has set closing_ no buffer goes back.
        if (!closing_) {
            ++queueing_;
            lock.unlock();
            const bool queued = waveInAddBuffer(handle_, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
            lock.lock();
            --queueing_;
            // With 4 buffers the count goes to 3 above and back to 4 here. Once closing_ is set
            // this step is skipped, and the count runs down to the 0 that FinishSession waits for.
            outstanding_ += queued ? 1 : 0;
        }
        cv_.notify_all();
    }
}

// Counts buffers since the session began, not since this call, so it returns at once when enough
// have already arrived.
bool Capture::WaitBuffers(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return buffers_ >= count; });
}

std::size_t Capture::Buffers() const
{
    std::lock_guard lock(mutex_);
    return buffers_;
}

std::vector<std::int16_t> Capture::Samples() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, because the worker may be growing the vector at the same
    // time.
    return samples_;
}

bool Capture::CallbacksOffCallerThread() const
{
    std::lock_guard lock(mutex_);
    return offThread_;
}

bool Capture::Close()
{
    if (handle_ == nullptr) {
        return openResult_ == MMSYSERR_NOERROR;
    }
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        cv_.wait(lock, [this] { return queueing_ == 0; });
    }
    bool ok = waveInStop(handle_) == MMSYSERR_NOERROR;
    // Reset hands back the buffers still queued, which lets outstanding_ reach 0. It has to come
    // after closing_ is set, or the worker would queue them again.
    ok = waveInReset(handle_) == MMSYSERR_NOERROR && ok;
    ok = detail::FinishSession(*this, handle_, &waveInUnprepareHeader, &waveInClose) && ok;
    return ok && openResult_ == MMSYSERR_NOERROR;
}

// ---- Playback ----------------------------------------------------------------------------------------

Playback::Playback(UINT device, const WAVEFORMATEX& format, std::vector<std::int16_t> samples, std::size_t frames,
                   std::size_t buffers)
    : format_(format), samples_(std::move(samples)), memory_(buffers, std::vector<char>(frames * format.nBlockAlign)),
      headers_(buffers)
{
    openResult_ = waveOutOpen(&handle_, device, &format, reinterpret_cast<DWORD_PTR>(&Playback::Callback),
                              reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (openResult_ != MMSYSERR_NOERROR) {
        return;
    }
    for (std::size_t i = 0; i < buffers; ++i) {
        headers_[i].lpData = memory_[i].data();
        headers_[i].dwBufferLength = static_cast<DWORD>(memory_[i].size());
        if (waveOutPrepareHeader(handle_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            openResult_ = MMSYSERR_ERROR;
        }
    }
    {
        // The first buffers are written before the worker exists. One that finishes early waits in
        // returned_ until Refill starts. With few samples, some headers are not written at all.
        std::unique_lock lock(mutex_);
        for (WAVEHDR& header : headers_) {
            WriteNext(header, lock);
        }
    }
    worker_ = std::thread([this] { Refill(); });
}

Playback::~Playback()
{
    // Resets the device, so destruction does not wait for the rest of the sound to play.
    Close(true);
}

void Playback::Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (message != WOM_DONE) {
        return;
    }
    auto* self = reinterpret_cast<Playback*>(instance);
    std::lock_guard lock(self->mutex_);
    self->returned_.push_back(reinterpret_cast<WAVEHDR*>(param1));
    self->cv_.notify_all();
}

// Fills the header with the next samples and writes it; false when nothing is left. Runs under
// mutex_ (held in `lock`), which it lets go while it writes: the device calls Callback under its
// own lock. Close waits for a write under way.
bool Playback::WriteNext(WAVEHDR& header, std::unique_lock<std::mutex>& lock)
{
    const std::size_t channels = format_.nChannels;
    // Whole frames, up to one buffer: 1000 frames with room for 441 go out as 441, 441 and 118,
    // after which frames is 0. memory_[0] requires at least one buffer.
    const std::size_t frames = std::min(memory_[0].size() / format_.nBlockAlign, (samples_.size() - next_) / channels);
    if (frames == 0 || quit_) {
        return false;
    }
    char* out = header.lpData;
    for (std::size_t i = 0; i < frames * channels; ++i, ++next_) {
        // The reverse of the 8-bit reading above: -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255.
        if (format_.wBitsPerSample == 8) {
            *out++ = static_cast<char>((samples_[next_] >> 8) + 128);
        } else {
            std::memcpy(out, &samples_[next_], 2);
            out += 2;
        }
    }
    // Shortened for the last part, so that old data at the end of the buffer is not played: 118
    // mono 16-bit frames make 236 bytes.
    header.dwBufferLength = static_cast<DWORD>(frames * format_.nBlockAlign);
    ++writing_;
    lock.unlock();
    const bool written = waveOutWrite(handle_, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    lock.lock();
    --writing_;
    // The lock is still held, so a woken waiter sees failed_ or outstanding_ already updated.
    cv_.notify_all();
    if (!written) {
        failed_ = true;
        return false;
    }
    ++outstanding_;
    return true;
}

void Playback::Refill()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || !returned_.empty(); });
        if (quit_) {
            return;
        }
        WAVEHDR* header = returned_.front();
        returned_.pop_front();
        ++done_;
        --outstanding_;
        // The result is not needed: when nothing was written, the header simply stays out of
        // circulation and outstanding_ keeps its lower value.
        WriteNext(*header, lock);
        cv_.notify_all();
    }
}

bool Playback::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // A failed write ends the wait early, and the result is then false just as on a timeout.
    return cv_.wait_for(lock, timeout, [this] { return failed_ || (next_ >= samples_.size() && outstanding_ == 0); }) &&
           !failed_;
}

std::size_t Playback::BuffersDone() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

bool Playback::Close(bool reset)
{
    if (handle_ == nullptr) {
        return openResult_ == MMSYSERR_NOERROR;
    }
    {
        std::unique_lock lock(mutex_);
        next_ = samples_.size(); // nothing more is written
        cv_.wait(lock, [this] { return writing_ == 0; });
    }
    // Without a reset, the buffers already written play on, within the 5 s that FinishSession
    // allows; with it, they come back at once.
    bool ok = !reset || waveOutReset(handle_) == MMSYSERR_NOERROR;
    ok = detail::FinishSession(*this, handle_, &waveOutUnprepareHeader, &waveOutClose) && ok;
    return ok && openResult_ == MMSYSERR_NOERROR && !failed_;
}

} // namespace wintest
