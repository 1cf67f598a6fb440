// The sound input's buffer road through a fake capture device with its own thread.
#include <gtest/gtest.h>

#include "nuvex/app/SoundIn.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/app/WaveRead.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Timer.h"
#include "platform/vcl/tests/support/Input.h"

namespace nuvex::testing {
namespace {

using namespace std::chrono_literals;

// The input as a ramp: every sample tells which frame it was.
int16_t Ramp(uint64_t frame, unsigned)
{
    return static_cast<int16_t>(frame % 20000);
}

// Frames of a recorded ramp that do not follow the one before (zeros of a history never filled
// are skipped).
int RampBreaks(const std::string& file)
{
    TWaveRead r;
    if (r.Open(file) != 0)
        return -1;
    int breaks = 0;
    int32_t previous = -1;
    while (r.BytesToRead() >= 2) {
        const int32_t s = r.ReadFrame();
        if (previous >= 0 && s != (previous + 1) % 20000)
            ++breaks;
        previous = previous < 0 && s == 0 ? -1 : s;
    }
    return breaks;
}

class SoundInTest : public AppTest {
protected:
    // A second of silence to decode.
    void WriteSilentWave()
    {
        TWaveWrite w;
        ASSERT_EQ(w.Open(Work() + "cw.wav", 1, 16, 11025), 0);
        const std::vector<int16_t> silence(11025, 0);
        ASSERT_EQ(w.Write(silence.data(), static_cast<int32_t>(silence.size())), 0);
        ASSERT_EQ(w.Close(), 0);
    }
    // The window up and running (its start-up opens the input), the display held off.
    void Run(const std::string& ini = "")
    {
        WriteFile(Work() + "NUVEX.INI", ini);
        StartWindow();
    }
};

TEST_F(SoundInTest, SixteenBuffersCirculate)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0), 8.0);
    Run();
    ASSERT_NE(WaveInHandle, nullptr);
    EXPECT_EQ(mic->LastFormat().nChannels, 1);
    EXPECT_EQ(mic->LastFormat().nSamplesPerSec, 11025u);
    const uint64_t enough = 40 * 2048; // more than twice round the ring
    PumpUntil([&] { return mic->FramesDelivered() >= enough; }, std::chrono::seconds(20));
    EXPECT_GE(mic->FramesDelivered(), enough);
    EXPECT_LE(FreeBuffers.load() + Block.PendingBuffers.load(), 16);
    EXPECT_EQ(ProcessIndex, RequeueIndex);
    EXPECT_EQ(Params.DisplayHold.load(), 0) << "the hold runs down with the buffers";
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(9)->Text().rfind("FrB: ", 0), 0u);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(SoundInTest, StereoInputTakesTheChosenChannel)
{
    // The channels hold different constants, so a swap or a mix shows at once: the average would
    // be -500.
    for (int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        auto mic = AddFakeInput(
            win::FakeGenerator([](uint64_t, unsigned c) { return static_cast<int16_t>(c == 0 ? 1000 : -2000); }), 8.0);
        Run("[Nuvex]\r\nInputCardChannel=" + std::to_string(channel) + "\r\n");
        EXPECT_EQ(mic->LastFormat().nChannels, 2);
        ASSERT_EQ(WaveCapture.Open(Work() + "cap.wav", 1, 16, 11025), 0);
        Params.WaveCaptureOpen = 1;
        // At two bytes per mono sample this is 8192 frames, well over the 2048 read back below.
        PumpUntil([&] { return WaveCapture.GetDataSize() >= 4 * 4096; }, std::chrono::seconds(20));
        // The flag goes down before the file is closed, so no later block is written to a closed
        // capture.
        Params.WaveCaptureOpen = 0;
        WaveCapture.Close();
        TWaveRead reader;
        ASSERT_EQ(reader.Open(Work() + "cap.wav"), 0);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ(reader.ReadFrame(), channel == 1 ? 1000 : -2000) << "frame " << i;
        vcl::Application->DestroyForms();
        win::ClearFakeWaveDevices();
        ResetProgramState();
    }
}

