// Mixer, envelope paths and filter selection of a decoder channel.
#include "nuvex/engine/CwDecoder.h"

#include <cmath>

#include "nuvex/engine/SineTable.h"

namespace nuvex {

TCwDecoder::TCwDecoder(const Nuvex_Params& params, const EngineInputs& inputs, EngineHost& host, int channel)
    : ParamsRec(params), Inputs(inputs), Host(host), Channel(channel)
{
    // The initialisers are positional and mostly of one pointer type, so their order must follow
    // the fields of Bindings; a swapped pair would still compile and cross two values.
    Bound = Bindings{&Own.Step,        &Own.Threshold,         &Own.DotLen,
                     &Own.DashLen,     &Own.ElementGapLen,     &Own.IntegratorLength,
                     &Own.FilterWidth, &Own.PhaseResetRequest, &Own.SilenceDots};
    // Code 140 is also the initial Own.FilterWidth, so the attached table and the path that
    // Envelope looks up agree from the first sample.
    AttachFilterTables(FilterByCode(140));
}

TCwDecoder::TCwDecoder(Nuvex_Params& params, MainGlobals& globals, const EngineInputs& inputs, EngineHost& host)
    : MainRec(&params), ParamsRec(params), Globals(&globals), Inputs(inputs), Host(host)
{
    Bound = Bindings{&params.NcoStep,      &params.Threshold,          &params.DotLen,
                     &params.DashLen,      &params.ShortPauseLen,      &globals.CwFilterTreshold,
                     &globals.FilterWidth, &globals.PhaseResetRequest, &globals.SilenceDots};
    AttachFilterTables(FilterByCode(140));
}

// Only phase, counters and held envelope are kept per path; the decimators and the FIR and IIR
// filters are shared by all paths.
TCwDecoder::PathState& TCwDecoder::PathStateOf(EnvelopePathKind path)
{
    return IsMain() ? Paths[static_cast<int>(path)] : Paths[0];
}

double TCwDecoder::Envelope(double x)
{
    const EnvelopePathKind path = IsMain() ? Globals->EnvelopePath : FilterByCode(FilterWidth()).Path;
    return RunPath(path, x);
}

void TCwDecoder::Mix(PathState& state, double x, double& i, double& q)
{
    // The request is one-shot: the path that runs next consumes it, and in the main role the other
    // paths keep their phase.
    if (PhaseResetRequest()) {
        state.Phase = 0;
        PhaseResetRequest() = 0;
    }
    state.Phase = (state.Phase + Step()) & SineTableMask; // advances before use
    const double scaled = x * 3.125e-5;
    i = SineTable[state.Phase] * scaled;
    q = SineTable[(state.Phase + CosineOffset) & SineTableMask] * scaled;
}

// Halving stage 0 or 1; true when the value goes on (1st, 3rd, 5th... call).
bool TCwDecoder::Halve(PathState& state, int stage, double& i, double& q)
{
    i = Halvers[stage].Process(i);
    q = Halvers[2 + stage].Process(q);
    // From a fresh start Decimator2 computes on even calls while odd ones pass here, so the 3rd
    // call hands on the value computed on the 2nd.
    return (++state.StageCount[stage] & 1u) != 0;
}

// Thirding stage 2 or 3; true on every third call.
bool TCwDecoder::Third(PathState& state, int stage, double& i, double& q)
{
    const int k = 2 * (stage - 2);
    i = Thirders[k].Process(i);
    q = Thirders[k + 1].Process(q);
    if (++state.StageCount[stage] < 3)
        return false;
    // Decimator3 also computes on every third call, so counters that start together pass a fresh
    // output.
    state.StageCount[stage] = 0;
    return true;
}

double TCwDecoder::Tail(PathState& state, double i, double q)
{
    const double p = i * i + q * q;
    // The limit on the squared sum makes magnitudes up to 1e-6 read as exactly zero.
    state.HeldEnvelope = p > 1e-12 ? std::sqrt(p) : 0.0;
    return state.HeldEnvelope;
}

double TCwDecoder::RunPath(EnvelopePathKind path, double x)
{
    PathState& st = PathStateOf(path);
    double i = 0.0, q = 0.0;
    Mix(st, x, i, q);
    switch (path) {
    case EnvelopePathKind::Path306:
        // The first stage that holds back ends the chain, so later stages are clocked only with
        // samples that came through. 2 * 2 * 3 * 3 gives a new envelope every 36th sample; in
        // between the held one is returned.
        if (!Halve(st, 0, i, q) || !Halve(st, 1, i, q) || !Third(st, 2, i, q) || !Third(st, 3, i, q))
            return st.HeldEnvelope;
        return Tail(st, FirI.Process(i), FirQ.Process(q));
    case EnvelopePathKind::Path919:
        if (!Halve(st, 0, i, q) || !Halve(st, 1, i, q) || !Third(st, 2, i, q))
            return st.HeldEnvelope;
        return Tail(st, FirI.Process(i), FirQ.Process(q));
    case EnvelopePathKind::Path2756:
        if (!Halve(st, 0, i, q) || !Halve(st, 1, i, q))
            return st.HeldEnvelope;
        return Tail(st, FirI.Process(i), FirQ.Process(q));
    case EnvelopePathKind::Path11025: return Tail(st, FirI.Process(i), FirQ.Process(q));
    case EnvelopePathKind::PathIir: return Tail(st, IirI.Process(i), IirQ.Process(q));
    }
    return st.HeldEnvelope;
}

void TCwDecoder::SetFrequencyBin(int32_t bin)
{
    Step() = bin * 16;
}

void TCwDecoder::AttachFilterTables(const FilterInfo& filter)
{
    // An IIR filter leaves the FIR pair as it was, and the other way round.
    if (filter.Iir) {
        IirI.Init(filter.Iir->Denominator, filter.Iir->Numerator, filter.Iir->Gain);
        IirQ.Init(filter.Iir->Denominator, filter.Iir->Numerator, filter.Iir->Gain);
        return;
    }
    // Every catalogue table fits the inline history (a test checks the tap counts), so this cannot fail.
    (void)FirI.Init(filter.Fir.TapCount, filter.Fir.Taps);
    (void)FirQ.Init(filter.Fir.TapCount, filter.Fir.Taps);
}

void TCwDecoder::SetFilter(int32_t code)
{
    const FilterInfo& filter = FilterByCode(code);
    // Storing the code of the entry found, not the argument, lets Envelope look up the same entry
    // again.
    FilterWidth() = filter.Code;
    AttachFilterTables(filter);
    Paths[0] = PathState{};
}

} // namespace nuvex
