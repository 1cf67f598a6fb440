#pragma once
// The state of the sound input's buffer road that the display, file decoding and tests read.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "nuvex/engine/Fft.h"
#include "platform/win/WaveTypes.h"

namespace nuvex {

// Buffers handed to the device and not yet returned.
extern std::atomic<int32_t> FreeBuffers;
// The next filled buffer to process, and the next header to give back (they advance together).
extern int32_t ProcessIndex;
extern int32_t RequeueIndex;
extern int32_t InputBusy;
// The free-buffer count last shown in the status bar.
extern int32_t ShownFreeBuffers;
// Live buffers still circulate while a file is decoded, but skip the receive engine.
extern int32_t DecodingFromFile;
// Brings this unit's globals back to their values at the program's start, so that one process
// can bring up one window after another (the tests do).
void ResetSoundInState();
extern win::HWAVEIN WaveInHandle;

// A message box (OK only); while an input buffer is being processed it is shown once the buffer
// handler returns, so that the input does not stop behind it.
void ShowWhenInputAllows(const std::string& text, const std::string& caption);

// One block through the receive engine (false: one is already in progress). Until it ends, the
// operator's commands and other programs' calls wait, through its waits for the rig too.
bool ProcessBlockHoldingInput(std::span<const int16_t, FftLength> samples, bool fromFile);

// The message for a failed open of the input device.
const char* OpenResultText(win::MMRESULT result);

} // namespace nuvex
