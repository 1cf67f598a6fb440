// Rig tuning on the running main window: switching it on and off with its checks and messages,
// the start-up, Ctrl+U, the spectrum release and the wheel, a rig that fails or never answers,
// and end to end through rigctld: a click on a generated signal retunes the rig, the wheel steps
// it, and the receive window goes on decoding the signal where the retune brought it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "nuvex/app/Display.h"
#include "nuvex/app/Rig.h"
#include "nuvex/app/setupfrm.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"
#include "platform/omnirig/tests/support/FakeRig.h"
#include "platform/omnirig/tests/support/Rigctld.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Timer.h"
#include "platform/vcl/tests/support/Input.h"

namespace nuvex::testing {
namespace {

using namespace std::chrono_literals;
using namespace omnirig;
using omnirigtest::FakeRigState;

constexpr int RigModePanel = 7;

class RigTuningTest : public AppTest {
protected:
    void UseRig(int model, const std::string& device = "")
    {
        std::filesystem::create_directories(Root + "/config/OmniRig");
        WriteFile(Root + "/config/OmniRig/OmniRig.ini",
                  "[RIG1]\nModel=" + std::to_string(model) + "\nDevice=" + device + "\n");
    }
    void UseFake()
    {
        Fakes.emplace(State);
        UseRig(1);
    }
    // The boxes of rig tuning (the window may also report that it has no sound device).
    std::vector<vcl::TMessageBoxRequest> RigBoxes() const
    {
        std::vector<vcl::TMessageBoxRequest> out;
        for (const auto& b : Boxes)
            if (b.Caption == "OmniRig Error")
                out.push_back(b);
        return out;
    }
    std::string Panel(int i) const { return RxForm->StatusBar1->Panels()->Items(i)->Text(); }
    void Release(vcl::TShiftState shift = vcl::ssLeft)
    {
        const int x = SpectrumOriginX + (200 - FirstUsableBin) * std::max(1, Params.Zoom);
        RxForm->FFTBoxMouseDown(vcl::mbLeft, shift, x, 10, false);
        RxForm->FFTBoxMouseUp(shift, false);
    }
    void Wheel(int delta)
    {
        bool handled = false;
        RxForm->FormMouseWheel(delta, handled);
    }
    void TearDown() override
    {
        State->Release();
        AppTest::TearDown();
        Fakes.reset();
    }

