#pragma once
// The test seam of every dialog and box (and of the shell's opener): one replaceable answer, read under
// a lock so that a box may be asked for from any thread. When no sink is set the real one shows.
#include <mutex>
#include <utility>

namespace vcl {

template <class Sink> class TDialogSinkSlot {
public:
    // Installs a sink and returns the one before; an empty sink restores the real dialog.
    Sink Set(Sink sink)
    {
        std::lock_guard lock(FMutex);
        std::swap(FSink, sink);
        return sink;
    }
    Sink Get() const
    {
        std::lock_guard lock(FMutex);
        return FSink;
    }

private:
    mutable std::mutex FMutex;
    Sink FSink;
};

} // namespace vcl
