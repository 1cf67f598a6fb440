/*
 * Moves the rig so that a tone picked in the spectrum, or a wheel step in hertz, becomes a change
 * of RIT offset or VFO frequency. Connect binds a rig and reads its masks, Path turns the masks
 * into a way of tuning, and Tune carries it out through TuneRit or TuneVfo. Repeated reads handle
 * events while they pause, so BusyFlag turns away tuning calls that arrive meanwhile. Only after
 * the rig has taken the move does Tune set the receive bin and shift the peak-hold spectrum.
 */
#include "nuvex/app/OmniWork.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "nuvex/app/Display.h"
#include "platform/omnirig/Pump.h"

namespace nuvex {

namespace {

using namespace omnirig;

constexpr int ReadsUntilDetermined = 3;
constexpr std::chrono::milliseconds ReadPause{200};
constexpr int32_t PeakFreezeAfterRetune = 2;
constexpr double PeakShiftScale = 0.1;
constexpr int FrequencyPanel = 2;
constexpr int32_t UsableBins = LastUsableBin - FirstUsableBin + 1;

// Clears a flag when the call ends, however it ends.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : Flag(flag) { Flag = true; }
    // The flag is cleared, not put back to its earlier value, so scopes on one flag must not nest:
    // GetMode and Tune test BusyFlag before they make one.
    ~BusyScope() { Flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& Flag;
};

bool Has(int32_t mask, int32_t bits)
{
    return (mask & bits) == bits;
}

bool LowerSideband(int32_t mode)
{
    return mode == PM_CW_L || mode == PM_SSB_L || mode == PM_DIG_L;
}

bool ReceivesOnB(int32_t vfo)
{
    return vfo == PM_VFOB || vfo == PM_VFOBA || vfo == PM_VFOBB;
}

// A frequency moved by d hertz, refused when it would leave the positive 32-bit range.
int32_t Moved(int32_t hz, int32_t d)
{
    // Summed in 64 bits so that the check sees the true result: 40 Hz moved by -50 gives -10 and
    // throws, which Tune reports as RigCallFailed before a frequency is written.
    const int64_t f = static_cast<int64_t>(hz) + d;
    if (f <= 0 || f > std::numeric_limits<int32_t>::max())
        throw ERigError("The frequency is out of range");
    return static_cast<int32_t>(f);
}

int32_t Rounded(double v)
{
    // Halves go up, so 2.5 gives 3 and -2.5 gives -2. Infinite, NaN or huge values give 0 instead
    // of an undefined cast.
    const double r = std::floor(v + 0.5);
    return std::isfinite(r) && std::abs(r) < 1e9 ? static_cast<int32_t>(r) : 0;
}

} // namespace

TOmniWork::TOmniWork(Nuvex_Params& params, RxBlock& block, EngineHost& host)
    : ParamsRec(params), Block(block), Host(host)
{
}

int TOmniWork::Connect()
{
    State &= 1;
    Error.clear();
    if (ParamsRec.RigNumber != 1 && ParamsRec.RigNumber != 2)
        return 0;
    BusyScope busy(BusyFlag);
    try {
        if (!Server) {
            Server = std::make_unique<TOmniRigX>();
            Server->OnRigsChanged = [this] {
                if (OnRigsChanged)
                    OnRigsChanged();
            };
        }
        State |= 1;
        Rig = ParamsRec.RigNumber == 1 ? Server->Rig1() : Server->Rig2();
        Readable = Rig->ReadableParams();
        Writeable = Rig->WriteableParams();
        // The value is dropped: the read is made for its exception, which sends a rig that fails
        // it to the handler below. An undetermined mode still counts as connected.
        Rig->Mode();
        RitWrittenKnown = false;
        State = RigConnected;
        return RigConnected;
    } catch (const std::exception& e) {
        Error = e.what();
        // A server that was made stays in Server, so ShowDialog can still open its dialog.
        State = 0;
        return 0;
    }
}

int TOmniWork::GetMode()
{
    if (State != RigConnected || BusyFlag)
        return PM_UNKNOWN;
    BusyScope busy(BusyFlag);
    try {
        return Rig->Mode();
    } catch (const ERigError& e) {
        Error = e.what();
        return PM_UNKNOWN;
    }
}

int TOmniWork::IsWriteable(int32_t bit) const
{
    return State == RigConnected ? bit & Writeable : 0;
}

RigPath TOmniWork::Path(int mode) const
{
    if (mode == 1)
        return Has(Readable, PM_RITON | PM_RITOFF) ? RigPath::Rit : RigPath::RitOffsetOnly;
    if (mode != 2)
        return RigPath::None;
    if (Has(Readable, PM_FREQA | PM_FREQB) && Has(Writeable, PM_FREQA | PM_FREQB))
        return RigPath::VfoAB;
    if (Has(Readable, PM_FREQ) && Has(Writeable, PM_FREQ))
        return RigPath::SingleFreq;
    return RigPath::None;
}

int TOmniWork::TuneToTxFreq(int mode)
{
    const double fs = ParamsRec.SamplingFreq > 0 ? ParamsRec.SamplingFreq : 1.0;
    const int32_t d = Rounded((ParamsRec.RxBin - ParamsRec.TxBin) * fs / FftLength);
    // Worked out from the rounded d, not from the bins, so that the spectrum moves by what the rig
    // is really told to move.
    const int32_t g = Rounded(d * FftLength / fs);
    return Tune(mode, d, g, true);
}

int TOmniWork::TuneByHz(int mode, int32_t hz)
{
    const double fs = ParamsRec.SamplingFreq > 0 ? ParamsRec.SamplingFreq : 1.0;
    // Counts sixteenths of a bin, then rounds to whole bins: 50 Hz at a sampling rate of 8000
    // gives 204.8, rounded to 205, and (205 + 8) / 16 = 13.
    const int32_t g = (Rounded(hz * 32768.0 / fs) + 8) / 16;
    return Tune(mode, hz, g, false);
}

int TOmniWork::Tune(int mode, int32_t d, int32_t g, bool toTx)
{
    if (mode == 0)
        return RigTuningOff;
    if (State != RigConnected)
        return RigNotConnected;
    if (BusyFlag)
        return RigBusy;
    BusyScope busy(BusyFlag);
    try {
        bool failed = false;
        const int32_t rigMode = ReadDetermined([this] { return Rig->Mode(); }, failed);
        if (rigMode == PM_UNKNOWN)
            return failed ? RigCallFailed : RigModeUnknown;
        // On the lower sideband a higher tone is a lower frequency; the spectrum moves as before.
        if (LowerSideband(rigMode))
            d = -d;
        const int r = mode == 1 ? TuneRit(d) : mode == 2 ? TuneVfo(d) : RigTuningModeUnknown;
        if (r != RigTuned)
            return r;
    } catch (const ERigError& e) {
        Error = e.what();
        return RigCallFailed;
    }
    if (toTx) {
        // The signal now sounds at the transmit bin, so receive bin, AFC base and oscillator step
        // move there together. A wheel step leaves them alone.
        ParamsRec.RxBin = ParamsRec.AfcBaseBin = ParamsRec.TxBin;
        ParamsRec.NcoStep = StepPerBin * ParamsRec.TxBin;
        Host.SetStatusPanel(FrequencyPanel, HzText(ParamsRec.TxBin));
    }
    ShiftPeakHold(g);
    return RigTuned;
}

int TOmniWork::TuneRit(int32_t d)
{
    int32_t base = 0;
    if (Path(1) == RigPath::Rit) {
        bool failed = false;
        const int32_t state = ReadDetermined([this] { return Rig->Rit(); }, failed);
        if (state == PM_UNKNOWN)
            return failed ? RigCallFailed : RigRitStateUnknown;
        if (state == PM_RITOFF) {
            // The old offset is cleared before RIT goes on, so that RIT does not start with a
            // stale offset and base can stay 0.
            Rig->ClearRit();
            Rig->SetRit(PM_RITON);
        } else {
            base = Rig->RitOffset();
        }
    } else {
        if (Writeable & PM_RITON)
            Rig->SetRit(PM_RITON);
        // The offset to add to comes from the rig if it can report it, else from the last one
        // written here, else it is 0 after a clear.
        if (Readable & PM_RITOFFSET)
            base = Rig->RitOffset();
        else if (RitWrittenKnown)
            base = RitWritten;
        else
            Rig->ClearRit();
    }
    Block.PeakFreeze = PeakFreezeAfterRetune;
    const int32_t offset = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(base) + d, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    Rig->SetRitOffset(offset);
    // Remembered only after the write has returned without throwing. Where the rig cannot report
    // its offset, a step of 50 Hz followed by one of 30 then asks for 80.
    RitWritten = offset;
    RitWrittenKnown = true;
    return RigTuned;
}

int TOmniWork::TuneVfo(int32_t d)
{
    switch (Path(2)) {
    case RigPath::VfoAB: {
        bool failed = false;
        const int32_t vfo = ReadDetermined([this] { return Rig->Vfo(); }, failed);
        if (vfo == PM_UNKNOWN)
            return failed ? RigCallFailed : RigVfoStateUnknown;
        if (ReceivesOnB(vfo)) {
            const int32_t f = Rig->FreqB();
            Block.PeakFreeze = PeakFreezeAfterRetune;
            Rig->SetFreqB(Moved(f, d));
        } else {
            const int32_t f = Rig->FreqA();
            Block.PeakFreeze = PeakFreezeAfterRetune;
            Rig->SetFreqA(Moved(f, d));
        }
        return RigTuned;
    }
    case RigPath::SingleFreq: {
        const int32_t f = Rig->Freq();
        Block.PeakFreeze = PeakFreezeAfterRetune;
        Rig->SetFreq(Moved(f, d));
        return RigTuned;
    }
    default: return RigCommandSetUnsupported;
    }
}

// Up to three reads 200 ms apart until the rig names the state; a failed read counts as not
// determined and is remembered.
int32_t TOmniWork::ReadDetermined(const std::function<int32_t()>& read, bool& failed)
{
    int32_t v = PM_UNKNOWN;
    for (int i = 0; i < ReadsUntilDetermined && v == PM_UNKNOWN; ++i) {
        // The pause comes before a repeat, not before the first read, so three reads add two
        // pauses, 400 ms. The failed flag tells of the last read alone: an undetermined answer
        // after a failure clears it.
        if (i > 0)
            WaitPumping(ReadPause);
        try {
            v = read();
            failed = false;
        } catch (const ERigError& e) {
            Error = e.what();
            failed = true;
        }
    }
    return v;
}

// What was seen at bin k + g is now seen at bin k, faded so that it rebuilds; a shift across the
// whole usable range leaves nothing.
void TOmniWork::ShiftPeakHold(int32_t g)
{
    auto& peak = Block.SpectrumPeak;
    if (g >= UsableBins || g <= -UsableBins) {
        std::fill(peak.begin() + FirstUsableBin, peak.begin() + LastUsableBin + 1, 0.0);
        return;
    }
    if (g > 0) {
        // Ascending, since each bin is filled from a higher one that must still hold its old
        // value. With g = 3 the last three bins have no source and become 0.
        for (int32_t k = FirstUsableBin; k <= LastUsableBin - g; ++k)
            peak[k] = PeakShiftScale * peak[k + g];
        for (int32_t k = LastUsableBin + 1 - g; k <= LastUsableBin; ++k)
            peak[k] = 0.0;
    } else if (g < 0) {
        // Descending for the same reason, as the source now lies below: with g = -2 the two lowest
        // bins are emptied.
        for (int32_t k = LastUsableBin; k >= FirstUsableBin - g; --k)
            peak[k] = PeakShiftScale * peak[k + g];
        for (int32_t k = FirstUsableBin - g - 1; k >= FirstUsableBin; --k)
            peak[k] = 0.0;
    }
}

int TOmniWork::ShowDialog()
{
    // The dialog is where a rig that cannot be reached is set up: it needs the server only.
    if (!Server && Connect() != RigConnected && !Server)
        return 1;
    Server->SetDialogVisible(true);
    return 0;
}

void TOmniWork::Release()
{
    // Rig belongs to the server, so it is cleared with it, and State 0 keeps Tune and GetMode from
    // using it until the next Connect.
    Server.reset();
    Rig = nullptr;
    State = 0;
}

} // namespace nuvex