    std::shared_ptr<FakeRigState> State = std::make_shared<FakeRigState>();
    std::optional<omnirigtest::FakeRigs> Fakes;
};

struct StartCase {
    const char* Name;
    int RigNumber;
    int32_t Readable;
    int32_t Writeable;
    int32_t Mode;
    int Asked;
    int TuneRig;
    const char* PanelText;
    const char* Box; // the first line, empty for none
};

TEST_F(RigTuningTest, StartRigTuningChecksTheRigAndShowsThePath)
{
    StartWindow();
    UseFake();
    const int32_t all = ~0;
    const StartCase cases[] = {
        {"RIT", 1, all, all, PM_CW_U, 1, 1, "RIT", ""},
        {"VFO", 1, all, all, PM_CW_U, 2, 2, "VFO", ""},
        {"VFO on one frequency", 1, ~(PM_FREQA | PM_FREQB), all, PM_CW_U, 2, 2, "VFO*", ""},
        {"RIT without state", 1, ~(PM_RITON | PM_RITOFF), all, PM_CW_U, 1, 1, "RIT*", ""},
        {"RIT not writeable", 1, all, ~PM_RITOFFSET, PM_CW_U, 1, 0, "",
         "This RIG does not support software RIT control!"},
        {"no mode", 1, all, all, PM_UNKNOWN, 2, 0, "", "RIG doesn't answer!"},
        {"rig 3", 3, all, all, PM_CW_U, 2, 0, "", "Problem with OmniRig starting!"},
        {"off", 1, all, all, PM_CW_U, 0, 0, "", ""},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        State->Masks = {c.Readable, c.Writeable};
        State->Mode = c.Mode;
        Params.RigNumber = c.RigNumber;
        Params.LastTuneRig = 2;
        OmniWork.Release(); // masks are read on connection
        StartRigTuning(c.Asked);
        EXPECT_EQ(Params.TuneRig, c.TuneRig);
        EXPECT_EQ(Panel(RigModePanel), c.PanelText);
        EXPECT_EQ(Params.LastTuneRig, c.TuneRig != 0 ? c.TuneRig : 2);
        if (*c.Box) {
            ASSERT_EQ(RigBoxes().size(), 1u);
            EXPECT_EQ(RigBoxes()[0].Text.substr(0, std::strlen(c.Box)), c.Box);
            EXPECT_EQ(RigBoxes()[0].Caption, "OmniRig Error");
        } else {
            EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;
        }
    }
}

TEST_F(RigTuningTest, ARigThatCannotBeReachedIsNamedWithHamlibsReason)
{
    omnirigtest::Rigctld daemon;
    const std::string address = daemon.Address();
    daemon.Stop();
    UseRig(2, address);
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nTuneRig=2\r\n");
    StartWindow();
    EXPECT_EQ(Params.TuneRig, 0);
    ASSERT_EQ(RigBoxes().size(), 1u);
    EXPECT_EQ(RigBoxes()[0].Text, "Problem with OmniRig starting!\n\nIO error");
}

TEST_F(RigTuningTest, StartUpAndCtrlUSwitchTuning)
{
    UseFake();
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nTuneRig=1\r\nLastTuneRig=0\r\n");
    StartWindow();
    EXPECT_EQ(Params.TuneRig, 1);
    EXPECT_EQ(Panel(RigModePanel), "RIT");
    win::WORD key = 'U';
    RxForm->FormKeyDown(key, vcl::ssCtrl);
    EXPECT_EQ(Params.TuneRig, 0);
    EXPECT_EQ(Panel(RigModePanel), "");
    key = 'U';
    RxForm->FormKeyDown(key, vcl::ssCtrl);
    EXPECT_EQ(Params.TuneRig, 1) << "Ctrl+U returns to the last mode";
    EXPECT_TRUE(RigBoxes().empty());
}

TEST_F(RigTuningTest, AnUnusableCommandSetOnReleaseSwitchesTuningOff)
{
    StartWindow();
    UseFake();
    State->Masks = {~(PM_FREQ | PM_FREQA | PM_FREQB), ~0};
    StartRigTuning(2);
    ASSERT_EQ(Params.TuneRig, 2);
    Release();
    EXPECT_EQ(Params.TuneRig, 0);
    EXPECT_EQ(Panel(RigModePanel), "");
    ASSERT_EQ(RigBoxes().size(), 1u);
    EXPECT_EQ(RigBoxes()[0].Text, "The RIG command set is not supported! Ask developer ...");
    EXPECT_EQ(Params.RxBin, 200) << "the receive tone stays where it was clicked";
}

TEST_F(RigTuningTest, AFailingRigIsToldOnceAndMovesNothing)
{
    StartWindow();
    UseFake();
    StartRigTuning(2);
    State->WriteError = "Command rejected by the rig";
    Release();
    const int32_t rx = Params.RxBin;
    for (int i = 0; i < 4; ++i)
        Wheel(120);
    ASSERT_EQ(RigBoxes().size(), 1u);
    EXPECT_EQ(RigBoxes()[0].Text, "The RIG did not carry out the command: Command rejected by the rig");
    EXPECT_EQ(Params.RxBin, rx);
    EXPECT_EQ(Params.TxBin, 186);
    EXPECT_EQ(Params.TuneRig, 2) << "the rig may come back";
    State->WriteError.clear();
    Wheel(120);
    EXPECT_EQ(State->FreqA, 7010000 + 60);
    State->WriteError = "Command rejected by the rig";
    Wheel(120);
    EXPECT_EQ(RigBoxes().size(), 2u) << "after the rig worked again a new failure is told";
}

// Real notches of the wheel over the spectrum, each one acting once: on the VFO, on the RIT and,
// with rig tuning off, on the receive tone (120 at speed 2 is 60 Hz, or 60 mixer steps).
TEST_F(RigTuningTest, EveryWheelNotchOverTheSpectrumTunesOnce)
{
    StartWindow();
    UseFake();
    struct Case {
        const char* Name;
        int TuneRig;
        std::function<int32_t()> Tuned;
    };
    const Case cases[] = {
        {"VFO", 2, [this] { return State->FreqA; }},
        {"RIT", 1, [this] { return State->RitOffset; }},
        {"receive tone", 0, [] { return Params.NcoStep; }},
    };
    const int x = RxForm->FFTBox->Width() / 2, y = RxForm->FFTBox->Height() / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartRigTuning(c.TuneRig);
        ASSERT_EQ(Params.TuneRig, c.TuneRig);
        const int32_t start = c.Tuned();
        for (int notch = 1; notch <= 5; ++notch) {
            vcltest::TurnWheel(RxForm->FFTBox, x, y, 120);
            EXPECT_EQ(c.Tuned(), start + 60 * notch) << "after notch " << notch;
        }
        vcltest::TurnWheel(RxForm->FFTBox, x, y, -120);
        EXPECT_EQ(c.Tuned(), start + 60 * 4);
    }
    EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;
}

TEST_F(RigTuningTest, ARigThatNeverAnswersLeavesTheWindowAndTheSoundGoing)
{
    AddFakeInput(win::FakeTone(1000.0, 8000.0));
    StartWindow();
    UseFake();
    StartRigTuning(2);
    ASSERT_EQ(Params.TuneRig, 2);
    State->Hang = true;
    int ticks = 0;
    vcl::TTimer timer(nullptr);
    timer.SetInterval(20);
    timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
    timer.SetEnabled(true);
    const int32_t before = Params.EnvelopeHistoryIndex;
    const auto start = std::chrono::steady_clock::now();
    Wheel(120);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The wait for the rig, the two pauses of the three-read rule, and the blocks decoded meanwhile.
    EXPECT_LT(waited, RigAnswerLimit + 3s);
    EXPECT_GT(ticks, 50) << "timer ticks stopped while the rig was waited for";
    EXPECT_NE(Params.EnvelopeHistoryIndex, before) << "no sound was decoded while the rig was waited for";
    ASSERT_EQ(RigBoxes().size(), 1u);
    EXPECT_EQ(RigBoxes()[0].Text, std::string("The RIG did not carry out the command: ") + RigNoAnswerText);
    // The next notches do not wait again.
    const auto again = std::chrono::steady_clock::now();
    Wheel(120);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms);
    State->Release();
}

