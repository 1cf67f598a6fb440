#pragma once
// For the layer's own files: Qt key codes to virtual key codes and back.
#include "platform/win/Types.h"

namespace vcl {

// 0 for keys that have no virtual key code here. Keypad keys map to their VK_NUMPAD codes.
win::WORD VirtualKeyFromQt(int qtKey, bool keypad);
// The Qt key of a virtual key code; 0 when there is none.
int QtKeyFromVirtualKey(win::WORD vk);

} // namespace vcl
