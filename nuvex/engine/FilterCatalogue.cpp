/*
 * Holds the coefficient sets of the three IIR filters and a constant table that ties each filter
 * code to its path, rate, texts and coefficients. Lookups first go through NormaliseFilterCode,
 * which maps any number to a code in the table, and then through Find, a linear scan.
 * SelectMainFilter in MainChannel.cpp takes all its settings from the one entry it gets, so path
 * and coefficients stay matched.
 */
#include "nuvex/engine/FilterCatalogue.h"

#include <array>

#include "nuvex/engine/FirTables.h"

namespace nuvex {

// Both zeros of every section lie at half the sampling rate: b2 = b0, b1 = 2 b0.
const IirTable IirTable101{1.0,
                           {8.781555598603e-05, 0.0001756311119721, 8.781555598603e-05, 9.027909956671e-05,
                            0.0001805581991334, 9.027909956671e-05, 9.558427140632e-05, 0.0001911685428126,
                            9.558427140632e-05, 0.0001046739310198, 0.0002093478620395, 0.0001046739310198,
                            0.000119684741918, 0.0002393694838361, 0.000119684741918, 0.0001465465048796,
                            0.0002930930097591, 0.0001465465048796},
                           {1.0, -1.962717642076, 0.963068904588, 1.0, -1.963833540212, 0.9641946565825, 1.0,
                            -1.966153183486, 0.9665355207399, 1.0, -1.96989082545, 0.9703095215373, 1.0,
                            -1.975516455714, 0.9759951948654, 1.0, -1.984289695043, 0.9848758813459}};

const IirTable IirTable251{1.0,
                           {0.0005338177020349, 0.00106763540407, 0.0005338177020349, 0.0005492373375091,
                            0.001098474675018, 0.0005492373375091, 0.0005824924460285, 0.001164984892057,
                            0.0005824924460285, 0.0006396205126293, 0.001279241025259, 0.0006396205126293,
                            0.0007343506028974, 0.001468701205795, 0.0007343506028974, 0.0009049585055436,
                            0.001809917011087, 0.0009049585055436},
                           {1.0, -1.908065479249, 0.9102007502224, 1.0, -1.910670649726, 0.9128675991669, 1.0,
                            -1.916096935514, 0.9184269055258, 1.0, -1.924871028867, 0.9274295112118, 1.0,
                            -1.938148143236, 0.9410855458118, 1.0, -1.95902228076, 0.9626421150751}};

// a2 is the squared radius of a section's pole pair and grows from section to section, here from
// 0.6857 (radius 0.83) to 0.8603 (radius 0.93), so the most resonant section runs last.
const IirTable IirTable1001{
    1.0,
    {0.007474990117771, 0.01494998023554, 0.007474990117771, 0.007716361533312, 0.01543272306662, 0.007716361533312,
     0.008240296712756, 0.01648059342551, 0.008240296712756, 0.009150786649116, 0.01830157329823, 0.009150786649116,
     0.01068823177411, 0.02137646354822, 0.01068823177411, 0.01353805458348, 0.02707610916696, 0.01353805458348},
    {1.0, -1.655750566628, 0.6856505272444, 1.0, -1.663111199625, 0.6939766458236, 1.0, -1.678554723971,
     0.7115159109235, 1.0, -1.703848384321, 0.7404515310191, 1.0, -1.742885645013, 0.7856385724153, 1.0,
     -1.806136250962, 0.8602884693537}};

namespace {

using P = EnvelopePathKind;

// The array length is lost once the table becomes a pointer, so each count below must equal the
// length declared in FirTables.h. FirFilter::Init refuses counts above 279.
constexpr FirTable Fir(int32_t count, const double* taps)
{
    return FirTable{count, taps};
}
// With zero taps and no pointer, FirFilter::Init returns -1 and the filter stays silent.
constexpr FirTable NoFir{0, nullptr};

// clang-format off
const std::array<FilterInfo, 13> Catalogue{{
    {10, P::Path306, 306, "Main Filter  (10Hz)", "FIR10Menu", "10 Hz", "MF: 10 Hz", Fir(279, FirTaps10), nullptr},
    {20, P::Path306, 306, "Main Filter  (20Hz)", "FIR20Menu", "20 Hz", "MF: 20 Hz", Fir(143, FirTaps20), nullptr},
    {30, P::Path306, 306, "Main Filter  (30Hz)", "FIR30Menu", "30 Hz", "MF: 30 Hz", Fir(111, FirTaps30), nullptr},
    {70, P::Path919, 919, "Main Filter  (70Hz)", "FIR70Menu", "70 Hz", "MF: 70 Hz", Fir(141, FirTaps70), nullptr},
    {140, P::Path919, 919, "Main Filter  (140 Hz)", "FIR140Menu", "140 Hz", "MF: 140 Hz", Fir(79, FirTaps140), nullptr},
    {280, P::Path919, 919, "Main Filter  (280Hz)", "FIR280Menu", "280 Hz", "MF: 280 Hz", Fir(45, FirTaps280), nullptr},
    {600, P::Path2756, 2756, "Main Filter  (600Hz)", "FIR600Menu", "600 Hz", "MF: 600 Hz", Fir(63, FirTaps600), nullptr},
    {1000, P::Path11025, 11025, "Main Filter  (1000Hz)", "FIR1000Menu", "1000 Hz", "MF: 1000 Hz", Fir(137, FirTaps1000), nullptr},
    {2000, P::Path11025, 11025, "Main Filter  (2000Hz)", "FIR2000Menu", "2000 Hz", "MF: 2000 Hz", Fir(71, FirTaps2000), nullptr},
    {3500, P::Path11025, 11025, "Main Filter  (3000Hz)", "FIR3000Menu", "3000 Hz", "MF: 3000 Hz", Fir(61, FirTaps3500), nullptr},
    {101, P::PathIir, 11025, "Main Filter  (100 Hz IIR)", "IIR100Menu", "IIR 100 Hz", "MF: 100 IIR", NoFir, &IirTable101},
    {251, P::PathIir, 11025, "Main Filter  (250 Hz IIR)", "IIR250Menu", "IIR 250 Hz", "MF: 250 IIR", NoFir, &IirTable251},
    {1001, P::PathIir, 11025, "Main Filter  (1000 Hz IIR)", "IIR1000Menu", "IIR 1000 Hz", "MF: 1000 IIR", NoFir, &IirTable1001},
}};
// clang-format on

const FilterInfo* Find(int32_t code)
{
    for (const FilterInfo& f : Catalogue)
        if (f.Code == code)
            return &f;
    return nullptr;
}

} // namespace

int32_t NormaliseFilterCode(int32_t code)
{
    switch (code) {
    case 1: return 600;
    case 2: return 3500;
    case 3: return 20;
    // Codes in the table return unchanged, so normalising twice is harmless: 2 gives 3500, and
    // 3500 stays 3500. Zero and negative numbers match no entry and give 140.
    default: return Find(code) ? code : 140;
    }
}

const FilterInfo& FilterByCode(int32_t code)
{
    // The dereference relies on 600, 3500, 20 and 140 staying in the catalogue, because
    // NormaliseFilterCode returns them without a lookup and Find yields nullptr for a missing
    // code.
    return *Find(NormaliseFilterCode(code));
}

std::span<const FilterInfo> FilterCatalogue()
{
    return Catalogue;
}

} // namespace nuvex