// A block's go-to-max retunes a rig that takes 300 ms for each answer, and the operator presses
// Ctrl+S (Save Buffer) meanwhile: the dialog opens once the block has ended, and the input flows
// on under it as it does for a dialog opened during any block.
TEST_F(RigTuningTest, ADialogAskedForWhileABlockWaitsForTheRigLosesNoAudio)
{
    auto mic = AddFakeInput(win::FakeTone(1000.0, 8000.0), 1.0);
    StartWindow();
    UseFake();
    StartRigTuning(2);
    ASSERT_EQ(Params.TuneRig, 2);
    State->Delay = 300ms;
    bool shown = false;
    vcl::SetFileDialogSink([&](vcl::TFileDialogRequest&) {
        PumpUntil([] { return false; }, 5s);
        shown = true;
        return false;
    });
    // One go-to-max: the next block finds eight dots of silence; the switch goes off once the
    // retune has begun.
    vcl::TTimer once(nullptr);
    once.SetInterval(1);
    once.OnTimer = [&](vcl::TObject*) {
        if (OmniWork.Busy())
            Inputs.AutoGoToMaxOn = 0;
    };
    once.SetEnabled(true);
    PumpUntil([] { return false; }, 300ms);
    while (Block.PendingBuffers.load() < 1)
        usleep(1000);
    const uint64_t lostBefore = mic->FramesLost();
    const std::size_t writesBefore = State->TakeWrites().size();
    Inputs.AutoGoToMaxOn = 1;
    Globals.SilenceDots = 9.0;
    vcltest::QueueKeyPress(*RxForm, 's', vcl::ssCtrl);
    RxForm->OnInputBufferReady(); // the buffer's message: the key comes while its block waits for the rig
    EXPECT_FALSE(shown) << "the dialog opened inside the block";
    ASSERT_TRUE(PumpUntil([&] { return shown; }, 10s)) << "the key did not open the dialog";
    PumpUntil([] { return false; }, 500ms);
    vcl::SetFileDialogSink({});
    const uint64_t lost = mic->FramesLost() - lostBefore;
    std::printf("audio lost behind a 5 s dialog asked for during a rig retune: %.2f s\n",
                static_cast<double>(lost) / 11025.0);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(writesBefore, 0u);
    EXPECT_FALSE(State->TakeWrites().empty()) << "the go-to-max did not retune the rig";
    EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;
}

