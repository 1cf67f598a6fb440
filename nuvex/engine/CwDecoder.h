#pragma once
// One Morse decoder channel: mixer at a chosen FFT bin, decimating FIR/IIR envelope paths, automatic
// threshold, burst filter and the timing machine that turns marks and spaces into element codes.
//
// Two roles share every algorithm. A scan channel keeps all of its state in its own fields. The main
// channel keeps the values that other parts of the program change or show between samples (mixer
// step, threshold, dot/dash/gap estimates, burst length, filter code, phase-reset request, silence)
// in Nuvex_Params and MainGlobals. The accessors of those values (`DotLen()`, `Step()`, ...) read
// and write wherever the role keeps them, so each name means one value in either role. Because of
// the pointers behind them a channel can be neither copied nor moved.

#include <array>
#include <cstdint>

#include "nuvex/engine/Decimator2.h"
#include "nuvex/engine/Decimator3.h"
#include "nuvex/engine/EngineHost.h"
#include "nuvex/engine/EngineState.h"
#include "nuvex/engine/FilterCatalogue.h"
#include "nuvex/engine/FirFilter.h"
#include "nuvex/engine/IirFilter.h"
#include "nuvex/engine/NuvexParams.h"

namespace nuvex {

inline constexpr double SampleScale = 6.103515625e-05; // 2^-14: int16 sample to envelope input
inline constexpr int32_t MainThresholdWindow = 11001;  // samples, about 1 s
inline constexpr int32_t ScanThresholdWindow = 5513;   // samples, about 0.5 s

class TCwDecoder {
public:
    // Scan role: channel `channel` (0..4) of the scanner.
    TCwDecoder(const Nuvex_Params& params, const EngineInputs& inputs, EngineHost& host, int channel);
    // Main role: the main window's decoder, bound to `params` and `globals`.
    TCwDecoder(Nuvex_Params& params, MainGlobals& globals, const EngineInputs& inputs, EngineHost& host);
    TCwDecoder(const TCwDecoder&) = delete;
    TCwDecoder& operator=(const TCwDecoder&) = delete;

    bool IsMain() const { return Globals != nullptr; }
    const Nuvex_Params& LinkedParams() const { return ParamsRec; }
    Nuvex_Params& LinkedMainParams() { return *MainRec; } // main role only
    MainGlobals& LinkedGlobals() { return *Globals; }     // main role only
    EngineHost& LinkedHost() { return Host; }

    // --- mixer and envelope paths ---------------------------------------------------------------
    // x is the sample scaled by 2^-14. Scan role: the path of FilterWidth; main role: the path that
    // SelectMainFilter chose last.
    double Envelope(double x);
    // The one implementation of the five envelope paths (306.25, 918.75, 2756.25 Hz, full-rate FIR,
    // IIR) for both roles: mixer, decimating stages, FIR or IIR, magnitude.
    double RunPath(EnvelopePathKind path, double x);
    // Mixer step = bin * 16; the phase runs on.
    void SetFrequencyBin(int32_t bin);
    // Scan-role filter selection: normalises and stores the code, attaches its table, restarts the
    // mixer phase and stage counters. Decimator histories are kept.
    void SetFilter(int32_t code);
    // Attaches the table of a code to FirI/FirQ or IirI/IirQ (the selection of both roles).
    void AttachFilterTables(const FilterInfo& filter);

    // --- key detection and timing ---------------------------------------------------------------
    // Scan role: one sample through envelope, automatic threshold and timing.
    void ProcessSample(int16_t sample);
    // Main role: one sample of the block's loop: envelope, then (gate open) threshold and timing, or
    // (gate closed) only the silence count; then the envelope history. Returns the envelope. The
    // listening output and the scanner take the same raw sample from the block loop.
    double ProcessMainSample(int16_t sample, bool gateOpen);
    double AutoThreshold(double e);
    int32_t BurstIntegrator(int32_t key);
    void MorseTimingStep(int32_t key);
    // Burst-filter length (at least 1) and a phase-reset request.
    void SetIntegrator(int32_t length);
    // Scan role: the speed-limit clamp of DotLen, ElementGapLen, DashLen when the limits apply.
    void ClampToSpeedLimits();
    // The clamp itself, for either role: DotLen into MinDotLen..MaxDotLen, the element gap with it and
    // the dash at three dots.
    void ClampEstimatesToLimits();
    // The scanner calls it when it is switched on; nothing needs to happen.
    void Start(int channel) { (void)channel; }
    // Scan-role symbol output to the channel's grid row.
    void EmitSymbol(uint32_t code);

