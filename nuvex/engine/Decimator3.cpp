/*
 * Stores each input in a 27-sample ring and runs the symmetric FIR only on every third call,
 * holding its output for the other two.
 */
#include "nuvex/engine/Decimator3.h"

#include "nuvex/engine/RingConvolve.h"

namespace nuvex {

namespace {
constexpr std::array<double, 14> Half{-0.00028892587, -0.0012431135, -0.0033184787, -0.0065777314, -0.010172455,
                                      -0.011982908,   -0.0087991708, 0.0027573615,  0.024743232,   0.05640933,
                                      0.09349033,     0.12882953,    0.15434156,    0.16367159};
} // namespace

const std::array<double, Decimator3TapCount> Decimator3Taps = MirrorTaps<Decimator3TapCount>(Half);

double Decimator3::Process(double x)
{
    const int32_t j = Index;
    Index = Index + 1 == Decimator3TapCount ? 0 : Index + 1;
    Delay[j] = x;
    // Counting before the test makes the 3rd call, not the 1st, compute; the zeroed ring acts as
    // silence before the first input.
    if (++Counter >= 3) {
        Output = RingConvolve(Delay.data(), Decimator3TapCount, j, Decimator3Taps.data());
        Counter = 0;
    }
    return Output;
}

} // namespace nuvex
