#pragma once
// The application side of the wave road, as a program drives it: a capture that keeps its buffers
// circulating (each returned buffer is read and queued again on a thread of its own, the test's
// "UI thread"), and a playback that refills each buffer the device gives back.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/WaveIn.h"
#include "platform/win/WaveOut.h"

namespace wintest {

namespace detail {
template <class Session, class Handle>
bool FinishSession(Session& session, Handle& handle, win::MMRESULT (*unprepare)(Handle, win::WAVEHDR*, win::UINT),
                   win::MMRESULT (*close)(Handle));
} // namespace detail

win::WAVEFORMATEX PcmFormat(win::WORD channels, win::DWORD rate = 11025, win::WORD bits = 16);

class Capture {
public:
    // Opens the device and queues `buffers` buffers of `frames` frames; Start begins recording.
    Capture(win::UINT device, const win::WAVEFORMATEX& format, std::size_t frames = 2048, std::size_t buffers = 16);
    ~Capture();

    win::MMRESULT OpenResult() const { return openResult_; }
    win::MMRESULT Start();
    // Waits until `count` buffers came back in all; false on timeout.
    bool WaitBuffers(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t Buffers() const;
    // Everything recorded so far, interleaved, in order.
    std::vector<std::int16_t> Samples() const;
    // Stops, resets and closes as a program does; every call's result must be 0, and every buffer
    // must have come back. False otherwise.
    bool Close();
    bool CallbacksOffCallerThread() const;

private:
    template <class S, class H>
    friend bool detail::FinishSession(S&, H&, win::MMRESULT (*)(H, win::WAVEHDR*, win::UINT), win::MMRESULT (*)(H));
    static void Callback(win::HWAVEIN, win::UINT message, win::DWORD_PTR instance, win::DWORD_PTR param1,
                         win::DWORD_PTR);
    void Requeue();

    win::HWAVEIN handle_ = nullptr;
    win::MMRESULT openResult_;
    win::WORD bits_;
    std::vector<std::vector<char>> memory_;
    std::vector<win::WAVEHDR> headers_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<win::WAVEHDR*> returned_;
    std::vector<std::int16_t> samples_;
    std::size_t buffers_ = 0;
    std::size_t outstanding_ = 0; // buffers at the device
    bool closing_ = false;
    int queueing_ = 0; // waveInAddBuffer calls under way
    bool quit_ = false;
    bool offThread_ = true;
    std::thread::id caller_;
    std::thread worker_;
};

class Playback {
public:
    // Opens the device with `buffers` buffers of `frames` frames and plays `samples` (interleaved)
    // through them, refilling each buffer as it comes back.
    Playback(win::UINT device, const win::WAVEFORMATEX& format, std::vector<std::int16_t> samples,
             std::size_t frames = 2048, std::size_t buffers = 4);
    ~Playback();

    win::MMRESULT OpenResult() const { return openResult_; }
    // Waits until every sample was written and every buffer came back; false on timeout.
    bool WaitDone(std::chrono::milliseconds timeout);
    // Closes (after a reset when `reset`); true when every call's result was 0.
    bool Close(bool reset);
    std::size_t BuffersDone() const;

private:
    template <class S, class H>
    friend bool detail::FinishSession(S&, H&, win::MMRESULT (*)(H, win::WAVEHDR*, win::UINT), win::MMRESULT (*)(H));
    static void Callback(win::HWAVEOUT, win::UINT message, win::DWORD_PTR instance, win::DWORD_PTR param1,
                         win::DWORD_PTR);
    void Refill();
    bool WriteNext(win::WAVEHDR& header, std::unique_lock<std::mutex>& lock);

    win::HWAVEOUT handle_ = nullptr;
    win::MMRESULT openResult_;
    win::WAVEFORMATEX format_;
    std::vector<std::int16_t> samples_;
    std::size_t next_ = 0;
    std::vector<std::vector<char>> memory_;
    std::vector<win::WAVEHDR> headers_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<win::WAVEHDR*> returned_;
    std::size_t done_ = 0;
    std::size_t outstanding_ = 0;
    int writing_ = 0; // waveOutWrite calls under way
    bool quit_ = false;
    bool failed_ = false;
    std::thread worker_;
};

} // namespace wintest
