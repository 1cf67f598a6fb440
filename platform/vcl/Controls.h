#pragma once
// Visual controls: a control is a component with a window-system widget, placed by position or by
// alignment inside its parent. Qt stays behind this header; only the layer's own files see widgets.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/win/Messages.h"

class QWidget;

namespace vcl {

using win::HWND;
using win::TMessage;
using win::WORD;

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Shift state bits, as the key and mouse events report them.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
constexpr TShiftState ssDouble = 1u << 6;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, int X, int Y, bool& Handled)>;
using TWndMethod = std::function<void(TMessage& Message)>;

class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    std::string ClassName() const override { return "TControl"; }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;
    virtual void SetClientWidth(int v);
    virtual void SetClientHeight(int v);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    void SetEnabled(bool v);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& hint);

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* parent);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign a);

    void Invalidate();
    void Repaint();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // The widget behind the control; for the layer's own files.
    QWidget* Widget() const;

protected:
    // Each control class creates its widget in its constructor and hands it over here.
    void SetWidget(QWidget* widget);
    // Mouse clicks of the widget's own reach OnClick through this (buttons call it themselves).
    virtual void Click();

private:
    friend class ControlEventFilter;
    struct Impl;
    std::unique_ptr<Impl> F;
    TWinControl* FParent = nullptr;
    TAlign FAlign = alNone;
    bool FVisible = true;
    std::string FHint;
};

// A control that can hold other controls and receive window messages through its handle.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    std::string ClassName() const override { return "TWinControl"; }

    // A handle that PostMessage accepts from any thread; it becomes invalid when the control goes.
    HWND Handle() const { return FHandle; }
    std::size_t ControlCount() const { return FControls.size(); }
    TControl* Controls(std::size_t i) const { return FControls.at(i); }

    void SetFocus();
    bool Focused() const;
    // Lays the aligned children out again (called on every resize).
    void Realign();

    // The message path: WindowProc (replaceable), by default WndProc, which calls Dispatch.
    TWndMethod WindowProc;
    virtual void WndProc(TMessage& Message);
    virtual void Dispatch(TMessage& Message);
    // Handles what no one else did; sets Result to 0.
    virtual void DefaultHandler(TMessage& Message);

    // Where child controls' widgets live; the form puts them below its menu bar.
    virtual QWidget* ContainerWidget() const;

private:
    friend class TControl;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    HWND FHandle = 0;
    std::vector<TControl*> FControls;
};

// The control that owns a handle, or none when it has gone. UI thread only.
TWinControl* FindControl(HWND handle);

// Queues a message for the control behind the handle; safe from any thread. Messages to one
// handle arrive in the order posted, on the UI thread, through the control's WindowProc.
// False when the handle is unknown or no application runs.
bool PostMessage(HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// As PostMessage, for a message from another program: while the application holds the input
// (TInputHold), it waits for the hold's end as the user's input does.
bool PostOutsideMessage(HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// Delivers at once on the UI thread and returns the message's result.
win::LRESULT SendMessage(HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

} // namespace vcl