TEST_F(SoundInTest, DeviceNumbersOutOfRangeBecomeTheDefault)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0));
    Run();
    for (int n : {10, -5}) {
        RxForm->SelectInputDevice(n);
        EXPECT_EQ(Params.SoundCardNumber, -1);
        EXPECT_TRUE(mic->IsOpen());
    }
    RxForm->SelectInputDevice(3); // no such device
    EXPECT_EQ(WaveInHandle, nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "  Specified device identifier is out of range");
    EXPECT_EQ(Boxes[0].Caption, "Nuvex - Device Open Error");
    EXPECT_EQ(FreeBuffers.load(), 0);
}

TEST_F(SoundInTest, NoInputDeviceSaysSoOnce)
{
    Run();
    EXPECT_EQ(WaveInHandle, nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "No sound input device");
    EXPECT_EQ(Boxes[0].Caption, "Error");
}

TEST_F(SoundInTest, NothingIsProcessedOrRequeuedAfterShutdownBegins)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0), 0.0);
    Run();
    // Let the device fill buffers without the UI thread taking them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // This loop sleeps without pumping messages, so filled buffers pile up as pending.
    while (std::chrono::steady_clock::now() < end && Block.PendingBuffers.load() < 16)
        usleep(1000);
    ASSERT_GT(Block.PendingBuffers.load(), 0);
    const int32_t processed = ProcessIndex;
    ShuttingDown = 1;
    RxForm->OnInputBufferReady();
    EXPECT_EQ(ProcessIndex, processed);
    RxForm->CloseSoundInput();
    const uint64_t delivered = mic->FramesDelivered();
    // Delivers what was posted while the buffers filled; these late messages must find nothing to
    // do.
    for (int i = 0; i < 20; ++i)
        vcl::Application->ProcessMessages();
    EXPECT_EQ(ProcessIndex, 0);
    EXPECT_EQ(FreeBuffers.load(), 0);
    EXPECT_EQ(mic->FramesDelivered(), delivered);
    EXPECT_FALSE(mic->IsOpen());
}

// The operator opens a dialog (Ctrl+S, Save Buffer) while a block is being processed and keeps it
// up for 5 s: the input flows on under it, into the replay history and the wave capture.
TEST_F(SoundInTest, ADialogOpenedDuringABlockLosesNoAudio)
{
    auto mic = AddFakeInput(win::FakeGenerator(Ramp), 1.0);
    Run();
    ASSERT_EQ(WaveCapture.Open(Work() + "live.wav", 1, 16, 11025), 0);
    Params.WaveCaptureOpen = 1;
    bool shown = false;
    vcl::SetFileDialogSink([&](vcl::TFileDialogRequest&) {
        PumpUntil([] { return false; }, 5s);
        shown = true;
        return false;
    });
    PumpUntil([] { return false; }, 300ms);
    while (Block.PendingBuffers.load() < 1)
        usleep(1000);
    const uint64_t lostBefore = mic->FramesLost();
    vcltest::QueueKeyPress(*RxForm, 's', vcl::ssCtrl);
    RxForm->OnInputBufferReady(); // the buffer's message: the key comes while its block pumps
    ASSERT_TRUE(PumpUntil([&] { return shown; }, 10s)) << "the key did not open the dialog";
    PumpUntil([] { return false; }, 500ms);
    vcl::SetFileDialogSink({});
    const uint64_t lost = mic->FramesLost() - lostBefore;
    std::printf("audio lost behind a 5 s dialog: %.2f s\n", static_cast<double>(lost) / 11025.0);
    EXPECT_EQ(lost, 0u);
    Params.WaveCaptureOpen = 0;
    ASSERT_EQ(WaveCapture.Close(), 0);
    EXPECT_EQ(RampBreaks(Work() + "live.wav"), 0) << "a gap in the wave capture";
    ASSERT_EQ(ReplayHistory.WriteLastSeconds(Work() + "history.wav", 5), 0);
    EXPECT_EQ(RampBreaks(Work() + "history.wav"), 0) << "a gap in the replay history";
}

