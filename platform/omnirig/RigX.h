#pragma once
// One rig object of the server: the rig's properties read and written in the server's terms.
// The rig's own I/O runs on a thread of the object; each call waits for it while the window's
// events go on, and gives up when the rig does not answer in time.
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/omnirig/RigTypes.h"

namespace omnirig {

// The longest a call waits for its rig: with the retries of a tuning step this stays below the
// three seconds of sound that the input buffers hold while a block waits for its retune.
inline constexpr std::chrono::milliseconds RigAnswerLimit{2000};
// The error text of a rig that did not answer in time.
inline constexpr const char* RigNoAnswerText = "The rig does not answer";

class TRigX {
public:
    explicit TRigX(const RigConfig& config);
    ~TRigX();
    TRigX(const TRigX&) = delete;
    TRigX& operator=(const TRigX&) = delete;

    // A new configuration: the rig is closed and opened again with it on the next call.
    void SetConfig(const RigConfig& config);

    // Every call opens the rig when it is not open; failures raise ERigError.
    int32_t ReadableParams();
    int32_t WriteableParams();
    int32_t Mode();
    int32_t Rit();
    void SetRit(int32_t state);
    void ClearRit();
    int32_t RitOffset();
    void SetRitOffset(int32_t hz);
    int32_t Vfo();
    int32_t FreqA();
    void SetFreqA(int32_t hz);
    int32_t FreqB();
    void SetFreqB(int32_t hz);
    int32_t Freq();
    void SetFreq(int32_t hz);

private:
    class Worker;
    int32_t Read(RigValue what);
    void Write(RigValue what, int32_t value);
    std::unique_ptr<Worker> W;
};

} // namespace omnirig
