#pragma once
// One main-role and one scan-role channel over a parameter record with its defaults.

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/tests/RecordingHost.h"

namespace nuvex::testing {

struct ChannelRig {
    ChannelRig() { SetParamsDefaults(Params); }
    Nuvex_Params Params;
    MainGlobals Globals;
    EngineInputs Inputs;
    RecordingHost Host;
    TCwDecoder Main{Params, Globals, Inputs, Host};
    TCwDecoder Scan{Params, Inputs, Host, 3};
};

} // namespace nuvex::testing
