#include "nuvex/engine/Fft.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace nuvex {
namespace {

using Block = std::array<int16_t, FftLength>;

// The textbook DFT, summed in long double with exact phase indices, as the reference.
void DirectDft(const Block& x, std::vector<double>& re, std::vector<double>& im)
{
    std::vector<long double> c(FftLength), s(FftLength);
    for (int i = 0; i < FftLength; ++i) {
        const long double a = -2.0L * std::numbers::pi_v<long double> * i / FftLength;
        c[i] = std::cos(a), s[i] = std::sin(a);
    }
    re.assign(FftLength, 0.0), im.assign(FftLength, 0.0);
    for (int k = 0; k < FftLength; ++k) {
        long double r = 0, q = 0;
        for (int t = 0; t < FftLength; ++t) {
            const int p = static_cast<int>((static_cast<long>(k) * t) % FftLength);
            r += x[t] * c[p], q += x[t] * s[p];
        }
        re[k] = static_cast<double>(r), im[k] = static_cast<double>(q);
    }
}

struct Input {
    std::string Name;
    std::function<int16_t(int)> Sample;
};

class FftMatchesDft : public testing::TestWithParam<Input> {};

TEST_P(FftMatchesDft, EveryBin)
{
    Block x{};
    for (int t = 0; t < FftLength; ++t)
        x[t] = GetParam().Sample(t);
    std::vector<double> wantRe, wantIm;
    DirectDft(x, wantRe, wantIm);

    // Fill the outputs with garbage first: the transform must not depend on what they held.
    std::array<double, FftLength> re, im;
    re.fill(1e300), im.fill(-1e300);
    MixedRadixFft(x, re, im);

    // Rounding grows with the largest bin; 1e-12 of a full-scale block's peak is far below one LSB.
    const double tol = 1e-12 * 32768.0 * FftLength;
    for (int k = 0; k < FftLength; ++k) {
        ASSERT_NEAR(re[k], wantRe[k], tol) << "re, bin " << k;
        ASSERT_NEAR(im[k], wantIm[k], tol) << "im, bin " << k;
    }
}

int16_t RandomSample(int t)
{
    static std::vector<int16_t> noise = [] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> d(-32768, 32767);
        std::vector<int16_t> v(FftLength);
        for (auto& s : v)
            s = static_cast<int16_t>(d(rng));
        return v;
    }();
    return noise[t];
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FftMatchesDft,
    testing::Values(Input{"Zeros", [](int) -> int16_t { return 0; }},
                    Input{"ImpulseAtStart", [](int t) -> int16_t { return t == 0 ? 32767 : 0; }},
                    Input{"ImpulseAtOddSample", [](int t) -> int16_t { return t == 1001 ? -32768 : 0; }},
                    Input{"ImpulseAtLastSample", [](int t) -> int16_t { return t == FftLength - 1 ? 1 : 0; }},
                    Input{"Constant", [](int) -> int16_t { return -1234; }},
                    Input{"Alternating", [](int t) -> int16_t { return t % 2 ? -32768 : 32767; }},
                    Input{"RandomFullScale", RandomSample}),
    [](const testing::TestParamInfo<Input>& info) { return info.param.Name; });

// A sine of 16 cycles per block has its energy in bins 16 and 2032 only, each about A*n/2.
TEST(Fft, SineLandsInItsTwoBins)
{
    Block x{};
    for (int t = 0; t < FftLength; ++t)
        x[t] = static_cast<int16_t>(std::lround(30000.0 * std::sin(2 * std::numbers::pi * 16 * t / FftLength)));
    std::array<double, FftLength> re, im;
    MixedRadixFft(x, re, im);
    const double peak = 30000.0 * FftLength / 2;
    for (int k = 0; k < FftLength; ++k) {
        const double m = std::hypot(re[k], im[k]);
        if (k == 16 || k == FftLength - 16)
            EXPECT_NEAR(m, peak, 1e-5 * peak) << k;
        else
            EXPECT_LT(m, 1e-5 * peak) << k; // only the rounding of the samples to integers remains
    }
}

} // namespace
} // namespace nuvex
