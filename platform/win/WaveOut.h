#pragma once
// Wave-out: playback of buffers the application writes, each returned through the callback
// function (WOM_DONE, on the audio thread) once the device has taken it. The devices are the
// playback devices of the system's audio host, in its order, plus any registered fake devices
// (platform/win/WaveFake.h).
#include "platform/win/WaveTypes.h"

namespace win {

UINT waveOutGetNumDevs();
// The product name of device `deviceId` (below waveOutGetNumDevs), or MMSYSERR_BADDEVICEID.
MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT capsSize);

// Opens device `deviceId` (or WAVE_MAPPER) for 8- or 16-bit PCM; callback as for waveInOpen.
MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize);
// Queues a prepared buffer for playing; playback starts with the first one.
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT headerSize);
// Stops playing at once and returns every queued buffer through the callback, marked done, before
// it returns.
MMRESULT waveOutReset(HWAVEOUT handle);
// WAVERR_STILLPLAYING while buffers are queued. Otherwise lets the audio already taken play out,
// then closes; no callback comes afterwards but WOM_CLOSE, which it sends itself.
MMRESULT waveOutClose(HWAVEOUT handle);

} // namespace win
