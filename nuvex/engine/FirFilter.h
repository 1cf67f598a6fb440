#pragma once
// FIR filter over a borrowed, read-only coefficient table. The history is held inline, sized for the
// longest table of the catalogue, so attaching a table never allocates and cannot fail for a table
// that fits.

#include <array>
#include <cstdint>

namespace nuvex {

class FirFilter {
public:
    static constexpr int32_t MaxTaps = 279;

    // Attaches a table of `count` taps and clears the history. Returns 0, or -1 when the table does not
    // fit (count outside 1..MaxTaps or no coefficients): the filter is then detached and yields 0.0.
    [[nodiscard]] int Init(int32_t count, const double* coefficients);
    // One output per input; 0.0 while no table is attached.
    double Process(double x);

    int32_t Position = 0; // next write position in History
    std::array<double, MaxTaps> History{};
    const double* Coefficients = nullptr;
    int32_t TapCount = 0; // 0: no table attached
};

} // namespace nuvex
