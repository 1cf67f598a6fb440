// The sound input: 16 buffers circulate between the capture device and the UI thread; the device's
// thread only counts and posts, everything else runs on the UI thread.
#include <array>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "nuvex/app/SoundIn.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WaveIn.h"

namespace nuvex {

// Buffers now queued at the device. The UI thread counts up and the device's thread counts down,
// hence the atomic.
std::atomic<int32_t> FreeBuffers{0};
// The next filled buffer to process. It and RequeueIndex go round the 16 buffers in the order the
// device fills them, and only the UI thread moves them.
int32_t ProcessIndex = 0;
int32_t RequeueIndex = 0;
// Nonzero while OnInputBufferReady is in its loop; it keeps messages pumped during processing from
// entering the loop again.
int32_t InputBusy = 0;
// The count never exceeds 16, so 99 forces the status panel to be filled at the first buffer.
int32_t ShownFreeBuffers = 99;
int32_t DecodingFromFile = 0;
win::HWAVEIN WaveInHandle = nullptr;

namespace {

constexpr int BufferCount = 16;
constexpr int FramesPerBuffer = 2048;
constexpr int FreeBuffersPanel = 9;
constexpr auto ReturnWait = std::chrono::seconds(2); // a device that never returns its buffers

std::array<std::array<int16_t, FramesPerBuffer * 2>, BufferCount> InputBuffers{};
std::array<win::WAVEHDR, BufferCount> Headers{};
std::atomic<win::HWND> InputWindow{0};
// A device change asked for while a buffer was being processed (by a handler that the block's
// message pumping ran); it is made once the buffer handler returns.
int32_t DeferredInputDevice = 0;
bool InputDeviceDeferred = false;
// Message boxes held back while a buffer was being processed, and whether the wave capture failed.
std::vector<std::pair<std::string, std::string>> DeferredBoxes;
bool WaveCaptureFailed = false;

// The input watch: a device that has buffers and fills none for this long is gone (a sound server
// may take two seconds to deliver its first data); a missing input is tried again at this interval.
constexpr auto SilenceOfALostInput = std::chrono::seconds(5);
constexpr auto ReopenInterval = std::chrono::seconds(3);
constexpr const char* InputMissingNotice = "No sound input: trying again every 3 s";
bool InputWanted = false; // a device was chosen, so the input should run
std::chrono::steady_clock::time_point LastBufferTime;
std::chrono::steady_clock::time_point LastReopenTry;

void ShowInputNotice(TRxForm& form, bool missing)
{
    auto* panel = form.StatusBar1->Panels()->Items(NoticePanel);
    if (missing)
        panel->SetText(InputMissingNotice);
    else if (panel->Text() == InputMissingNotice)
        panel->SetText("");
}

int32_t Advance(int32_t index)
{
    return (index + 1) % BufferCount;
}

win::DWORD BufferBytes()
{
    return Params.InputCardChannel != 0 ? FramesPerBuffer * 4 : FramesPerBuffer * 2;
}

void ResetCounters()
{
    FreeBuffers = 0;
    Block.PendingBuffers = 0;
    RequeueIndex = 0;
    ProcessIndex = 0;
}

int Error(const std::string& text, const std::string& caption)
{
    return vcl::MessageBox(RxForm ? RxForm->Handle() : 0, text, caption, vcl::MB_OK);
}

void WaveInCallback(win::HWAVEIN, win::UINT msg, win::DWORD_PTR, win::DWORD_PTR, win::DWORD_PTR)
{
    if (msg != win::WIM_DATA)
        return;
    ++Block.PendingBuffers;
    --FreeBuffers;
    int32_t hold = Params.DisplayHold.load();
    while (hold > 0 && !Params.DisplayHold.compare_exchange_weak(hold, hold - 1)) {}
    if (!ShuttingDown.load())
        vcl::PostMessage(InputWindow.load(), WM_BUFFERREADY, 0, 0);
}

// Extracts the wanted channel of a stereo buffer into its first 2048 samples.
void ExtractChannel(std::array<int16_t, FramesPerBuffer * 2>& buffer, int32_t channel)
{
    // Working forwards in place is sound because the source index is never behind the target:
    // buffer[3] takes buffer[6]. Sample 0 is already in position for channel 1. Channel 0 is mono
    // and needs no change.
    if (channel == 1)
        for (int i = 1; i < FramesPerBuffer; ++i)
            buffer[i] = buffer[2 * i];
    else if (channel == 2)
        for (int i = 0; i < FramesPerBuffer; ++i)
            buffer[i] = buffer[2 * i + 1];
}

// Gives up a device that failed while being set up.
void AbandonDevice(win::HWAVEIN handle)
{
    // The reset makes the device give back what it has queued, since a queued header cannot be
    // unprepared. Set-up may have failed halfway, so only headers marked as prepared are released.
    win::waveInReset(handle);
    for (auto& h : Headers)
        if (h.dwFlags & win::WHDR_PREPARED)
            win::waveInUnprepareHeader(handle, &h, sizeof h);
    win::waveInClose(handle);
    WaveInHandle = nullptr;
    ResetCounters();
}

} // namespace

void ResetSoundInState()
{
    FreeBuffers = 0;
    ProcessIndex = 0;
    RequeueIndex = 0;
    InputBusy = 0;
    ShownFreeBuffers = 99;
    DecodingFromFile = 0;
    DeferredInputDevice = 0;
    InputDeviceDeferred = false;
    DeferredBoxes.clear();
    WaveCaptureFailed = false;
    InputWanted = false;
}

void ShowWhenInputAllows(const std::string& text, const std::string& caption)
{
    if (InputBusy)
        DeferredBoxes.emplace_back(text, caption);
    else
        Error(text, caption);
}

bool ProcessBlockHoldingInput(std::span<const int16_t, FftLength> samples, bool fromFile)
{
    const vcl::TInputHold hold;
    return Block.ProcessInputBlock(samples, fromFile);
}

const char* OpenResultText(win::MMRESULT result)
{
    switch (result) {
    case win::MMSYSERR_BADDEVICEID: return "  Specified device identifier is out of range";
    case win::MMSYSERR_ALLOCATED: return "  Specified resource is already allocated";
    case win::MMSYSERR_NODRIVER: return "  No device driver is present";
    case win::MMSYSERR_NOMEM: return "  Unable to allocate or lock memory";
    case win::WAVERR_BADFORMAT: return "  Attempted to open with an unsupported waveform-audio format\n";
    default: return " Unrecognized ERROR ";
    }
}

int32_t TRxForm::OpenSoundInput(bool reportFailure)
{
    const auto fail = [&](const std::string& text, const std::string& caption) {
        ShowInputNotice(*this, true);
        return reportFailure ? Error(text, caption) : 1;
    };
    ResetCounters();
    win::WAVEFORMATEX format;
    format.wFormatTag = win::WAVE_FORMAT_PCM;
    format.nChannels = Params.InputCardChannel != 0 ? 2 : 1;
    format.nSamplesPerSec = 11025;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<win::WORD>(format.nChannels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    InputWindow = Handle();
    const win::UINT device =
        Params.SoundCardNumber < 0 ? win::WAVE_MAPPER : static_cast<win::UINT>(Params.SoundCardNumber);
    win::HWAVEIN handle = nullptr;
    const win::MMRESULT r = win::waveInOpen(&handle, device, &format, reinterpret_cast<win::DWORD_PTR>(&WaveInCallback),
                                            0, win::CALLBACK_FUNCTION);
    if (r != win::MMSYSERR_NOERROR) {
        WaveInHandle = nullptr;
        if (win::waveInGetNumDevs() < 1)
            return fail("No sound input device", "Error");
        return fail(OpenResultText(r), "Nuvex - Device Open Error");
    }
    WaveInHandle = handle;
    Block.SpectrumPeak.fill(0.0);
    for (int i = 0; i < BufferCount; ++i) {
        auto& h = Headers[i];
        h = win::WAVEHDR{};
        h.lpData = reinterpret_cast<char*>(InputBuffers[i].data());
        h.dwBufferLength = BufferBytes();
        if (win::waveInPrepareHeader(handle, &h, sizeof h) != win::MMSYSERR_NOERROR) {
            AbandonDevice(handle);
            return fail("  Error in Prepare Header! ", "Error");
        }
        if (win::waveInAddBuffer(handle, &h, sizeof h) != win::MMSYSERR_NOERROR) {
            AbandonDevice(handle);
            return fail("  Error in AddBuffer! ", "Error");
        }
        RequeueIndex = Advance(RequeueIndex);
        ++FreeBuffers;
    }
    if (win::waveInStart(handle) != win::MMSYSERR_NOERROR) {
        AbandonDevice(handle);
        return fail("  Error in Start! \n", "Error");
    }
    LastBufferTime = std::chrono::steady_clock::now();
    ShowInputNotice(*this, false);
    return 0;
}

void TRxForm::CloseSoundInput()
{
    if (win::HWAVEIN handle = WaveInHandle) {
        // Cleared first, so that OnInputBufferReady takes the input as closed and gives no more
        // buffers to the device.
        WaveInHandle = nullptr;
        win::waveInStop(handle);
        win::waveInReset(handle);
        const auto deadline = std::chrono::steady_clock::now() + ReturnWait;
        // The reset returns the queued buffers through the callback, which counts FreeBuffers
        // down. The headers are released after it reaches 0, or after two seconds if the device
        // does not answer.
        while (FreeBuffers.load() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto& h : Headers)
            win::waveInUnprepareHeader(handle, &h, sizeof h);
        win::waveInClose(handle);
    }
    ResetCounters();
}

void TRxForm::OnInputBufferReady()
{
    if (InputBusy || ShuttingDown.load() || !WaveInHandle)
        return;
    InputBusy = 1;
    while (Block.PendingBuffers.load() > 0 && WaveInHandle) {
        // Reached from the message pumping of a block in progress, which would refuse this one:
        // the buffer stays, untouched, for the next buffer message.
        if (!DecodingFromFile && Block.Busy())
            break;
        if (FreeBuffers.load() != ShownFreeBuffers) {
            ShownFreeBuffers = FreeBuffers.load();
            StatusBar1->Panels()->Items(FreeBuffersPanel)->SetText("FrB: " + std::to_string(ShownFreeBuffers));
        }
        --Block.PendingBuffers;
        LastBufferTime = std::chrono::steady_clock::now();
        auto& buffer = InputBuffers[ProcessIndex];
        ExtractChannel(buffer, Params.InputCardChannel);
        const std::span<const int16_t, FftLength> block(buffer.data(), FftLength);
        if (!DecodingFromFile)
            ProcessBlockHoldingInput(block, false);
        ReplayHistory.PutBlock(buffer.data());
        if (Params.WaveCaptureOpen && WaveCapture.Write(buffer.data(), FramesPerBuffer) != 0) {
            // Reported and closed once the handler returns; no further block tries the file.
            Params.WaveCaptureOpen = 0;
            WaveCaptureFailed = true;
        }
        ProcessIndex = Advance(ProcessIndex);
        if (ShuttingDown.load() || !WaveInHandle)
            continue;
        ++FreeBuffers;
        auto& h = Headers[RequeueIndex];
        h.lpData = reinterpret_cast<char*>(InputBuffers[RequeueIndex].data());
        h.dwBufferLength = BufferBytes();
        h.dwFlags &= ~win::WHDR_DONE;
        if (win::waveInAddBuffer(WaveInHandle, &h, sizeof h) != win::MMSYSERR_NOERROR) {
            CloseSoundInput();
            Error("  Error in AddBuffer! ", "Error");
            vcl::Application->Terminate();
            break;
        }
        RequeueIndex = Advance(RequeueIndex);
    }
    InputBusy = 0;
    RunDeferredCommands();
}

void TRxForm::RunDeferredCommands()
{
    for (const auto& [text, caption] : std::exchange(DeferredBoxes, {}))
        Error(text, caption);
    if (std::exchange(WaveCaptureFailed, false)) {
        Error("Wave capture file write error!", "File Error");
        CloseWaveCaptureFile1Click(this);
    }
    if (InputDeviceDeferred) {
        InputDeviceDeferred = false;
        SelectInputDevice(DeferredInputDevice);
    }
    if (!DeferredDecodeFile.empty())
        DecodeFromFile(std::exchange(DeferredDecodeFile, {}));
}

void TRxForm::SelectInputDevice(int32_t n)
{
    if (n < 0 || n > 9)
        n = -1;
    if (InputBusy || Block.Busy()) {
        DeferredInputDevice = n;
        InputDeviceDeferred = true;
        return;
    }
    CloseSoundInput();
    Params.SoundCardNumber = n;
    InputWanted = true;
    LastReopenTry = std::chrono::steady_clock::now();
    OpenSoundInput();
    InputWatch->SetEnabled(true);
}

void TRxForm::InputWatchTimer(vcl::TObject*)
{
    if (ShuttingDown.load() || !InputWanted || InputBusy || Block.Busy())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (WaveInHandle) {
        // Buffers wait at the device and none came back: its sound server or the device went away.
        if (FreeBuffers.load() > 0 && Block.PendingBuffers.load() == 0 && now - LastBufferTime > SilenceOfALostInput) {
            CloseSoundInput();
            ShowInputNotice(*this, true);
            LastReopenTry = now;
        }
        return;
    }
    if (now - LastReopenTry < ReopenInterval)
        return;
    LastReopenTry = now;
    OpenSoundInput(false);
}

void TRxForm::SelectOutputDevice(int32_t n)
{
    if (n < 0 || n > 9)
        n = -1;
    CloseSoundOutput();
    // Set between closing and selecting the output, so that the selection finds the new number.
    Params.OutSoundCardNumber = n;
    SelectSoundOutput(Params.SoundFilter);
}

void TRxForm::CloseSoundOutput()
{
    Sound.Close();
}

} // namespace nuvex
