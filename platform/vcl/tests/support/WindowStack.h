#pragma once
// What the window system shows of the program's windows, for the programs' window tests, which do
// not see Qt: which one has the keyboard focus, which modal dialog is up, and which lies above
// which.
#include <string>

#include "platform/vcl/Controls.h"

namespace vcltest {

// The title of the window that has the keyboard focus; empty for none.
std::string ActiveWindowTitle();
// The title of the modal dialog or box that is up; empty for none.
std::string ModalWindowTitle();
// Whether the shown window titled `title` lies above the window of `below` where they overlap.
// On a desktop that is the window system's own stacking; offscreen, where windows have no stack,
// it is what the window system keeps above a window: its transient windows and those that stay
// on top.
bool WindowAbove(const std::string& title, vcl::TControl* below);
// Closes the modal dialog or box that is up, as Escape does.
void CloseModalWindow();

} // namespace vcltest
