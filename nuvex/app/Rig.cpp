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

// Every start of rig tuning is a request. One asked for from an event handled while an older one
// waits for the rig takes over: the older one then ends without touching what the newer one set.
uint32_t TuningRequest = 0;
// A start asked for while a rig call runs: that call holds the rig, so the start is made as soon
// as it has ended (the rig number chosen meanwhile and the bound rig agree again).
bool StartDeferred = false;
int32_t DeferredMode = 0;

bool Current(uint32_t request)
{
    return request == TuningRequest;
}

// Connects and waits up to 1.5 s for the rig to name its mode; false after refusing, or when a
// newer request took over meanwhile.
bool RigAnswers(uint32_t request)
{
    const bool connected = OmniWork.Connect() == RigConnected;
    if (!Current(request))
        return false;
    if (!connected) {
        Refuse(WithReason(StartFailedText));
        return false;
    }
    int mode = OmniWork.GetMode();
    for (int i = 1; i < ModeReadsAtStart && mode == omnirig::PM_UNKNOWN; ++i) {
        omnirig::WaitPumping(ModeReadPause);
        if (!Current(request))
            return false;
        mode = OmniWork.GetMode();
    }
    if (!Current(request))
        return false;
    if (mode == omnirig::PM_UNKNOWN) {
        Refuse(WithReason(NoAnswerText));
        return false;
    }
    return true;
}

void Start(int32_t mode)
{
    const uint32_t request = ++TuningRequest;
    StartDeferred = false;
    Params.TuneRig = mode == 1 || mode == 2 ? mode : 0;
    FailureShown = false;
    ShowMode(0);
    if (Params.TuneRig == 0)
        return;
    try {
        if (!RigAnswers(request))
            return;
    } catch (const std::exception&) {
        if (Current(request))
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

// After a rig call has ended: the start it held back.
void StartDeferredRigTuning()
{
    if (StartDeferred && !OmniWork.Busy())
        StartRigTuning(DeferredMode);
}

} // namespace

void StartRigTuning(int32_t mode)
{
    // Switching off needs no rig; a start waits for the call that holds it.
    if (OmniWork.Busy() && (mode == 1 || mode == 2)) {
        StartDeferred = true;
        DeferredMode = mode;
        return;
    }
    Start(mode);
    StartDeferredRigTuning();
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
    StartDeferredRigTuning();
}

int ShowRigDialog()
{
    const int shown = OmniWork.ShowDialog();
    StartDeferredRigTuning();
    return shown;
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
    StartDeferredRigTuning();
    return r;
}

void TMainHost::StartRigTuning(int mode)
{
    nuvex::StartRigTuning(mode);
}

} // namespace nuvex
