// Wave-in and wave-out through real sound: a private PulseAudio server's null sink, reached through
// PortAudio's ALSA devices, with pacat and parec on the other side.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/win/WaveIn.h"
#include "platform/win/WaveOut.h"
#include "platform/win/tests/support/PulseServer.h"
#include "platform/win/tests/support/WaveSessions.h"

namespace {

using namespace std::chrono_literals;
using namespace win;
using wintest::Capture;
using wintest::PcmFormat;

constexpr double Rate = 11025.0;
// In samples: 110 / 11025 is 9.98 ms. The tone's edges and gaps are found in steps of this size.
constexpr std::size_t Window = 110; // 10 ms

class RealAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            server_ = std::make_unique<wintest::PulseServer>();
        } catch (const std::exception& e) {
            FAIL() << "real-sound tests need a private PulseAudio server: " << e.what();
        }
    }

    // A tone of `seconds` at `amplitude`: in one piece, at its frequency and level.
    static void ExpectTone(const std::vector<std::int16_t>& mono, double hz, double amplitude, double seconds)
    {
        const double rms = amplitude / std::sqrt(2.0);
        const wintest::ToneSpan span = wintest::FindTone(mono, Window, rms / 2);
        ASSERT_LE(span.first, span.last) << "no tone in " << mono.size() << " samples";
        EXPECT_EQ(span.gaps, 0) << "dropouts inside the tone";
        EXPECT_NEAR((span.last - span.first + 1) * Window / Rate, seconds, 0.05);
        // Away from the edges the level and the pitch are the tone's.
        const std::vector<std::int16_t> inner(mono.begin() + (span.first + 5) * Window,
                                              mono.begin() + (span.last - 5) * Window);
        const double levelDb = 20 * std::log10(wintest::Rms(inner.data(), inner.size()) / rms);
        const double measuredHz = wintest::DominantFrequency(inner, Rate, hz - 50, hz + 50);
        EXPECT_NEAR(levelDb, 0.0, 0.5);
        EXPECT_NEAR(measuredHz, hz, 1.0);
        std::printf("tone %.3f s, level %+.2f dB, %.0f Hz, %d dropouts\n", (span.last - span.first + 1) * Window / Rate,
                    levelDb, measuredHz, span.gaps);
    }

    std::unique_ptr<wintest::PulseServer> server_;
};

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Until the sound server delivers its first data a capture must not keep a core busy.
TEST_F(RealAudio, CaptureCostsLittleWhileItStarts)
{
    ASSERT_GE(waveInGetNumDevs(), 1u);
    Capture capture(WAVE_MAPPER, PcmFormat(1));
    ASSERT_EQ(capture.OpenResult(), MMSYSERR_NOERROR);
    const double before = ProcessCpuSeconds();
    ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(capture.WaitBuffers(2, 10s)) << "no buffer came back from the capture";
    const double cpu = ProcessCpuSeconds() - before;
    std::printf("CPU from start to the second buffer: %.3f s\n", cpu);
    EXPECT_LT(cpu, 0.2);
}

struct CaptureCase {
    const char* name;
    UINT device; // the ALSA devices in PortAudio's order: 0 "pulse", 1 "default"
    WORD channels;
    double hz;
    double amplitude;
};

void PrintTo(const CaptureCase& c, std::ostream* os)
{
    *os << c.name;
}

class RealCapture : public RealAudio, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(RealCapture, RecordsTheTonePlayedIntoTheSink)
{
    const CaptureCase& c = GetParam();
    ASSERT_GE(waveInGetNumDevs(), 1u);
    Capture capture(c.device, PcmFormat(c.channels));
    ASSERT_EQ(capture.OpenResult(), MMSYSERR_NOERROR);
    ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(capture.WaitBuffers(2, 10s)) << "no buffer came back from the capture";

    const double seconds = 2.0;
    wintest::ChildProcess player = server_->Play(wintest::MakeTone(c.hz, c.amplitude, seconds, Rate), 11025, 1);
    ASSERT_EQ(player.Wait(30s), 0) << "pacat failed";
    ASSERT_TRUE(capture.WaitBuffers(capture.Buffers() + 3, 10s));
    EXPECT_TRUE(capture.CallbacksOffCallerThread());
    ASSERT_TRUE(capture.Close());

    const std::vector<std::int16_t> samples = capture.Samples();
    for (unsigned channel = 0; channel < c.channels; ++channel) {
        SCOPED_TRACE(channel);
        ExpectTone(wintest::Channel(samples, c.channels, channel), c.hz, c.amplitude, seconds);
    }
}

