/*
 * Plays a rig out of a state shared with the test. Each backend call first goes through Enter,
 * which waits out a hang or a delay and hands back the held lock, so the caller finishes its work
 * under it. Open, Read and Write then fail or answer as the state says, with Slot choosing the
 * field. FakeRigs makes the rig objects use such fakes and restores the earlier factory at its
 * end.
 */
#include "platform/omnirig/tests/support/FakeRig.h"

#include <thread>

namespace omnirigtest {

void FakeRigState::Release()
{
    {
        // Changing the flag under the lock keeps a call from missing the wake-up between its check
        // and its sleep.
        std::lock_guard lock(M);
        Hang = false;
    }
    Released.notify_all();
}

std::vector<std::pair<RigValue, int32_t>> FakeRigState::TakeWrites()
{
    std::lock_guard lock(M);
    // Empties the log, so the next call returns only later writes.
    return std::exchange(Writes, {});
}

std::unique_lock<std::mutex> FakeRig::Enter()
{
    std::unique_lock lock(S->M);
    ++S->Calls;
    // Waiting gives up the lock, so the test can still reach the state while a call hangs.
    S->Released.wait(lock, [&] { return !S->Hang; });
    if (const auto delay = S->Delay; delay.count() > 0) {
        // The lock is also free during the delay; only the copied length is used meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    return lock;
}

int32_t& FakeRig::Slot(RigValue what)
{
    switch (what) {
    case RigValue::Mode: return S->Mode;
    case RigValue::Rit: return S->Rit;
    case RigValue::RitOffset: return S->RitOffset;
    case RigValue::Vfo: return S->Vfo;
    case RigValue::FreqA: return S->FreqA;
    case RigValue::FreqB: return S->FreqB;
    case RigValue::Freq: break;
    }
    // Freq has no field of its own and follows the current VFO.
    return S->Vfo == omnirig::PM_VFOB ? S->FreqB : S->FreqA;
}

omnirig::RigMasks FakeRig::Open()
{
    auto lock = Enter();
    ++S->Opens;
    if (!S->OpenError.empty())
        throw omnirig::ERigError(S->OpenError, true);
    return S->Masks;
}

int32_t FakeRig::Read(RigValue what)
{
    auto lock = Enter();
    if (what == RigValue::Mode && std::chrono::steady_clock::now() < S->ModeUnknownUntil)
        return omnirig::PM_UNKNOWN;
    return Slot(what);
}

void FakeRig::Write(RigValue what, int32_t value)
{
    auto lock = Enter();
    if (!S->WriteError.empty())
        throw omnirig::ERigError(S->WriteError);
    // A write to Freq is logged as Freq, although the value lands in FreqA or FreqB.
    S->Writes.emplace_back(what, value);
    Slot(what) = value;
}

FakeRigs::FakeRigs(std::shared_ptr<FakeRigState> state)
    : Previous(omnirig::SetRigBackendFactory(
          [state](const omnirig::RigConfig&) { return std::make_unique<FakeRig>(state); }))
{
}

FakeRigs::~FakeRigs()
{
    omnirig::SetRigBackendFactory(std::move(Previous));
}

} // namespace omnirigtest
