#pragma once
// For the layer's own files only: pieces shared by the control classes.
#include <QEvent>
#include <QObject>
#include <QPainter>
#include <initializer_list>
#include <vector>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"

namespace vcl {

class TForm;

// Buttons raise their clicks from the widget's own click signal (mouse, space key, mnemonic,
// code), so the control's generic mouse-release click must not fire a second one. The guard sees
// each release before the control does and swallows the click that follows it.
class NativeClickGuard : public QObject {
public:
    explicit NativeClickGuard(QWidget* w) { w->installEventFilter(this); }
    // True (once) when this click comes from the generic mouse release.
    bool Swallow()
    {
        const bool r = releasing;
        releasing = false;
        return r;
    }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool releasing = false;
};

using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// Key events of a widget to a control's OnKeyDown, OnKeyPress and OnKeyUp, and focus to
// OnEnter and OnExit. A handler that sets the key to 0 keeps the key from the widget.
class KeyEvents : public QObject {
public:
    struct Handlers {
        TObject* sender;
        TKeyEvent* onKeyDown;
        TKeyPressEvent* onKeyPress;
        TKeyEvent* onKeyUp;
        TNotifyEvent* onEnter;
        TNotifyEvent* onExit;
        std::function<unsigned()> codePage;
    };
    KeyEvents(QWidget* w, Handlers h) : H(std::move(h)) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Handlers H;
    bool replaying = false;
};

// A one-pixel 3-D edge around the rectangle: light top and left, dark bottom and right when
// raised, the other way round when lowered.
void DrawEdge(QPainter& p, const QRect& r, bool raised);

// Calls a function on chosen events of a widget, before the widget and the control see them.
class WidgetHook : public QObject {
public:
    WidgetHook(QWidget* w, std::initializer_list<QEvent::Type> types, std::function<void()> f)
        : T(types), F(std::move(f))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        for (auto t : T)
            if (e->type() == t) {
                F();
                break;
            }
        return false;
    }

private:
    std::vector<QEvent::Type> T;
    std::function<void()> F;
};

// In forms with KeyPreview, makes Alt+letter reach the form's OnKeyDown before the menu bar's and
// the buttons' accelerators, and acts on those accelerators only when the handler let the key
// through. Buttons whose widget has the property "vclNoAccel" set are left out.
void InstallMnemonicRouter();

// Marks a widget as a control's (a form's window as the form's), so that key routing finds the
// control behind a focused widget.
void TagWidget(QWidget* w, TControl* control);

// The form that holds the control, or none.
TForm* ParentForm(TControl* control);

// A caption's accelerator marks removed: "&&" shows as "&", a single '&' not at all.
std::string StripAccel(const std::string& caption);

} // namespace vcl
