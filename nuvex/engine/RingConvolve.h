#pragma once
// Shared helpers of the FIR blocks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace nuvex {

// Sum over i of ring[(newest - i) mod n] * taps[i]: the newest input meets tap 0. Walks the ring in
// two straight runs, so no index is ever negative.
inline double RingConvolve(const double* ring, int32_t n, int32_t newest, const double* taps) {
  double sum = 0.0;
  int32_t i = 0;
  for (int32_t k = newest; k >= 0; --k, ++i) sum += ring[k] * taps[i];
  for (int32_t k = n - 1; k > newest; --k, ++i) sum += ring[k] * taps[i];
  return sum;
}

// A symmetric table of N taps from its first (N + 1) / 2 taps, the last of which is the centre.
template <std::size_t N, std::size_t H>
constexpr std::array<double, N> MirrorTaps(const std::array<double, H>& half) {
  static_assert(H == (N + 1) / 2);
  std::array<double, N> taps{};
  for (std::size_t i = 0; i < H; ++i) taps[i] = taps[N - 1 - i] = half[i];
  return taps;
}

}  // namespace nuvex
