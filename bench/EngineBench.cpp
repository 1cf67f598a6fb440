// Engine benchmarks: the whole engine per block (FFT, spectra, AFC, main channel, listening filter,
// five busy scanner channels) per filter code and on silence, the FFT beside FFTW3's 2048-point
// complex transform, and allocations per block. Ends with one "name value" line per figure.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nuvex/engine/Fft.h"
#include "nuvex/engine/tests/CountingNew.h"
#include "nuvex/engine/tests/EngineRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace {

using nuvex::FftLength;
using Block = std::array<int16_t, FftLength>;

constexpr double SampleRate = 11025.0;
// The time one block lasts on the air, 2048 / 11025 s or about 185.8 ms; Realtime divides it by
// the measured time.
constexpr double BlockNs = FftLength / SampleRate * 1e9;

// The fastest repetition: other work on the machine only ever slows a run down.
double MinOf(const std::vector<double>& v)
{
    // An empty vector has no minimum to dereference, so it yields 0.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Six keyed signals (the main channel's at bin 186 and five for the scanner) over noise, 20 s.
const std::vector<int16_t>& BusyBand()
{
    // Built on the first call and kept for the life of the program, so later benchmarks reuse the
    // same audio and sources can hold a reference to it.
    static const std::vector<int16_t> band = [] {
        const std::array<double, 6> bins = {186, 70, 110, 250, 290, 330};
        std::vector<double> sum;
        for (size_t i = 0; i < bins.size(); ++i) {
            nuvex::testing::CwSignal s;
            // Puts the tone on the centre of its bin: bin 186 gives about 1001.3 Hz.
            s.ToneHz = bins[i] * SampleRate / FftLength;
            s.Amplitude = 3000.0 + 300.0 * i;
            s.Wpm = 18.0 + 3.0 * i;
            // Only the first signal brings noise, so the mix holds one noise floor instead of six
            // added together.
            s.Noise = i == 0;
            s.SnrDb = 10.0;
            s.LeadSeconds = 0.02;
            s.TailSeconds = 0.02;
            std::string text;
            // The phrase is 28 characters long, so the loop stops at five copies, 140 characters.
            while (text.size() < 120)
                text += "CQ TEST DE K1ABC 5NN 599 TU ";
            const std::vector<int16_t> cw = nuvex::testing::GenerateCw(text, s);
            // Faster signals end sooner; the sum grows to the longest one and never shrinks, and a
            // shorter signal just stops contributing.
            sum.resize(std::max(sum.size(), cw.size()), 0.0);
            for (size_t t = 0; t < cw.size(); ++t)
                sum[t] += cw[t];
        }
        std::vector<int16_t> out(std::min<size_t>(sum.size(), 20 * 11025));
        // Summing in double and clamping here makes an overshoot clip at full scale instead of
        // wrapping round.
        for (size_t t = 0; t < out.size(); ++t)
            out[t] = static_cast<int16_t>(std::clamp(sum[t], -32768.0, 32767.0));
        return out;
    }();
    return band;
}

// Endless supply of full blocks from a recording. It keeps a reference to the audio, which must
// outlive it and hold at least one block. Next returns its own buffer, so the result is valid only
// until the following call.
class BlockSource {
public:
    explicit BlockSource(const std::vector<int16_t>& audio) : Audio(audio) {}
    const Block& Next()
    {
        // A tail shorter than a block is skipped: a band of 220500 samples gives 107 full blocks
        // and then starts over.
        if (At + FftLength > Audio.size())
            At = 0;
        std::copy_n(Audio.begin() + static_cast<std::ptrdiff_t>(At), FftLength, Current.begin());
        At += FftLength;
        return Current;
    }

private:
    const std::vector<int16_t>& Audio;
    size_t At = 0;
    Block Current{};
};

// Host is declared before Rig because the rig is constructed from it; members are built in that
// order and destroyed in reverse, so the host is there for the rig's whole life.
struct BenchEngine {
    explicit BenchEngine(int32_t filter) : Rig(std::make_unique<nuvex::testing::EngineRig>(Host))
    {
        Host.KeepText = false;
        Rig->SelectFilter(filter);
        Rig->Params.MultiChannelOn = 1;
        Rig->Scanner.Start();
    }
    nuvex::testing::RigHost Host;
    std::unique_ptr<nuvex::testing::EngineRig> Rig;
};

void BM_Engine(benchmark::State& state)
{
    BenchEngine engine(static_cast<int32_t>(state.range(0)));
    BlockSource source(BusyBand());
    // About 3.7 s of signal is run before the timed loop, so start-up is kept out of the time and
    // the allocation count.
    for (int i = 0; i < 20; ++i)
        engine.Rig->Block.ProcessInputBlock(source.Next(), true);
    long blocks = 0;
    long allocations = 0;
    int busyChannels = 0;
    for (auto _ : state) {
        const Block& b = source.Next();
        // Opened after the block has been fetched and read right after the call, so that the count
        // covers the engine's work on this block.
        nuvex::testing::AllocationScope counting;
        engine.Rig->Block.ProcessInputBlock(b, true);
        allocations += counting.Count();
        ++blocks;
        busyChannels += static_cast<int>(std::count_if(
            engine.Rig->Scanner.ChannelBin.begin(), engine.Rig->Scanner.ChannelBin.end(), [](int b) { return b > 0; }));
    }
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(blocks);
    // The mean number of scanner channels holding a bin, which shows how much scanning load the
    // timing really included.
    state.counters["busy_scan_channels"] = static_cast<double>(busyChannels) / static_cast<double>(blocks);
}
// MinTime adds its own part to the run's name after the argument, and that is why main looks up
// names with a slash behind the filter code.
BENCHMARK(BM_Engine)
    ->Arg(140)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(101)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->ComputeStatistics("min", MinOf);

// Digital silence after a signal, so every filter state decays through the smallest numbers; the
// signal is replayed (untimed) every 48 blocks so the decay is measured again and again.
void BM_EngineSilence(benchmark::State& state)
{
    BenchEngine engine(static_cast<int32_t>(state.range(0)));
    BlockSource source(BusyBand());
    const Block silence{};
    const auto warm = [&] {
        for (int i = 0; i < 8; ++i)
            engine.Rig->Block.ProcessInputBlock(source.Next(), true);
    };
    warm();
    int sinceSignal = 0;
    for (auto _ : state) {
        // The count restarts at each replay, so one comes before the 48th, 96th and 144th timed
        // block, after some 9 s of silence. The source is not rewound, so successive replays take
        // successive stretches of the band.
        if (++sinceSignal == 48) {
            state.PauseTiming();
            warm();
            sinceSignal = 0;
            state.ResumeTiming();
        }
        engine.Rig->Block.ProcessInputBlock(silence, true);
    }
}
BENCHMARK(BM_EngineSilence)
    ->Arg(101)
    ->Arg(140)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->ComputeStatistics("min", MinOf);

// The fixed seed gives every transform benchmark the same input.
Block RandomBlock()
{
    Block b;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    for (auto& s : b)
        s = static_cast<int16_t>(d(rng));
    return b;
}

void BM_MixedRadixFft(benchmark::State& state)
{
    const Block x = RandomBlock();
    std::array<double, FftLength> re, im;
    for (auto _ : state) {
        nuvex::MixedRadixFft(x, re, im);
        // Nothing reads the results, so without these barriers the optimiser could drop the work
        // being timed.
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MixedRadixFft)->Unit(benchmark::kNanosecond)->MinTime(0.5)->ComputeStatistics("min", MinOf);

// FFTW's complex 2048-point transform with a measured plan; the real-input plan is shown beside it.
void BM_Fftw(benchmark::State& state)
{
    const bool complexPlan = state.range(0) == 0;
    const Block x = RandomBlock();
    fftw_complex* out = fftw_alloc_complex(FftLength);
    fftw_complex* in = fftw_alloc_complex(FftLength);
    double* real = fftw_alloc_real(FftLength);
    // Argument 0 selects the complex plan and 1 the real-input one. The real transform writes only
    // FftLength / 2 + 1 values, so the output array is large enough for both.
    fftw_plan plan = complexPlan ? fftw_plan_dft_1d(FftLength, in, out, FFTW_FORWARD, FFTW_MEASURE)
                                 : fftw_plan_dft_r2c_1d(FftLength, real, out, FFTW_MEASURE);
    // The input is filled after planning because FFTW_MEASURE runs trial transforms that overwrite
    // the arrays.
    for (int t = 0; t < FftLength; ++t)
        in[t][0] = real[t] = x[t], in[t][1] = 0.0;
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    fftw_free(real);
}
BENCHMARK(BM_Fftw)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond)->MinTime(0.5)->ComputeStatistics("min", MinOf);

// Keeps every run's time per iteration (ns) and counters for the figure lines.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // The adjusted time is in the run's own unit, and the multipliers are units per
            // second: 500 microseconds becomes 500 * 1e9 / 1e6 = 500000 ns.
            const double ns = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(r.time_unit);
            // Repetitions that share a name overwrite one another, while aggregates arrive under
            // names with a suffix such as "_min".
            Ns[r.benchmark_name()] = ns;
            for (const auto& [name, counter] : r.counters)
                Counters[r.benchmark_name() + "/" + name] = counter.value;
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Ns;
    std::map<std::string, double> Counters;
};

