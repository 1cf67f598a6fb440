/*
 * Runs each sample through six second-order sections in series, each feeding its output to the
 * next.
 */
#include "nuvex/engine/IirFilter.h"

namespace nuvex {

void IirFilter::Init(const double* denominator, const double* numerator, double gain)
{
    State1.fill(0.0);
    State2.fill(0.0);
    Denominator = denominator;
    Numerator = numerator;
    Gain = denominator && numerator ? gain : -1.0; // a missing set leaves the filter silent
}

double IirFilter::Process(double x)
{
    if (Gain < 0.0)
        return 0.0;
    double v = Gain * x;
    for (int s = 0; s < IirSectionCount; ++s) {
        const double* b = Numerator + 3 * s;
        const double* a = Denominator + 3 * s;
        const double y = (b[0] * v + State1[s]) / a[0];
        // State1 takes in State2 from the previous sample, so it must be updated before State2 is
        // overwritten.
        State1[s] = b[1] * v + State2[s] - a[1] * y;
        State2[s] = b[2] * v - a[2] * y;
        v = y;
    }
    return v;
}

} // namespace nuvex
