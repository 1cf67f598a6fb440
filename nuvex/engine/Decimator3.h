#pragma once
// One-third low-pass: a 27-tap symmetric FIR that computes a new output on every third input.

#include <array>
#include <cstdint>

namespace nuvex {

inline constexpr int Decimator3TapCount = 27;
extern const std::array<double, Decimator3TapCount> Decimator3Taps;

class Decimator3 {
public:
    // Pushes one input; the 3rd, 6th, 9th... call computes a new output, the others return the last.
    double Process(double x);

    int32_t Index = 0;
    std::array<double, Decimator3TapCount> Delay{};
    int32_t Counter = 0; // 0..2
    double Output = 0.0;
};

} // namespace nuvex
