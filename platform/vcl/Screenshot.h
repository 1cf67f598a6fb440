#pragma once
// Pictures of controls and forms as they are on screen, for tests and bug reports.
#include <initializer_list>
#include <string>

#include "platform/vcl/Controls.h"

namespace vcl {

// Paints the control (with its children) and writes it as a PNG file; false on failure.
bool GrabToPng(TControl* control, const std::string& fileName);
// Several controls side by side, left to right, their tops aligned, in one PNG file.
bool GrabToPng(std::initializer_list<TControl*> controls, const std::string& fileName);

} // namespace vcl
