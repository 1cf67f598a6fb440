#pragma once
// The spectrum transform of one input block: the unnormalised forward DFT of 2048 real samples.
#include <cstdint>
#include <span>

namespace nuvex {

inline constexpr int FftLength = 2048;

// re[k] + i*im[k] = sum over t of samples[t] * exp(-2*pi*i*k*t/2048), for every k. No window, no scaling.
// Runs in place in re and im (no allocation, no other buffer); the size is fixed, so it cannot fail.
void MixedRadixFft(std::span<const int16_t, FftLength> samples, std::span<double, FftLength> re,
                   std::span<double, FftLength> im);

} // namespace nuvex