// The cases differ in pitch and level as well as in device, so the checks do not hang on one
// frequency or amplitude.
INSTANTIATE_TEST_SUITE_P(Devices, RealCapture,
                         ::testing::Values(CaptureCase{"MapperMono", WAVE_MAPPER, 1, 1000.0, 10000.0},
                                           CaptureCase{"PulseStereo", 0, 2, 613.0, 3000.0},
                                           CaptureCase{"DefaultMono", 1, 1, 1750.0, 20000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealAudio, PlaybackReachesTheSinkWithoutDropoutsWhileACaptureRuns)
{
    ASSERT_GE(waveOutGetNumDevs(), 1u);
    Capture capture(WAVE_MAPPER, PcmFormat(1));
    ASSERT_EQ(capture.OpenResult(), MMSYSERR_NOERROR);
    ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(capture.WaitBuffers(2, 10s));
    wintest::ChildProcess recorder = server_->Record(11025, 1, "monitor.raw");
    std::this_thread::sleep_for(1500ms); // parec's stream is up

    const double seconds = 4.0;
    {
        wintest::Playback playback(WAVE_MAPPER, PcmFormat(1), wintest::MakeTone(600.0, 8000.0, seconds, Rate));
        ASSERT_EQ(playback.OpenResult(), MMSYSERR_NOERROR);
        ASSERT_TRUE(playback.WaitDone(30s));
        EXPECT_GE(playback.BuffersDone(), 21u); // 4 s in 2048-frame buffers
        ASSERT_TRUE(playback.Close(false));     // lets the last buffers play out
    }
    std::this_thread::sleep_for(500ms);
    recorder.Stop();
    ASSERT_TRUE(capture.WaitBuffers(capture.Buffers() + 2, 10s));
    ASSERT_TRUE(capture.Close());

    {
        // A reset stops at once and the close after it has nothing left to wait for.
        wintest::Playback playback(WAVE_MAPPER, PcmFormat(1), wintest::MakeTone(600.0, 8000.0, 3.0, Rate));
        ASSERT_EQ(playback.OpenResult(), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(300ms);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(playback.Close(true));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    }
    {
        SCOPED_TRACE("recorded by parec");
        ExpectTone(server_->ReadRecording("monitor.raw"), 600.0, 8000.0, seconds);
    }
    {
        SCOPED_TRACE("captured through wave-in");
        ExpectTone(capture.Samples(), 600.0, 8000.0, seconds);
    }
}

// What the process writes to its standard error while it lives.
class StandardErrorRecorder {
public:
    StandardErrorRecorder() : file_(std::tmpfile()), saved_(dup(2))
    {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~StandardErrorRecorder()
    {
        Stop();
        std::fclose(file_);
    }
    std::string Stop()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* file_;
    int saved_;
};

// The sound libraries' reports of what fails when the sound server dies under a running capture
// and playback stay off the terminal, as their reports of the devices they probe do.
TEST_F(RealAudio, ASoundServerDyingUnderTheStreamsLeavesStandardErrorQuiet)
{
    if (std::getenv("NUVEX_SOUND_LOG") != nullptr)
        GTEST_SKIP() << "NUVEX_SOUND_LOG asks for the reports";
    StandardErrorRecorder terminal;
    {
        Capture capture(WAVE_MAPPER, PcmFormat(1));
        ASSERT_EQ(capture.OpenResult(), MMSYSERR_NOERROR);
        ASSERT_EQ(capture.Start(), MMSYSERR_NOERROR);
        ASSERT_TRUE(capture.WaitBuffers(2, 10s));
        wintest::Playback playback(WAVE_MAPPER, PcmFormat(1), wintest::MakeTone(600.0, 8000.0, 20.0, Rate));
        ASSERT_EQ(playback.OpenResult(), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(500ms);
        server_->Kill();
        std::this_thread::sleep_for(3s); // the streams' threads meet the lost server
        capture.Close();
        playback.Close(true);
    }
    const std::string text = terminal.Stop();
    EXPECT_EQ(text.find("Expression '"), std::string::npos) << text;
}

} // namespace

namespace {

// Every device has its audio host's name, in the numbering that opening uses.
TEST_F(RealAudio, DevicesHaveTheirHostNames)
{
    ASSERT_GE(win::waveInGetNumDevs(), 2u);
    win::WAVEINCAPS in;
    ASSERT_EQ(win::waveInGetDevCaps(0, &in, sizeof in), win::MMSYSERR_NOERROR);
    EXPECT_STREQ(in.szPname, "pulse");
    win::WAVEOUTCAPS out;
    ASSERT_EQ(win::waveOutGetDevCaps(1, &out, sizeof out), win::MMSYSERR_NOERROR);
    EXPECT_STREQ(out.szPname, "default");
    EXPECT_EQ(win::waveInGetDevCaps(win::waveInGetNumDevs(), &in, sizeof in), win::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(win::waveOutGetDevCaps(0, &out, sizeof out - 1), win::MMSYSERR_INVALPARAM);
    EXPECT_EQ(win::waveInGetDevCaps(0, nullptr, sizeof in), win::MMSYSERR_INVALPARAM);
}

} // namespace
