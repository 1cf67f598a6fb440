#pragma once
// A rig driven by Hamlib: the configuration becomes Hamlib's settings (short timeouts, no
// frequency cache), the masks come from the model's capabilities, and modes and VFOs are named in
// the server's parameter bits.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/omnirig/RigTypes.h"

struct s_rig;

namespace omnirig {

// Hamlib's own settings for every rig: a dead port answers within this time.
inline constexpr int HamlibTimeoutMs = 500;
inline constexpr int HamlibRetries = 1;

class HamlibRig : public RigBackend {
public:
    explicit HamlibRig(const RigConfig& config);
    ~HamlibRig() override;
    HamlibRig(const HamlibRig&) = delete;
    HamlibRig& operator=(const HamlibRig&) = delete;

    RigMasks Open() override;
    int32_t Read(RigValue what) override;
    void Write(RigValue what, int32_t value) override;

private:
    RigMasks MasksFromCaps();
    int32_t ReadFreq(int vfo);
    s_rig* Rig = nullptr;
    bool Opened = false;
    int32_t MaxRit = 0;
};

// The server's mode value of a Hamlib mode: the lower-sideband group is LSB, CWR, PKTLSB,
// ECSSLSB and RTTY (most transceivers receive RTTY on the lower sideband; RTTYR is its reverse).
int32_t ModeParam(uint64_t hamlibMode);

struct RigModel {
    int32_t Model;
    std::string Maker;
    std::string Name;
};
// Every model Hamlib drives, by maker and name.
const std::vector<RigModel>& RigModels();

// Loads Hamlib's backends, silences its diagnostics and sets the number locale it needs. Called
// on the UI thread before a rig's thread starts, since it may change the process's locale.
void PrepareHamlib();

// Hamlib's short text for one of its error codes.
std::string HamlibErrorText(int code);

} // namespace omnirig
