#pragma once
// A timer component: fires OnTimer on the UI thread every Interval milliseconds while enabled.
#include <memory>

#include "platform/vcl/Controls.h"

namespace vcl {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    std::string ClassName() const override { return "TTimer"; }

    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);

    TNotifyEvent OnTimer;

private:
    void Update();
    struct Impl;
    std::unique_ptr<Impl> P;
    unsigned FInterval = 1000;
    bool FEnabled = true;
};

} // namespace vcl
