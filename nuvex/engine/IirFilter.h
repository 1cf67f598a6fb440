#pragma once
// Six cascaded second-order sections (transposed direct form II) over a borrowed coefficient set.
// The section states are plain arrays of the object, so copies are independent filters.

#include <array>

namespace nuvex {

inline constexpr int IirSectionCount = 6;

class IirFilter {
public:
    // `denominator` and `numerator` each point at 18 doubles: a0, a1, a2 (b0, b1, b2) per section.
    void Init(const double* denominator, const double* numerator, double gain);
    // 0.0 until Init has attached a set.
    double Process(double x);

    const double* Denominator = nullptr;
    const double* Numerator = nullptr;
    double Gain = -1.0; // -1.0: no set attached
    std::array<double, IirSectionCount> State1{};
    std::array<double, IirSectionCount> State2{};
};

} // namespace nuvex
