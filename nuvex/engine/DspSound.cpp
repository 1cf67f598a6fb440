#include "nuvex/engine/DspSound.h"

#include "nuvex/engine/FilterCatalogue.h"
#include "nuvex/engine/SineTable.h"

namespace nuvex {

namespace {
constexpr double MixScale = 3.125e-5; // 1 / 32000, the sine table's amplitude
}

DspSound::DspSound(const Nuvex_Params& params) : ParamsRec(params) {}

DspSound::~DspSound()
{
    Busy = 1;
}

void DspSound::Restart()
{
    Phase = 0;
    HeldI = HeldQ = 0.0;
    StageCount = {};
}

void DspSound::SetFir(int32_t rate, int32_t count, const double* taps)
{
    Busy = 1;
    const bool attached = FirI.Init(count, taps) == 0 && FirQ.Init(count, taps) == 0;
    Restart();
    const bool knownRate = rate == 306 || rate == 919 || rate == 2756 || rate == 11025;
    Mode = knownRate && attached ? rate : 0;
    // An unknown rate or a failed table leaves Busy set, so the output stays 0.0 until a later
    // set-up succeeds.
    if (Mode != 0)
        Busy = 0;
}

void DspSound::SetIir(const double* denominator, const double* numerator, double gain)
{
    Busy = 1;
    IirI.Init(denominator, numerator, gain);
    IirQ.Init(denominator, numerator, gain);
    Mode = IirMode;
    Restart();
    Busy = 0;
}

void DspSound::SetFilterCode(int32_t code)
{
    const FilterInfo& f = FilterByCode(code);
    if (f.Iir != nullptr)
        SetIir(f.Iir->Denominator, f.Iir->Numerator, f.Iir->Gain);
    else
        SetFir(f.Rate, f.Fir.TapCount, f.Fir.Taps);
}

double DspSound::Process(double x)
{
    if (Busy)
        return 0.0;
    switch (Mode) {
    case 306: return Process306(x);
    case 919: return Process919(x);
    case 2756: return Process2756(x);
    case 11025: return Process11025(x);
    case IirMode: return ProcessIir(x);
    default: return 0.0;
    }
}

void DspSound::Mix(double x, double& i, double& q)
{
    // The step is read at every sample, so a retuned NcoStep takes effect at once without a phase
    // jump.
    Phase = (Phase + ParamsRec.NcoStep) & SineTableMask;
    Sin = SineTable[Phase] * MixScale;
    Cos = SineTable[(Phase + CosineOffset) & SineTableMask] * MixScale;
    i = x * Sin;
    q = x * Cos;
}

bool DspSound::Halve(int stage, double& i, double& q)
{
    i = Halvers[2 * stage].Process(i);
    q = Halvers[2 * stage + 1].Process(q);
    return ++StageCount[stage] % 2 != 0;
}

bool DspSound::Third(int stage, double& i, double& q)
{
    i = Thirders[2 * stage].Process(i);
    q = Thirders[2 * stage + 1].Process(q);
    // Slots 0 and 1 of StageCount belong to the halving stages, 2 and 3 to these.
    if (++StageCount[2 + stage] < 3)
        return false;
    StageCount[2 + stage] = 0;
    return true;
}

// The FIR paths: the I and Q decimation stages of the path, then the FIR on the samples that come
// through them; in between the held baseband is mixed back up at every sample.
double DspSound::ProcessFir(double x, int halvings, int thirdings)
{
    double i, q;
    Mix(x, i, q);
    // A stage that holds back leaves HeldI and HeldQ unchanged. Two halvings and one thirding
    // refresh them every 12th sample.
    for (int k = 0; k < halvings; ++k)
        if (!Halve(k, i, q))
            return UpMix();
    for (int k = 0; k < thirdings; ++k)
        if (!Third(k, i, q))
            return UpMix();
    HeldI = FirI.Process(i);
    HeldQ = FirQ.Process(q);
    return UpMix();
}

double DspSound::Process306(double x)
{
    return ProcessFir(x, 2, 2);
}
double DspSound::Process919(double x)
{
    return ProcessFir(x, 2, 1);
}
double DspSound::Process2756(double x)
{
    return ProcessFir(x, 2, 0);
}
double DspSound::Process11025(double x)
{
    return ProcessFir(x, 0, 0);
}

double DspSound::ProcessIir(double x)
{
    double i, q;
    Mix(x, i, q);
    HeldI = IirI.Process(i);
    HeldQ = IirQ.Process(q);
    return UpMix();
}

} // namespace nuvex
