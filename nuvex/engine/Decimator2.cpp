/*
 * Keeps the last 45 inputs in a ring and convolves them with a mirrored tap table on every second
 * call, repeating the previous output in between.
 */
#include "nuvex/engine/Decimator2.h"

#include "nuvex/engine/RingConvolve.h"

namespace nuvex {

namespace {
constexpr std::array<double, 23> Half{0.00041063658, 0.00040020444, -0.0014690721, -0.0046244896, -0.0048873265,
                                      0.00057075169, 0.0064849067,  0.0034999371,  -0.0072838126, -0.010484073,
                                      0.0032609865,  0.017545124,   0.0073308048,  -0.02042501,   -0.024496589,
                                      0.013398095,   0.045762697,   0.010940839,   -0.066633815,  -0.069373038,
                                      0.081944411,   0.30510648,    0.41246774};
} // namespace

// 23 values make 45 taps because the last one, the centre, is used once.
const std::array<double, Decimator2TapCount> Decimator2Taps = MirrorTaps<Decimator2TapCount>(Half);

void Decimator2::Reset()
{
    Index = 0;
    Delay.fill(0.0);
    Counter = 0;
    Output = 0.0;
}

double Decimator2::Process(double x)
{
    // j stays on the newest sample, where the convolution starts, while Index moves on to the
    // oldest, which the next call overwrites.
    const int32_t j = Index;
    Index = Index + 1 == Decimator2TapCount ? 0 : Index + 1;
    Delay[j] = x;
    if (Counter & 1u)
        Output = RingConvolve(Delay.data(), Decimator2TapCount, j, Decimator2Taps.data());
    ++Counter;
    return Output;
}

} // namespace nuvex
