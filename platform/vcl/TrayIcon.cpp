/*
 * Wraps a QSystemTrayIcon as a component and forwards its activations to OnClick, OnDblClick and
 * OnPopup. The Qt icon is made in the constructor, stays hidden until SetVisible, and is deleted
 * with the component. Showing it and its balloon both depend on a system tray being available.
 */
#include "platform/vcl/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>

#include "platform/vcl/QtBridge.h"

namespace vcl {

struct TTrayIcon::Impl {
    // Parented to the application so that it lives on the UI thread with the other widgets.
    QSystemTrayIcon* icon = nullptr;
    // The last value passed to SetVisible, kept even when there was no tray to show the icon in.
    bool wanted = false;
};

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner), P(std::make_unique<Impl>())
{
    P->icon = new QSystemTrayIcon(QApplication::instance());
    QIcon appIcon = QApplication::windowIcon();
    // style() needs an application object, so the stock picture is fetched only when one exists.
    if (appIcon.isNull() && QApplication::instance())
        appIcon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    P->icon->setIcon(appIcon);
    QObject::connect(P->icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            if (OnClick)
                OnClick(this);
            break;
        case QSystemTrayIcon::DoubleClick:
            if (OnDblClick)
                OnDblClick(this);
            break;
        case QSystemTrayIcon::Context:
            if (OnPopup) {
                // The activated signal carries no position, so the cursor's current place stands
                // in for it.
                const QPoint at = QCursor::pos();
                OnPopup(this, at.x(), at.y());
            }
            break;
        default: break;
        }
    });
}

// The icon's parent is the application, not this component, so it must be deleted here. That also
// ends the connection whose handler captures this.
TTrayIcon::~TTrayIcon()
{
    delete P->icon;
}

bool TTrayIcon::Visible() const
{
    return P->wanted && QSystemTrayIcon::isSystemTrayAvailable() && P->icon->isVisible();
}

void TTrayIcon::SetVisible(bool v)
{
    P->wanted = v;
    // Without a tray Qt would keep a "visible" icon that nobody sees.
    P->icon->setVisible(v && QSystemTrayIcon::isSystemTrayAvailable());
}

void TTrayIcon::SetHint(const std::string& hint)
{
    FHint = hint;
    P->icon->setToolTip(ToQ(hint));
}

void TTrayIcon::SetIconFile(const std::string& fileName)
{
    const QIcon icon(QString::fromStdString(fileName));
    // A null icon leaves the current picture in place.
    if (!icon.isNull())
        P->icon->setIcon(icon);
}

void TTrayIcon::ShowBalloonHint()
{
    if (!Visible())
        return;
    // Indexed by TBalloonFlags, so the order must follow that enum: bfWarning is 2 and picks
    // Warning.
    static constexpr QSystemTrayIcon::MessageIcon icons[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                             QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    P->icon->showMessage(ToQ(BalloonTitle), ToQ(BalloonHint), icons[BalloonFlags], BalloonTimeout);
}

} // namespace vcl
