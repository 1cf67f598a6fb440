#pragma once
// Test support for modules that may not see Qt: input queued the way the window system queues it,
// so that it waits while the program processes messages with user input held back.
#include "platform/vcl/Controls.h"

namespace vcltest {

// Queues a press and release of a letter or digit key (with Shift, Ctrl or Alt) for the window
// of `control`; delivered by a later message processing, as a typed key is.
void QueueKeyPress(vcl::TWinControl& control, char key, vcl::TShiftState shift);

} // namespace vcltest
