#include "nuvex/engine/SineTable.h"

#include <cmath>

namespace nuvex {

namespace {

void Fill(std::array<int16_t, SineTableSize>& t)
{
    // 6.28318530716 as the oscillator has always used it, not the full-precision 2 pi.
    for (int32_t i = 0; i < SineTableSize; ++i)
        t[i] = static_cast<int16_t>(std::floor(std::sin(i * 6.28318530716 / 32768.0) * 32000.0 + 0.5));
}

} // namespace

std::array<int16_t, SineTableSize> SineTable = [] {
    std::array<int16_t, SineTableSize> t{};
    Fill(t);
    return t;
}();

void BuildSineTable()
{
    Fill(SineTable);
}

} // namespace nuvex