// Ctrl+U pressed while rig tuning starts, 100 ms into a start whose rig names its mode only after
// 200 ms: the press switches tuning off, the start it overtook ends without a word, and Ctrl+U
// goes on working. The start is the operator's Ctrl+U, or the start-up's with TuneRig set.
TEST_F(RigTuningTest, CtrlUWhileTuningStartsSwitchesItOffAndCtrlUGoesOnWorking)
{
    for (const bool atStartUp : {false, true}) {
        SCOPED_TRACE(atStartUp ? "at start-up" : "Ctrl+U");
        UseFake();
        {
            std::lock_guard lock(State->M);
            State->ModeUnknownUntil = std::chrono::steady_clock::time_point::max();
            State->Calls = 0;
        }
        WriteFile(Work() + "NUVEX.INI",
                  atStartUp ? "[Nuvex]\r\nTuneRig=2\r\nLastTuneRig=2\r\n" : "[Nuvex]\r\nLastTuneRig=2\r\n");
        CreateWindow();
        --MainFormPending;
        // From the start's first rig call: the mode comes 200 ms later, the press at 100 ms.
        std::optional<std::chrono::steady_clock::time_point> began;
        bool pressed = false;
        vcl::TTimer watch(nullptr);
        watch.SetInterval(1);
        watch.OnTimer = [&](vcl::TObject*) {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(State->M);
            if (!began && State->Calls > 0) {
                began = now;
                State->ModeUnknownUntil = now + 200ms;
            }
            if (began && !pressed && now - *began >= 100ms) {
                pressed = true;
                vcltest::QueueKeyPress(*RxForm, 'u', vcl::ssCtrl);
            }
        };
        watch.SetEnabled(true);
        RxForm->Show();
        RxForm->FormActivate(RxForm);
        ASSERT_TRUE(PumpUntil([] { return !RxForm->Timer2->Enabled(); }, 5s)) << "the deferred start-up did not run";
        if (!atStartUp)
            vcltest::QueueKeyPress(*RxForm, 'u', vcl::ssCtrl);
        ASSERT_TRUE(PumpUntil([&] { return pressed; }, 10s)) << "the start made no rig call";
        PumpUntil([] { return false; }, 1500ms); // the overtaken start reads the mode and ends
        watch.SetEnabled(false);
        EXPECT_EQ(Params.TuneRig, 0) << "the second press switched tuning off";
        EXPECT_EQ(Panel(RigModePanel), "");
        EXPECT_EQ(Params.LastTuneRig, 2);
        vcltest::QueueKeyPress(*RxForm, 'u', vcl::ssCtrl);
        EXPECT_TRUE(PumpUntil([] { return Params.TuneRig == 2; }, 5s)) << "Ctrl+U is dead";
        EXPECT_EQ(Panel(RigModePanel), "VFO");
        EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;
        vcl::Application->DestroyForms();
        OmniWork.Release();
        ResetProgramState();
        Boxes.clear();
    }
}

// The rig chosen on the setup dialog's Tuning page while a wheel retune waits for the rig: the
// change is made once the retune has ended, and the bound rig is the one chosen.
TEST_F(RigTuningTest, ARigChosenWhileARigCallRunsIsBoundOnceTheCallEnds)
{
    StartWindow();
    UseFake();
    StartRigTuning(2);
    ASSERT_EQ(Params.TuneRig, 2);
    ASSERT_EQ(OmniWork.BoundRig(), OmniWork.RigServer()->Rig1());
    dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent("Setup11"))->Click();
    ASSERT_NE(SetupForm, nullptr);
    State->Delay = 300ms;
    bool chosen = false;
    vcl::TTimer operatorHand(nullptr);
    operatorHand.SetInterval(1);
    operatorHand.OnTimer = [&](vcl::TObject*) {
        if (chosen || !OmniWork.Busy() || !SetupForm)
            return;
        chosen = true;
        SetupForm->RigNumberBox->SetItemIndex(1);
        SetupForm->SetupOK->Click();
    };
    operatorHand.SetEnabled(true);
    Wheel(120);
    operatorHand.SetEnabled(false);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(PumpUntil([] { return OmniWork.BoundRig() == OmniWork.RigServer()->Rig2(); }, 5s))
        << "the rig chosen was dropped";
    EXPECT_EQ(Params.RigNumber, 2);
    EXPECT_EQ(Params.TuneRig, 2);
    EXPECT_EQ(Panel(RigModePanel), "VFO");
    EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;
}

TEST_F(RigTuningTest, TheSetupsButtonShowsTheRigDialogEvenWhenTheRigIsNotReachable)
{
    State->OpenError = "IO error";
    StartWindow();
    UseFake();
    dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent("Setup11"))->Click();
    ASSERT_NE(SetupForm, nullptr);
    SetupForm->ShowOmniSetupButton1->Click();
    ASSERT_NE(OmniWork.RigServer(), nullptr);
    EXPECT_TRUE(OmniWork.RigServer()->DialogVisible());
    EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;
    OmniWork.RigServer()->SetDialogVisible(false);
    Params.RigNumber = 3;
    OmniWork.Release();
    SetupForm->ShowOmniSetupButton1->Click();
    ASSERT_EQ(RigBoxes().size(), 1u);
    EXPECT_EQ(RigBoxes()[0].Text, "Problem with OmniRig starting!");
}

