#pragma once
// A rig for what Hamlib's dummy cannot do: chosen masks, a mode or state that stays unknown,
// failing writes, and a rig that never answers. It stands behind the same interface as Hamlib's
// rigs; the test keeps the state and looks at it while the rig object owns the fake.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/omnirig/RigTypes.h"

namespace omnirigtest {

using omnirig::RigValue;

struct FakeRigState {
    std::mutex M;
    std::condition_variable Released;
    omnirig::RigMasks Masks{~0, ~0};
    int32_t Mode = omnirig::PM_CW_U;
    int32_t Rit = omnirig::PM_RITOFF;
    int32_t RitOffset = 0;
    int32_t Vfo = omnirig::PM_VFOA;
    int32_t FreqA = 7010000;
    int32_t FreqB = 7020000;
    std::vector<std::pair<RigValue, int32_t>> Writes;
    std::string OpenError;              // not empty: Open fails with this text
    std::string WriteError;             // not empty: every write fails with this text
    bool Hang = false;                  // calls wait until Release
    std::chrono::milliseconds Delay{0}; // every call answers after this long
    // The mode reads as not determined until then, as a rig's that is still being read.
    std::chrono::steady_clock::time_point ModeUnknownUntil{};
    int Opens = 0;
    int Calls = 0;

    // Lets hanging calls go on and answers every later call at once.
    void Release();
    std::vector<std::pair<RigValue, int32_t>> TakeWrites();
};

class FakeRig : public omnirig::RigBackend {
public:
    explicit FakeRig(std::shared_ptr<FakeRigState> state) : S(std::move(state)) {}
    omnirig::RigMasks Open() override;
    int32_t Read(RigValue what) override;
    void Write(RigValue what, int32_t value) override;

private:
    std::unique_lock<std::mutex> Enter();
    int32_t& Slot(RigValue what);
    std::shared_ptr<FakeRigState> S;
};

// While it lives, every rig object opens a fake over the state.
class FakeRigs {
public:
    explicit FakeRigs(std::shared_ptr<FakeRigState> state);
    ~FakeRigs();
    FakeRigs(const FakeRigs&) = delete;
    FakeRigs& operator=(const FakeRigs&) = delete;

private:
    omnirig::RigBackendFactory Previous;
};

} // namespace omnirigtest
