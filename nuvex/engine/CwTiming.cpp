// Key detection and Morse timing of a decoder channel: automatic threshold, burst filter and the
// timing machine. Lengths are counted in samples; products use 64 bits and stored lengths saturate, so
// a carrier held for days cannot overflow them.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/MainChannel.h"

namespace nuvex {

namespace {

constexpr uint32_t CodeFull = 0x80000000u; // once bit 31 is set the code stops growing

int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// A dot estimate of at least one sample keeps the ratio tests and 1 / DotLen meaningful.
int32_t DotEstimate(int64_t v)
{
    return std::max<int32_t>(1, Saturate(v));
}

// Both limits count as outside: with 100 and 300, only 101 to 299 is inside.
bool Outside(int64_t v, int64_t lowExclusive, int64_t highExclusive)
{
    return v <= lowExclusive || v >= highExclusive;
}

} // namespace

void TCwDecoder::ProcessSample(int16_t sample)
{
    const double e = Envelope(sample * SampleScale);
    LastEnvelope = e;
    // The threshold takes in this sample before the comparison, so a sudden loud sample is judged
    // against a level it has already raised.
    Threshold() = AutoThreshold(e);
    MorseTimingStep(e > Threshold() ? 1 : 0);
}

double TCwDecoder::ProcessMainSample(int16_t sample, bool gateOpen)
{
    const double e = Envelope(sample * SampleScale);
    LastEnvelope = e;
    if (gateOpen) {
        if (Inputs.AutoThresholdOn)
            Threshold() = AutoThreshold(e);
        MorseTimingStep(e > Threshold() ? 1 : 0);
    } else if (SilenceDots() <= 10.0) {
        SilenceDots() += 0.2;
    }
    if (++Globals->EnvelopeHistoryCounter >= EnvelopeHistoryInterval) {
        Globals->EnvelopeHistoryCounter = 0;
        const int32_t index = (MainRec->EnvelopeHistoryIndex + 1) & (EnvelopeHistorySize - 1);
        MainRec->EnvelopeHistoryIndex = index;
        Globals->EnvelopeHistory[index] = e;
    }
    return e;
}

// The reference is the highest envelope of the last four closed windows and the running one; the
// threshold lies 33 % of the way from the floor up to it. Floor 0.1 and reference 0.4 give 0.1 +
// 0.3 * 0.33 = 0.199.
double TCwDecoder::AutoThreshold(double e)
{
    const int32_t window = IsMain() ? MainThresholdWindow : ScanThresholdWindow;
    if (++ThresholdCounter > window - 1) {
        ThresholdCounter = 0;
        // A window without a quiet sample keeps the old floor and avoids a division by zero.
        if (NoiseCount > 0) {
            const double measured = NoiseSum / NoiseCount * 1.565;
            if (!IsMain())
                NoiseFloor = measured;
            else if (!ParamsRec.EnableManualLimit)
                MainRec->MinAutoThreshold = measured;
        }
        NoiseSum = 0.0;
        NoiseCount = 0;
        RingIndex = (RingIndex + 1) & 3;
        WindowMaxRing[RingIndex] = WindowMax;
        WindowMax = 0.0;
        // Rebuilding the maximum from the ring lets an old peak drop out after four more windows.
        RingMax = 0.0;
        for (double m : WindowMaxRing)
            if (m > RingMax)
                RingMax = m;
    }
    if (e > WindowMax)
        WindowMax = e;
    const double ref = RingMax > WindowMax ? RingMax : WindowMax;
    // Only samples below half the reference count as noise, which keeps marks out of the floor.
    if (e < 0.5 * ref) {
        NoiseSum += e;
        ++NoiseCount;
    }
    const bool reuseMainFloor = ParamsRec.ReUseThresholdLimit && ParamsRec.EnableManualLimit && Inputs.AutoThresholdOn;
    const double floor = IsMain() || reuseMainFloor ? ParamsRec.MinAutoThreshold : NoiseFloor;
    return ref >= floor ? floor + (ref - floor) * 0.33 : floor;
}

// An up-down counter with hysteresis: the state changes only at the ends of its range. With length
// 175 the key goes down after a net 175 key-down samples and up after as many the other way, so
// shorter bursts vanish while a steady mark is delayed but keeps its length.
int32_t TCwDecoder::BurstIntegrator(int32_t key)
{
    const int32_t length = std::max<int32_t>(1, IntegratorLength());
    if (key) {
        if (IntegratorCount < length)
            ++IntegratorCount;
    } else if (IntegratorCount > 0) {
        --IntegratorCount;
    }
    if (IntegratorCount >= length)
        KeyState = 1;
    if (IntegratorCount == 0)
        KeyState = 0;
    return KeyState;
}

bool TCwDecoder::SpeedIsLocked() const
{
    return IsMain() ? ParamsRec.SpeedLocked != 0 : ParamsRec.SpeedLocked && ParamsRec.ReUseSpeedLimits;
}

void TCwDecoder::MorseTimingStep(int32_t key)
{
    if (BurstIntegrator(key)) {
        // MarkStarts must read SpaceLength before it is zeroed below.
        if (!KeyWasDown)
            MarkStarts();
        MarkLength = Saturate(int64_t{MarkLength} + 1);
        SpaceLength = 0;
        KeyWasDown = 1;
        SilenceDots() = 0.0;
        CharEnded = 0;
    } else if (KeyWasDown) {
        MarkEnds();
    } else {
        SpaceGoesOn();
    }
}

// The space that a new mark ends trains the gap averages.
void TCwDecoder::MarkStarts()
{
    const int64_t s = SpaceLength;
    const int64_t dot = DotLen();
    // With a dot of 600, a space below 1020 trains the element gap, below 3000 the character gap
    // and below 12000 the word gap; longer ones train nothing. The new value weighs three
    // quarters: 640 on an average of 600 gives 630.
    if (s < dot * 17 / 10) {
        if (!(SpeedIsLocked() && Outside(s, ParamsRec.MinDotLen, ParamsRec.MaxDotLen)))
            ElementGapLen() = Saturate((3 * s + ElementGapLen()) / 4);
    } else if (s < 5 * dot) {
        CharGapLen = Saturate((3 * s + CharGapLen) / 4);
    } else if (s < 20 * dot) {
        WordGapLen = Saturate((3 * s + WordGapLen) / 4);
    }
}

void TCwDecoder::MarkEnds()
{
    // The sample that ends the mark is already the first of the space.
    SpaceLength = 1;
    KeyWasDown = 0;
    const int64_t m = MarkLength;
    const int64_t dot = DotLen();
    const bool locked = SpeedIsLocked();
    bool drop = false;
    if (m > dot * 16 / 10) {
        LastWasDash = 1;
        if (!(locked && Outside(m, 3 * int64_t{ParamsRec.MinDotLen}, 3 * int64_t{ParamsRec.MaxDotLen}))) {
            // Dot plus dash make four dots: 600 and a mark of 1800 give 2400 / 4 = 600.
            DotLen() = DotEstimate((dot + m) / 4);
            DashLen() = Saturate((3 * m + DashLen()) / 4);
        }
    } else {
        LastWasDash = 0;
        // A blip right after a word space adds no element.
        drop = WordSpaceSent && Code == 1 && m < dot / 2;
        if (!(locked && Outside(m, ParamsRec.MinDotLen, ParamsRec.MaxDotLen)))
            DotLen() = DotEstimate((3 * m + dot) / 4);
    }
    // Code starts at 1, and this leading bit marks where the elements begin. Each element shifts
    // in a 0 for a dot or a 1 for a dash, so dot-dash runs 1, 2, 5.
    if (!drop && !(Code & CodeFull))
        Code = Code * 2 + static_cast<uint32_t>(LastWasDash);
    MarkLength = 0;
}

void TCwDecoder::SpaceGoesOn()
{
    const int64_t dot = DotLen();
    // The count stops just past 25 dots, above the 20-dot limit in MarkStarts, so a long silence
    // trains no average.
    if (SpaceLength <= 25 * dot)
        SpaceLength = Saturate(int64_t{SpaceLength} + 1);
    if (SilenceDots() <= 10.0)
        SilenceDots() += 1.0 / static_cast<double>(dot);
    const int64_t s = SpaceLength;
    // The earlier of two limits ends the character: dot 600 and gap 600 give 1080 and 900, so it
    // ends at 900. CharEnded keeps this to once per space.
    if (!CharEnded && (s >= dot * 18 / 10 || s >= int64_t{ElementGapLen()} * 15 / 10)) {
        // Code 1 means no element was added; WordSpaceSent then stays set, so the next blip is
        // tested too.
        if (Code != 1) {
            Emit(Code);
            WordSpaceSent = 0;
        }
        Code = 1;
        CharEnded = 1;
        if (IsMain())
            CountCharacter();
        return;
    }
    // The length grows by one per sample, so with a steady dot equality fires the word space, code
    // 0, once per space.
    if (s == 5 * dot) {
        Emit(0);
        WordSpaceSent = 1;
        if (IsMain() && ParamsRec.CharCount > 4)
            RefreshSpeedDisplay(*this);
    }
}

void TCwDecoder::Emit(uint32_t code)
{
    if (IsMain())
        Host.EmitSymbol(code);
    else
        EmitSymbol(code);
}

void TCwDecoder::EmitSymbol(uint32_t code)
{
    // Dividing by 16 undoes SetFrequencyBin: step 2976 is bin 186.
    Host.ScanEmitSymbol(Channel, Step() / 16, code);
}

void TCwDecoder::CountCharacter()
{
    int32_t& count = MainRec->CharCount;
    // Restarting at 0 avoids signed overflow, and 0 also refreshes the display.
    count = count == std::numeric_limits<int32_t>::max() ? 0 : count + 1;
    if (count % 5 == 0)
        RefreshSpeedDisplay(*this);
}

void TCwDecoder::SetIntegrator(int32_t length)
{
    IntegratorLength() = std::max<int32_t>(1, length);
    PhaseResetRequest() = 1;
}

void TCwDecoder::ClampEstimatesToLimits()
{
    // The upper limit is applied last and wins if the two cross. A dot of 80 with a minimum of 100
    // gives dot and gap 100, dash 300; a dot within the limits leaves gap and dash alone.
    const int32_t lo = ParamsRec.MinDotLen, hi = ParamsRec.MaxDotLen;
    if (DotLen() < lo) {
        DotLen() = ElementGapLen() = lo;
        DashLen() = Saturate(3 * int64_t{lo});
    }
    if (hi < DotLen()) {
        DotLen() = ElementGapLen() = hi;
        DashLen() = Saturate(3 * int64_t{hi});
    }
    DotLen() = std::max<int32_t>(1, DotLen());
}

void TCwDecoder::ClampToSpeedLimits()
{
    if (ParamsRec.SpeedLocked && ParamsRec.ReUseSpeedLimits)
        ClampEstimatesToLimits();
}

} // namespace nuvex
