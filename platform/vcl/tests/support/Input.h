#pragma once
// Real keyboard and mouse input for the programs' window tests, without Qt in their code: keys go
// through the window system's entry point, the shortcut map and the focus widget as typed keys do.
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"

namespace vcltest {

// Focuses the control and types the key (press and release) into its window. autoRepeat marks
// the press as one the keyboard repeats while the key is held.
void TypeVirtualKey(vcl::TWinControl* focus, vcl::WORD key, vcl::TShiftState shift = 0, bool autoRepeat = false);
// Types each character of the text into the focused control as a key with that text.
void TypeText(vcl::TWinControl* focus, const std::string& text);
// Moves the keyboard focus to another control, as a click there or Tab does.
void FocusControl(vcl::TWinControl* control);
// The text the window system shows as the control's tooltip.
std::string ToolTipOf(const vcl::TControl* control);
// The text the control's widget shows (an edit, a memo, a label), in UTF-8.
std::string ShownText(const vcl::TControl* control);
// The speed button shows the whole of its caption, also down when it can stay down.
bool CaptionShowsWholly(vcl::TControl* button);
// The edit shows the whole of that text, without scrolling it.
bool EditShowsWholly(vcl::TControl* edit, const std::string& text);
// The mean brightness (0..255) of the control as it is drawn now.
double MeanBrightness(vcl::TControl* control);
// Queues a press and release of a letter or digit key (with Shift, Ctrl or Alt) for the window
// of `control`, the way the window system queues input: delivered by a later message processing,
// so it waits while the program processes messages with user input held back.
void QueueKeyPress(vcl::TWinControl& control, char key, vcl::TShiftState shift);
// Moves the pointer onto the point (x, y) of the control, as the mouse does, and lets it rest
// there up to `limit` ms: the hint that the window system then shows (empty for none).
std::string HintShownOver(vcl::TControl* control, int x, int y, int limit = 3000);
// Turns the mouse wheel over the point (x, y) of the control by delta (120 a notch, up or away
// positive), through the window system's entry point: the event goes to the widget under the
// pointer and up its parents as the wheel's do; delivered before this returns.
void TurnWheel(vcl::TControl* control, int x, int y, int delta, vcl::TShiftState shift = 0);

// What the font dialog shows when it opens.
struct FontDialogView {
    std::string Family;
    std::string Style;
    int PointSize = 0;
    std::string Script;
};
// Answers the next font dialog as the user does: types `scriptKeys` (the first letters of a
// script, or nothing) into its script box, then Enter to confirm or, when `confirm` is false,
// Escape. `seen` gets what the dialog showed before any key.
void AnswerNextFontDialog(std::string scriptKeys, bool confirm = true,
                          std::function<void(const FontDialogView&)> seen = {});
// The same press, queued when the function it returns is called: that call may come from any
// thread, also while the program's own is busy.
std::function<void()> QueuedKeyPress(vcl::TWinControl& control, char key, vcl::TShiftState shift);

} // namespace vcltest
