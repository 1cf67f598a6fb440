/*
 * Keeps the down state of a speed button in FDown and makes the Qt button follow it. Qt toggles a
 * checkable button before it reports the click, so the handler first restores the look with Sync
 * and then lets Click apply the group rules and fire OnClick.
 */
#include "platform/vcl/Buttons.h"

#include <QToolButton>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtControls.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner) : TStdControl(owner)
{
    auto* b = new QToolButton;
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setProperty("vclNoAccel", true);
    InitWidget(b);
    FGuard = std::make_unique<NativeClickGuard>(b);
    QObject::connect(b, &QToolButton::clicked, [this] {
        Sync(); // the down state is the group's to decide
        Click();
    });
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::Sync()
{
    auto* b = static_cast<QToolButton*>(Widget());
    // Keeps setChecked from sending its toggled signal when only the look is brought in line.
    const QSignalBlocker quiet(b);
    b->setChecked(FDown);
}

void TSpeedButton::SetCaption(const std::string& c)
{
    FCaption = c;
    auto* b = static_cast<QToolButton*>(Widget());
    b->setText(ToQ(c, CodePage()));
    // Has to come after setText, which takes a new shortcut from the '&' in the text.
    b->setShortcut(QKeySequence()); // the accelerator is only shown
}

void TSpeedButton::ForGroup(const std::function<void(TSpeedButton&)>& f)
{
    if (!Parent() || FGroupIndex == 0)
        return;
    for (std::size_t i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* s = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); s && s != this && s->FGroupIndex == FGroupIndex)
            f(*s);
}

void TSpeedButton::SetDown(bool on)
{
    if (FGroupIndex == 0)
        on = false;
    if (on == FDown || (FDown && !FAllowAllUp))
        return;
    FDown = on;
    if (on)
        ForGroup([](TSpeedButton& s) {
            // Set directly, as SetDown(false) would be refused in a group without AllowAllUp.
            s.FDown = false;
            s.Sync();
        });
    Sync();
}

void TSpeedButton::SetGroupIndex(int g)
{
    FGroupIndex = g;
    if (g == 0) {
        FDown = false;
        Sync();
    }
}

void TSpeedButton::SetAllowAllUp(bool on)
{
    FAllowAllUp = on;
    ForGroup([on](TSpeedButton& s) { s.FAllowAllUp = on; });
}

void TSpeedButton::SetFlat(bool on)
{
    FFlat = on;
    static_cast<QToolButton*>(Widget())->setAutoRaise(on);
}

void TSpeedButton::Click()
{
    if (FGuard->Swallow())
        return;
    if (FGroupIndex != 0) {
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
    }
    // Fires even if the click changed nothing, as on the down button of a group without
    // AllowAllUp.
    if (OnClick)
        OnClick(this);
}

} // namespace vcl
