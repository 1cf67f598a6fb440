#pragma once
// Registered window messages and broadcasts to other programs. A registered message travels
// between processes as a signal on the session bus, named after the message's registered name,
// on the interface BroadcastInterface at the path BroadcastPath, with two arguments: wParam as a
// uint32 and lParam as an int32 (the programs' parameters are 32-bit). Integers of other types are
// accepted on receipt; a signal of any other shape is dropped.
#include <string>

#include "platform/win/Types.h"

namespace com {

constexpr win::HWND HWND_BROADCAST = 0xFFFF;
inline constexpr const char* BroadcastInterface = "local.WindowMessage";
inline constexpr const char* BroadcastPath = "/WindowMessage";

// The number of a registered message: derived from the name alone (ASCII letters in any case
// give the same number), so every process gets the same one, in 0xC000..0xFFFF. Names that
// collide inside one process take the next free number. 0 for an empty name. Registering a
// name also starts listening for it on the session bus, once the application runs.
win::UINT RegisterWindowMessage(const std::string& name);

// To one window as vcl::PostMessage does, or with HWND_BROADCAST to every window of this process
// that receives broadcasts and, for a registered message, to the other processes on the bus.
// Returns at once; false when nothing could be sent.
bool PostMessage(win::HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// The windows that take broadcasts (the programs' top-level windows). Broadcasts reach them
// through their WindowProc on the UI thread, as posted messages do.
void ReceiveBroadcasts(win::HWND window);
void StopReceivingBroadcasts(win::HWND window);

// The signal name of a registered name: the name itself when it is a valid member name,
// otherwise with every other byte written as "_" and two hex digits.
std::string SignalNameOf(const std::string& name);

} // namespace com
