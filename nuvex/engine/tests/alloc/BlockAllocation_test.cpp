// The engine must not allocate while it processes blocks: counted with a replaced operator new
// (PerSampleAllocation_test checks that the counter sees allocations at all).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nuvex/engine/tests/AllocationCounter.h"
#include "nuvex/engine/tests/EngineRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace nuvex {
namespace {

class BlockAllocations : public ::testing::TestWithParam<int32_t> {};

// Everything busy: main channel decoding, listening filter on the same code, five scanner channels
// on six keyed signals over noise.
TEST_P(BlockAllocations, NoneWhileDecoding)
{
    testing::RigHost host;
    host.KeepText = false; // the application's text handling is not the engine's
    auto rig = std::make_unique<testing::EngineRig>(host);
    rig->SelectFilter(GetParam());
    rig->Params.MultiChannelOn = 1;
    rig->Params.SquelchEnabled = 1;
    rig->Inputs.AutoGoToMaxOn = 1;
    rig->Scanner.Start();

    std::vector<int32_t> sum;
    for (const int bin : {186, 70, 110, 250, 290, 330}) {
        testing::CwSignal s;
        s.ToneHz = bin * 11025.0 / 2048;
        s.Amplitude = 4000.0;
        s.Noise = bin == 186;
        s.SnrDb = 6.0;
        const std::vector<int16_t> cw = testing::GenerateCw("CQ DE K1ABC K1ABC K", s);
        sum.resize(std::max(sum.size(), cw.size()), 0);
        for (size_t i = 0; i < cw.size(); ++i)
            sum[i] += cw[i];
    }
    std::array<int16_t, FftLength> block{};
    long blocks = 0, allocations = 0;
    for (size_t at = 0; at + FftLength <= sum.size(); at += FftLength, ++blocks) {
        for (size_t i = 0; i < FftLength; ++i)
            block[i] = static_cast<int16_t>(std::clamp(sum[at + i], -32768, 32767));
        testing::AllocationScope counting;
        ASSERT_TRUE(rig->Block.ProcessInputBlock(block, blocks % 2 == 0));
        allocations += counting.Count();
    }
    EXPECT_GT(blocks, 20);
    EXPECT_EQ(allocations, 0);
    int busy = 0;
    for (const int32_t bin : rig->Scanner.ChannelBin)
        busy += bin > 0;
    EXPECT_EQ(busy, ScanChannelCount);
}

INSTANTIATE_TEST_SUITE_P(Filters, BlockAllocations, ::testing::Values(140, 10, 600, 1000, 101),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return std::to_string(i.param); });

} // namespace
} // namespace nuvex
