// Decimators, FIR and IIR blocks: impulse responses, output phases, settle values, attach errors.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "nuvex/engine/Decimator2.h"
#include "nuvex/engine/Decimator3.h"
#include "nuvex/engine/FilterCatalogue.h"
#include "nuvex/engine/FirFilter.h"
#include "nuvex/engine/IirFilter.h"

namespace nuvex {
namespace {

// One output comes back per input, in the same order. The block is taken by non-const reference,
// so its history and phase stay changed afterwards and later Process calls carry on from there.
template <class Block> std::vector<double> Feed(Block& b, const std::vector<double>& in)
{
    std::vector<double> out;
    for (double x : in)
        out.push_back(b.Process(x));
    return out;
}

std::vector<double> Impulse(std::size_t n)
{
    // n must be at least 1, because the first element is written without a check.
    std::vector<double> v(n, 0.0);
    v[0] = 1.0;
    return v;
}

TEST(Decimator2, ComputesOnEverySecondCallAndHoldsInBetween)
{
    Decimator2 d;
    // An impulse, then zeros: the k-th computing call (2nd, 4th...) sees the impulse k*2-1 inputs back.
    const std::vector<double> out = Feed(d, Impulse(50));
    EXPECT_EQ(out[0], 0.0);
    // Index 1 is the second call, where the impulse is one input old and meets tap 1; index 43
    // meets tap 43. From index 45 on the impulse has left the 45-tap history, so 0.0 is expected.
    // Even-numbered taps do not show in this phase.
    for (std::size_t call = 1; call < out.size(); call += 2) {
        const double expected = call < Decimator2TapCount ? Decimator2Taps[call] : 0.0;
        EXPECT_DOUBLE_EQ(out[call], expected) << "call " << call + 1;
        if (call + 1 < out.size()) {
            EXPECT_EQ(out[call + 1], out[call]) << "held on call " << call + 2;
        }
    }
}

TEST(Decimator2, ConstantInputSettlesAtTheTapSum)
{
    Decimator2 d;
    // 100 ones more than fill the 45-tap history, and the 100th call is an even one, so the last
    // output is freshly computed.
    const std::vector<double> out = Feed(d, std::vector<double>(100, 1.0));
    EXPECT_NEAR(out.back(), 0.98642504, 1e-8);
    EXPECT_NEAR(std::accumulate(Decimator2Taps.begin(), Decimator2Taps.end(), 0.0), 0.98642504, 1e-8);
}

TEST(Decimator2, ResetClearsHistoryAndPhase)
{
    Decimator2 d;
    Feed(d, std::vector<double>(7, 1.0)); // odd count: the next call would compute
    // Reset has to clear the held output too, or the next call, which does not compute, would
    // return the old value instead of 0.0.
    d.Reset();
    EXPECT_EQ(d.Process(1.0), 0.0);                      // first call after reset does not compute
    EXPECT_DOUBLE_EQ(d.Process(0.0), Decimator2Taps[1]); // only the input after reset is in the history
}

TEST(Decimator2, ParityCounterMayWrap)
{
    // The counter is set directly because reaching the wrap by calls would take over four billion
    // of them. 2^32 is even, so computing and holding keep alternating across the wrap.
    Decimator2 d;
    d.Counter = 0xFFFFFFFFu; // odd: this call computes, and the counter wraps to an even 0
    EXPECT_NE(d.Process(1.0), 0.0);
    EXPECT_EQ(d.Counter, 0u);
    const double held = d.Output;
    EXPECT_EQ(d.Process(5.0), held);
}

TEST(Decimator3, ComputesOnEveryThirdCall)
{
    Decimator3 d;
    const std::vector<double> out = Feed(d, Impulse(30));
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    // Index 2 is the third call and expects tap 2, index 26 gets the last of the 27 taps, and
    // index 29 expects 0.0. The held pair is compared where both outputs exist.
    for (std::size_t call = 2; call < out.size(); call += 3) {
        const double expected = call < Decimator3TapCount ? Decimator3Taps[call] : 0.0;
        EXPECT_DOUBLE_EQ(out[call], expected) << "call " << call + 1;
        if (call + 2 < out.size()) {
            EXPECT_EQ(out[call + 1], out[call]);
            EXPECT_EQ(out[call + 2], out[call]);
        }
    }
}

TEST(Decimator3, ConstantInputSettlesAtTheTapSum)
{
    Decimator3 d;
    // 90 is a multiple of three, so the last call computes, and it exceeds the 27 taps, so the
    // history holds nothing but ones.
    EXPECT_NEAR(Feed(d, std::vector<double>(90, 1.0)).back(), 1.0000487, 1e-7);
}

TEST(DecimatorTaps, AreSymmetricWithTheGivenCentre)
{
    // The mirror indices 44 - i and 26 - i fix the lengths at 45 and 27 taps, with centres 22 and
    // 13. A change of tap count means changing these literals as well.
    for (int i = 0; i < Decimator2TapCount; ++i)
        EXPECT_EQ(Decimator2Taps[i], Decimator2Taps[44 - i]);
    for (int i = 0; i < Decimator3TapCount; ++i)
        EXPECT_EQ(Decimator3Taps[i], Decimator3Taps[26 - i]);
    EXPECT_EQ(Decimator2Taps[22], 0.41246774);
    EXPECT_EQ(Decimator3Taps[13], 0.16367159);
}

TEST(FirFilter, ImpulseGivesEveryCatalogueTableBack)
{
    for (const FilterInfo& f : FilterCatalogue()) {
        if (f.Iir)
            continue;
        FirFilter fir;
        ASSERT_EQ(fir.Init(f.Fir.TapCount, f.Fir.Taps), 0) << f.Code;
        // Output i is 1.0 times tap i plus zeros, so the table must come back exactly and no
        // tolerance is needed. The five extra samples check that the impulse has left the history
        // after TapCount inputs.
        const std::vector<double> out = Feed(fir, Impulse(f.Fir.TapCount + 5));
        for (int i = 0; i < f.Fir.TapCount; ++i)
            ASSERT_EQ(out[i], f.Fir.Taps[i]) << f.Code << " tap " << i;
        for (std::size_t i = f.Fir.TapCount; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0.0) << f.Code;
    }
}

TEST(FirFilter, UnattachedOrRefusedTablesYieldZero)
{
    const double taps[3] = {1.0, 1.0, 1.0};
    struct Case {
        int32_t Count;
        const double* Taps;
    };
    // The array holds three values, so the MaxTaps + 1 case relies on Init refusing the count
    // before it reads the table.
    for (Case c : {Case{0, taps}, Case{-1, taps}, Case{FirFilter::MaxTaps + 1, taps}, Case{3, nullptr}}) {
        FirFilter fir;
        // A good table is attached first so that the refusal has something to drop: if it stayed
        // in force, Process(1.0) would give 1.0 instead of 0.0.
        ASSERT_EQ(fir.Init(3, taps), 0);
        EXPECT_EQ(fir.Init(c.Count, c.Taps), -1) << c.Count;
        EXPECT_EQ(fir.TapCount, 0);
        EXPECT_EQ(fir.Process(1.0), 0.0);
    }
    FirFilter fresh;
    EXPECT_EQ(fresh.Process(1.0), 0.0);
}

TEST(FirFilter, Code140SettlesAtItsDcSumAfterItsLength)
{
    const FilterInfo& f = FilterByCode(140);
    FirFilter fir;
    ASSERT_EQ(fir.Init(f.Fir.TapCount, f.Fir.Taps), 0);
    // With 79 taps and 79 ones, index 78 is the first output in which the whole table takes part;
    // index 77 still lacks the last tap.
    std::vector<double> out = Feed(fir, std::vector<double>(79, 1.0));
    EXPECT_NEAR(out[78], 0.999715, 1e-6);
    EXPECT_GT(std::abs(out[77] - 0.999715), 1e-9); // not settled one sample earlier
}

TEST(FirFilter, ReattachingRestartsFromAnEmptyHistory)
{
    const double ones[4] = {1.0, 1.0, 1.0, 1.0};
    const double first[2] = {1.0, 0.0};
    FirFilter fir;
    ASSERT_EQ(fir.Init(4, ones), 0);
    Feed(fir, {5.0, 5.0, 5.0});
    // The two-tap table in between checks that inputs beyond its length are forgotten too. One
    // surviving 5.0 would turn the final 1.0 into 6.0 once the four ones are attached again.
    ASSERT_EQ(fir.Init(2, first), 0);
    EXPECT_EQ(fir.Position, 0);
    EXPECT_EQ(fir.Process(0.0), 0.0);
    ASSERT_EQ(fir.Init(4, ones), 0);
    EXPECT_EQ(fir.Process(1.0), 1.0); // none of the earlier 5.0 inputs survives
}

// Direct-form reference: the cascade's response to an impulse, section by section.
std::vector<double> ReferenceIir(const IirTable& t, std::size_t n)
{
    std::vector<double> v = Impulse(n);
    // Section s has its three numerator and three denominator coefficients at 3 * s, and its
    // output becomes the next section's input. The table's Gain is not applied here, which holds
    // because the given tables have a gain of 1.0.
    for (int s = 0; s < 6; ++s) {
        const double* b = t.Numerator + 3 * s;
        const double* a = t.Denominator + 3 * s;
        std::vector<double> y(n, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            // Inputs and outputs before sample 0 count as zero, so the guards on k leave those
            // terms out. The feedback terms are subtracted, which fixes the sign convention of the
            // denominator tables.
            double acc = b[0] * v[k];
            if (k >= 1)
                acc += b[1] * v[k - 1] - a[1] * y[k - 1];
            if (k >= 2)
                acc += b[2] * v[k - 2] - a[2] * y[k - 2];
            y[k] = acc / a[0];
        }
        v = y;
    }
    return v;
}

TEST(IirFilter, ImpulseMatchesTheCascadeAndSettlesAtUnityDcGain)
{
    for (const IirTable* t : {&IirTable101, &IirTable251, &IirTable1001}) {
        IirFilter iir;
        iir.Init(t->Denominator, t->Numerator, t->Gain);
        const std::vector<double> ref = ReferenceIir(*t, 400);
        const std::vector<double> out = Feed(iir, Impulse(400));
        for (std::size_t k = 0; k < out.size(); ++k)
            ASSERT_NEAR(out[k], ref[k], 1e-12) << k;
        // The step response needs its own filter, because the first one still carries state from
        // the impulse. 20000 ones give the slowest of the three tables time to settle.
        IirFilter step;
        step.Init(t->Denominator, t->Numerator, t->Gain);
        EXPECT_NEAR(Feed(step, std::vector<double>(20000, 1.0)).back(), 1.0, 1e-3);
    }
}

TEST(IirFilter, GivenCoefficientsHaveTheirFixedShape)
{
    for (const IirTable* t : {&IirTable101, &IirTable251, &IirTable1001}) {
        EXPECT_EQ(t->Gain, 1.0);
        for (int s = 0; s < 6; ++s) {
            // ReferenceIir divides by this first coefficient; at 1.0 the division changes nothing.
            // The numerator has the shape b, 2b, b, with its middle value compared relative to b
            // because it was rounded on its own.
            EXPECT_EQ(t->Denominator[3 * s], 1.0);
            EXPECT_EQ(t->Numerator[3 * s + 2], t->Numerator[3 * s]);
            EXPECT_NEAR(t->Numerator[3 * s + 1], 2 * t->Numerator[3 * s],
                        1e-12 * t->Numerator[3 * s]); // 13 digits given
        }
    }
    EXPECT_EQ(IirTable251.Numerator[0], 0.0005338177020349);
    // Index 17 is 3 * 5 + 2, the last coefficient of the sixth section, so a table cut short or
    // shifted shows here.
    EXPECT_EQ(IirTable251.Denominator[17], 0.9626421150751);
    EXPECT_EQ(IirTable1001.Denominator[1], -1.655750566628);
}

TEST(IirFilter, UnattachedYieldsZeroAndInitClearsState)
{
    IirFilter iir;
    EXPECT_EQ(iir.Process(1.0), 0.0);
    iir.Init(IirTable251.Denominator, IirTable251.Numerator, IirTable251.Gain);
    Feed(iir, std::vector<double>(100, 1.0));
    IirFilter copy = iir; // a copy filters on its own state
    iir.Init(IirTable251.Denominator, IirTable251.Numerator, IirTable251.Gain);
    // From cleared state the first output is the product of the six leading numerator
    // coefficients, since the leading denominators and the gain are 1.0. State left from the 100
    // ones would add to it.
    EXPECT_DOUBLE_EQ(iir.Process(1.0), IirTable251.Numerator[0] * IirTable251.Numerator[3] * IirTable251.Numerator[6] *
                                           IirTable251.Numerator[9] * IirTable251.Numerator[12] *
                                           IirTable251.Numerator[15]);
    EXPECT_GT(copy.Process(1.0), 0.01);
}

TEST(FilterCatalogue, NormalisesCodes)
{
    struct Case {
        int32_t In, Out;
    };
    // 1, 2 and 3 are short forms for 600, 3500 and 20, catalogue codes map to themselves, and the
    // remaining inputs fall back to 140. That includes 9998, which as a sound filter setting means
    // unfiltered listening in the block tests.
    for (Case c : {Case{1, 600}, Case{2, 3500}, Case{3, 20}, Case{0, 140}, Case{9998, 140}, Case{9999, 140},
                   Case{-5, 140}, Case{10, 10}, Case{251, 251}, Case{1001, 1001}, Case{3000, 140}})
        EXPECT_EQ(NormaliseFilterCode(c.In), c.Out) << c.In;
}

TEST(FilterCatalogue, PathsAndTapCounts)
{
    struct Case {
        int32_t Code;
        EnvelopePathKind Path;
        int32_t Taps;
    };
    using P = EnvelopePathKind;
    const Case cases[] = {{10, P::Path306, 279},    {20, P::Path306, 143},     {30, P::Path306, 111},
                          {70, P::Path919, 141},    {140, P::Path919, 79},     {280, P::Path919, 45},
                          {600, P::Path2756, 63},   {1000, P::Path11025, 137}, {2000, P::Path11025, 71},
                          {3500, P::Path11025, 61}, {101, P::PathIir, 0},      {251, P::PathIir, 0},
                          {1001, P::PathIir, 0}};
    for (const Case& c : cases) {
        const FilterInfo& f = FilterByCode(c.Code);
        EXPECT_EQ(f.Path, c.Path) << c.Code;
        EXPECT_EQ(f.Fir.TapCount, c.Taps) << c.Code;
        // FirFilter::Init refuses a longer table and the filter then outputs 0.0, so a catalogue
        // entry above MaxTaps would silence its path. IIR entries carry a tap count of 0.
        EXPECT_LE(f.Fir.TapCount, FirFilter::MaxTaps);
    }
}

} // namespace
} // namespace nuvex
