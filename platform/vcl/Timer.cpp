#include "platform/vcl/Timer.h"

#include <QTimer>

namespace vcl {

struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), P(std::make_unique<Impl>())
{
    QObject::connect(&P->timer, &QTimer::timeout, [this] {
        if (OnTimer)
            OnTimer(this);
    });
    Update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned ms)
{
    FInterval = ms;
    Update();
}

void TTimer::SetEnabled(bool on)
{
    FEnabled = on;
    Update();
}

// Like the system timer, a change of interval or a re-enable starts the period afresh.
void TTimer::Update()
{
    P->timer.stop();
    if (FEnabled && FInterval > 0)
        P->timer.start(static_cast<int>(FInterval));
}

} // namespace vcl
