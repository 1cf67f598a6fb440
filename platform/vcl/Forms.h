#pragma once
// The application object and forms (top-level windows).
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Controls.h"

namespace vcl {

class TMainMenu;

enum TFormStyle { fsNormal, fsStayOnTop };
enum TBorderStyle { bsSizeable, bsDialog, bsSingle, bsNone };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// The smallest size the operator can give a form (0: no limit).
class TSizeConstraints {
public:
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int v);
    int MinHeight() const { return FMinHeight; }
    void SetMinHeight(int v);
    std::function<void()> OnChange;

private:
    int FMinWidth = 0;
    int FMinHeight = 0;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }
    VCL_CLASS_INFO()

    const std::string& Caption() const { return FCaption; }
    // The menu bar: setting it shows that menu on this form (nullptr: none).
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void SetCaption(const std::string& caption);
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int v) override;
    void SetClientHeight(int v) override;

    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle style);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle style);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TSizeConstraints* Constraints() { return &FConstraints; }
    // The colour of the client area.
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool on) { FKeyPreview = on; }
    bool Active() const;

    void SetVisible(bool v) override;
    void BringToFront();
    // Runs the close query, then OnClose; hides (or frees) the form when the close goes ahead.
    void Close();
    // Off: closing from the window system (the title bar's close box, the window manager's close)
    // does nothing; Close from the program still works.
    bool SystemCloseEnabled() const { return FSystemCloseEnabled; }
    void SetSystemCloseEnabled(bool on) { FSystemCloseEnabled = on; }
    // Shows the form and runs a nested message loop until ModalResult is set or the form closes.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult r);
    // Frees the form once the current event has been handled.
    void Release();

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnResize;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    TMouseWheelEvent OnMouseWheel;

    QWidget* ContainerWidget() const override;
    // The form's menu bar area, for the menu layer.
    QWidget* MenuBarHost() const;

    // Called by the application after construction: fires OnCreate.
    void DoCreate();
    // Fires OnDestroy once, while the whole form still exists. The application and Release call it
    // before freeing a form; a derived form that is deleted directly calls it from its destructor.
    void DoDestroy();
    // Called by the window system; true when the close may go ahead.
    bool CloseQuery();

private:
    friend class FormWidget;
    friend class FormInputFilter;
    void Activated(bool active);
    bool KeyDownPreview(WORD& key, TShiftState shift);
    int MenuBarHeight() const;
    struct Impl;
    std::unique_ptr<Impl> P;
    std::string FCaption;
    TFormStyle FFormStyle = fsNormal;
    TBorderStyle FBorderStyle = bsSizeable;
    bool FKeyPreview = false;
    bool FSystemCloseEnabled = true;
    bool FDestroying = false;
    TColor FColor = clBtnFace;
    TSizeConstraints FConstraints;
    TModalResult FModalResult = mrNone;
    TMainMenu* FMenu = nullptr;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    // Creates the window system's application from the command line given to win::SetCommandLine.
    void Initialize();
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title);
    std::string HelpFile;

    // Creates a form owned by the application; the first one becomes the main form.
    template <class T> void CreateForm(T*& reference)
    {
        reference = new T(this);
        AddForm(reference);
    }
    TForm* MainForm() const { return FMainForm; }
    // Shows the main form (unless ShowMainForm is off) and runs the message loop until Terminate
    // or the main form closes.
    void Run();
    bool ShowMainForm = true;
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();
    // Processes posted messages, timers and painting, but holds the user's input and other
    // programs' calls back for the next ProcessMessages or the message loop: for work that must
    // not have a command (and its dialogs) run in its middle.
    void ProcessMessagesHoldingInput();
    // For a wait that may come inside such work or outside it: holds input as
    // ProcessMessagesHoldingInput does while a TInputHold lives, else processes everything.
    void ProcessMessagesAsAllowed();
    // Whether a TInputHold lives: other programs' calls coming now wait for its end.
    bool InputHeld() const { return FInputHolds > 0; }
    // Runs `f` from the event loop once no TInputHold lives (at the next turn when none does).
    void AfterInputHold(std::function<void()> f);
    // Shows the exception's message in an error box captioned with the title; a message whose
    // last character sorts after '.' gets a full stop.
    void ShowException(const std::exception& e);
    // Frees every form the application owns (done before the process ends).
    void DestroyForms();

    // What SIGTERM and SIGINT do; by default they close the main form, then terminate.
    std::function<void()> OnTerminateSignal;
    // Also called for SIGTERM and SIGINT, at once and on a thread of its own, while the main thread
    // may be busy: the place to end work that would keep OnTerminateSignal waiting.
    void SetOnTerminateSignalThread(std::function<void()> handler);
    // The main form was minimised (by the user or by Minimize).
    TNotifyEvent OnMinimize;
    // The main form came back from being minimised.
    TNotifyEvent OnRestore;
    void Minimize();
    // Brings the main form back from minimised and shows it.
    void Restore();

private:
    void AddForm(TForm* form);
    void WatchTerminateSignals();
    void WatchTerminateSignalsOnAThread();
    std::mutex FSignalThreadLock;
    std::function<void()> FOnTerminateSignalThread;
    std::string FTitle;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    friend class TInputHold;
    void EndInputHold();
    int FInputHolds = 0;
    std::vector<std::function<void()>> FAfterInputHold;
    struct Impl;
    std::unique_ptr<Impl> P;
};

extern TApplication* Application;

// While one lives, the application's waits (ProcessMessagesAsAllowed) hold the user's input and
// other programs' calls back: for work that must not have a command run in its middle.
class TInputHold {
public:
    TInputHold() { ++Application->FInputHolds; }
    ~TInputHold()
    {
        if (--Application->FInputHolds == 0)
            Application->EndInputHold();
    }
    TInputHold(const TInputHold&) = delete;
    TInputHold& operator=(const TInputHold&) = delete;
};

// The screens of the desktop.
class TScreen {
public:
    int MonitorCount() const;
    // What the desktop's panels leave of the screen, in desktop coordinates.
    TRect MonitorWorkareaRect(int index) const;
};

extern TScreen* Screen;

} // namespace vcl