    // --- state ----------------------------------------------------------------------------------
    // Mixer phase, stage counters and held envelope of an envelope path. The main role keeps one set
    // per path, the scan role one set for all.
    struct PathState {
        int32_t Phase = 0;
        std::array<uint32_t, 4> StageCount{}; // parity and 0..2 counts; unsigned so they may wrap
        double HeldEnvelope = 0.0;
    };
    PathState& PathStateOf(EnvelopePathKind path);

    // The values shared with the rest of the program. The scan role keeps its own; the main role's
    // are Params.NcoStep, Threshold, DotLen, DashLen and ShortPauseLen, and MainGlobals'
    // CwFilterTreshold, FilterWidth, PhaseResetRequest and SilenceDots.
    int32_t& Step() { return *Bound.Step; }
    int32_t Step() const { return *Bound.Step; }
    double& Threshold() { return *Bound.Threshold; }
    double Threshold() const { return *Bound.Threshold; }
    int32_t& DotLen() { return *Bound.DotLen; }
    int32_t DotLen() const { return *Bound.DotLen; }
    int32_t& DashLen() { return *Bound.DashLen; }
    int32_t DashLen() const { return *Bound.DashLen; }
    int32_t& ElementGapLen() { return *Bound.ElementGapLen; }
    int32_t ElementGapLen() const { return *Bound.ElementGapLen; }
    int32_t& IntegratorLength() { return *Bound.IntegratorLength; }
    int32_t IntegratorLength() const { return *Bound.IntegratorLength; }
    int32_t& FilterWidth() { return *Bound.FilterWidth; }
    int32_t FilterWidth() const { return *Bound.FilterWidth; }
    int32_t& PhaseResetRequest() { return *Bound.PhaseResetRequest; }
    int32_t PhaseResetRequest() const { return *Bound.PhaseResetRequest; }
    double& SilenceDots() { return *Bound.SilenceDots; }
    double SilenceDots() const { return *Bound.SilenceDots; }

    std::array<Decimator2, 4> Halvers;  // I stage 0, I stage 1, Q stage 0, Q stage 1
    std::array<Decimator3, 4> Thirders; // I stage 2, Q stage 2, I stage 3, Q stage 3
    FirFilter FirI, FirQ;
    IirFilter IirI, IirQ;
    int32_t ThresholdCounter = 0;
    int32_t RingIndex = 0;
    std::array<double, 4> WindowMaxRing{};
    double RingMax = 0.0;
    double WindowMax = 0.0;
    int32_t NoiseCount = 0;
    double NoiseSum = 0.0;
    double NoiseFloor = 0.0;
    int32_t KeyWasDown = 0;
    int32_t WordSpaceSent = 0;
    int32_t MarkLength = 662;
    int32_t SpaceLength = 662;
    int32_t CharGapLen = 1986;
    int32_t WordGapLen = 4634;
    uint32_t Code = 1;
    int32_t LastWasDash = 0;
    int32_t CharEnded = 0;
    int32_t KeyState = 0;
    int32_t IntegratorCount = 0;
    std::array<PathState, 5> Paths{};
    double LastEnvelope = 0.0;

private:
    // The scan role's own shared values, and where the accessors find the role's values.
    struct OwnValues {
        int32_t Step = 2976;
        double Threshold = 0.1;
        int32_t DotLen = 2600;
        int32_t DashLen = 1986;
        int32_t ElementGapLen = 2600;
        int32_t IntegratorLength = 175;
        int32_t FilterWidth = 140;
        int32_t PhaseResetRequest = 1;
        double SilenceDots = 10.0;
    };
    struct Bindings {
        int32_t* Step;
        double* Threshold;
        int32_t* DotLen;
        int32_t* DashLen;
        int32_t* ElementGapLen;
        int32_t* IntegratorLength;
        int32_t* FilterWidth;
        int32_t* PhaseResetRequest;
        double* SilenceDots;
    };
    OwnValues Own;
    Bindings Bound;

    void Mix(PathState& state, double x, double& i, double& q);
    bool Halve(PathState& state, int stage, double& i, double& q);
    bool Third(PathState& state, int stage, double& i, double& q);
    double Tail(PathState& state, double i, double q);
    bool SpeedIsLocked() const;
    void MarkStarts();
    void MarkEnds();
    void SpaceGoesOn();
    void Emit(uint32_t code);
    void CountCharacter();

    Nuvex_Params* MainRec = nullptr; // main role only: the record it writes
    const Nuvex_Params& ParamsRec;
    MainGlobals* Globals = nullptr; // main role only
    const EngineInputs& Inputs;
    EngineHost& Host;
    int Channel = -1; // scan role: 0..4
};

} // namespace nuvex
