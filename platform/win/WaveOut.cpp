/*
 * Playback is the output half of the device layer that capture also uses: each call adds the
 * direction Out, turns a typed handle into its plain value where it has one, and returns the
 * shared layer's result unchanged. No state is kept here. Buffers are prepared, written, and
 * unprepared once they have come back.
 */
#include "platform/win/WaveOut.h"

#include "platform/win/WaveDevice.h"

namespace win {

namespace {

constexpr auto Out = wave::Direction::Out;

} // namespace

UINT waveOutGetNumDevs()
{
    return wave::DeviceCount(Out);
}

MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT capsSize)
{
    return wave::DeviceCaps(Out, deviceId, caps, capsSize);
}

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    return wave::OpenTyped(Out, handle, deviceId, format, callback, instance, flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    return wave::PrepareHeader(Out, wave::HandleValue(handle), header, headerSize);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    return wave::UnprepareHeader(Out, wave::HandleValue(handle), header, headerSize);
}

// There is no separate start call as in capture, although both directions queue through the same
// QueueHeader.
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    return wave::QueueHeader(Out, wave::HandleValue(handle), header, headerSize);
}

MMRESULT waveOutReset(HWAVEOUT handle)
{
    return wave::ResetDevice(Out, wave::HandleValue(handle));
}

MMRESULT waveOutClose(HWAVEOUT handle)
{
    return wave::CloseDeviceHandle(Out, wave::HandleValue(handle));
}

} // namespace win
