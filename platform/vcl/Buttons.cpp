/*
 * Runs speed buttons on checkable Qt tool buttons, with FDown as the real state and the widget's
 * check mark only a copy of it. A user's click reaches Click through the clicked signal; Click and
 * SetDown change FDown by the group rules, and Sync then puts it on the widget. Siblings are found
 * through the parent, so a button without a parent acts alone.
 */
#include "platform/vcl/Buttons.h"

#include <QStyle>
#include <QToolButton>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtControls.h"

namespace vcl {

namespace {

// Raised when up; a down button is sunken as on the original platform: dark top and left edges,
// a darker face and the caption one pixel down and right.
constexpr const char* SpeedButtonStyle =
    "QToolButton { border: 1px solid; border-color: #ffffff #6e6e6e #6e6e6e #ffffff;"
    " background: #e4e4e4; padding: 1px 0px 1px 0px; }"
    "QToolButton:hover { background: #ececec; }"
    "QToolButton:checked, QToolButton:pressed { border-color: #3c3c3c #ffffff #ffffff #3c3c3c;"
    " background: #bdbdbd; padding: 2px 0px 0px 1px; }"
    "QToolButton[autoRaise=\"true\"] { border-color: transparent; background: transparent; }"
    "QToolButton[autoRaise=\"true\"]:hover { border-color: #ffffff #6e6e6e #6e6e6e #ffffff; }"
    "QToolButton[autoRaise=\"true\"]:checked { border-color: #3c3c3c #ffffff #ffffff #3c3c3c;"
    " background: #bdbdbd; }"
    "QToolButton:disabled { color: #8c8c8c; }";

} // namespace

TSpeedButton::TSpeedButton(TComponent* owner) : TStdControl(owner)
{
    auto* b = new QToolButton;
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setProperty("vclNoAccel", true);
    b->setStyleSheet(SpeedButtonStyle);
    InitWidget(b);
    FGuard = std::make_unique<NativeClickGuard>(b);
    QObject::connect(b, &QToolButton::clicked, [this] {
        // Qt has already toggled the check mark when clicked arrives. Sync takes that back first,
        // so a click that Click swallows leaves the widget showing FDown.
        Sync(); // the down state is the group's to decide
        Click();
    });
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::Sync()
{
    auto* b = static_cast<QToolButton*>(Widget());
    const QSignalBlocker quiet(b);
    b->setChecked(FDown);
}

void TSpeedButton::SetCaption(const std::string& c)
{
    FCaption = c;
    auto* b = static_cast<QToolButton*>(Widget());
    b->setText(ToQ(c, CodePage()));
    // Has to follow setText, which makes a shortcut from the '&' by itself.
    b->setShortcut(QKeySequence()); // the accelerator is only shown
}

void TSpeedButton::ForGroup(const std::function<void(TSpeedButton&)>& f)
{
    if (!Parent() || FGroupIndex == 0)
        return;
    for (std::size_t i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* s = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
            s && s != this && s->FGroupIndex == FGroupIndex)
            f(*s);
}

void TSpeedButton::SetDown(bool on)
{
    if (FGroupIndex == 0)
        on = false;
    // In the second test on differs from FDown, so it refuses just the raising of a down button.
    if (on == FDown || (FDown && !FAllowAllUp))
        return;
    FDown = on;
    // The siblings are raised through their fields, because SetDown(false) would be refused
    // without FAllowAllUp.
    if (on)
        ForGroup([](TSpeedButton& s) {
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
    auto* b = static_cast<QToolButton*>(Widget());
    b->setAutoRaise(on);
    // Qt does not choose the style rules again when a property changes; unpolish and polish make
    // it do so.
    b->style()->unpolish(b); // the style sheet chooses by this property
    b->style()->polish(b);
}

void TSpeedButton::Click()
{
    // A swallowed click changes no state and fires nothing. Otherwise OnClick fires even when a
    // down button has to stay down.
    if (FGuard->Swallow())
        return;
    if (FGroupIndex != 0) {
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
    }
    if (OnClick)
        OnClick(this);
}

} // namespace vcl
