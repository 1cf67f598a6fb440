#pragma once
// The integer types of the Windows API, so that message and device code reads as designed.
#include <cstdint>

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
// A window handle: a number the window layer hands out, 0 for none. Never a pointer, so a stale
// handle can be checked instead of followed.
using HWND = std::uintptr_t;

} // namespace win
