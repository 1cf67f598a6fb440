#pragma once
// Shared helpers of the FIR blocks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace nuvex {

// Sum over i of ring[from - j] * taps[i + j] for j in 0..count-1. Four running totals let the
// additions overlap instead of each waiting for the one before.
inline double DotBackward(const double* ring, int32_t from, const double* taps, int32_t count)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int32_t j = 0;
    for (; j + 3 < count; j += 4) {
        s0 += ring[from - j] * taps[j];
        s1 += ring[from - j - 1] * taps[j + 1];
        s2 += ring[from - j - 2] * taps[j + 2];
        s3 += ring[from - j - 3] * taps[j + 3];
    }
    for (; j < count; ++j)
        s0 += ring[from - j] * taps[j];
    return (s0 + s1) + (s2 + s3);
}

// Sum over i of ring[(newest - i) mod n] * taps[i]: the newest input meets tap 0. Walks the ring in
// two straight runs, so no index is ever negative.
inline double RingConvolve(const double* ring, int32_t n, int32_t newest, const double* taps)
{
    return DotBackward(ring, newest, taps, newest + 1) + DotBackward(ring, n - 1, taps + newest + 1, n - 1 - newest);
}

// A symmetric table of N taps from its first (N + 1) / 2 taps, the last of which is the centre.
template <std::size_t N, std::size_t H> constexpr std::array<double, N> MirrorTaps(const std::array<double, H>& half)
{
    static_assert(H == (N + 1) / 2);
    std::array<double, N> taps{};
    for (std::size_t i = 0; i < H; ++i)
        taps[i] = taps[N - 1 - i] = half[i];
    return taps;
}

} // namespace nuvex
