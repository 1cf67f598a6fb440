#pragma once
// The rig-control server's published parameter values, a rig's configuration and its errors, and
// the blocking interface that stands behind every rig object: Hamlib's, or a test's fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace omnirig {

// Parameter bits, as the server publishes them: masks, mode, RIT and VFO states.
enum RigParamX : int32_t {
    PM_UNKNOWN = 0x1,
    PM_FREQ = 0x2,
    PM_FREQA = 0x4,
    PM_FREQB = 0x8,
    PM_RITOFFSET = 0x20,
    PM_VFOAA = 0x80,
    PM_VFOAB = 0x100,
    PM_VFOBA = 0x200,
    PM_VFOBB = 0x400,
    PM_VFOA = 0x800,
    PM_VFOB = 0x1000,
    PM_RITON = 0x20000,
    PM_RITOFF = 0x40000,
    PM_CW_U = 0x800000,
    PM_CW_L = 0x1000000,
    PM_SSB_U = 0x2000000,
    PM_SSB_L = 0x4000000,
    PM_DIG_U = 0x8000000,
    PM_DIG_L = 0x10000000,
    PM_AM = 0x20000000,
    PM_FM = 0x40000000,
};

inline constexpr int32_t PM_MODES = PM_CW_U | PM_CW_L | PM_SSB_U | PM_SSB_L | PM_DIG_U | PM_DIG_L | PM_AM | PM_FM;
inline constexpr int32_t PM_VFOSTATES = PM_VFOAA | PM_VFOAB | PM_VFOBA | PM_VFOBB | PM_VFOA | PM_VFOB;

// One rig as the operator set it up: a Hamlib model number (0: none), the serial device or
// host:port, and the serial speed (0: the model's default).
struct RigConfig {
    int32_t Model = 0;
    std::string Device;
    int32_t Speed = 0;
    bool operator==(const RigConfig&) const = default;
};

// Rig 1 is Hamlib's network rig on the usual rigctld address; rig 2 is not set up.
RigConfig DefaultRigConfig(int rigNumber);

// A rig that failed a call, with the text of the library that drives it. Lost: the connection is
// gone (I/O error or no answer), so the rig is opened again on the next call.
class ERigError : public std::runtime_error {
public:
    explicit ERigError(const std::string& text, bool lost = false) : std::runtime_error(text), Lost(lost) {}
    bool Lost;
};

// What a rig object reads and writes, each in the server's terms (modes and states as parameter
// bits, frequencies and offsets in hertz).
enum class RigValue { Mode, Rit, RitOffset, Vfo, Freq, FreqA, FreqB };

struct RigMasks {
    int32_t Readable = 0;
    int32_t Writeable = 0;
};

// One rig, driven with blocking calls from one thread at a time. Every failure raises ERigError.
class RigBackend {
public:
    virtual ~RigBackend() = default;
    // Opens the rig and tells what it can read and write.
    virtual RigMasks Open() = 0;
    // A mode, RIT or VFO state the rig does not name reads as PM_UNKNOWN.
    virtual int32_t Read(RigValue what) = 0;
    virtual void Write(RigValue what, int32_t value) = 0;
};

// Makes the backend of a configuration: Hamlib's unless a test installed its own factory.
using RigBackendFactory = std::function<std::unique_ptr<RigBackend>(const RigConfig&)>;
// Installs a factory (empty: Hamlib's again) and returns the one it replaces.
RigBackendFactory SetRigBackendFactory(RigBackendFactory factory);
std::unique_ptr<RigBackend> CreateRigBackend(const RigConfig& config);

} // namespace omnirig
