/*
 * Gives the UI thread blocking calls on a rig while the rig itself is driven on a thread of its
 * own. Each property becomes a task that Call queues as a job; the worker's Loop runs it, and Call
 * pumps events until the job is done or the time limit passes. The result or the exception travels
 * back in the job. Rigs are opened by the first task that needs them, not by the constructor.
 */
#include "platform/omnirig/RigX.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/omnirig/HamlibRig.h"
#include "platform/omnirig/Pump.h"

namespace omnirig {

namespace {

// What a call does on the rig's thread, with the open rig and its masks.
using Task = std::function<int32_t(RigBackend& rig, const RigMasks& masks)>;

// Shared by the caller and the rig's thread, so a job whose caller gave up still exists when the
// rig finally answers.
struct Job {
    Task Run;
    int32_t Value = 0;
    std::exception_ptr Error;
    // Set after Value and Error are written; the caller reads those two only once it has seen true
    // here.
    std::atomic<bool> Done{false};
};

} // namespace

// The rig's thread: runs the calls in order, opens the rig when needed and drops it when its
// connection is lost. The backend and the configuration are touched on this thread only.
class TRigX::Worker {
    // Holds either a job or a chore; an empty J marks a chore.
    struct Entry {
        std::shared_ptr<Job> J;
        std::function<void()> Chore;
    };

public:
    explicit Worker(const RigConfig& config) : Config(config), Thread([this] { Loop(); }) {}
    // Loop leaves only when the queue is empty, so the join waits for the running call and for
    // everything still queued.
    ~Worker()
    {
        {
            std::lock_guard lock(M);
            Stop = true;
        }
        Cv.notify_all();
        Thread.join();
    }

    int32_t Call(Task task)
    {
        // A rig still busy with a call that timed out gets no more calls until it answers.
        if (Stuck && !Stuck->Done.load())
            throw ERigError(RigNoAnswerText, true);
        Stuck.reset();
        auto job = Post(std::move(task));
        if (!WaitPumping(RigAnswerLimit, [&] { return job->Done.load(); })) {
            // The job cannot be interrupted, so it is remembered instead. When it finishes late
            // its result is ignored, and the next call goes through again.
            Stuck = job;
            throw ERigError(RigNoAnswerText, true);
        }
        // Failures on the rig's thread are raised here, in the caller's thread, with their
        // original type.
        if (job->Error)
            std::rethrow_exception(job->Error);
        return job->Value;
    }

    // Returns at once. The change is queued behind earlier calls, which still run on the old rig;
    // the next call opens the new one.
    void Reconfigure(const RigConfig& config)
    {
        PostChore([this, config] {
            Config = config;
            Backend.reset();
        });
    }

private:
    std::shared_ptr<Job> Post(Task task)
    {
        auto job = std::make_shared<Job>();
        job->Run = std::move(task);
        Enqueue({job, {}});
        return job;
    }

    // Work on the rig's thread that needs no open rig.
    void PostChore(std::function<void()> chore) { Enqueue({nullptr, std::move(chore)}); }

    void Enqueue(Entry e)
    {
        {
            std::lock_guard lock(M);
            Queue.push_back(std::move(e));
        }
        Cv.notify_all();
    }

    void Loop()
    {
        for (;;) {
            Entry e;
            {
                std::unique_lock lock(M);
                Cv.wait(lock, [&] { return Stop || !Queue.empty(); });
                if (Stop && Queue.empty())
                    return;
                // The entry is taken out under the lock but run without it, so the UI thread can
                // queue more while the rig is busy.
                e = std::move(Queue.front());
                Queue.pop_front();
            }
            if (e.J) {
                Execute(*e.J);
                e.J->Done = true;
            } else {
                e.Chore();
            }
        }
    }

    // Every exception is caught, since one that escaped the thread function would end the process.
    void Execute(Job& job)
    {
        try {
            if (!Backend) {
                auto backend = CreateRigBackend(Config);
                Masks = backend->Open();
                // Stored only after Open succeeded: a failed attempt leaves no backend, and the
                // next call starts afresh.
                Backend = std::move(backend);
            }
            job.Value = job.Run(*Backend, Masks);
        } catch (const ERigError& e) {
            // After a timeout the next call reopens the rig; the failed call is not repeated.
            // Other errors keep the connection.
            if (e.Lost)
                Backend.reset();
            job.Error = std::current_exception();
        } catch (...) {
            job.Error = std::current_exception();
        }
    }

    RigConfig Config;
    std::unique_ptr<RigBackend> Backend;
    RigMasks Masks;
    std::shared_ptr<Job> Stuck; // UI thread only
    std::mutex M;
    std::condition_variable Cv;
    std::deque<Entry> Queue;
    bool Stop = false;
    // Declared last because members are built in this order: Loop starts using the queue, mutex
    // and flag at once.
    std::thread Thread;
};

TRigX::TRigX(const RigConfig& config)
{
    // Has to precede the worker, whose thread would otherwise run while the locale changes.
    PrepareHamlib();
    W = std::make_unique<Worker>(config);
}
TRigX::~TRigX() = default;

void TRigX::SetConfig(const RigConfig& config)
{
    W->Reconfigure(config);
}

// The masks are known only from an open rig, so even this call may open it, wait and raise
// ERigError.
int32_t TRigX::ReadableParams()
{
    return W->Call([](RigBackend&, const RigMasks& m) { return m.Readable; });
}

int32_t TRigX::WriteableParams()
{
    return W->Call([](RigBackend&, const RigMasks& m) { return m.Writeable; });
}

int32_t TRigX::Read(RigValue what)
{
    return W->Call([what](RigBackend& rig, const RigMasks&) { return rig.Read(what); });
}

void TRigX::Write(RigValue what, int32_t value)
{
    // The caller waits for writes too, so that a refused value reaches it as an exception; the 0
    // only satisfies the task's result type.
    W->Call([what, value](RigBackend& rig, const RigMasks&) {
        rig.Write(what, value);
        return 0;
    });
}

int32_t TRigX::Mode()
{
    return Read(RigValue::Mode);
}
int32_t TRigX::Rit()
{
    return Read(RigValue::Rit);
}
void TRigX::SetRit(int32_t state)
{
    Write(RigValue::Rit, state);
}
// Sets the offset to zero and sends no change of the RIT on/off state.
void TRigX::ClearRit()
{
    Write(RigValue::RitOffset, 0);
}
int32_t TRigX::RitOffset()
{
    return Read(RigValue::RitOffset);
}
void TRigX::SetRitOffset(int32_t hz)
{
    Write(RigValue::RitOffset, hz);
}
int32_t TRigX::Vfo()
{
    return Read(RigValue::Vfo);
}
int32_t TRigX::FreqA()
{
    return Read(RigValue::FreqA);
}
void TRigX::SetFreqA(int32_t hz)
{
    Write(RigValue::FreqA, hz);
}
int32_t TRigX::FreqB()
{
    return Read(RigValue::FreqB);
}
void TRigX::SetFreqB(int32_t hz)
{
    Write(RigValue::FreqB, hz);
}
int32_t TRigX::Freq()
{
    return Read(RigValue::Freq);
}
// Tunes whichever VFO is current, unlike SetFreqA and SetFreqB. HamlibRig refuses 0 and negative
// values.
void TRigX::SetFreq(int32_t hz)
{
    Write(RigValue::Freq, hz);
}

} // namespace omnirig
