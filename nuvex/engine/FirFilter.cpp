/*
 * Keeps the last TapCount inputs in a ring and convolves them with the attached table, one output
 * per input.
 */
#include "nuvex/engine/FirFilter.h"

#include "nuvex/engine/RingConvolve.h"

namespace nuvex {

int FirFilter::Init(int32_t count, const double* coefficients)
{
    TapCount = 0;
    Coefficients = coefficients;
    if (count < 1 || count > MaxTaps || coefficients == nullptr) {
        Coefficients = nullptr;
        return -1;
    }
    History.fill(0.0);
    Position = 0;
    TapCount = count;
    return 0;
}

double FirFilter::Process(double x)
{
    if (TapCount == 0)
        return 0.0;
    // RingConvolve needs the newest sample's slot, which Position no longer holds after the step.
    const int32_t j = Position;
    Position = Position + 1 == TapCount ? 0 : Position + 1;
    History[j] = x;
    return RingConvolve(History.data(), TapCount, j, Coefficients);
}

} // namespace nuvex
