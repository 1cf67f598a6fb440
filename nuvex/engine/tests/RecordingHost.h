/*
 * Keeps three separate logs: decoded symbols, scanner symbols with their channel and bin, and the
 * window calls turned into text. Order is kept within a log but not between them, and nothing here
 * empties them.
 */
#pragma once
// An EngineHost that records what the engine tells the window, in call order.

#include <cstdint>
#include <string>
#include <vector>

#include "nuvex/engine/EngineHost.h"

namespace nuvex::testing {

class RecordingHost : public EngineHost {
public:
    void EmitSymbol(uint32_t code) override { Symbols.push_back(code); }
    void ScanEmitSymbol(int channel, int bin, uint32_t code) override { ScanSymbols.push_back({channel, bin, code}); }
    void SetMenuCaption(std::string_view item, std::string_view caption) override
    {
        // The text is copied because a string_view does not own its characters. Tests compare
        // these strings whole, so the wording is part of what they expect.
        Calls.push_back("caption " + std::string(item) + "=" + std::string(caption));
    }
    void CheckMenuItem(std::string_view item) override { Calls.push_back("check " + std::string(item)); }
    void SetStatusPanel(int index, std::string_view text) override
    {
        Calls.push_back("panel " + std::to_string(index) + "=" + std::string(text));
    }
    void SetSpeedLimitControls(int lower, int higher) override
    {
        // Limits of 100 and 150 are logged as "limits 100-150".
        Calls.push_back("limits " + std::to_string(lower) + "-" + std::to_string(higher));
    }
    void ScanSetFilter(int32_t code) override { Calls.push_back("scan filter " + std::to_string(code)); }
    void ScanSetIntegrator(int32_t length) override { Calls.push_back("scan integrator " + std::to_string(length)); }
    void ScanApplySpeedLimits() override { Calls.push_back("scan limits"); }

    struct ScanSymbol {
        int Channel;
        int Bin;
        uint32_t Code;
    };
    std::vector<uint32_t> Symbols;
    std::vector<ScanSymbol> ScanSymbols;
    std::vector<std::string> Calls;
};

} // namespace nuvex::testing
