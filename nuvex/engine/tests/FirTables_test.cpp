// The committed FIR tables against the catalogue: shape, DC sum and frequency response.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "nuvex/engine/FilterCatalogue.h"

namespace nuvex {
namespace {

struct TableCase {
    int32_t Code;
    int32_t Taps;
    double Rate;
    double Edge3, Edge6, Edge40, Edge60; // one-sided, Hz
    double DcSum;
};

constexpr TableCase TableCases[] = {
    {10, 279, 306.25, 2.1, 2.6, 4.5, 4.9, 1.000000},
    {20, 143, 306.25, 4.3, 5.3, 9.1, 9.8, 1.000000},
    {30, 111, 306.25, 6.5, 7.9, 13.2, 14.4, 1.000000},
    {70, 141, 918.75, 15.3, 18.5, 31.1, 33.8, 1.000000},
    {140, 79, 918.75, 34.2, 40.0, 62.6, 67.4, 0.999715},
    {280, 45, 918.75, 69.0, 79.9, 123.2, 133.2, 0.999975},
    {600, 63, 2756.25, 146.6, 169.9, 262.1, 283.3, 0.999973},
    {1000, 137, 11025.0, 238.7, 280.0, 441.8, 478.2, 0.999813},
    {2000, 71, 11025.0, 467.5, 549.6, 876.2, 951.7, 0.999889},
    {3500, 61, 11025.0, 797.7, 899.6, 1306.5, 1406.0, 0.999984},
};

// Gain in dB relative to DC. A symmetric table's response is real after removing the linear phase:
// H(f) = sum over n of h[n] cos(2 pi f (n - centre) / rate).
double GainDb(const FirTable& t, double f, double rate)
{
    const double centre = (t.TapCount - 1) / 2.0;
    double h = 0.0, dc = 0.0;
    for (int n = 0; n < t.TapCount; ++n) {
        h += t.Taps[n] * std::cos(2.0 * std::numbers::pi * f * (n - centre) / rate);
        dc += t.Taps[n];
    }
    return 20.0 * std::log10(std::max(std::abs(h / dc), 1e-15));
}

// First frequency at which the gain falls to `level`, by a fine scan and linear interpolation.
double EdgeHz(const FirTable& t, double rate, double level)
{
    const double step = rate / 2 / 20000;
    double prev = GainDb(t, 0.0, rate);
    for (double f = step; f <= rate / 2; f += step) {
        const double g = GainDb(t, f, rate);
        if (g <= level)
            return f - step + step * (level - prev) / (g - prev);
        prev = g;
    }
    return rate / 2;
}

class FirTableResponse : public ::testing::TestWithParam<TableCase> {};

TEST_P(FirTableResponse, MatchesTheCatalogue)
{
    const TableCase& s = GetParam();
    const FirTable& t = FilterByCode(s.Code).Fir;
    ASSERT_EQ(t.TapCount, s.Taps);
    double sum = 0.0;
    for (int n = 0; n < t.TapCount; ++n) {
        EXPECT_EQ(t.Taps[n], t.Taps[t.TapCount - 1 - n]) << "tap " << n;
        EXPECT_LE(std::abs(t.Taps[n]), t.Taps[t.TapCount / 2]) << "the centre tap is the largest";
        sum += t.Taps[n];
    }
    EXPECT_NEAR(sum, s.DcSum, 1e-6);
    EXPECT_NEAR(sum, 1.0, 0.0003);

    constexpr double Tolerance = 0.05; // relative
    const double want[4] = {s.Edge3, s.Edge6, s.Edge40, s.Edge60};
    const double level[4] = {-3.0, -6.0, -40.0, -60.0};
    for (int k = 0; k < 4; ++k) {
        const double got = EdgeHz(t, s.Rate, level[k]);
        EXPECT_NEAR(got, want[k], Tolerance * want[k]) << level[k] << " dB edge";
    }
    double worst = -200.0;
    for (double f = s.Edge60; f <= s.Rate / 2; f += s.Rate / 2 / 20000)
        worst = std::max(worst, GainDb(t, f, s.Rate));
    EXPECT_LE(worst, -60.0) << "stop band from the -60 dB edge on";
}

INSTANTIATE_TEST_SUITE_P(Code, FirTableResponse, ::testing::ValuesIn(TableCases),
                         [](const auto& info) { return std::to_string(info.param.Code); });

} // namespace
} // namespace nuvex
