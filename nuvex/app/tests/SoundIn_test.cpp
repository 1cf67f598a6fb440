// The sound input's buffer road through a fake capture device with its own thread.
#include <gtest/gtest.h>

#include "nuvex/app/SoundIn.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/app/WaveRead.h"

namespace nuvex::testing {
namespace {

// Drives the sound input with a fake device whose thread fills buffers while the test thread pumps
// messages to have them processed and queued again. FreeBuffers and PendingBuffers count the
// buffers on either side, and ProcessIndex and RequeueIndex follow the ring. A fake device has to
// be added before Run, because the window opens its input while starting. The tests cover steady
// circulation, channel choice, device errors, shutdown and a device change in the middle of a
// block.
class SoundInTest : public AppTest {
protected:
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
    const uint64_t enough = 40 * 2048;  // more than twice round the ring
    PumpUntil([&] { return mic->FramesDelivered() >= enough; }, std::chrono::seconds(20));
    EXPECT_GE(mic->FramesDelivered(), enough);
    // A buffer counted on both sides at once would push the sum over the 16 that exist.
    EXPECT_LE(FreeBuffers.load() + Block.PendingBuffers.load(), 16);
    // Equal indices mean that no processed buffer is still waiting to go back to the device.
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
    // Numbers outside the accepted range turn into -1 and open the default device; 3 below is
    // accepted as a number but finds no device, so it ends in an error.
    for (int n : {10, -5}) {
        RxForm->SelectInputDevice(n);
        EXPECT_EQ(Params.SoundCardNumber, -1);
        EXPECT_TRUE(mic->IsOpen());
    }
    RxForm->SelectInputDevice(3);  // no such device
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

TEST_F(SoundInTest, DeviceChangeDuringABufferWaitsForItsEnd)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0), 8.0);
    Run();
    const int opens = mic->OpenCount();
    InputBusy = 1;  // as while a block pumps messages
    RxForm->SelectInputDevice(0);
    EXPECT_EQ(mic->OpenCount(), opens);
    EXPECT_NE(WaveInHandle, nullptr);
    InputBusy = 0;
    PumpUntil([&] { return mic->OpenCount() > opens; }, std::chrono::seconds(5));
    // Exactly one more open: the request was kept while the input was busy and carried out once,
    // not repeated.
    EXPECT_EQ(mic->OpenCount(), opens + 1);
    EXPECT_EQ(Params.SoundCardNumber, 0);
    EXPECT_TRUE(mic->IsOpen());
}

} // namespace
} // namespace nuvex::testing