// ---------------------------------------------------------------------------------------------
// End to end: rigctld over the dummy rig, a keyed tone whose pitch follows the rig's frequency as
// a receiver's would.

// Key-down level (0..1) of text sent at wpm, with 5 ms edges.
std::vector<float> KeyingEnvelope(const std::string& text, double wpm, double rate)
{
    const auto unit = static_cast<std::size_t>(rate * 1.2 / wpm);
    std::vector<float> key;
    auto add = [&](std::size_t units, float level) { key.insert(key.end(), units * unit, level); };
    for (char c : text) {
        if (c == ' ') {
            add(4, 0.0f); // with the letter gap before it, seven units
            continue;
        }
        for (char e : MorsePattern(c)) {
            add(e == '-' ? 3 : 1, 1.0f);
            add(1, 0.0f);
        }
        add(2, 0.0f);
    }
    add(7, 0.0f);
    const auto edge = static_cast<std::size_t>(rate * 0.005);
    std::vector<float> smooth(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t j = 0; j < edge; ++j)
            sum += key[(i + key.size() - j) % key.size()];
        smooth[i] = sum / static_cast<float>(edge);
    }
    return smooth;
}

class RigEndToEnd : public RigTuningTest {
protected:
    static constexpr double StartTone = 1500.0;
    std::atomic<double> Tone{StartTone};
};

TEST_F(RigEndToEnd, AClickOnASignalRetunesTheRigAndDecodingGoesOn)
{
    omnirigtest::Rigctld daemon;
    daemon.Rigctl({"F", "7030000", "M", "CW", "0"});
    UseRig(2, daemon.Address());
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nTuneRig=2\r\nAFC=1\r\n");

    // A receiver's audio: the keyed tone's pitch follows the rig's frequency.
    const std::vector<float> key = KeyingEnvelope("PARIS PARIS PARIS PARIS ", 20.0, 11025.0);
    AddFakeInput(win::FakeGenerator([this, key, phase = 0.0](uint64_t frame, unsigned) mutable {
                     phase = std::fmod(phase + 2 * M_PI * Tone.load() / 11025.0, 2 * M_PI);
                     return static_cast<int16_t>(8000.0 * key[frame % key.size()] * std::sin(phase));
                 }),
                 2.0);
    StartWindow();
    ASSERT_EQ(Params.TuneRig, 2) << (RigBoxes().empty() ? "" : RigBoxes()[0].Text);
    EXPECT_EQ(Panel(RigModePanel), "VFO");
    // The peak hold sees the signal; then a click on its peak.
    PumpUntil([] { return false; }, 1500ms);
    int32_t peak = FirstUsableBin;
    for (int k = FirstUsableBin; k <= LastUsableBin; ++k)
        if (Block.SpectrumPeak[k] > Block.SpectrumPeak[peak])
            peak = k;
    EXPECT_NEAR(peak, StartTone * 2048 / 11025, 1.0);
    const int x = SpectrumOriginX + (peak - FirstUsableBin) * std::max(1, Params.Zoom);
    RxForm->FFTBoxMouseDown(vcl::mbLeft, vcl::ssLeft, x, 10, false);
    RxForm->FFTBoxMouseUp(vcl::ssLeft, false);
    const long long d = std::llround((peak - 186) * 11025.0 / 2048);
    EXPECT_EQ(daemon.Number({"f"}), 7030000 + d);
    EXPECT_EQ(Params.RxBin, 186);
    Tone = StartTone - static_cast<double>(d);

    // The wheel steps the rig: 120 at speed 2 is 60 Hz.
    Wheel(120);
    EXPECT_EQ(daemon.Number({"f"}), 7030000 + d + 60);
    Tone = Tone.load() - 60;
    EXPECT_TRUE(RigBoxes().empty()) << RigBoxes().front().Text;

    // Decoding goes on where the rig brought the signal (AFC takes up the wheel's step).
    const std::size_t before = RxForm->RxMemo->Text().size();
    auto decoded = [&] { return RxForm->RxMemo->Text().substr(before); };
    EXPECT_TRUE(PumpUntil([&] { return decoded().find("paris paris") != std::string::npos; }, 20s)) << decoded();
    EXPECT_NEAR(Params.RxBin, 174, 1) << "AFC follows the signal to where the wheel's step put it";
}

} // namespace
} // namespace nuvex::testing
