#pragma once
// Wave-in: sound capture into buffers that the application queues, returned one by one through a
// callback function (WIM_DATA) when filled. The callback runs on the audio thread; it must not call
// wave functions. The devices are the capture devices of the system's audio host, in its order,
// plus any fake devices a test registered (platform/win/WaveFake.h).
#include "platform/win/WaveTypes.h"

namespace win {

UINT waveInGetNumDevs();
// The product name of device `deviceId` (below waveInGetNumDevs), or MMSYSERR_BADDEVICEID.
MMRESULT waveInGetDevCaps(UINT deviceId, WAVEINCAPS* caps, UINT capsSize);

// Opens device `deviceId` (or WAVE_MAPPER, the default device) for 8- or 16-bit PCM. `callback` is
// the address of a WAVEINPROC with CALLBACK_FUNCTION, or 0 with CALLBACK_NULL; WAVE_FORMAT_QUERY
// only checks the format. WIM_OPEN reaches the callback before the call returns.
MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize);
// Queues a prepared buffer; it comes back marked WHDR_DONE with dwBytesRecorded set.
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT headerSize);
MMRESULT waveInStart(HWAVEIN handle);
// Stops recording; the buffer being filled comes back when it holds data, empty ones stay queued.
MMRESULT waveInStop(HWAVEIN handle);
// Stops recording and returns every queued buffer through the callback, marked done, before it
// returns.
MMRESULT waveInReset(HWAVEIN handle);
// WAVERR_STILLPLAYING while buffers are queued. After it returns no callback comes but WIM_CLOSE,
// which it sends itself.
MMRESULT waveInClose(HWAVEIN handle);

} // namespace win
