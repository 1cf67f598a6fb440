#pragma once
// The rig client: binds rig 1 or 2 of the rig-control server and retunes it so that the signal
// picked in the spectrum lands on the transmit marker, or by the hertz of a wheel step; the
// peak-hold spectrum follows the retune.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nuvex/engine/EngineHost.h"
#include "nuvex/engine/NuvexParams.h"
#include "nuvex/engine/RxBlock.h"
#include "platform/omnirig/OmniRigX.h"

namespace nuvex {

inline constexpr int RigConnected = 3;

// Results of TuneToTxFreq and TuneByHz (20, the rig's command set is unusable, is the engine's).
inline constexpr int RigTuned = 0;
inline constexpr int RigTuningOff = 1;
inline constexpr int RigNotConnected = 2;
inline constexpr int RigModeUnknown = 3;
inline constexpr int RigRitStateUnknown = 4;
inline constexpr int RigTuningModeUnknown = 5;
// A rig call is already under way (the new one came from an event handled while it waits).
inline constexpr int RigBusy = 6;
inline constexpr int RigVfoStateUnknown = 10;
// The rig failed a read or write: LastError has the rig library's text.
inline constexpr int RigCallFailed = 30;

// How a tuning mode moves the bound rig, from its masks.
enum class RigPath {
    Rit,           // RIT offset, switched on first when it is off
    RitOffsetOnly, // the rig does not report its RIT state: RIT switched on, offset moved
    VfoAB,         // the receive VFO, A or B
    SingleFreq,    // the rig cannot tell its VFOs apart: its one operating frequency
    None,
};

class TOmniWork {
public:
    TOmniWork(Nuvex_Params& params, RxBlock& block, EngineHost& host);

    // 3 connected; 0 failed (LastError says why) or the rig number is not 1 or 2.
    int Connect();
    // The rig's mode; 1 (not determined) when not connected or when the read fails.
    int GetMode();
    int IsWriteable(int32_t bit) const;
    int TuneToTxFreq(int mode);
    int TuneByHz(int mode, int32_t hz);
    // Shows the server's settings dialog: 0 shown.
    int ShowDialog();
    RigPath Path(int mode) const;
    // Drops the server and its rigs (the main window goes).
    void Release();

    bool Busy() const { return BusyFlag; }
    const std::string& LastError() const { return Error; }
    // The rig bound by the last Connect, and the server (none before the first Connect).
    omnirig::TRigX* BoundRig() const { return Rig; }
    omnirig::TOmniRigX* RigServer() const { return Server.get(); }
    // The server's dialog stored new rig settings.
    std::function<void()> OnRigsChanged;

private:
    int Tune(int mode, int32_t d, int32_t g, bool toTx);
    int TuneRit(int32_t d);
    int TuneVfo(int32_t d);
    int32_t ReadDetermined(const std::function<int32_t()>& read, bool& failed);
    void ShiftPeakHold(int32_t g);

    Nuvex_Params& ParamsRec;
    RxBlock& Block;
    EngineHost& Host;
    int32_t State = 0;
    int32_t Readable = 0;
    int32_t Writeable = 0;
    std::unique_ptr<omnirig::TOmniRigX> Server;
    omnirig::TRigX* Rig = nullptr;
    bool BusyFlag = false;
    std::string Error;
    // The RIT offset set last, for a rig that can report neither its RIT state nor its offset.
    int32_t RitWritten = 0;
    bool RitWrittenKnown = false;
};

} // namespace nuvex
