#pragma once
// For the layer's own files: Qt key codes to virtual key codes.
#include "platform/win/Types.h"

namespace vcl {

// 0 for keys that have no virtual key code here. Keypad keys map to their VK_NUMPAD codes.
win::WORD VirtualKeyFromQt(int qtKey, bool keypad);

} // namespace vcl
