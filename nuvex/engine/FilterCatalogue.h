#pragma once
// The filter codes of the decoder and listening filters: which coefficient table and which
// decimation path a code selects, and the texts the main window shows for it.

#include <cstdint>
#include <span>

namespace nuvex {

// Envelope path of a decoder channel, named by the rate at which its FIR or IIR runs.
enum class EnvelopePathKind : int32_t { Path306, Path919, Path2756, Path11025, PathIir };

struct FirTable {
    int32_t TapCount;
    const double* Taps;
};

// Gain, then b0 b1 b2 of sections 1..6, then a0 a1 a2 of sections 1..6.
struct IirTable {
    double Gain;
    double Numerator[18];
    double Denominator[18];
};

struct FilterInfo {
    int32_t Code;
    EnvelopePathKind Path;
    int32_t Rate;            // rate of the FIR/IIR in whole Hz as the listening filter names it: 306, 919, 2756, 11025
    const char* MenuCaption; // caption of MainFilterMenu
    const char* RadioItem;   // the main filter menu's radio item
    const char* ItemCaption; // that radio item's caption
    const char* PanelText;   // status panel 0
    FirTable Fir;            // TapCount 0 for an IIR code
    const IirTable* Iir;     // nullptr for a FIR code
};

// Older settings codes 1, 2, 3 read as 600, 3500, 20; any code outside the catalogue as 140.
int32_t NormaliseFilterCode(int32_t code);

// The catalogue entry of a code, after normalisation.
const FilterInfo& FilterByCode(int32_t code);

// All thirteen entries: ten FIR codes, then 101, 251, 1001.
std::span<const FilterInfo> FilterCatalogue();

extern const IirTable IirTable101;
extern const IirTable IirTable251;
extern const IirTable IirTable1001;

} // namespace nuvex
