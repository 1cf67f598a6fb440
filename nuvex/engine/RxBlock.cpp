#include "nuvex/engine/RxBlock.h"

#include <algorithm>
#include <cmath>

namespace nuvex {

namespace {
constexpr double MagnitudeScale = 1.0 / 8388608.0; // 2^-23: a full-scale sine on a bin reads about 4
constexpr double MinPower = 1e-12;                 // below this a bin reads exactly 0
constexpr double PeakDecay = 0.95;                 // per block: half in about 2.5 s
constexpr double SilenceForGoToMax = 8.0;          // dot lengths
constexpr int32_t DrawSkipBacklog = 3;             // pending buffers at which drawing is skipped
constexpr int32_t PeakDrawHoldAroundRetune = 3;
constexpr double ListeningGain = 4.0;
constexpr double MaxSample = 32767.0;
// Decaying values are set to zero below this. Once a signal ends, IIR states and spectrum values
// decay geometrically and would reach subnormal numbers, each operation on which costs up to a hundred
// times more: silence would be slower than noise. From this level even the fastest-decaying IIR
// section (pole radius 0.83) needs more than one block to become subnormal, so once a block is enough.
constexpr double TinyValue = 1e-100;

void FlushTiny(double& v)
{
    if (std::abs(v) < TinyValue)
        v = 0.0;
}

void FlushTinyStates(IirFilter& f)
{
    for (double& s : f.State1)
        FlushTiny(s);
    for (double& s : f.State2)
        FlushTiny(s);
}

// Clears a flag when the block ends, however it ends.
class BusyScope {
public:
    explicit BusyScope(int32_t& flag) : Flag(flag) { Flag = 1; }
    ~BusyScope() { Flag = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int32_t& Flag;
};
} // namespace

int32_t HzToBins(int32_t hz, double samplingFreq)
{
    if (!(samplingFreq > 0.0))
        return 0;
    return static_cast<int32_t>(std::floor(hz * static_cast<double>(FftLength) / samplingFreq + 0.5));
}

RxBlock::RxBlock(Nuvex_Params& params, MainGlobals& globals, const EngineInputs& inputs, EngineHost& host,
                 TCwDecoder& mainChannel, DspSound& listening, TFreqScan& scanner)
    : ParamsRec(params), Globals(globals), Inputs(inputs), Host(host), MainChannel(mainChannel), Listening(listening),
      Scanner(scanner)
{
}

bool RxBlock::ProcessInputBlock(std::span<const int16_t, FftLength> samples, bool fromFile)
{
    if (BlockBusy)
        return false;
    BusyScope busy(BlockBusy);

    MixedRadixFft(samples, FftRe, FftIm);
    if (AfcHold > 0)
        --AfcHold;
    else if (Inputs.AfcOn)
        AfcStep();
    if (Globals.SilenceDots > SilenceForGoToMax && Inputs.AutoGoToMaxOn)
        GoToMaxButtonClick();
    UpdateSpectrum();
    if (ParamsRec.MultiChannelOn)
        Scanner.ProcessSpectrum(SpectrumPeak);
    if (PendingBuffers.load() < DrawSkipBacklog || fromFile) {
        Host.DrawSpectrum();
        Host.ProcessMessages();
    }
    // Decided once, after the message pump (a handler may have retuned), for the whole block.
    SampleLoop(samples, SquelchOpen());
    FlushTinyFilterStates();
    return true;
}

void RxBlock::UpdateSpectrum()
{
    for (int32_t k = FirstUsableBin; k <= LastUsableBin; ++k) {
        FlushTiny(SpectrumPeak[k] *= PeakDecay);
        const double r = FftRe[k] * MagnitudeScale, i = FftIm[k] * MagnitudeScale;
        const double p = r * r + i * i;
        const double m = p > MinPower ? std::sqrt(p) : 0.0;
        FlushTiny(SpectrumAverage[k] = (2.0 * m + SpectrumAverage[k]) * (1.0 / 3.0));
        if (PeakFreeze == 0 && SpectrumAverage[k] > SpectrumPeak[k])
            SpectrumPeak[k] = SpectrumAverage[k];
    }
    if (PeakFreeze > 0)
        --PeakFreeze;
}

void RxBlock::FlushTinyFilterStates()
{
    FlushTinyStates(MainChannel.IirI);
    FlushTinyStates(MainChannel.IirQ);
    for (TCwDecoder& channel : Scanner.Channels) {
        FlushTinyStates(channel.IirI);
        FlushTinyStates(channel.IirQ);
    }
    FlushTinyStates(Listening.IirI);
    FlushTinyStates(Listening.IirQ);
}

bool RxBlock::SquelchOpen() const
{
    return !(ParamsRec.SquelchEnabled && SpectrumPeak[ClampBin(ParamsRec.RxBin)] < ParamsRec.SquelchThreshold);
}

void RxBlock::SampleLoop(std::span<const int16_t, FftLength> samples, bool gateOpen)
{
    for (const int16_t s : samples) {
        MainChannel.ProcessMainSample(s, gateOpen);
        PutListeningSample(s);
        if (ParamsRec.MultiChannelOn)
            Scanner.ProcessSample(s);
    }
}

void RxBlock::PutListeningSample(int16_t sample)
{
    const int32_t filter = ParamsRec.SoundFilter;
    if (filter == SoundOutputOff)
        return;
    if (filter == SoundOutputUnfiltered) {
        Host.PutSample(sample);
        return;
    }
    const double v = std::clamp(std::floor(Listening.Process(sample) * ListeningGain + 0.5), -MaxSample, MaxSample);
    Host.PutSample(static_cast<int16_t>(v));
}

void RxBlock::TuneMainChannel(int32_t bin)
{
    ParamsRec.RxBin = bin;
    ParamsRec.NcoStep = bin * StepPerBin;
}

void RxBlock::GoToMaxButtonClick()
{
    int32_t best = ClampBin(ParamsRec.RxBin);
    double v = SpectrumPeak[best];
    for (int32_t k = FirstUsableBin; k <= LastUsableBin; ++k)
        if (SpectrumPeak[k] > v)
            best = k, v = SpectrumPeak[k];
    Globals.SilenceDots = 0.0;
    if (ParamsRec.SquelchEnabled && v < ParamsRec.SquelchThreshold)
        return;
    TuneMainChannel(best);
    ParamsRec.AfcBaseBin = best;
    if (ParamsRec.TuneRig != 0)
        RetuneRig();
}

void RxBlock::RetuneRig()
{
    PeakDrawHold = PeakDrawHoldAroundRetune;
    const int result = Host.TuneToTxFreq(ParamsRec.RigNumber, ParamsRec.TuneRig);
    PeakDrawHold = PeakDrawHoldAroundRetune;
    AnswerRigResult(result);
}

void RxBlock::AnswerRigResult(int result)
{
    if (result != RigCommandSetUnsupported)
        return;
    Host.ShowMessage(RigUnsupportedMessage, RigErrorCaption);
    ParamsRec.TuneRig = 0;
    Host.StartRigTuning(0);
}

void RxBlock::AfcStep()
{
    const int32_t a = std::max(HzToBins(Inputs.AfcLocalDeviationHz, ParamsRec.SamplingFreq), 0);
    const int32_t b = std::max(HzToBins(Inputs.AfcGlobalDeviationHz, ParamsRec.SamplingFreq), 0);
    const int32_t base = ClampBin(ParamsRec.AfcBaseBin);
    const int32_t from = ClampBin(ParamsRec.RxBin);
    // The local window around the tone, cut to the global window around the base. When the two do not
    // meet (the limit was narrowed below the tone's distance) the loop is empty and the receiver stays on
    // the signal it is on.
    const int32_t lo = std::max({from - a, base - b, FirstUsableBin});
    const int32_t hi = std::min({from + a, base + b, LastUsableBin});
    int32_t best = from;
    double v = SpectrumPeak[from];
    for (int32_t k = lo; k <= hi; ++k)
        if (SpectrumPeak[k] > v)
            best = k, v = SpectrumPeak[k];
    TuneMainChannel(best);
}

} // namespace nuvex
