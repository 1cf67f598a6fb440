#include "nuvex/engine/Fft.h"

#include <cmath>
#include <numbers>

namespace nuvex {
namespace {

// The real 2048-point transform is done as a 1024-point complex transform of the samples packed in
// pairs (even samples as real part, odd as imaginary), then split into the real input's spectrum.
// The complex transform is radix-4 decimation in time: 1024 = 4^5, so five passes.
constexpr int HalfLength = FftLength / 2;
constexpr int Passes = 5;
// The loops below write to parts of one array that they read at other indices in the same iteration
// only, which the compiler cannot prove for pointers into one array; saying so lets it vectorise.
#if defined(__clang__)
#define NV_NO_OVERLAP _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define NV_NO_OVERLAP _Pragma("GCC ivdep")
#else
#define NV_NO_OVERLAP
#endif

constexpr int TwiddleCount = 1 + 4 + 16 + 64 + 256; // one set of w^j, w^2j, w^3j per pass span

struct FftTables {
    uint16_t DigitReversed[HalfLength];
    // Per pass of span L (1, 4, 16, 64, 256) at Offset[pass]: w^j, w^2j, w^3j with w = exp(-2*pi*i/(4L)).
    int Offset[Passes];
    double W1Re[TwiddleCount], W1Im[TwiddleCount];
    double W2Re[TwiddleCount], W2Im[TwiddleCount];
    double W3Re[TwiddleCount], W3Im[TwiddleCount];
    // exp(-2*pi*i*k/2048) for k = 0..512, used to split the packed transform.
    double SplitRe[HalfLength / 2 + 1], SplitIm[HalfLength / 2 + 1];

