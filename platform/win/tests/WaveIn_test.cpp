// Wave-in with fake capture devices: the buffer road, stop and reset, the result codes.
#include <gtest/gtest.h>

#include <ostream>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "platform/win/WaveFake.h"
#include "platform/win/WaveIn.h"
#include "platform/win/tests/support/WaveSessions.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace win;
using wintest::Capture;
using wintest::PcmFormat;

// Frame f carries f (mod 2^15) on channel 0 and -f on channel 1, so order and loss show.
FakeSignal Counter()
{
    // The value climbs from 0 to 32767 and starts again at frame 32768, so a dropped 2048-frame
    // buffer shows as a jump of 2048. Keeping it non-negative lets its negative fit in 16 bits as
    // well.
    return FakeGenerator([](std::uint64_t frame, unsigned channel) {
        const auto v = static_cast<std::int16_t>(frame & 0x7FFF);
        return static_cast<std::int16_t>(channel == 0 ? v : -v);
    });
}

// Polls `condition` for up to 10 s.
template <class Condition> bool WaitFor(Condition condition)
{
    // 2000 rounds of 5 ms make the 10 s. The loop can end by running out, so the condition is
    // asked once more below; it must bear being called repeatedly.
    for (int i = 0; i < 2000 && !condition(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Hiding the system's devices leaves the fakes as the only ones counted and opened, so device
// numbers do not depend on the machine. Both settings outlast a single test, which is why the
// teardown undoes them.
class WaveInFake : public ::testing::Test {
protected:
    void SetUp() override { HideSystemWaveDevices(true); }
    void TearDown() override
    {
        ClearFakeWaveDevices();
        HideSystemWaveDevices(false);
    }
};

struct RoadCase {
    const char* name;
    WORD channels;
    WORD bits;
    // Pace as a multiple of real time: 8.0 delivers 88200 frames a second at 11025 Hz, and 0.0
    // does not pace by the clock.
    double speed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveInRoad : public WaveInFake, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(WaveInRoad, BuffersCirculateInOrderWithoutLoss)
{
    const RoadCase& c = GetParam();
    // The test keeps its own share of the device so that it can still ask about lost frames and
    // the last format once the capture is gone.
    auto device = std::make_shared<FakeWaveIn>(Counter(), c.speed);
    RegisterFakeWaveIn(0, device);
    const std::size_t frames = 2048;
    {
        Capture capture(WAVE_MAPPER, PcmFormat(c.channels, 11025, c.bits), frames, 16);
        ASSERT_EQ(capture.OpenResult(), MMSYSERR_NOERROR);
        EXPECT_TRUE(device->IsOpen());
        ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
        // 40 buffers of 2048 frames are 81920 frames, so the counter also wraps twice, at frames
        // 32768 and 65536.
        ASSERT_TRUE(capture.WaitBuffers(40, 30s)); // every one of the 16 buffers went round more than twice
        EXPECT_TRUE(capture.CallbacksOffCallerThread());
        ASSERT_TRUE(capture.Close());
        const std::vector<std::int16_t> samples = capture.Samples();
        ASSERT_GE(samples.size(), 40 * frames * c.channels);
        for (std::size_t f = 0; f < samples.size() / c.channels; ++f) {
            const auto expected = static_cast<std::int16_t>(f & 0x7FFF);
            // 8-bit keeps the top byte only.
            const std::int16_t mask = c.bits == 8 ? static_cast<std::int16_t>(0xFF00) : static_cast<std::int16_t>(-1);
            // With 8 bits, frame 300 (0x012C) is compared as 0x0100, so a shift shows only where
            // the top byte changes; with 16 bits the mask is all ones and each frame is told from
            // its neighbours.
            ASSERT_EQ(samples[f * c.channels] & mask, expected & mask) << "frame " << f;
            if (c.channels == 2) {
                ASSERT_EQ(samples[f * 2 + 1] & mask, static_cast<std::int16_t>(-expected) & mask) << "frame " << f;
            }
        }
    }
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->FramesLost(), 0u);
    EXPECT_EQ(device->LastFormat().nChannels, c.channels);
}

// At speed 8.0 the 81920 frames take about 0.93 s instead of 7.4 s. The last argument turns the
// case name into the test name, so names must be unique and hold only characters GoogleTest
// accepts.
INSTANTIATE_TEST_SUITE_P(Formats, WaveInRoad,
                         ::testing::Values(RoadCase{"Mono16", 1, 16, 8.0}, RoadCase{"Stereo16", 2, 16, 8.0},
                                           RoadCase{"Mono8", 1, 8, 8.0}, RoadCase{"Unpaced", 2, 16, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveInFake, RealTimeDeviceDeliversAtItsRate)
{
    RegisterFakeWaveIn(0, std::make_shared<FakeWaveIn>(FakeTone(500, 1000)));
    Capture capture(0, PcmFormat(1), 1024, 16);
    ASSERT_EQ(capture.OpenResult(), MMSYSERR_NOERROR);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(capture.WaitBuffers(11, 10s)); // 11 × 1024 frames: about 1.02 s
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound catches a device that hands out data faster than its clock; the upper one
    // leaves room for scheduling delays.
    EXPECT_GT(seconds, 0.95);
    EXPECT_LT(seconds, 2.0);
    ASSERT_TRUE(capture.Close());
}

// The raw calls, as a program makes them.
class WaveInCalls : public WaveInFake {
protected:
    // Static because waveInOpen takes a plain function address; the object travels as the instance
    // value that Open passes. It may run on another thread than the test, hence the atomic
    // members.
    static void Callback(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        auto* self = reinterpret_cast<WaveInCalls*>(instance);
        if (message == WIM_OPEN) {
            ++self->opens_;
        } else if (message == WIM_CLOSE) {
            ++self->closes_;
        } else if (message == WIM_DATA) {
            // The count rises before last_ is stored, so last_ should be read after the call that
            // returned the buffer has come back, as the stop test does, and not merely after
            // seeing the count change.
            ++self->data_;
            self->last_ = reinterpret_cast<WAVEHDR*>(param1);
        }
    }

    // A successful open replaces handle_, so a test that holds two devices open must put the first
    // handle aside before the second open or it cannot close it.
    MMRESULT Open(UINT device, WORD channels = 1)
    {
        const WAVEFORMATEX format = PcmFormat(channels);
        return waveInOpen(&handle_, device, &format, reinterpret_cast<DWORD_PTR>(&WaveInCalls::Callback),
                          reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    }

    // Needs an open handle, and no header may still be queued, because both the headers and the
    // memory they point to are overwritten. An ASSERT in here leaves only this helper, not the
    // test that called it.
    void PrepareAll(std::size_t bytes)
    {
        for (std::size_t i = 0; i < 4; ++i) {
            memory_[i].assign(bytes, 0);
            // Clears flags left from earlier use; the check below wants WHDR_PREPARED and no other
            // bit.
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = memory_[i].data();
            headers_[i].dwBufferLength = static_cast<DWORD>(bytes);
            ASSERT_EQ(waveInPrepareHeader(handle_, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            EXPECT_EQ(headers_[i].dwFlags, WHDR_PREPARED);
        }
    }

    HWAVEIN handle_ = nullptr;
    // The headers point into these vectors, so they must not be resized while a buffer is queued.
    std::vector<char> memory_[4];
    WAVEHDR headers_[4];
    std::atomic<int> opens_{0};
    std::atomic<int> closes_{0};
    std::atomic<int> data_{0};
    std::atomic<WAVEHDR*> last_{nullptr};
};

TEST_F(WaveInCalls, ResetReturnsEveryQueuedBufferMarkedDoneAndCloseEndsTheCallbacks)
{
    // Real-time speed matters: a buffer of 4096 bytes is 2048 mono frames, or 186 ms, which leaves
    // time to reset while later buffers are still queued.
    auto device = std::make_shared<FakeWaveIn>(FakeTone(700, 5000), 1.0);
    RegisterFakeWaveIn(0, device);
    ASSERT_EQ(Open(0), MMSYSERR_NOERROR);
    // Checked without waiting: the open message must have arrived by the time waveInOpen returns.
    EXPECT_EQ(opens_, 1);
    PrepareAll(4096);
    for (WAVEHDR& header : headers_) {
        ASSERT_EQ(waveInAddBuffer(handle_, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    }
    // A queued header can be neither added again nor unprepared, and the device cannot be closed
    // around it. The refusals must leave the queue intact, since the test goes on with the same
    // handle and buffers.
    EXPECT_EQ(waveInAddBuffer(handle_, &headers_[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInUnprepareHeader(handle_, &headers_[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(handle_), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStart(handle_), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return data_ >= 1; })); // the first buffer (186 ms) filled
    ASSERT_EQ(waveInReset(handle_), MMSYSERR_NOERROR);
    EXPECT_EQ(data_, 4) << "the reset returned the rest before it returned";
    EXPECT_EQ(device->FramesLost(), 0u);
    // Only the first buffer is certain to be full, as the reset waited for it; how far the others
    // got depends on timing, so their lengths are not checked.
    EXPECT_EQ(headers_[0].dwBytesRecorded, 4096u);
    for (WAVEHDR& header : headers_) {
        // The return swaps WHDR_INQUEUE for WHDR_DONE and keeps WHDR_PREPARED until the header is
        // unprepared; WHDR_DONE stays even then.
        EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_EQ(waveInUnprepareHeader(handle_, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(header.dwFlags, WHDR_DONE);
    }
    ASSERT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
    EXPECT_EQ(closes_, 1);
    const int after = data_;
    // Longer than one 186 ms buffer, so a device still running after the close would have had time
    // to report.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(data_, after);
    // A closed handle must be refused with a code, also by a second close.
    EXPECT_EQ(waveInStart(handle_), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(handle_), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveInCalls, StopReturnsThePartBufferAndKeepsTheEmptyOnes)
{
    auto device = std::make_shared<FakeWaveIn>(FakeTone(700, 5000), 1.0);
    RegisterFakeWaveIn(0, device);
    ASSERT_EQ(Open(0), MMSYSERR_NOERROR);
    PrepareAll(8192); // 372 ms each
    for (WAVEHDR& header : headers_) {
        ASSERT_EQ(waveInAddBuffer(handle_, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(handle_), MMSYSERR_NOERROR);
    // The stop must fall inside the first buffer: with no frame delivered there would be no part
    // buffer to return, and after 372 ms the buffer would come back full.
    ASSERT_TRUE(WaitFor([&] { return device->FramesDelivered() > 0; }));
    ASSERT_EQ(waveInStop(handle_), MMSYSERR_NOERROR);
    // No wait here: waveInStop has to hand back the part buffer before it returns, and just that
    // one.
    ASSERT_EQ(data_, 1);
    EXPECT_EQ(last_.load(), &headers_[0]);
    EXPECT_GT(headers_[0].dwBytesRecorded, 0u);
    EXPECT_LT(headers_[0].dwBytesRecorded, 8192u);
    // Unlike a reset, a stop leaves the untouched buffers queued, so a later start needs no new
    // waveInAddBuffer calls.
    EXPECT_EQ(headers_[1].dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    // Recording goes on into the next buffer.
    ASSERT_EQ(waveInStart(handle_), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return data_ >= 2; }));
    EXPECT_EQ(headers_[1].dwBytesRecorded, 8192u);
    // The last buffers are still queued, or being filled, and would be refused by unprepare and
    // close with WAVERR_STILLPLAYING; the reset brings them back first.
    ASSERT_EQ(waveInReset(handle_), MMSYSERR_NOERROR);
    for (WAVEHDR& header : headers_) {
        ASSERT_EQ(waveInUnprepareHeader(handle_, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
}

TEST_F(WaveInCalls, DevicesCountUpToTheHighestFakeAndTheMapperTakesNumberZero)
{
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    EXPECT_EQ(Open(WAVE_MAPPER), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(Open(0), MMSYSERR_BADDEVICEID);
    // A null signal will do here, since the test looks at opening and numbering and not at
    // samples.
    auto zero = std::make_shared<FakeWaveIn>(nullptr);
    auto two = std::make_shared<FakeWaveIn>(nullptr);
    // The count is the highest number plus one: a lone device at 2 gives 3, with 0 and 1 as gaps
    // that cannot be opened.
    RegisterFakeWaveIn(2, two);
    EXPECT_EQ(waveInGetNumDevs(), 3u);
    EXPECT_EQ(Open(1), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(Open(WAVE_MAPPER), MMSYSERR_BADDEVICEID) << "the mapper is device 0";
    RegisterFakeWaveIn(0, zero);
    ASSERT_EQ(Open(WAVE_MAPPER), MMSYSERR_NOERROR);
    EXPECT_TRUE(zero->IsOpen());
    // Set aside because the open of device 2 overwrites handle_.
    HWAVEIN first = handle_;
    // The mapper opened device 0 itself, so asking for it by number meets the same open device.
    EXPECT_EQ(Open(0), MMSYSERR_ALLOCATED) << "one open at a time";
    ASSERT_EQ(Open(2, 2), MMSYSERR_NOERROR);
    EXPECT_TRUE(two->IsOpen());
    EXPECT_NE(first, handle_);
    EXPECT_EQ(waveInClose(first), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
    // The open refused with MMSYSERR_ALLOCATED is not counted.
    EXPECT_EQ(zero->OpenCount(), 1);
}

struct OpenCase {
    const char* name;
    WAVEFORMATEX format;
    DWORD flags;
    MMRESULT result;
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the format by value and returns the altered copy, so a case can state one deviation from a
// valid format inline. The plain function pointer accepts only lambdas without captures.
WAVEFORMATEX Changed(WAVEFORMATEX format, void (*change)(WAVEFORMATEX&))
{
    change(format);
    return format;
}

// WaveInCalls must stay the first base. The test sends its own this through an integer and
// Callback reads it back as a WaveInCalls pointer, which works because both then have the same
// address.
class WaveInOpen : public WaveInCalls, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WaveInOpen, RefusesWhatItCannotCarry)
{
    const OpenCase& c = GetParam();
    auto device = std::make_shared<FakeWaveIn>(nullptr);
    RegisterFakeWaveIn(0, device);
    EXPECT_EQ(waveInOpen(&handle_, 0, &c.format, reinterpret_cast<DWORD_PTR>(&WaveInCalls::Callback),
                         reinterpret_cast<DWORD_PTR>(this), c.flags),
              c.result);
    // A query is answered without opening the device, so QueryOnly expects success and a count of
    // 0; Mono16 is the one case that expects 1.
    EXPECT_EQ(device->OpenCount(), c.result == MMSYSERR_NOERROR && (c.flags & WAVE_FORMAT_QUERY) == 0 ? 1 : 0);
    // After a refusal or a query there is no open handle to close.
    if (device->IsOpen()) {
        EXPECT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
    }
}

// The bad formats differ from a good one in a single field. 16-bit stereo needs a block of 2 × 2 =
// 4 bytes, so 2 is wrong; 16-bit mono at 11025 Hz needs 22050 bytes a second, so 11025 is wrong.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveInOpen,
    ::testing::Values(OpenCase{"Mono16", PcmFormat(1), CALLBACK_FUNCTION, MMSYSERR_NOERROR},
                      OpenCase{"QueryOnly", PcmFormat(2), CALLBACK_FUNCTION | WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
                      OpenCase{"Bits24", Changed(PcmFormat(1), [](WAVEFORMATEX& f) { f.wBitsPerSample = 24; }),
                               CALLBACK_FUNCTION, WAVERR_BADFORMAT},
                      OpenCase{"WrongBlockAlign", Changed(PcmFormat(2), [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }),
                               CALLBACK_FUNCTION, WAVERR_BADFORMAT},
                      OpenCase{"WrongByteRate",
                               Changed(PcmFormat(1), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 11025; }),
                               CALLBACK_FUNCTION, WAVERR_BADFORMAT},
                      OpenCase{"NoChannels", Changed(PcmFormat(1), [](WAVEFORMATEX& f) { f.nChannels = 0; }),
                               CALLBACK_FUNCTION, WAVERR_BADFORMAT},
                      OpenCase{"NotPcm", Changed(PcmFormat(1), [](WAVEFORMATEX& f) { f.wFormatTag = 3; }),
                               CALLBACK_FUNCTION, WAVERR_BADFORMAT},
                      OpenCase{"WindowCallback", PcmFormat(1), 0x00010000, MMSYSERR_INVALFLAG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveInCalls, ArgumentsAreChecked)
{
    RegisterFakeWaveIn(0, std::make_shared<FakeWaveIn>(nullptr));
    const WAVEFORMATEX format = PcmFormat(1);
    EXPECT_EQ(waveInOpen(&handle_, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(nullptr, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    // Asking for a function callback without giving one is an error; the same zero address is
    // accepted below with CALLBACK_NULL.
    EXPECT_EQ(waveInOpen(&handle_, 0, &format, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveInOpen(&handle_, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    WAVEHDR header;
    EXPECT_EQ(waveInPrepareHeader(handle_, &header, sizeof header), MMSYSERR_INVALPARAM) << "no data";
    char data[64];
    header.lpData = data;
    header.dwBufferLength = sizeof data;
    // The header now has data and a length, so the lack of preparation is the one thing left to
    // refuse.
    EXPECT_EQ(waveInAddBuffer(handle_, &header, sizeof header), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInPrepareHeader(handle_, &header, sizeof header - 1), MMSYSERR_INVALPARAM);
    // No open returned this value, so it has to be recognised as foreign and answered with a code.
    EXPECT_EQ(waveInPrepareHeader(reinterpret_cast<HWAVEIN>(std::uintptr_t{12345}), &header, sizeof header),
              MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInPrepareHeader(handle_, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(handle_, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
}

// The three calls on a header check the handle first, then the header, all alike.
TEST_F(WaveInCalls, HeaderCallsCheckTheHandleThenTheHeader)
{
    RegisterFakeWaveIn(0, std::make_shared<FakeWaveIn>(nullptr));
    const WAVEFORMATEX format = PcmFormat(1);
    ASSERT_EQ(waveInOpen(&handle_, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    char data[64];
    WAVEHDR header{};
    header.lpData = data;
    header.dwBufferLength = sizeof data;
    const auto stale = reinterpret_cast<HWAVEIN>(std::uintptr_t{12345});
    using Call = MMRESULT (*)(HWAVEIN, WAVEHDR*, UINT);
    // The three functions share one signature, so a single loop can hold them to the same checks;
    // the name tells which one failed.
    const std::pair<const char*, Call> calls[] = {
        {"prepare", waveInPrepareHeader}, {"unprepare", waveInUnprepareHeader}, {"add", waveInAddBuffer}};
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(stale, &header, sizeof header), MMSYSERR_INVALHANDLE) << name;
        // Both arguments are bad here, so the result shows that the handle is looked at first.
        EXPECT_EQ(call(stale, nullptr, sizeof header), MMSYSERR_INVALHANDLE) << name;
        EXPECT_EQ(call(handle_, nullptr, sizeof header), MMSYSERR_INVALPARAM) << name;
        // The header is also unprepared, yet waveInAddBuffer must answer MMSYSERR_INVALPARAM and
        // not WAVERR_UNPREPARED: the size is checked before the flags.
        EXPECT_EQ(call(handle_, &header, sizeof header - 1), MMSYSERR_INVALPARAM) << name;
    }
    EXPECT_EQ(header.dwFlags, 0u) << "a refused call leaves the header alone";
    EXPECT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
}

struct FaultCase {
    const char* name;
    FakeWaveFaults faults;
    // The expected result of each step in call order. Steps a case does not reach hold 0, which is
    // MMSYSERR_NOERROR, and are not compared.
    MMRESULT open, prepare, firstAdds, lastAdd, start;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveInFaults : public WaveInCalls, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WaveInFaults, TheFakeFailsWhereItIsTold)
{
    const FaultCase& c = GetParam();
    RegisterFakeWaveIn(0, std::make_shared<FakeWaveIn>(nullptr, 1.0, c.faults));
    ASSERT_EQ(Open(0), c.open);
    if (c.open != MMSYSERR_NOERROR) {
        return;
    }
    // All four headers share one block of 64 bytes; that is enough because the test compares
    // result codes and not recorded data.
    memory_[0].assign(64, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        headers_[i].lpData = memory_[0].data();
        headers_[i].dwBufferLength = 64;
        ASSERT_EQ(waveInPrepareHeader(handle_, &headers_[i], sizeof(WAVEHDR)), c.prepare);
    }
    if (c.prepare == MMSYSERR_NOERROR) {
        // Three adds, then a fourth on its own, to match the FourthAdd case, whose fake accepts 3
        // buffers before it fails.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(waveInAddBuffer(handle_, &headers_[i], sizeof(WAVEHDR)), c.firstAdds);
        }
        EXPECT_EQ(waveInAddBuffer(handle_, &headers_[3], sizeof(WAVEHDR)), c.lastAdd);
        EXPECT_EQ(waveInStart(handle_), c.start);
        // Needed even when the start failed: the added buffers are still queued and would make the
        // close answer WAVERR_STILLPLAYING.
        EXPECT_EQ(waveInReset(handle_), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(handle_), MMSYSERR_NOERROR);
}

// The inner braces fill FakeWaveFaults by position: results for open, prepare, start and queueing,
// then the number of buffers queued before that last fault sets in. {0, 0, 0, MMSYSERR_ERROR, 3}
// thus takes three buffers and refuses the fourth.
INSTANTIATE_TEST_SUITE_P(
    Faults, WaveInFaults,
    ::testing::Values(FaultCase{"Open", {MMSYSERR_ALLOCATED}, MMSYSERR_ALLOCATED, 0, 0, 0, 0},
                      FaultCase{"Prepare", {0, MMSYSERR_NOMEM}, 0, MMSYSERR_NOMEM, 0, 0, 0},
                      FaultCase{"FourthAdd", {0, 0, 0, MMSYSERR_ERROR, 3}, 0, 0, 0, MMSYSERR_ERROR, 0},
                      FaultCase{"Start", {0, 0, MMSYSERR_NODRIVER}, 0, 0, 0, 0, MMSYSERR_NODRIVER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveInFake, PlaysAWaveFile)
{
    const nvtest::TTempDir temp("nv-wavein");
    const std::string path = temp.File("in.wav");
    // 1 s of 16-bit stereo: left frame number, right 7.
    std::vector<std::int16_t> pcm;
    for (int f = 0; f < 11025; ++f) {
        pcm.push_back(static_cast<std::int16_t>(f));
        pcm.push_back(7);
    }
    // Writes the low n bytes of v, least significant first, as RIFF wants: le(44100, 4), or
    // 0xAC44, gives 44 AC 00 00.
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>(v >> (8 * i)));
        }
        return s;
    };
    const std::uint32_t bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36, plus 44100 bytes of samples. The byte rate is 11025 × 4,
    // with 4 bytes to a stereo frame.
    std::string file = "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(11025, 4) +
                       le(44100, 4) + le(4, 2) + le(16, 2) + "data" + le(bytes, 4);
    // The samples are copied in the host's byte order, so the file is right on a little-endian
    // machine.
    file.append(reinterpret_cast<const char*>(pcm.data()), bytes);
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(file.data(), 1, file.size(), out);
        // Must come before FakeWaveFile reads the path, because buffered bytes may not be in the
        // file until it is closed.
        std::fclose(out);
    }
    FakeSignal signal = FakeWaveFile(path);
    ASSERT_TRUE(signal);
    // A path that does not exist gives an empty signal, which tests false.
    EXPECT_FALSE(FakeWaveFile(path + ".missing"));
    RegisterFakeWaveIn(0, std::make_shared<FakeWaveIn>(signal, 0.0));
    Capture capture(0, PcmFormat(1), 2048, 8); // a mono device takes the left channel
    ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
    // 7 × 2048 = 14336 frames, which runs 3311 frames past the file's 11025 and so covers its end
    // too.
    ASSERT_TRUE(capture.WaitBuffers(7, 10s));
    ASSERT_TRUE(capture.Close());
    const std::vector<std::int16_t> samples = capture.Samples();
    ASSERT_GE(samples.size(), 14336u);
    for (std::size_t i = 0; i < 14336; ++i) {
        ASSERT_EQ(samples[i], i < 11025 ? static_cast<std::int16_t>(i) : 0) << i; // then silence
    }
}

// Fake devices are named for the number they stand at; gaps and numbers beyond have no name.
TEST_F(WaveInFake, DevicesAreNamedAtTheirNumbers)
{
    RegisterFakeWaveIn(2, std::make_shared<FakeWaveIn>(FakeTone(700.0, 1000.0)));
    // Inputs and outputs are numbered apart: output 0 exists here although input 0 does not.
    RegisterFakeWaveOut(0, std::make_shared<FakeWaveOut>());
    WAVEINCAPS in;
    ASSERT_EQ(waveInGetDevCaps(2, &in, sizeof in), MMSYSERR_NOERROR);
    EXPECT_STREQ(in.szPname, "Fake input 2");
    // Number 1 is a gap below the highest fake and 3 lies just beyond it; both are refused alike.
    EXPECT_EQ(waveInGetDevCaps(1, &in, sizeof in), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInGetDevCaps(3, &in, sizeof in), MMSYSERR_BADDEVICEID);
    WAVEOUTCAPS out;
    ASSERT_EQ(waveOutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_STREQ(out.szPname, "Fake output 0");
    // A missing or short capabilities record is refused before any device is looked at.
    EXPECT_EQ(waveInGetDevCaps(2, nullptr, sizeof in), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInGetDevCaps(2, &in, sizeof in - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutGetDevCaps(0, nullptr, sizeof out), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutGetDevCaps(0, &out, sizeof out - 1), MMSYSERR_INVALPARAM);
}

} // namespace
