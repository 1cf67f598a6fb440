#pragma once
// Mouse pointer shapes of controls.
#include "platform/vcl/Controls.h"

namespace vcl {

// The class library's numbers.
enum TCursor : int {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crNo = -12,
    crHSplit = -14,
    crVSplit = -15,
    crHandPoint = -21,
};

// The pointer shown while it is over the control.
void SetControlCursor(TControl* control, TCursor cursor);
TCursor ControlCursor(const TControl* control);

} // namespace vcl
