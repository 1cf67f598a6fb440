#pragma once
// Message boxes. Every box goes through one sink: by default it shows a real box, and tests put in
// their own sink to answer and record boxes without blocking.
#include <functional>
#include <memory>
#include <string>

#include "platform/win/Types.h"

namespace vcl {

// Buttons and icons, as the system's message box takes them.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// The second button is the default one (the first otherwise).
constexpr unsigned MB_DEFBUTTON2 = 0x100;
// The box holds every window of the program until it is answered.
constexpr unsigned MB_TASKMODAL = 0x2000;
// Shows the box and returns IDOK at once, without waiting for the user.
constexpr unsigned MB_NONMODAL = 0x80000000u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TNonModalBox;

struct TMessageBoxRequest {
    std::string Text;
    std::string Caption;
    unsigned Flags = MB_OK;
    // The open box of an MB_NONMODAL request: a sink keeps it open until it calls Close.
    std::shared_ptr<TNonModalBox> Box;
};

// A box that stays open while the program goes on. Its text can change while it shows, and
// Showing turns false once the user has closed it.
class TNonModalBox {
public:
    TNonModalBox(std::string text, std::string caption, unsigned flags);
    ~TNonModalBox();
    TNonModalBox(const TNonModalBox&) = delete;
    TNonModalBox& operator=(const TNonModalBox&) = delete;
    const std::string& Text() const { return FText; }
    const std::string& Caption() const { return FCaption; }
    unsigned Flags() const { return FFlags; }
    bool Showing() const { return FShowing; }
    void SetText(const std::string& text);
    // As the user's OK.
    void Close();

    struct TWindow; // the real box, when one is shown

private:
    friend std::shared_ptr<TNonModalBox> ShowNonModalBox(win::HWND, const std::string&, const std::string&, unsigned);
    std::string FText;
    std::string FCaption;
    unsigned FFlags;
    bool FShowing = true;
    std::unique_ptr<TWindow> FWindow;
};

// Shows a box through the sink that stays open without waiting for the user.
std::shared_ptr<TNonModalBox> ShowNonModalBox(win::HWND owner, const std::string& text, const std::string& caption,
                                              unsigned flags);

// One box for a failure that may come again and again: shown without waiting for the user, and
// while it is open each repeat is counted into its text ("\x85 and N more") instead of opening
// a box of its own.
class TCountingBox {
public:
    void Show(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags);

private:
    std::shared_ptr<TNonModalBox> FBox;
    std::string FText;
    int FRepeats = 0;
};

using TMessageBoxSink = std::function<int(const TMessageBoxRequest&)>;

// Installs a sink and returns the one before; an empty sink restores the real box.
TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink);
// Shows a box through the sink and returns the button pressed (IDOK, IDYES, ...).
int MessageBox(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags);
// A box shown by MessageBox is open and waits for the user's answer.
bool WaitingForUser();
// While one lives, boxes with only an OK button are shown without waiting (MB_NONMODAL): for work
// done on behalf of another program, whose answer must not wait for the user.
class TNonModalBoxes {
public:
    TNonModalBoxes();
    ~TNonModalBoxes();
    TNonModalBoxes(const TNonModalBoxes&) = delete;
    TNonModalBoxes& operator=(const TNonModalBoxes&) = delete;
};

// A box captioned with the application's title and an OK button.
void ShowMessage(const std::string& text);

} // namespace vcl
