#pragma once
// Halving low-pass: a 45-tap symmetric FIR that computes a new output on every second input.

#include <array>
#include <cstdint>

namespace nuvex {

inline constexpr int Decimator2TapCount = 45;
extern const std::array<double, Decimator2TapCount> Decimator2Taps;

class Decimator2 {
public:
    Decimator2() { Reset(); }
    void Reset();
    // Pushes one input; the 2nd, 4th, 6th... call after a reset computes a new output, the others
    // return the previous one.
    double Process(double x);

    int32_t Index = 0; // next write position in Delay
    std::array<double, Decimator2TapCount> Delay{};
    uint32_t Counter = 0; // calls since reset; only its parity is used, so it may wrap
    double Output = 0.0;
};

} // namespace nuvex
