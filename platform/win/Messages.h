/*
 * Defines the message record, zeroed by default so that a fresh one is WM_NULL, and the numbers
 * that tell messages apart.
 */
#pragma once
// Window message numbers and the message record.
#include "platform/win/Types.h"

namespace win {

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_EXITMENULOOP = 0x0212;
// Messages private to a window class are numbered from here.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

} // namespace win
