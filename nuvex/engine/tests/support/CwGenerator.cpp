/*
 * Turns text into keyed sine audio and scores decoded text against a reference. GenerateCw first
 * has KeyText lay out all key-down intervals, then asks KeyLevel for the envelope at each sample,
 * adds noise if wanted and rounds to 16 bits. Jitter and noise draw from one generator seeded with
 * Seed, jitter first, so equal settings repeat the same signal. CharacterErrorRate stands apart
 * and works on strings alone.
 */
#include "nuvex/engine/tests/support/CwGenerator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>

namespace nuvex::testing {

namespace {

struct Symbol {
    char C;
    const char* Pattern;
};

constexpr Symbol Symbols[] = {
    {'a', ".-"},      {'b', "-..."},     {'c', "-.-."},    {'d', "-.."},   {'e', "."},     {'f', "..-."},
    {'g', "--."},     {'h', "...."},     {'i', ".."},      {'j', ".---"},  {'k', "-.-"},   {'l', ".-.."},
    {'m', "--"},      {'n', "-."},       {'o', "---"},     {'p', ".--."},  {'q', "--.-"},  {'r', ".-."},
    {'s', "..."},     {'t', "-"},        {'u', "..-"},     {'v', "...-"},  {'w', ".--"},   {'x', "-..-"},
    {'y', "-.--"},    {'z', "--.."},     {'0', "-----"},   {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
    {'4', "....-"},   {'5', "....."},    {'6', "-...."},   {'7', "--..."}, {'8', "---.."}, {'9', "----."},
    {'.', ".-.-.-"},  {',', "--..--"},   {'?', "..--.."},  {'/', "-..-."}, {'=', "-...-"}, {'-', "-....-"},
    {'\xE4', ".-.-"}, {'\xE5', ".--.-"}, {'\xF6', "---."}, // Swedish ä, å, ö (Windows-1252)
};

// Key-down intervals in seconds: (start, end).
using Marks = std::vector<std::pair<double, double>>;

Marks KeyText(const std::string& text, const CwSignal& sig, std::mt19937& rng)
{
    const double dot = 1.2 / sig.Wpm;
    std::normal_distribution<double> jitter(0.0, sig.Jitter);
    // The floor of 0.2 dot keeps a large negative jitter from giving a zero or negative length.
    // Without jitter no random number is drawn here.
    auto len = [&](double units) {
        return std::max(0.2 * dot, units * dot + (sig.Jitter > 0 ? jitter(rng) * dot : 0.0));
    };
    // Weight lengthens each mark and takes the same time from the gap after it.
    const double extra = (sig.Weight - 1.0) * dot;
    Marks marks;
    double t = sig.LeadSeconds;
    bool wordStart = true;
    for (char raw : text) {
        if (raw == ' ') {
            // Only the first blank after a sent character adds time, so leading and repeated
            // blanks do not stretch the pause.
            if (!wordStart)
                t += len(4.0); // a character gap of 3 is already behind us: 7 in all
            wordStart = true;
            continue;
        }
        const std::string p = MorsePattern(raw);
        // A character without a pattern takes no time and leaves wordStart as it was.
        if (p.empty())
            continue;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double on = len(p[i] == '-' ? 3.0 : 1.0) + extra;
            marks.emplace_back(t, t + on);
            // At 20 words per minute a dot is 0.06 s; Weight 1.2 makes its mark 0.072 s and the
            // gap 0.048 s. Above Weight 1.8 the element gap stays at its floor of 0.2 dot, and the
            // text gets slower.
            t += on + std::max(0.2 * dot, (i + 1 < p.size() ? len(1.0) : len(3.0)) - extra);
        }
        wordStart = false;
    }
    return marks;
}

// Raised-cosine key envelope at time t.
double KeyLevel(const Marks& marks, std::size_t& next, double t, double edge)
{
    // The cursor only moves forward, so calls sharing one must pass times that do not decrease. A
    // mark is left behind only after its falling edge has ended.
    while (next < marks.size() && marks[next].second + edge < t)
        ++next;
    double level = 0.0;
    for (std::size_t k = next; k < marks.size() && marks[k].first <= t; ++k) {
        const auto [on, off] = marks[k];
        double g = 1.0;
        if (t < on + edge)
            g = 0.5 - 0.5 * std::cos(std::numbers::pi * (t - on) / edge);
        if (t > off)
            g = t >= off + edge ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * (t - off) / edge);
        // When a gap is shorter than the edge, one mark's fall overlaps the next one's rise; the
        // larger level counts, so the sum cannot exceed full amplitude.
        level = std::max(level, g);
    }
    return level;
}

} // namespace

std::string MorsePattern(char c)
{
    // The cast is needed because std::tolower is undefined for negative values other than EOF,
    // which the Swedish bytes are where char is signed.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Symbol& s : Symbols)
        if (s.C == lower)
            return s.Pattern;
    return {};
}

std::vector<int16_t> GenerateCw(const std::string& text, const CwSignal& sig)
{
    std::mt19937 rng(sig.Seed);
    const Marks marks = KeyText(text, sig, rng);
    const double end = (marks.empty() ? sig.LeadSeconds : marks.back().second) + sig.TailSeconds;
    const auto count = static_cast<std::size_t>(end * sig.SampleRate);
    const double edge = sig.EdgeMs / 1000.0;
    const double tonePower = sig.Amplitude * sig.Amplitude / 2.0;
    // With the defaults: tone power 32,000,000, divided by 100 for 20 dB, times 5512.5 / 500 =
    // 11.025, gives a variance of 3,528,000 and a sigma of about 1878.
    const double noiseSigma = std::sqrt(tonePower / std::pow(10.0, sig.SnrDb / 10.0) * (sig.SampleRate / 2.0) / 500.0);
    std::normal_distribution<double> noise(0.0, noiseSigma);
    std::vector<int16_t> out(count);
    std::size_t next = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / sig.SampleRate;
        double v = sig.Amplitude * KeyLevel(marks, next, t, edge) * std::sin(2.0 * std::numbers::pi * sig.ToneHz * t);
        if (sig.Noise)
            v += noise(rng);
        // Peaks of tone plus noise beyond 16 bits are held at the limit; a bare cast would wrap
        // them to the other sign.
        out[n] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return out;
}

double CharacterErrorRate(const std::string& reference, const std::string& decoded)
{
    // Handled first because the result is divided by the reference length.
    if (reference.empty())
        return decoded.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> prev(decoded.size() + 1), cur(decoded.size() + 1);
    for (std::size_t j = 0; j <= decoded.size(); ++j)
        prev[j] = j;
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= decoded.size(); ++j) {
            const std::size_t sub = prev[j - 1] + (reference[i - 1] == decoded[j - 1] ? 0 : 1);
            cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
        }
        // Two rows are enough, as each depends only on the one before. After the swap the finished
        // row is in prev, which is why the result is read there. Extra characters can push the
        // rate above 1: "e" decoded as "tttt" gives 4.
        std::swap(prev, cur);
    }
    return static_cast<double>(prev[decoded.size()]) / static_cast<double>(reference.size());
}

} // namespace nuvex::testing