// Time per iteration of the run whose name starts with `prefix` (the rest names its settings): the
// fastest of the repetitions when there are several.
double NsOf(const FigureReporter& r, const std::string& prefix)
{
    // Stays 0 when no run matches, for example when a command-line filter left the benchmark out;
    // the callers treat 0 as no figure.
    double first = 0.0;
    for (const auto& [name, ns] : r.Ns) {
        if (!name.starts_with(prefix))
            continue;
        if (name.ends_with("_min"))
            return ns;
        if (first == 0.0)
            first = ns;
    }
    return first;
}

// How many times faster than real time the engine runs: a block handled in 1 ms gives about 185.8.
double Realtime(const FigureReporter& r, const std::string& prefix)
{
    const double ns = NsOf(r, prefix);
    return ns > 0 ? BlockNs / ns : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The slash that closes each prefix matters: "BM_Engine/10" alone would also match the runs
    // for 101 and 1000.
    std::printf("realtime_x_140 %.1f\n", Realtime(reporter, "BM_Engine/140/"));
    std::printf("realtime_x_10 %.1f\n", Realtime(reporter, "BM_Engine/10/"));
    std::printf("realtime_x_1000 %.1f\n", Realtime(reporter, "BM_Engine/1000/"));
    std::printf("realtime_x_101 %.1f\n", Realtime(reporter, "BM_Engine/101/"));
    std::printf("realtime_x_silence %.1f\n", Realtime(reporter, "BM_EngineSilence/101/"));
    const double fft = NsOf(reporter, "BM_MixedRadixFft/"), fftw = NsOf(reporter, "BM_Fftw/0/");
    std::printf("fft_ns %.0f\n", fft);
    std::printf("fftw_ns %.0f\n", fftw);
    // Below 1 the engine's own transform is the faster one; 0 means that FFTW was not measured.
    std::printf("fft_vs_fftw %.2f\n", fftw > 0 ? fft / fftw : 0.0);
    // Takes the largest value over the filter codes, so one allocating configuration cannot hide
    // behind the others.
    double allocs = 0.0;
    for (const auto& [name, value] : reporter.Counters)
        if (name.find("/allocs_per_block") != std::string::npos)
            allocs = std::max(allocs, value);
    std::printf("allocs_per_block %.2f\n", allocs);
    benchmark::Shutdown();
    return 0;
}
