#pragma once
// A whole engine wired the way the main window's unit wires it: parameter record with its defaults,
// main channel, listening filter, scanner and block processor, started like the application's
// headless start-up (sine table, main filter, burst filter, speed limits). The host collects the main
// channel's text and the scanner's grid rows; tests and the benchmarks derive from it to record more.

#include <array>
#include <map>
#include <string>

#include "nuvex/engine/CharTables.h"
#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/DspSound.h"
#include "nuvex/engine/EngineHost.h"
#include "nuvex/engine/EngineState.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/NuvexParams.h"
#include "nuvex/engine/RxBlock.h"
#include "nuvex/engine/SineTable.h"
#include "nuvex/engine/TFreqScan.h"

namespace nuvex::testing {

// Routes the scanner's follow-up of the main settings to the scanner, as the application does, and
// keeps the decoded text.
class RigHost : public EngineHost {
public:
    void EmitSymbol(uint32_t code) override
    {
        if (KeepText)
            MainText += Tables.CodeToText(code, Charset);
    }
    void ScanEmitSymbol(int channel, int bin, uint32_t code) override
    {
        (void)channel;
        const int row = ScanGridRow(bin, ScanStartBin ? *ScanStartBin : 40);
        if (row >= 0 && KeepText)
            ScanRows[row] += Tables.CodeToText(code, Charset);
    }
    void ScanSetFilter(int32_t code) override
    {
        if (Scanner)
            Scanner->SetFilter(code);
    }
    void ScanSetIntegrator(int32_t length) override
    {
        if (Scanner)
            Scanner->SetIntegrator(length);
    }
    void ScanApplySpeedLimits() override
    {
        if (Scanner)
            Scanner->ApplySpeedLimits();
    }

    TFreqScan* Scanner = nullptr;
    const int32_t* ScanStartBin = nullptr;
    int32_t Charset = 0;
    bool KeepText = true; // the benchmarks turn it off so that text never allocates while timed
    CharacterTables Tables;
    std::string MainText;
    std::map<int, std::string> ScanRows;
};

struct EngineRig {
    explicit EngineRig(RigHost& host)
        : Host(host), MainChannel(Params, Globals, Inputs, host), Listening(Params),
          Scanner(Params, Inputs, Globals, host), Block(Params, Globals, Inputs, host, MainChannel, Listening, Scanner)
    {
        host.Scanner = &Scanner;
        host.ScanStartBin = &Globals.ScanStartBin;
        SetParamsDefaults(Params);
        Globals.ScanStartBin = ScanStartBinFromTxBin(Params.TxBin);
        BuildSineTable();
        SelectMainFilter(MainChannel, Globals.FilterWidth);
        Scanner.SetIntegrator(Globals.CwFilterTreshold);
        ApplySpeedLimits(MainChannel, Params.LowerSpeed, Params.HigherSpeed);
        Scanner.ApplySpeedLimits();
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    // The main filter (the scanner follows) and the listening filter on the same code.
    void SelectFilter(int32_t code)
    {
        SelectMainFilter(MainChannel, code);
        Params.SoundFilter = code;
        Listening.SetFilterCode(code);
    }

    RigHost& Host;
    Nuvex_Params Params;
    MainGlobals Globals;
    EngineInputs Inputs;
    TCwDecoder MainChannel;
    DspSound Listening;
    TFreqScan Scanner;
    RxBlock Block;
};

} // namespace nuvex::testing