    FftTables()
    {
        for (int t = 0; t < HalfLength; ++t) {
            int r = 0;
            for (int d = 0, v = t; d < Passes; ++d, v >>= 2)
                r = (r << 2) | (v & 3);
            DigitReversed[t] = static_cast<uint16_t>(r);
        }
        const double pi = std::numbers::pi;
        int at = 0;
        for (int pass = 0, span = 1; pass < Passes; ++pass, span *= 4) {
            Offset[pass] = at;
            for (int j = 0; j < span; ++j, ++at) {
                const double a = -2.0 * pi * j / (4.0 * span);
                W1Re[at] = std::cos(a), W1Im[at] = std::sin(a);
                W2Re[at] = std::cos(2 * a), W2Im[at] = std::sin(2 * a);
                W3Re[at] = std::cos(3 * a), W3Im[at] = std::sin(3 * a);
            }
        }
        for (int k = 0; k <= HalfLength / 2; ++k) {
            const double a = -2.0 * pi * k / FftLength;
            SplitRe[k] = std::cos(a), SplitIm[k] = std::sin(a);
        }
    }
};

const FftTables& Tables()
{
    static const FftTables tables;
    return tables;
}

// The first pass straight from the samples: the packed values z[t] = x[2t] + i*x[2t+1] enter in base-4
// digit-reversed order, so output group g (4 values) takes z[r], z[r+256], z[r+512], z[r+768] with r
// the reversal of g. Walking r in order reads the samples in four straight runs.
void PackedFirstPass(const FftTables& t, const int16_t* x, double* re, double* im)
{
    constexpr int quarter = HalfLength / 4;
    const int16_t *z0 = x, *z1 = x + 2 * quarter, *z2 = z1 + 2 * quarter, *z3 = z2 + 2 * quarter;
    for (int r = 0; r < quarter; ++r) {
        const int g = t.DigitReversed[r];
        const double s02r = z0[2 * r] + z2[2 * r], s02i = z0[2 * r + 1] + z2[2 * r + 1];
        const double d02r = z0[2 * r] - z2[2 * r], d02i = z0[2 * r + 1] - z2[2 * r + 1];
        const double s13r = z1[2 * r] + z3[2 * r], s13i = z1[2 * r + 1] + z3[2 * r + 1];
        const double d13r = z1[2 * r] - z3[2 * r], d13i = z1[2 * r + 1] - z3[2 * r + 1];
        re[g] = s02r + s13r, im[g] = s02i + s13i;
        re[g + 1] = d02r + d13i, im[g + 1] = d02i - d13r;
        re[g + 2] = s02r - s13r, im[g + 2] = s02i - s13i;
        re[g + 3] = d02r - d13i, im[g + 3] = d02i + d13r;
    }
}

// Combines four transforms of length Span into one of length 4*Span, for every group.
template <int PassIndex, int Span> void CombinePass(const FftTables& t, double* re, double* im)
{
    const int o = t.Offset[PassIndex];
    const double *w1r = t.W1Re + o, *w1i = t.W1Im + o;
    const double *w2r = t.W2Re + o, *w2i = t.W2Im + o;
    const double *w3r = t.W3Re + o, *w3i = t.W3Im + o;
    for (int g = 0; g < HalfLength; g += 4 * Span) {
        double *r0 = re + g, *r1 = r0 + Span, *r2 = r1 + Span, *r3 = r2 + Span;
        double *i0 = im + g, *i1 = i0 + Span, *i2 = i1 + Span, *i3 = i2 + Span;
        NV_NO_OVERLAP
        for (int j = 0; j < Span; ++j) {
            const double b1r = r1[j] * w1r[j] - i1[j] * w1i[j], b1i = r1[j] * w1i[j] + i1[j] * w1r[j];
            const double b2r = r2[j] * w2r[j] - i2[j] * w2i[j], b2i = r2[j] * w2i[j] + i2[j] * w2r[j];
            const double b3r = r3[j] * w3r[j] - i3[j] * w3i[j], b3i = r3[j] * w3i[j] + i3[j] * w3r[j];
            const double s02r = r0[j] + b2r, s02i = i0[j] + b2i;
            const double d02r = r0[j] - b2r, d02i = i0[j] - b2i;
            const double s13r = b1r + b3r, s13i = b1i + b3i;
            const double d13r = b1r - b3r, d13i = b1i - b3i;
            r0[j] = s02r + s13r, i0[j] = s02i + s13i;
            r1[j] = d02r + d13i, i1[j] = d02i - d13r;
            r2[j] = s02r - s13r, i2[j] = s02i - s13i;
            r3[j] = d02r - d13i, i3[j] = d02i + d13r;
        }
    }
}

// Turns the packed transform Z (first half of re/im) into the real input's full spectrum X:
// with E = (Z[k] + conj Z[1024-k]) / 2 and O = (Z[k] - conj Z[1024-k]) / 2i, X[k] = E + w^k O,
// X[1024+k] = E - w^k O, and the upper half mirrors the lower one (X[2048-k] = conj X[k]).
void SplitRealSpectrum(const FftTables& t, double* re, double* im)
{
    const double z0r = re[0], z0i = im[0];
    re[0] = z0r + z0i, im[0] = 0.0;
    re[HalfLength] = z0r - z0i, im[HalfLength] = 0.0;
    // Z[k] and Z[1024-k] give X at k, 1024-k, 1024+k and 2048-k: each pair is read once, then written.
    NV_NO_OVERLAP
    for (int k = 1; k < HalfLength / 2; ++k) {
        const int m = HalfLength - k;
        const double ar = re[k], ai = im[k], br = re[m], bi = im[m];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
        const double tr = orr * t.SplitRe[k] - oi * t.SplitIm[k];
        const double ti = orr * t.SplitIm[k] + oi * t.SplitRe[k];
        re[k] = er + tr, im[k] = ei + ti;
        re[FftLength - k] = er + tr, im[FftLength - k] = -(ei + ti);
        re[HalfLength + k] = er - tr, im[HalfLength + k] = ei - ti;
        re[m] = er - tr, im[m] = -(ei - ti);
    }
    // Z[512] pairs with itself: X[512] = Re Z[512] - i Im Z[512] and X[1536] its conjugate.
    constexpr int mid = HalfLength / 2;
    im[mid] = -im[mid];
    re[FftLength - mid] = re[mid], im[FftLength - mid] = -im[mid];
}

} // namespace

void MixedRadixFft(std::span<const int16_t, FftLength> samples, std::span<double, FftLength> re,
                   std::span<double, FftLength> im)
{
    const FftTables& t = Tables();
    PackedFirstPass(t, samples.data(), re.data(), im.data());
    CombinePass<1, 4>(t, re.data(), im.data());
    CombinePass<2, 16>(t, re.data(), im.data());
    CombinePass<3, 64>(t, re.data(), im.data());
    CombinePass<4, 256>(t, re.data(), im.data());
    SplitRealSpectrum(t, re.data(), im.data());
}

} // namespace nuvex
