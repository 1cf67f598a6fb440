#include "nuvex/app/Rig.h"

#include <chrono>
#include <string>

#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/omnirig/Pump.h"

namespace nuvex {

TOmniWork OmniWork(Params, Block, MainHost);

namespace {

constexpr int RigModePanel = 7;
constexpr int ModeReadsAtStart = 6;
constexpr std::chrono::milliseconds ModeReadPause{300};
constexpr int32_t PeakDrawHoldAroundRetune = 3;
constexpr const char* StartFailedText = "Problem with OmniRig starting!";
constexpr const char* NoAnswerText = "RIG doesn't answer!";
constexpr const char* NoRitText = "This RIG does not support software RIT control!";
constexpr const char* CallFailedText = "The RIG did not carry out the command: ";

bool FailureShown = false;

// New rig settings from the server's dialog: the rig is bound again and its masks reread.
void RestartRigTuning()
{
    if (Params.TuneRig != 0)
        StartRigTuning(Params.TuneRig);
}
const bool RestartBound = (OmniWork.OnRigsChanged = RestartRigTuning, true);

// The rig library's reason under the message, when there is one.
std::string WithReason(const char* text)
{
    const std::string& reason = OmniWork.LastError();
    return reason.empty() ? std::string(text) : std::string(text) + "\n\n" + reason;
}

const char* PathText(RigPath path)
{
    switch (path) {
    case RigPath::Rit: return "RIT";
    case RigPath::RitOffsetOnly: return "RIT*";
    case RigPath::SingleFreq: return "VFO*";
    default: return "VFO";
    }
}

void ShowMode(int32_t mode)
{
    MainHost.SetStatusPanel(RigModePanel, mode == 0 ? "" : PathText(OmniWork.Path(mode)));
}

// Tuning off with a message: the rig or the server refused.
void Refuse(const std::string& text)
{
    Params.TuneRig = 0;
    ShowMode(0);
    MainHost.ShowMessage(text, RigErrorCaption);
}

// Connects and waits up to 1.5 s for the rig to name its mode; false after refusing.
bool RigAnswers()
{
    if (OmniWork.Connect() != RigConnected) {
        Refuse(WithReason(StartFailedText));
        return false;
    }
    int mode = OmniWork.GetMode();
    for (int i = 1; i < ModeReadsAtStart && mode == omnirig::PM_UNKNOWN; ++i) {
        omnirig::WaitPumping(ModeReadPause);
        mode = OmniWork.GetMode();
    }
    if (mode == omnirig::PM_UNKNOWN) {
        Refuse(WithReason(NoAnswerText));
        return false;
    }
    return true;
}

} // namespace

void StartRigTuning(int32_t mode)
{
    // Asked for from an event handled while a rig call waits: that call keeps the rig; switching
    // off needs no rig.
    if (OmniWork.Busy() && (mode == 1 || mode == 2))
        return;
    Params.TuneRig = mode == 1 || mode == 2 ? mode : 0;
    FailureShown = false;
    ShowMode(0);
    if (Params.TuneRig == 0)
        return;
    try {
        if (!RigAnswers())
            return;
    } catch (const std::exception&) {
        Refuse(StartFailedText);
        return;
    }
    if (Params.TuneRig == 1 && OmniWork.IsWriteable(omnirig::PM_RITOFFSET) == 0) {
        Refuse(NoRitText);
        return;
    }
    Params.LastTuneRig = Params.TuneRig;
    ShowMode(Params.TuneRig);
}

void ToggleRigTuning()
{
    Params.TuneRig = Params.TuneRig != 0 ? 0 : Params.LastTuneRig;
    StartRigTuning(Params.TuneRig);
}

void TuneRigByHz(int32_t hz)
{
    Block.PeakDrawHold = PeakDrawHoldAroundRetune;
    const int r = OmniWork.TuneByHz(Params.TuneRig, hz);
    Block.PeakDrawHold = PeakDrawHoldAroundRetune;
    ReportRigFailure(r);
    Block.AnswerRigResult(r);
}

void ReportRigFailure(int result)
{
    if (result == RigTuned)
        FailureShown = false;
    if (result != RigCallFailed || FailureShown)
        return;
    FailureShown = true;
    MainHost.ShowMessage(CallFailedText + OmniWork.LastError(), RigErrorCaption);
}

// ---------------------------------------------------------------------------------------------
// The engine's go-to-max and the spectrum release retune through the main window's host.

int TMainHost::TuneToTxFreq(int, int mode)
{
    const int r = OmniWork.TuneToTxFreq(mode);
    ReportRigFailure(r);
    return r;
}

void TMainHost::StartRigTuning(int mode)
{
    nuvex::StartRigTuning(mode);
}

} // namespace nuvex
