#pragma once
// Pictures of controls and forms as they are on screen, for tests and bug reports.
#include <string>

#include "platform/vcl/Controls.h"

namespace vcl {

// Paints the control (with its children) and writes it as a PNG file; false on failure.
bool GrabToPng(TControl* control, const std::string& fileName);

} // namespace vcl
