// No per-sample operation of a decoder channel allocates, in either role and on every filter path,
// including the samples that end characters and refresh the speed display. A replaced operator new
// counts; it must be alone in its executable, hence this folder.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/FilterCatalogue.h"
#include "nuvex/engine/MainChannel.h"
// The replaced operators pair malloc with free on purpose; optimised builds would flag that.
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "nuvex/engine/tests/CountingNew.h"
#include "nuvex/engine/tests/support/CwGenerator.h"

namespace nuvex {
namespace {

// Counts what it receives without allocating.
struct CountingHost : EngineHost {
    void EmitSymbol(uint32_t) override { ++Symbols; }
    void ScanEmitSymbol(int, int, uint32_t) override { ++Symbols; }
    void SetStatusPanel(int, std::string_view) override { ++Panels; }
    int Symbols = 0;
    int Panels = 0;
};

const std::vector<int16_t>& Signal()
{
    static const std::vector<int16_t> cw = [] {
        testing::CwSignal s;
        s.ToneHz = 186 * 11025.0 / 2048;
        s.Noise = true;
        s.SnrDb = 15.0;
        return testing::GenerateCw("paris paris paris", s);
    }();
    return cw;
}

class PerSampleAllocations : public ::testing::TestWithParam<int32_t> {};

TEST_P(PerSampleAllocations, MainRoleAllocatesNothing)
{
    Nuvex_Params p;
    SetParamsDefaults(p);
    MainGlobals g;
    EngineInputs in;
    CountingHost host;
    auto ch = std::make_unique<TCwDecoder>(p, g, in, host);
    SelectMainFilter(*ch, GetParam());
    const std::vector<int16_t>& cw = Signal();
    testing::AllocationScope counting;
    for (std::size_t n = 0; n < cw.size(); ++n)
        ch->ProcessMainSample(cw[n], n < cw.size() / 2 || n % 2);
    EXPECT_EQ(counting.Count(), 0);
    EXPECT_GT(host.Symbols, 2);
    EXPECT_GT(host.Panels, 0) << "the speed display ran inside the loop";
}

TEST_P(PerSampleAllocations, ScanRoleAllocatesNothing)
{
    Nuvex_Params p;
    SetParamsDefaults(p);
    EngineInputs in;
    CountingHost host;
    auto ch = std::make_unique<TCwDecoder>(p, in, host, 0);
    ch->SetFilter(GetParam());
    ch->SetFrequencyBin(186);
    const std::vector<int16_t>& cw = Signal();
    testing::AllocationScope counting;
    for (int16_t s : cw)
        ch->ProcessSample(s);
    EXPECT_EQ(counting.Count(), 0);
    EXPECT_GT(host.Symbols, 0);
}

std::vector<int32_t> AllCodes()
{
    std::vector<int32_t> codes;
    for (const FilterInfo& f : FilterCatalogue())
        codes.push_back(f.Code);
    return codes;
}

INSTANTIATE_TEST_SUITE_P(Filter, PerSampleAllocations, ::testing::ValuesIn(AllCodes()),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return std::to_string(i.param); });

TEST(PerSampleAllocationCounter, SeesAnAllocation)
{
    testing::AllocationScope counting;
    auto v = std::make_unique<std::vector<int>>(10);
    EXPECT_GE(counting.Count(), 2);
}

} // namespace
} // namespace nuvex
