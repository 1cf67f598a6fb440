#pragma once
// The receive oscillator: 32768 entries of 32000 * sin, shared by every mixer, which only read it.
// A phase step of 16 per FFT bin; the cosine is read 8192 entries ahead.

#include <array>
#include <cstdint>

namespace nuvex {

inline constexpr int32_t SineTableSize = 32768;
inline constexpr int32_t SineTableMask = SineTableSize - 1;
inline constexpr int32_t CosineOffset = 8192;

// Filled before main() runs, so no mixer can read an empty table. BuildSineTable, called at
// start-up, writes the same values again; nothing else writes it.
extern std::array<int16_t, SineTableSize> SineTable;
void BuildSineTable();

} // namespace nuvex
