#pragma once
// The notification-area icon. Without a system tray (offscreen, or a desktop without one) the
// icon cannot be shown and Visible() says so, so that the program keeps its window reachable.
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Controls.h"

namespace vcl {

enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

// Called with the screen position at which the icon's menu should open.
using TTrayPopupEvent = std::function<void(TObject* Sender, int X, int Y)>;

class TTrayIcon : public TComponent {
public:
    explicit TTrayIcon(TComponent* owner);
    ~TTrayIcon() override;
    std::string ClassName() const override { return "TTrayIcon"; }

    // True only while the icon really is in a system tray.
    bool Visible() const;
    void SetVisible(bool v);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& hint);
    // An image file; without one the application's icon is used.
    void SetIconFile(const std::string& fileName);

    std::string BalloonHint;
    std::string BalloonTitle;
    int BalloonTimeout = 10000; // milliseconds
    TBalloonFlags BalloonFlags = bfNone;
    // Shows BalloonHint under BalloonTitle; nothing when the icon is not visible.
    void ShowBalloonHint();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // The icon's menu request (right button); the form opens its popup menu from here.
    TTrayPopupEvent OnPopup;

private:
    struct Impl;
    std::unique_ptr<Impl> P;
    std::string FHint;
};

} // namespace vcl
