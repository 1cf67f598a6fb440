// The listening output: SoundOut on fake playback devices (their own thread, real timing), the
// choice of output codes, the engine's listening road into it, and one run through real sound.
#include "nuvex/app/SoundOut.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "nuvex/engine/tests/EngineRig.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WaveFake.h"
#include "platform/win/tests/support/PulseServer.h"
#include "platform/win/tests/support/WaveSessions.h"

namespace nuvex {
namespace {

using namespace std::chrono_literals;
using win::FakeWaveFaults;
using win::FakeWaveOut;

// Checks the listening output from single samples up to real sound. Samples enter through
// PutSample, collect in one of four buffers and go to the device when a buffer is full; a full
// output answers -1, a closed one -2 and a failed write -3. ChooseSoundOutput sits above this,
// setting the listening filter, opening the output and priming it with silence. The fixture
// replaces devices and message boxes with recorders, and later rigs put a whole engine in front of
// the output. Only whole buffers reach the device, so expected lengths are counted in buffers.
constexpr std::size_t Frames = SoundOut::BufferFrames;
constexpr double Rate = SoundOut::SampleRate;
constexpr int32_t ToneBin = 130; // about 700 Hz, the main channel's tone in these tests
// 130 * 11025 / 2048 gives 699.8 Hz.
constexpr double ToneHz = ToneBin * Rate / 2048.0;
// A signal after the leading silence that ends exactly with a buffer, and the buffers both fill.
constexpr std::size_t AfterLead = Frames - SilentLead % Frames;
// With 2048-frame buffers, a lead of 3000 would leave 952 samples in the second buffer, so 1096
// more would fill it and two buffers would play. A lead that is an exact multiple gets one full
// extra buffer.
constexpr std::size_t LeadBuffers = SilentLead / Frames + 1;

std::string Box(const vcl::TMessageBoxRequest& r)
{
    return r.Caption + ": " + r.Text;
}

// The samples 1, 2, 3, ... (wrapping below 32768), so that order and loss show in what was played.
std::vector<int16_t> Ramp(std::size_t count, int first = 1)
{
    std::vector<int16_t> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        v[i] = static_cast<int16_t>((first + static_cast<int>(i)) % 30000);
    }
    return v;
}

bool WaitPlayed(const FakeWaveOut& device, std::size_t count, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (device.PlayedCount() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Fake devices only, and every message box recorded instead of shown.
class SoundOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::HideSystemWaveDevices(true);
        oldSink_ = vcl::SetMessageBoxSink([this](const vcl::TMessageBoxRequest& r) {
            Boxes.push_back(Box(r));
            return vcl::IDOK;
        });
        Params.OutSoundCardNumber = -1;
    }
    void TearDown() override
    {
        Output.Close();
        vcl::SetMessageBoxSink(oldSink_);
        win::ClearFakeWaveDevices();
        win::HideSystemWaveDevices(false);
    }
    std::shared_ptr<FakeWaveOut> AddDevice(win::UINT id, double speed = 8.0, const FakeWaveFaults& faults = {})
    {
        auto device = std::make_shared<FakeWaveOut>(speed, faults);
        win::RegisterFakeWaveOut(id, device);
        return device;
    }
    // Queues every sample, waiting for a free buffer whenever the output is full; the results.
    std::vector<int32_t> PutAll(const std::vector<int16_t>& samples)
    {
        std::vector<int32_t> results;
        for (int16_t s : samples) {
            EXPECT_TRUE(Output.WaitForRoom(1, 5s));
            results.push_back(Output.PutSample(s));
        }
        return results;
    }
    const SoundOutputCode& Choose(int32_t code)
    {
        return ChooseSoundOutput(code, Output, Listening, Params, LastFiltered);
    }

    // Declared ahead of Output and Listening, which are built on it and see later changes made by
    // the tests; it is therefore destroyed after them.
    Nuvex_Params Params;
    SoundOut Output{Params};
    DspSound Listening{Params};
    // The code that the toggle key returns to; 0 until a filtered output has been chosen.
    int32_t LastFiltered = 0;
    std::vector<std::string> Boxes;

private:
    vcl::TMessageBoxSink oldSink_;
};

// ---- opening ------------------------------------------------------------------------------------

struct OpenFailureCase {
    const char* name;
    bool device;    // a fake device at 0 exists
    int32_t number; // the device asked for
    // Error codes the fake device returns at the chosen step; an empty set makes it work normally.
    FakeWaveFaults faults;
    // -1 when there is no device at all, -3 when opening is refused, -4 when preparing a buffer
    // fails.
    int32_t result;
    std::string box;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundOutOpenFailure : public SoundOutTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(SoundOutOpenFailure, ShowsOneMessageAndLeavesTheOutputClosedAndOff)
{
    const OpenFailureCase& c = GetParam();
    std::shared_ptr<FakeWaveOut> device = c.device ? AddDevice(0, 8.0, c.faults) : nullptr;
    EXPECT_EQ(Output.Open(c.number), c.result);
    EXPECT_EQ(Boxes, std::vector<std::string>{c.box});
    EXPECT_FALSE(Output.IsOpen());
    EXPECT_EQ(Output.FreeBuffers(), 4);
    EXPECT_EQ(Output.PutSample(1), -2);
    if (device) {
        EXPECT_FALSE(device->IsOpen());
    }

    // The same through the menu's choice: the output is off, whatever was asked for.
    Boxes.clear();
    Params.OutSoundCardNumber = c.number;
    const SoundOutputCode& shown = Choose(140);
    EXPECT_EQ(Boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(Params.SoundFilter, 0);
    EXPECT_STREQ(shown.Caption, "Sound Output  (Off)");
    EXPECT_STREQ(shown.RadioItem, "SoundOff1");
    EXPECT_EQ(LastFiltered, 0);
}

const std::string OpenCaption = "Nuvex - Output Sound Device Open Error: ";

INSTANTIATE_TEST_SUITE_P(
    Faults, SoundOutOpenFailure,
    ::testing::Values(
        OpenFailureCase{"NoDevice", false, -1, {}, -1, "Error: No sound output device"},
        OpenFailureCase{
            "NumberOutOfRange", true, 3, {}, -3, OpenCaption + "  Specified device identifier is out of range"},
        OpenFailureCase{"Allocated",
                        true,
                        0,
                        {.open = win::MMSYSERR_ALLOCATED},
                        -3,
                        OpenCaption + "  Specified resource is already allocated"},
        OpenFailureCase{
            "NoDriver", true, 0, {.open = win::MMSYSERR_NODRIVER}, -3, OpenCaption + "  No device driver is present"},
        OpenFailureCase{"NoMemory",
                        true,
                        0,
                        {.open = win::MMSYSERR_NOMEM},
                        -3,
                        OpenCaption + "  Unable to allocate or lock memory"},
        OpenFailureCase{"BadFormat",
                        true,
                        0,
                        {.open = win::WAVERR_BADFORMAT},
                        -3,
                        OpenCaption + "  Attempted to open with an unsupported waveform-audio format\n"},
        OpenFailureCase{
            "OtherError", true, 0, {.open = win::MMSYSERR_NOTENABLED}, -3, OpenCaption + " Unrecognized ERROR "},
        OpenFailureCase{
            "Prepare", true, -1, {.prepare = win::MMSYSERR_NOMEM}, -4, "Error: Error in Prepare Output Header! (7)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- channels -----------------------------------------------------------------------------------

struct ChannelCase {
    const char* name;
    int32_t channel;
    win::WORD deviceChannels;
    int left; // which input lands in each channel of a frame: 1 the sample, 0 silence
    int right;
};

void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundOutChannels : public SoundOutTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(SoundOutChannels, PlaysEverySampleInOrderOnTheChosenChannel)
{
    const ChannelCase& c = GetParam();
    auto device = AddDevice(0);
    Params.OutputCardChannel = c.channel;
    ASSERT_EQ(Output.Open(-1), 0);
    const win::WAVEFORMATEX format = device->LastFormat();
    EXPECT_EQ(format.wFormatTag, win::WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, c.deviceChannels);
    EXPECT_EQ(format.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, 2 * c.deviceChannels);
    EXPECT_EQ(format.nAvgBytesPerSec, 22050u * c.deviceChannels);

    // A later change of the setting waits for the next open: the buffers keep their layout.
    Params.OutputCardChannel = c.channel == 0 ? 1 : 0;
    const std::vector<int16_t> input = Ramp(3 * Frames + 100); // the last 100 stay in the open buffer
    for (int32_t r : PutAll(input)) {
        ASSERT_EQ(r, 0);
    }
    ASSERT_TRUE(WaitPlayed(*device, 3 * Frames * c.deviceChannels));
    std::vector<int16_t> expected;
    for (std::size_t i = 0; i < 3 * Frames; ++i) {
        if (c.deviceChannels == 1) {
            expected.push_back(input[i]);
        } else {
            expected.push_back(static_cast<int16_t>(c.left * input[i]));
            expected.push_back(static_cast<int16_t>(c.right * input[i]));
        }
    }
    EXPECT_EQ(device->Played(), expected);
    EXPECT_EQ(Boxes, std::vector<std::string>{});
}

// Setting 0 opens a mono device and the others open stereo. An unknown setting such as 3 still
// plays at the normal pace but puts the samples on neither side.
INSTANTIATE_TEST_SUITE_P(Layouts, SoundOutChannels,
                         ::testing::Values(ChannelCase{"Mono", 0, 1, 1, 0}, ChannelCase{"Left", 1, 2, 1, 0},
                                           ChannelCase{"Right", 2, 2, 0, 1},
                                           ChannelCase{"UnknownIsSilentStereo", 3, 2, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- buffers ------------------------------------------------------------------------------------

TEST_F(SoundOutTest, FourBuffersCirculateAtThePaceOfTheDevice)
{
    auto device = AddDevice(0, 1.0); // real time: a buffer lasts 186 ms
    ASSERT_EQ(Output.Open(-1), 0);
    EXPECT_EQ(Output.FreeBuffers(), 4);

    // Four buffers at once fill the device; the next sample has nowhere to go.
    const std::vector<int16_t> first = Ramp(4 * Frames);
    const auto start = std::chrono::steady_clock::now();
    for (int16_t s : first) {
        ASSERT_EQ(Output.PutSample(s), 0);
    }
    EXPECT_EQ(Output.FreeBuffers(), 0);
    EXPECT_EQ(Output.PutSample(7), -1);

    // The first comes back when it has played, not before.
    ASSERT_TRUE(Output.WaitForRoom(1, 2s));
    const double freedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(freedAfter, 0.7 * Frames / Rate);
    EXPECT_LT(freedAfter, 3.0 * Frames / Rate);

    // Each header goes round twice more; nothing is lost or reordered on the way.
    const std::vector<int16_t> more = Ramp(8 * Frames, 20000);
    for (int32_t r : PutAll(more)) {
        ASSERT_EQ(r, 0);
    }
    ASSERT_TRUE(WaitPlayed(*device, 12 * Frames));
    std::vector<int16_t> expected = first;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(device->Played(), expected);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 0.9 * 12 * Frames / Rate) << "played faster than real time";
    EXPECT_EQ(Output.FreeBuffers(), 4);
}

TEST_F(SoundOutTest, AStalledDeviceBoundsTheWaitAndStillCloses)
{
    auto device = AddDevice(0, 0.001); // a buffer would take three minutes
    ASSERT_EQ(Output.Open(-1), 0);
    for (int16_t s : Ramp(4 * Frames)) {
        ASSERT_EQ(Output.PutSample(s), 0);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Output.WaitForRoom(1, 200ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 1s);
    EXPECT_EQ(Output.PutSample(1), -1);

    const auto closing = std::chrono::steady_clock::now();
    Output.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 500ms);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(Output.FreeBuffers(), 4);
    EXPECT_TRUE(Output.WaitForRoom(1, 0ms)); // a closed output never makes anyone wait
}

TEST_F(SoundOutTest, AWriteFailureClosesTheDeviceAndKeepsTheChoice)
{
    auto device = AddDevice(0, 0.01, {.queue = win::MMSYSERR_NOMEM, .queueOkCount = 2});
    ASSERT_STREQ(Choose(140).Caption, "Sound Output  (140 Hz)");
    std::vector<int32_t> results;
    for (int16_t s : Ramp(3 * Frames - SilentLead)) { // the third write fails
        results.push_back(Output.PutSample(s));
    }
    EXPECT_EQ(results.back(), -3);
    results.pop_back();
    EXPECT_EQ(results, std::vector<int32_t>(results.size(), 0));
    EXPECT_EQ(Boxes, std::vector<std::string>{"Error:   Error in Out Write! (7)"});
    // The two buffers still queued came back and the device really closed.
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(Output.IsOpen());
    EXPECT_EQ(Output.FreeBuffers(), 4);
    EXPECT_EQ(Output.PutSample(1), -2);
    EXPECT_EQ(Params.SoundFilter, 140);

    // Choosing again opens afresh.
    device->SetFaults({});
    Boxes.clear();
    EXPECT_STREQ(Choose(140).Caption, "Sound Output  (140 Hz)");
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(device->OpenCount(), 2);
    EXPECT_EQ(Boxes, std::vector<std::string>{});
}

// ---- choosing the output ------------------------------------------------------------------------

struct ChoiceCase {
    int32_t code;
    // Equal to the code when it is a known one, otherwise 0.
    int32_t soundFilter; // after the choice
    const char* caption;
    const char* item;
    int32_t mode; // the listening filter's path; 0 when it is not set up
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.code;
}

class SoundOutChoice : public SoundOutTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SoundOutChoice, SetsTheFilterTheMenuAndThePrimedOutput)
{
    const ChoiceCase& c = GetParam();
    auto device = AddDevice(0);
    Params.SoundFilter = 600;
    const SoundOutputCode& shown = Choose(c.code);
    EXPECT_STREQ(shown.Caption, c.caption);
    EXPECT_STREQ(shown.RadioItem, c.item);
    EXPECT_EQ(Params.SoundFilter, c.soundFilter);
    EXPECT_EQ(Listening.Mode, c.mode);
    EXPECT_EQ(Listening.Busy, c.mode == 0 ? 1 : 0);
    EXPECT_EQ(LastFiltered, c.soundFilter == 9998 ? 0 : c.soundFilter);
    EXPECT_EQ(Output.IsOpen(), c.soundFilter != 0);
    EXPECT_EQ(device->IsOpen(), c.soundFilter != 0);
    EXPECT_EQ(Boxes, std::vector<std::string>{});
    if (c.soundFilter == 0) {
        EXPECT_EQ(Output.PutSample(1), -2);
        return;
    }
    // Silence leads, then the signal, up to the end of a buffer.
    const std::vector<int16_t> signal = Ramp(AfterLead);
    for (int32_t r : PutAll(signal)) {
        ASSERT_EQ(r, 0);
    }
    ASSERT_TRUE(WaitPlayed(*device, LeadBuffers * Frames));
    std::vector<int16_t> expected(SilentLead, 0);
    expected.insert(expected.end(), signal.begin(), signal.end());
    EXPECT_EQ(device->Played(), expected);
}

// Captions and codes do not always agree: 3500 is shown as 3000 Hz, and the IIR codes end in 1, so
// 101 is shown as 100 Hz. The caption's spacing also varies, and the comparison is exact.
INSTANTIATE_TEST_SUITE_P(
    Codes, SoundOutChoice,
    ::testing::Values(ChoiceCase{0, 0, "Sound Output  (Off)", "SoundOff1", 0},
                      ChoiceCase{9998, 9998, "Sound Output  (Bypass)", "SoundWithoutFiltering1", 0},
                      ChoiceCase{10, 10, "Sound Output  (10Hz)", "N10Hz1", 306},
                      ChoiceCase{20, 20, "Sound Output  (20Hz)", "N20Hz1", 306},
                      ChoiceCase{30, 30, "Sound Output  (30Hz)", "N30Hz1", 306},
                      ChoiceCase{70, 70, "Sound Output  (70Hz)", "N70Hz1", 919},
                      ChoiceCase{140, 140, "Sound Output  (140 Hz)", "N140Hz1", 919},
                      ChoiceCase{280, 280, "Sound Output  (280 Hz)", "N280Hz1", 919},
                      ChoiceCase{600, 600, "Sound Output  (600 Hz)", "N600Hz1", 2756},
                      ChoiceCase{1000, 1000, "Sound Output  (1000 Hz)", "N1000Hz1", 11025},
                      ChoiceCase{2000, 2000, "Sound Output  (2000 Hz)", "N2000Hz1", 11025},
                      ChoiceCase{3500, 3500, "Sound Output  (3000 Hz)", "N3000Hz1", 11025},
                      ChoiceCase{101, 101, "Sound Output  (100 Hz IIR)", "N100Hz1", DspSound::IirMode},
                      ChoiceCase{251, 251, "Sound Output  (250 Hz IIR)", "N250Hz1", DspSound::IirMode},
                      ChoiceCase{1001, 1001, "Sound Output  (1000 Hz IIR)", "N1000Hz2", DspSound::IirMode},
                      // Older main-filter codes and anything else are not sound output codes.
                      ChoiceCase{2, 0, "Sound Output  (Off)", "SoundOff1", 0},
                      ChoiceCase{3000, 0, "Sound Output  (Off)", "SoundOff1", 0},
                      ChoiceCase{-1, 0, "Sound Output  (Off)", "SoundOff1", 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so the minus
        // sign has to be spelled out.
        return info.param.code < 0 ? std::string("Minus1") : "Code" + std::to_string(info.param.code);
    });

struct ToggleCase {
    const char* name;
    int32_t chosen;                  // the choice before the key presses
    std::vector<int32_t> afterPress; // SoundFilter after each Ctrl+F
};

void PrintTo(const ToggleCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundOutToggle : public SoundOutTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(SoundOutToggle, SwitchesBetweenUnfilteredAndTheLastFilteredCode)
{
    const ToggleCase& c = GetParam();
    AddDevice(0);
    Choose(c.chosen);
    std::vector<int32_t> seen;
    for (std::size_t i = 0; i < c.afterPress.size(); ++i) {
        Choose(ToggledSoundCode(Params.SoundFilter, LastFiltered));
        seen.push_back(Params.SoundFilter);
    }
    EXPECT_EQ(seen, c.afterPress);
    EXPECT_EQ(Output.IsOpen(), Params.SoundFilter != 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, SoundOutToggle,
                         ::testing::Values(ToggleCase{"FromOff", 0, {9998, 0, 9998}},
                                           ToggleCase{"From140", 140, {9998, 140, 9998, 140}},
                                           ToggleCase{"FromIir1000", 1001, {9998, 1001}},
                                           ToggleCase{"FromBypassAtStart", 9998, {0, 9998}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundOutTest, ADeviceChangeMovesTheOutputAndTheSameChoiceRestartsIt)
{
    auto first = AddDevice(0);
    auto second = AddDevice(1);
    Params.OutSoundCardNumber = 0;
    Choose(140);
    ASSERT_TRUE(first->IsOpen());
    Choose(140); // the same code again: a quiet restart
    EXPECT_EQ(first->OpenCount(), 2);
    EXPECT_TRUE(first->IsOpen());

    // SelectOutputDevice(1): close, the new number, the same code.
    Output.Close();
    Params.OutSoundCardNumber = 1;
    Choose(Params.SoundFilter);
    EXPECT_FALSE(first->IsOpen());
    EXPECT_TRUE(second->IsOpen());
    EXPECT_EQ(Params.SoundFilter, 140);
    const std::vector<int16_t> signal = Ramp(AfterLead);
    PutAll(signal);
    ASSERT_TRUE(WaitPlayed(*second, LeadBuffers * Frames));
    const std::vector<int16_t> played = second->Played();
    EXPECT_EQ(std::vector<int16_t>(played.begin() + SilentLead, played.end()), signal);
    EXPECT_EQ(Boxes, std::vector<std::string>{});
}

TEST_F(SoundOutTest, OpeningAgainOrDestroyingClosesTheDeviceFirst)
{
    auto device = AddDevice(0, 0.01);
    {
        SoundOut output(Params);
        ASSERT_EQ(output.Open(-1), 0);
        for (int16_t s : Ramp(2 * Frames)) {
            output.PutSample(s);
        }
        ASSERT_EQ(output.Open(-1), 0); // the queued buffers come back before they are replaced
        EXPECT_EQ(device->OpenCount(), 2);
        EXPECT_EQ(output.FreeBuffers(), 4);
        output.PutSample(1);
    }
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(Boxes, std::vector<std::string>{});
}

// ---- the engine's listening road ----------------------------------------------------------------

// The main window's part of the road: the engine's listening samples go to the output.
class ListeningHost : public testing::RigHost {
public:
    void PutSample(int16_t sample) override
    {
        if (Output != nullptr && Output->PutSample(sample) == -1) {
            ++Dropped;
        }
    }
    SoundOut* Output = nullptr;
    std::size_t Dropped = 0;
};

// Blocks of a sine of `bin` (in FFT bins) and `amplitude`, continuing from block to block.
class BlockTone {
public:
    BlockTone(double bin, double amplitude) : step_(2 * std::numbers::pi * bin / 2048.0), amplitude_(amplitude) {}
    std::array<int16_t, FftLength> Next()
    {
        std::array<int16_t, FftLength> b;
        for (auto& s : b) {
            s = static_cast<int16_t>(std::lround(amplitude_ * std::sin(phase_)));
            phase_ += step_;
        }
        return b;
    }

private:
    double step_, amplitude_, phase_ = 0.0;
};

// A whole engine tuned to ToneBin whose listening output plays on the application's SoundOut.
struct ListeningRig {
    ListeningRig() : Rig(Host), Output(Rig.Params)
    {
        Host.Output = &Output;
        Host.KeepText = false;
        Rig.Inputs.AfcOn = 0;
        Rig.Inputs.AutoGoToMaxOn = 0;
        Rig.Params.RxBin = ToneBin;
        Rig.Params.NcoStep = ToneBin * StepPerBin;
        Rig.Params.OutSoundCardNumber = -1;
        Rig.Params.OutputCardChannel = 0;
    }
    const SoundOutputCode& Choose(int32_t code)
    {
        return ChooseSoundOutput(code, Output, Rig.Listening, Rig.Params, LastFiltered);
    }
    // Runs `blocks` blocks of the tone, each after a free buffer as a paced decode waits for one.
    void Run(BlockTone& tone, int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            Output.WaitForRoom(FftLength, SoundOut::DecodeWaitLimit);
            ASSERT_TRUE(Rig.Block.ProcessInputBlock(tone.Next(), true));
        }
    }

    ListeningHost Host;
    testing::EngineRig Rig;
    SoundOut Output;
    int32_t LastFiltered = 0;
};

double RmsOf(const std::vector<int16_t>& v, std::size_t from, std::size_t to)
{
    return wintest::Rms(v.data() + from, to - from);
}

struct ListenCase {
    int32_t code;
    // The offset is 60 * 11025 / 2048, about 323 Hz. That is outside half of 600 Hz and inside
    // half of 1000 Hz, which is where the flag changes.
    bool passesNeighbour; // a tone 60 bins (320 Hz) off the main channel's is heard
};

void PrintTo(const ListenCase& c, std::ostream* os)
{
    *os << c.code;
}

class ListeningRoad : public SoundOutTest, public ::testing::WithParamInterface<ListenCase> {
protected:
    // What the device played for `blocks` blocks of a tone `offset` bins from the main channel's.
    std::vector<int16_t> Play(int32_t code, double offset, int blocks)
    {
        auto device = AddDevice(0, 16.0);
        ListeningRig rig;
        EXPECT_EQ(rig.Choose(code).Code, code);
        BlockTone tone(ToneBin + offset, Amplitude);
        rig.Run(tone, blocks);
        EXPECT_TRUE(WaitPlayed(*device, SilentLead + (blocks - 1) * Frames));
        EXPECT_EQ(rig.Host.Dropped, 0u);
        rig.Output.Close();
        return device->Played();
    }
    static constexpr double Amplitude = 4000.0;
    static constexpr int Blocks = 12;
};

TEST_P(ListeningRoad, PassesTheToneAndHoldsBackItsNeighbours)
{
    const ListenCase& c = GetParam();
    const double inputRms = Amplitude / std::sqrt(2.0);
    // The last four blocks, after the filter has settled.
    const std::vector<int16_t> on = Play(c.code, 0.0, Blocks);
    ASSERT_GE(on.size(), SilentLead + (Blocks - 1) * Frames);
    const double gain = RmsOf(on, on.size() - 4 * Frames, on.size()) / inputRms;
    const std::vector<int16_t> off = Play(c.code, 60.0, Blocks);
    ASSERT_GE(off.size(), SilentLead + (Blocks - 1) * Frames);
    const double offDb = 20 * std::log10(std::max(RmsOf(off, off.size() - 4 * Frames, off.size()), 1e-3) / inputRms);
    std::printf("code %d: in-band gain %.3f, 320 Hz off %.1f dB\n", c.code, gain, offDb);
    EXPECT_NEAR(gain, 2.0, 0.1); // half the tone comes through the mixers, the sample loop's gain is 4
    if (c.passesNeighbour) {
        EXPECT_GT(offDb, -10.0);
    } else {
        EXPECT_LT(offDb, -40.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ListeningRoad,
                         ::testing::Values(ListenCase{10, false}, ListenCase{20, false}, ListenCase{30, false},
                                           ListenCase{70, false}, ListenCase{140, false}, ListenCase{280, false},
                                           ListenCase{600, false}, ListenCase{1000, true}, ListenCase{2000, true},
                                           ListenCase{3500, true}, ListenCase{101, false}, ListenCase{251, false},
                                           ListenCase{1001, true}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(SoundOutTest, UnfilteredPlaysTheInputAsItCameAndOffPlaysNothing)
{
    auto device = AddDevice(0, 16.0);
    ListeningRig rig;
    rig.Choose(9998);
    BlockTone tone(ToneBin, 4000.0), same(ToneBin, 4000.0);
    rig.Run(tone, 4);
    const std::size_t written = (SilentLead + 4 * Frames) / Frames * Frames; // whole buffers
    ASSERT_TRUE(WaitPlayed(*device, written));
    std::vector<int16_t> expected(SilentLead, 0);
    for (int i = 0; i < 4; ++i) {
        const auto b = same.Next();
        expected.insert(expected.end(), b.begin(), b.end());
    }
    expected.resize(written);
    EXPECT_EQ(device->Played(), expected);

    rig.Choose(0);
    EXPECT_FALSE(device->IsOpen());
    rig.Run(tone, 2);
    EXPECT_EQ(device->PlayedCount(), expected.size());
    EXPECT_EQ(rig.Host.Dropped, 0u);
}

// ---- real sound ---------------------------------------------------------------------------------

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The listening output played through the private sound server's null sink while a capture of the
// sink's monitor runs in the same process: the tone arrives whole, at its level and pitch.
TEST(SoundOutRealAudio, PlaysIntoTheSinkWithoutDropoutsWhileACaptureRuns)
{
    std::unique_ptr<wintest::PulseServer> server;
    try {
        server = std::make_unique<wintest::PulseServer>();
    } catch (const std::exception& e) {
        FAIL() << "real-sound tests need a private PulseAudio server: " << e.what();
    }
    std::vector<std::string> boxes;
    const vcl::TMessageBoxSink oldSink = vcl::SetMessageBoxSink([&](const vcl::TMessageBoxRequest& r) {
        boxes.push_back(Box(r));
        return vcl::IDOK;
    });

    wintest::Capture capture(win::WAVE_MAPPER, wintest::PcmFormat(1));
    ASSERT_EQ(capture.OpenResult(), win::MMSYSERR_NOERROR);
    ASSERT_EQ(capture.Start(), win::MMSYSERR_NOERROR);
    ASSERT_TRUE(capture.WaitBuffers(2, 10s));
    wintest::ChildProcess recorder = server->Record(11025, 1, "monitor.raw");
    std::this_thread::sleep_for(1500ms); // parec's stream is up

    ListeningRig rig;
    ASSERT_EQ(rig.Choose(140).Code, 140);
    constexpr double Amplitude = 4000.0;
    constexpr int ToneBlocks = 24;   // 4.5 s
    constexpr int SilentBlocks = 14; // 2.6 s more input, so that the tone plays out before the close
    BlockTone tone(ToneBin, Amplitude), silence(ToneBin, 0.0);
    int32_t leastRoom = SoundOut::BufferCount * SoundOut::BufferFrames; // the margin against a full output
    const double blockSeconds = Frames / Rate;
    const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < ToneBlocks + SilentBlocks; ++i) {
        // Each block as soon as the output has room for it, so that the output runs full: a block
        // late on a busy machine then finds audio still queued instead of an output run dry. The
        // sink's own clock sets the pace, and the recording shows whether it played on time.
        ASSERT_TRUE(rig.Output.WaitForRoom(FftLength, 10s)) << "the output stopped taking samples";
        ASSERT_TRUE(rig.Rig.Block.ProcessInputBlock(i < ToneBlocks ? tone.Next() : silence.Next(), false));
        leastRoom = std::min(leastRoom, rig.Output.Room());
    }
    const double seconds = (ToneBlocks + SilentBlocks) * blockSeconds;
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    const double feeding = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    rig.Output.Close();
    std::this_thread::sleep_for(500ms);
    recorder.Stop();
    ASSERT_TRUE(capture.WaitBuffers(capture.Buffers() + 2, 10s));
    ASSERT_TRUE(capture.Close());
    vcl::SetMessageBoxSink(oldSink);
    EXPECT_EQ(boxes, std::vector<std::string>{});

    std::printf("over %.2f s of output: process CPU %.3f s/s, sample loop thread %.3f s/s, other threads %.3f s/s\n",
                seconds, cpu / seconds, feeding / seconds, (cpu - feeding) / seconds);
    std::printf("least room after a block: %d samples\n", leastRoom);
    EXPECT_EQ(rig.Host.Dropped, 0u) << "samples found the output full";

    const double playedSeconds = ToneBlocks * Frames / Rate;
    const double rms = 1.946 * Amplitude / std::sqrt(2.0); // the 140 Hz path's gain at its centre
    const auto expectTone = [&](const std::vector<int16_t>& mono) {
        const wintest::ToneSpan span = wintest::FindTone(mono, 110, rms / 2);
        ASSERT_LE(span.first, span.last) << "no tone in " << mono.size() << " samples";
        EXPECT_EQ(span.gaps, 0) << "dropouts inside the tone";
        const double heard = (span.last - span.first + 1) * 110 / Rate;
        EXPECT_NEAR(heard, playedSeconds, 0.1);
        const std::vector<int16_t> inner(mono.begin() + (span.first + 20) * 110, mono.begin() + (span.last - 20) * 110);
        const double levelDb = 20 * std::log10(wintest::Rms(inner.data(), inner.size()) / rms);
        const double hz = wintest::DominantFrequency(inner, Rate, ToneHz - 50, ToneHz + 50);
        EXPECT_NEAR(levelDb, 0.0, 0.5);
        EXPECT_NEAR(hz, ToneHz, 1.0);
        std::printf("tone %.3f s of %.3f s, level %+.2f dB, %.1f Hz, %d dropouts\n", heard, playedSeconds, levelDb, hz,
                    span.gaps);
    };
    {
        SCOPED_TRACE("recorded by parec");
        expectTone(server->ReadRecording("monitor.raw"));
    }
    {
        SCOPED_TRACE("captured through wave-in at the same time");
        expectTone(capture.Samples());
    }
}

} // namespace
} // namespace nuvex
