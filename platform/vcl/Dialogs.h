#pragma once
// Message boxes. Every box goes through one sink: by default it shows a real box, and tests put in
// their own sink to answer and record boxes without blocking.
#include <functional>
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
// Shows the box and returns IDOK at once, without waiting for the user.
constexpr unsigned MB_NONMODAL = 0x80000000u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct TMessageBoxRequest {
    std::string Text;
    std::string Caption;
    unsigned Flags = MB_OK;
};

using TMessageBoxSink = std::function<int(const TMessageBoxRequest&)>;

// Installs a sink and returns the one before; an empty sink restores the real box.
TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink);
// Shows a box through the sink and returns the button pressed (IDOK, IDYES, ...).
int MessageBox(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags);
// A box captioned with the application's title and an OK button.
void ShowMessage(const std::string& text);

} // namespace vcl
