#pragma once
// Speed buttons: tool buttons that can stay down. Buttons of one parent with the same non-zero
// GroupIndex are a group in which one at a time is down; with AllowAllUp a click on the down
// button raises it (a group of one is then a toggle). A GroupIndex of 0 never stays down.
// Setting Down from code fires no click; only clicks (the user's, or Click) fire OnClick.
// A speed button's caption shows its '&' accelerator but the key does not click it.
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/StdCtrls.h"

namespace vcl {

class TSpeedButton : public TStdControl {
public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;
    std::string ClassName() const override { return "TSpeedButton"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    bool Down() const { return FDown; }
    // Raising the down button of a group that does not allow all up is refused, as is any
    // down state with GroupIndex 0.
    void SetDown(bool on);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int g);
    // Shared by the whole group.
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool on);
    bool Flat() const { return FFlat; }
    void SetFlat(bool on);

    // As the user's click: the down state follows the group rules, then OnClick.
    void Click() override;

private:
    void ForGroup(const std::function<void(TSpeedButton&)>& f);
    void Sync();
    std::unique_ptr<NativeClickGuard> FGuard;
    std::string FCaption;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FFlat = false;
};

} // namespace vcl
