// Wave-out with fake playback devices: buffers played in order and in real time, reset, results.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/win/WaveFake.h"
#include "platform/win/WaveOut.h"
#include "platform/win/tests/support/PulseServer.h"
#include "platform/win/tests/support/WaveSessions.h"

namespace {

using namespace std::chrono_literals;
using namespace win;
using wintest::PcmFormat;
using wintest::Playback;

// As for wave-in, the fakes are the only devices seen during a test, and the teardown restores the
// process-wide state for the next one.
class WaveOutFake : public ::testing::Test {
protected:
    void SetUp() override { HideSystemWaveDevices(true); }
    void TearDown() override
    {
        ClearFakeWaveDevices();
        HideSystemWaveDevices(false);
    }
};

struct PlayCase {
    const char* name;
    WORD channels;
    WORD bits;
    // Pace as a multiple of real time; 8.0 plays the 30000 frames in about 0.34 s instead of 2.7
    // s.
    double speed;
};

void PrintTo(const PlayCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveOutPlay : public WaveOutFake, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(WaveOutPlay, PlaysEveryWrittenSampleInOrder)
{
    const PlayCase& c = GetParam();
    auto device = std::make_shared<FakeWaveOut>(c.speed);
    RegisterFakeWaveOut(0, device);
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 30000 * c.channels; ++i) { // not a whole number of buffers
        // Clearing the low byte lets the same samples pass through the 8-bit case unchanged: i =
        // 100 gives 3700 (0x0E74), stored as 0x0E00. Without it the exact comparison with Played()
        // could not hold there.
        samples.push_back(static_cast<std::int16_t>((i * 37) & 0x7F00));
    }
    Playback playback(WAVE_MAPPER, PcmFormat(c.channels, 11025, c.bits), samples, 2048, 4);
    ASSERT_EQ(playback.OpenResult(), MMSYSERR_NOERROR);
    ASSERT_TRUE(playback.WaitDone(30s));
    // False lets what is queued play out; true would reset and cut it off.
    ASSERT_TRUE(playback.Close(false));
    EXPECT_EQ(device->Played(), samples);
    // 14 full buffers hold 28672 frames and the fifteenth the remaining 1328. As Played() equals
    // the input exactly, that short buffer must not be padded.
    EXPECT_EQ(playback.BuffersDone(), 15u); // 30000 frames in 2048-frame buffers
    EXPECT_FALSE(device->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveOutPlay,
                         ::testing::Values(PlayCase{"Mono16", 1, 16, 8.0}, PlayCase{"Stereo16", 2, 16, 8.0},
                                           PlayCase{"Mono8", 1, 8, 8.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveOutFake, PlaysInRealTime)
{
    RegisterFakeWaveOut(0, std::make_shared<FakeWaveOut>());
    const auto start = std::chrono::steady_clock::now();
    Playback playback(0, PcmFormat(1), wintest::MakeTone(440, 1000, 1.0, 11025), 2048, 4);
    ASSERT_TRUE(playback.WaitDone(10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Buffers handed back on writing, instead of after playing, would finish far below this bound
    // for a tone of one second.
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 2.0);
    ASSERT_TRUE(playback.Close(false));
}

class WaveOutCalls : public WaveOutFake {
protected:
    // Reaches the test object through the instance value given to Open. It may be called from
    // another thread, so it does no more than count in atomics.
    static void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
    {
        auto* self = reinterpret_cast<WaveOutCalls*>(instance);
        if (message == WOM_OPEN) {
            ++self->opens_;
        } else if (message == WOM_CLOSE) {
            ++self->closes_;
        } else if (message == WOM_DONE) {
            ++self->done_;
        }
    }

    MMRESULT Open(UINT device)
    {
        const WAVEFORMATEX format = PcmFormat(1);
        return waveOutOpen(&handle_, device, &format, reinterpret_cast<DWORD_PTR>(&WaveOutCalls::Callback),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    }

    // Fills buffer i with the byte i + 1, so a played sample names its buffer: the third one gives
    // 0x0303. Call it with an open handle and nothing queued, because it rewrites headers and
    // memory.
    void Prepare(std::size_t bytes)
    {
        for (std::size_t i = 0; i < 4; ++i) {
            memory_[i].assign(bytes, static_cast<char>(i + 1));
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = memory_[i].data();
            headers_[i].dwBufferLength = static_cast<DWORD>(bytes);
            ASSERT_EQ(waveOutPrepareHeader(handle_, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }

    HWAVEOUT handle_ = nullptr;
    std::vector<char> memory_[4];
    WAVEHDR headers_[4];
    std::atomic<int> opens_{0};
    std::atomic<int> closes_{0};
    std::atomic<int> done_{0};
};

TEST_F(WaveOutCalls, ResetStopsPlayingAndReturnsEveryBufferBeforeItReturns)
{
    auto device = std::make_shared<FakeWaveOut>();
    RegisterFakeWaveOut(0, device);
    ASSERT_EQ(Open(0), MMSYSERR_NOERROR);
    EXPECT_EQ(opens_, 1);
    Prepare(4096); // 186 ms each
    WAVEHDR unprepared;
    unprepared.lpData = memory_[0].data();
    // Two bytes are one whole 16-bit mono sample, so the length gives no reason to refuse; the
    // lack of preparation does.
    unprepared.dwBufferLength = 2;
    EXPECT_EQ(waveOutWrite(handle_, &unprepared, sizeof unprepared), WAVERR_UNPREPARED);
    for (WAVEHDR& header : headers_) {
        ASSERT_EQ(waveOutWrite(handle_, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // The last header is used because it waits behind three others, about 560 ms of sound, and so
    // is still queued during these three refusals.
    EXPECT_EQ(waveOutWrite(handle_, &headers_[3], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(handle_, &headers_[3], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(handle_), WAVERR_STILLPLAYING);
    for (int i = 0; i < 2000 && done_ < 1; ++i) {
        std::this_thread::sleep_for(5ms); // the first buffer plays
    }
    EXPECT_GE(done_, 1);
    // Some buffers must still be out, or the reset would have nothing to cut short.
    EXPECT_LT(done_, 4);
    ASSERT_EQ(waveOutReset(handle_), MMSYSERR_NOERROR);
    // Read without waiting: the reset has to deliver the remaining WOM_DONE messages before it
    // returns.
    EXPECT_EQ(done_, 4);
    const std::size_t played = device->PlayedCount();
    EXPECT_LT(played, 4u * 2048u) << "the reset stopped the playing";
    for (WAVEHDR& header : headers_) {
        EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
        ASSERT_EQ(waveOutUnprepareHeader(handle_, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    std::this_thread::sleep_for(100ms);
    // An unchanged count 100 ms later shows that the device has really halted and not just given
    // up its buffers.
    EXPECT_EQ(device->PlayedCount(), played);
    ASSERT_EQ(waveOutClose(handle_), MMSYSERR_NOERROR);
    EXPECT_EQ(closes_, 1);
    // The header is unprepared by now as well, but the closed handle is what must be reported.
    EXPECT_EQ(waveOutWrite(handle_, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutCalls, PlaysAgainAfterAResetAndAfterRunningDry)
{
    auto device = std::make_shared<FakeWaveOut>(4.0);
    RegisterFakeWaveOut(0, device);
    ASSERT_EQ(Open(0), MMSYSERR_NOERROR);
    Prepare(512);
    ASSERT_EQ(waveOutWrite(handle_, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutReset(handle_), MMSYSERR_NOERROR);
    // The base for the later counts. The reset has returned its buffer by now, whether or not it
    // was played, so the number no longer moves.
    const int afterReset = done_;
    ASSERT_EQ(waveOutWrite(handle_, &headers_[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // Waits up to 1 s; the 256 samples of a 512-byte buffer last about 6 ms at speed 4.0.
    for (int i = 0; i < 200 && done_ < afterReset + 1; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(100ms); // nothing queued: the device runs dry
    ASSERT_EQ(waveOutWrite(handle_, &headers_[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    for (int i = 0; i < 200 && done_ < afterReset + 2; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(done_, afterReset + 2);
    const std::vector<std::int16_t> played = device->Played();
    // Two buffers of 256 samples were written after the reset. The one before it may have been
    // played in part, so the total is a lower bound.
    ASSERT_GE(played.size(), 512u);
    EXPECT_EQ(played.back(), 0x0303) << "the last buffer written was played";
    ASSERT_EQ(waveOutClose(handle_), MMSYSERR_NOERROR);
}

TEST_F(WaveOutCalls, DevicesAndFaults)
{
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(Open(WAVE_MAPPER), MMSYSERR_BADDEVICEID);
    FakeWaveFaults faults;
    faults.queue = MMSYSERR_NOMEM;
    // The first two writes succeed and the third meets the fault.
    faults.queueOkCount = 2;
    auto device = std::make_shared<FakeWaveOut>(1.0, faults);
    RegisterFakeWaveOut(1, device);
    EXPECT_EQ(waveOutGetNumDevs(), 2u);
    EXPECT_EQ(Open(0), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(Open(1), MMSYSERR_NOERROR);
    Prepare(64);
    EXPECT_EQ(waveOutWrite(handle_, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(handle_, &headers_[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(handle_, &headers_[2], sizeof(WAVEHDR)), MMSYSERR_NOMEM);
    EXPECT_EQ(headers_[2].dwFlags, WHDR_PREPARED) << "a refused buffer is not queued";
    // The two accepted buffers are still queued, and the close would be refused until they are
    // back.
    ASSERT_EQ(waveOutReset(handle_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(handle_), MMSYSERR_NOERROR);

    // Starts from a blank set so that the queue fault does not carry over. The device stays
    // registered, and SetFaults takes effect from the next open.
    faults = FakeWaveFaults{};
    faults.open = WAVERR_BADFORMAT;
    device->SetFaults(faults);
    EXPECT_EQ(Open(1), WAVERR_BADFORMAT);
    faults.open = MMSYSERR_NOERROR;
    faults.prepare = MMSYSERR_NOMEM;
    device->SetFaults(faults);
    ASSERT_EQ(Open(1), MMSYSERR_NOERROR);
    WAVEHDR header;
    char data[8];
    header.lpData = data;
    header.dwBufferLength = sizeof data;
    EXPECT_EQ(waveOutPrepareHeader(handle_, &header, sizeof header), MMSYSERR_NOMEM);
    // A failed prepare must not mark the header, or a later write could take it for a prepared
    // one.
    EXPECT_EQ(header.dwFlags, 0u);
    ASSERT_EQ(waveOutClose(handle_), MMSYSERR_NOERROR);
}

} // namespace