// A wave capture that fails while the input runs (a full disk) is reported once the buffer
// handler has returned, so the input goes on while the boxes are up.
TEST_F(SoundInTest, ACaptureWriteErrorIsReportedOutsideTheBufferHandler)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0), 4.0);
    Run();
    std::vector<int32_t> busyAtBox;
    vcl::SetMessageBoxSink([&](const vcl::TMessageBoxRequest& r) {
        Boxes.push_back(r);
        busyAtBox.push_back(InputBusy);
        return vcl::IDOK;
    });
    ASSERT_EQ(WaveCapture.Open("/dev/full", 1, 16, 11025), 0); // the header waits in the stream's buffer
    Params.WaveCaptureOpen = 1;
    ASSERT_TRUE(PumpUntil([&] { return Boxes.size() >= 2; }, 10s));
    EXPECT_EQ(Boxes[0].Text, "Wave capture file write error!");
    EXPECT_EQ(Boxes[1].Text, "There was errors in wave capture file!");
    EXPECT_EQ(busyAtBox, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Params.WaveCaptureOpen, 0);
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(mic->FramesLost(), 0u);
}

// A handler run by a block's message pumping that reaches one of the two callers of the block
// processing: a live buffer is kept for the next buffer message, a file decode stops and says so.
TEST_F(SoundInTest, ABlockRefusedBecauseOneIsInProgressIsNeverDroppedSilently)
{
    auto mic = AddFakeInput(win::FakeGenerator(Ramp), 4.0);
    Run();
    WriteSilentWave();
    enum class Caller { Live, File };
    for (Caller caller : {Caller::Live, Caller::File}) {
        SCOPED_TRACE(caller == Caller::Live ? "live" : "file");
        bool reached = false;
        int32_t pendingBefore = 0, pendingAfter = 0, indexBefore = 0, indexAfter = 0;
        vcl::TTimer timer(nullptr);
        timer.SetInterval(1);
        timer.OnTimer = [&](vcl::TObject*) {
            if (!Block.Busy() || !InputBusy || reached)
                return;
            reached = true;
            const int32_t inputBusy = std::exchange(InputBusy, 0);
            if (caller == Caller::Live) {
                while (Block.PendingBuffers.load() < 1)
                    usleep(1000);
                pendingBefore = Block.PendingBuffers.load();
                indexBefore = ProcessIndex;
                RxForm->OnInputBufferReady();
                pendingAfter = Block.PendingBuffers.load();
                indexAfter = ProcessIndex;
            } else {
                RxForm->DecodeFromFile(Work() + "cw.wav");
            }
            InputBusy = inputBusy;
        };
        timer.SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return reached; }, 10s));
        timer.SetEnabled(false);
        if (caller == Caller::Live) {
            EXPECT_EQ(indexAfter, indexBefore) << "a buffer went by without the decoder";
            EXPECT_GE(pendingAfter, pendingBefore);
        } else {
            EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(),
                      "Decoding stopped: the decoder was busy");
            EXPECT_EQ(DecodeBusy, 0);
            EXPECT_EQ(DecodingFromFile, 0);
        }
        // The kept buffers are taken up by the next messages; the input never stopped.
        const int32_t index = ProcessIndex;
        EXPECT_TRUE(PumpUntil([&] { return ProcessIndex != index; }, 5s));
        EXPECT_EQ(mic->FramesLost(), 0u);
    }
}

TEST_F(SoundInTest, DeviceChangeDuringABufferWaitsForItsEnd)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0), 8.0);
    Run();
    const int opens = mic->OpenCount();
    InputBusy = 1; // as while a block pumps messages
    RxForm->SelectInputDevice(0);
    EXPECT_EQ(mic->OpenCount(), opens);
    EXPECT_NE(WaveInHandle, nullptr);
    InputBusy = 0;
    PumpUntil([&] { return mic->OpenCount() > opens; }, std::chrono::seconds(5));
    EXPECT_EQ(mic->OpenCount(), opens + 1);
    EXPECT_EQ(Params.SoundCardNumber, 0);
    EXPECT_TRUE(mic->IsOpen());
}

} // namespace
} // namespace nuvex::testing
