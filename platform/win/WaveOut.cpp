#include "platform/win/WaveOut.h"

#include "platform/win/WaveDevice.h"

namespace win {

namespace {

constexpr auto Out = wave::Direction::Out;

DWORD_PTR Value(HWAVEOUT handle) { return reinterpret_cast<DWORD_PTR>(handle); }

} // namespace

UINT waveOutGetNumDevs() { return wave::DeviceCount(Out); }

MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT capsSize) {
    if (caps == nullptr || capsSize < sizeof(WAVEOUTCAPS)) {
        return MMSYSERR_INVALPARAM;
    }
    return wave::DeviceName(Out, deviceId, caps->szPname);
}

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
    return wave::OpenTyped(Out, handle, deviceId, format, callback, instance, flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize) {
    return wave::PrepareHeader(Out, Value(handle), header, headerSize);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize) {
    return wave::UnprepareHeader(Out, Value(handle), header, headerSize);
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT headerSize) {
    return wave::QueueHeader(Out, Value(handle), header, headerSize);
}

MMRESULT waveOutReset(HWAVEOUT handle) { return wave::ResetDevice(Out, Value(handle)); }

MMRESULT waveOutClose(HWAVEOUT handle) { return wave::CloseDeviceHandle(Out, Value(handle)); }

} // namespace win
