#pragma once
// The listening filter: mixes the input down at the main channel's tone, low-passes I and Q through the
// same decimating paths and tables as the decoder, and mixes the result back up at the same tone, so
// the sound output carries only a band around the decoded signal.

#include <array>
#include <cstdint>

#include "nuvex/engine/Decimator2.h"
#include "nuvex/engine/Decimator3.h"
#include "nuvex/engine/FirFilter.h"
#include "nuvex/engine/IirFilter.h"
#include "nuvex/engine/NuvexParams.h"

namespace nuvex {

class DspSound {
public:
    // The oscillator step is read from params.NcoStep on every sample, so the band follows the main
    // channel's tone without any call here.
    explicit DspSound(const Nuvex_Params& params);
    ~DspSound();
    DspSound(const DspSound&) = delete;
    DspSound& operator=(const DspSound&) = delete;

    // FIR path by the rate of its filter code: 306, 919, 2756 or 11025. Any other rate, or a table that
    // does not fit, leaves the output silent until the next valid selection.
    void SetFir(int32_t rate, int32_t count, const double* taps);
    void SetIir(const double* denominator, const double* numerator, double gain);
    // The table and path of a decoder filter code (normalised like the main filter's).
    void SetFilterCode(int32_t code);

    // One raw input sample (not scaled) in, the band-passed sample out; 0.0 while Busy.
    double Process(double x);

    int32_t Phase = 0;
    double HeldI = 0.0;
    double HeldQ = 0.0;
    std::array<uint32_t, 4> StageCount{}; // parity and 0..2 counts; unsigned so they may wrap
    int32_t Busy = 1;
    int32_t Mode = 0;                   // 306, 919, 2756, 11025, -1 (IIR) or 0 (none)
    std::array<Decimator2, 4> Halvers;  // I first, Q first, I second, Q second stage
    std::array<Decimator3, 4> Thirders; // I first, Q first, I second, Q second stage
    FirFilter FirI, FirQ;
    IirFilter IirI, IirQ;

    static constexpr int32_t IirMode = -1;

private:
    double Process306(double x);
    double Process919(double x);
    double Process2756(double x);
    double Process11025(double x);
    double ProcessIir(double x);
    double ProcessFir(double x, int halvings, int thirdings);
    // Oscillator and down-mix; s and c are kept for the up-mix of this sample.
    void Mix(double x, double& i, double& q);
    // A decimation stage; false when the path ends here for this sample.
    bool Halve(int stage, double& i, double& q);
    bool Third(int stage, double& i, double& q);
    void Restart();
    double UpMix() const { return HeldI * Sin + HeldQ * Cos; }

    const Nuvex_Params& ParamsRec;
    double Sin = 0.0, Cos = 0.0;
};

} // namespace nuvex
