#pragma once
// The ten FIR low-pass tables of the decoder filters (designed by tools/design_fir_tables.py).

namespace nuvex {

extern const double FirTaps10[279];
extern const double FirTaps20[143];
extern const double FirTaps30[111];
extern const double FirTaps70[141];
extern const double FirTaps140[79];
extern const double FirTaps280[45];
extern const double FirTaps600[63];
extern const double FirTaps1000[137];
extern const double FirTaps2000[71];
extern const double FirTaps3500[61];

} // namespace nuvex
