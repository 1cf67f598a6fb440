/*
 * Capture is the input half of a device layer shared with playback: most calls add the direction
 * In and the handle's plain value and leave the work to the wave namespace. Start and stop alone
 * act on the device here, through a DeviceCall that tests false when the handle gives no device.
 * Both keep the device's started flag, which tells stop whether there is anything to halt.
 */
#include "platform/win/WaveIn.h"

#include "platform/win/WaveDevice.h"

namespace win {

namespace {

constexpr auto In = wave::Direction::In;

} // namespace

UINT waveInGetNumDevs()
{
    return wave::DeviceCount(In);
}

MMRESULT waveInGetDevCaps(UINT deviceId, WAVEINCAPS* caps, UINT capsSize)
{
    return wave::DeviceCaps(In, deviceId, caps, capsSize);
}

MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags)
{
    return wave::OpenTyped(In, handle, deviceId, format, callback, instance, flags);
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize)
{
    return wave::PrepareHeader(In, wave::HandleValue(handle), header, headerSize);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize)
{
    return wave::UnprepareHeader(In, wave::HandleValue(handle), header, headerSize);
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT headerSize)
{
    return wave::QueueHeader(In, wave::HandleValue(handle), header, headerSize);
}

MMRESULT waveInStart(HWAVEIN handle)
{
    wave::DeviceCall device(In, wave::HandleValue(handle));
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    const MMRESULT result = device->backend->Start();
    // After a failed start the flag is false, so a later waveInStop does nothing and still
    // succeeds.
    device->started = result == MMSYSERR_NOERROR;
    return result;
}

MMRESULT waveInStop(HWAVEIN handle)
{
    wave::DeviceCall device(In, wave::HandleValue(handle));
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    if (device->started) {
        // The backend halts first: the PortAudio one joins its reader thread there, so no more
        // data is delivered while ReturnPartial hands back the part-filled buffer.
        device->backend->Halt();
        device->started = false;
        device->queue.ReturnPartial();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN handle)
{
    return wave::ResetDevice(In, wave::HandleValue(handle));
}

MMRESULT waveInClose(HWAVEIN handle)
{
    return wave::CloseDeviceHandle(In, wave::HandleValue(handle));
}

} // namespace win
