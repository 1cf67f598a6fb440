#include "nuvex/app/SoundOut.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "nuvex/app/SoundIn.h"
#include "nuvex/engine/RxBlock.h"
#include "platform/vcl/Dialogs.h"

namespace nuvex {

namespace {

using namespace win;

constexpr const char* ErrorCaption = "Error";
constexpr const char* OpenErrorCaption = "Nuvex - Output Sound Device Open Error";
constexpr auto PollStep = std::chrono::milliseconds(1);

// Polls `ready` until it holds or `limit` has passed; whether it held.
template <class Ready> bool WaitUntil(Ready ready, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(PollStep);
    }
    return true;
}

// The "off" entry must stay first: FindSoundOutputCode and a failed open both fall back to
// Codes[0]. Code is the lookup key and must be unique, so 1000 and 1001 are two different filters.
const SoundOutputCode Codes[] = {
    {SoundOutputOff, "Sound Output  (Off)", "SoundOff1"},
    {SoundOutputUnfiltered, "Sound Output  (Bypass)", "SoundWithoutFiltering1"},
    {10, "Sound Output  (10Hz)", "N10Hz1"},
    {20, "Sound Output  (20Hz)", "N20Hz1"},
    {30, "Sound Output  (30Hz)", "N30Hz1"},
    {70, "Sound Output  (70Hz)", "N70Hz1"},
    {140, "Sound Output  (140 Hz)", "N140Hz1"},
    {280, "Sound Output  (280 Hz)", "N280Hz1"},
    {600, "Sound Output  (600 Hz)", "N600Hz1"},
    {1000, "Sound Output  (1000 Hz)", "N1000Hz1"},
    {2000, "Sound Output  (2000 Hz)", "N2000Hz1"},
    {3500, "Sound Output  (3000 Hz)", "N3000Hz1"},
    {101, "Sound Output  (100 Hz IIR)", "N100Hz1"},
    {251, "Sound Output  (250 Hz IIR)", "N250Hz1"},
    {1001, "Sound Output  (1000 Hz IIR)", "N1000Hz2"},
};

} // namespace

// ---- SoundOut ------------------------------------------------------------------------------------

SoundOut::SoundOut(const Nuvex_Params& params) : ParamsRec(params) {}

SoundOut::~SoundOut()
{
    Close();
}

std::uint32_t SoundOut::BufferBytes() const
{
    return static_cast<std::uint32_t>(BufferFrames * (Channel == 0 ? 1 : 2) * sizeof(std::int16_t));
}

void SoundOut::ShowMessage(const char* caption) const
{
    vcl::MessageBox(HWND{}, MessageText.data(), caption, vcl::MB_OK);
}

bool SoundOut::AllocateBuffers(std::size_t samples)
{
    for (auto& buffer : Buffers) {
        // Zeroed: a channel setting that stores nothing plays silence, not old memory.
        buffer.reset(new (std::nothrow) std::int16_t[samples]());
        if (!buffer) {
            for (auto& other : Buffers) {
                other.reset();
            }
            return false;
        }
    }
    return true;
}

std::int32_t SoundOut::Open(std::int32_t device)
{
    Close(); // the old device still holds buffers that are about to be replaced
    if (waveOutGetNumDevs() < 1) {
        std::snprintf(MessageText.data(), MessageText.size(), "No sound output device");
        ShowMessage(ErrorCaption);
        return -1;
    }
    Channel = ParamsRec.OutputCardChannel;
    const WORD channels = Channel == 0 ? 1 : 2;
    if (!AllocateBuffers(static_cast<std::size_t>(BufferFrames) * channels)) {
        std::snprintf(MessageText.data(), MessageText.size(), "No memory for output buffers");
        ShowMessage(OpenErrorCaption);
        return -2;
    }

    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = SampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = SampleRate * format.nBlockAlign;
    format.cbSize = 0;
    HWAVEOUT handle = nullptr;
    const MMRESULT opened = waveOutOpen(&handle, device < 0 ? WAVE_MAPPER : static_cast<UINT>(device), &format,
                                        reinterpret_cast<DWORD_PTR>(&SoundOut::WaveOutCallback),
                                        reinterpret_cast<DWORD_PTR>(&FreeCount), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) {
        // Freed before the box: its message loop may run a handler that opens the output again.
        for (auto& buffer : Buffers) {
            buffer.reset();
        }
        std::snprintf(MessageText.data(), MessageText.size(), "%s", OpenResultText(opened));
        ShowMessage(OpenErrorCaption);
        return -3;
    }

    for (std::int32_t i = 0; i < BufferCount; ++i) {
        Headers[i] = WAVEHDR{};
        Headers[i].lpData = reinterpret_cast<char*>(Buffers[i].get());
        Headers[i].dwBufferLength = BufferBytes();
        const MMRESULT prepared = waveOutPrepareHeader(handle, &Headers[i], sizeof(WAVEHDR));
        if (prepared != MMSYSERR_NOERROR) {
            Release(handle);
            std::snprintf(MessageText.data(), MessageText.size(), "Error in Prepare Output Header! (%d)",
                          static_cast<int>(prepared));
            ShowMessage(ErrorCaption);
            return -4;
        }
    }
    Handle = handle;
    Index = 0;
    Frames = 0;
    FreeCount = BufferCount;
    return 0;
}

std::int32_t SoundOut::PutSample(std::int16_t sample)
{
    if (FreeCount.load() < 1) {
        return -1;
    }
    if (Handle == nullptr) {
        return -2;
    }
    std::int16_t* frame = Buffers[Index].get() + static_cast<std::ptrdiff_t>(Frames) * (Channel == 0 ? 1 : 2);
    switch (Channel) {
    case 0: frame[0] = sample; break;
    case 1:
        frame[0] = sample;
        frame[1] = 0;
        break;
    case 2:
        frame[0] = 0;
        frame[1] = sample;
        break;
    default: break; // an unknown channel setting plays the zeroed buffer: silence
    }
    if (++Frames < BufferFrames) {
        return 0;
    }
    Frames = 0;
    WAVEHDR& header = Headers[Index];
    header.lpData = reinterpret_cast<char*>(Buffers[Index].get());
    header.dwBufferLength = BufferBytes();
    const MMRESULT written = waveOutWrite(Handle, &header, sizeof(WAVEHDR));
    if (written != MMSYSERR_NOERROR) {
        // The buffers written before are still queued: only the full close gets them back.
        Close();
        std::snprintf(MessageText.data(), MessageText.size(), "  Error in Out Write! (%d)", static_cast<int>(written));
        ShowMessage(ErrorCaption);
        return -3;
    }
    FreeCount.fetch_sub(1);
    Index = (Index + 1) % BufferCount;
    return 0;
}

void SoundOut::Close()
{
    if (Handle != nullptr) {
        HWAVEOUT device = Handle;
        Handle = nullptr;
        waveOutReset(device);
        // The reset gives every buffer back through the callback before it returns; the bound only
        // keeps a broken device from hanging the program.
        const bool returned = WaitUntil([this] { return FreeCount.load() >= BufferCount; }, CloseWaitLimit);
        if (returned) {
            Release(device);
        } else {
            // The device may still write into these buffers: leave them to it rather than free them.
            for (auto& buffer : Buffers) {
                static_cast<void>(buffer.release());
            }
        }
    }
    Index = 0;
    FreeCount = BufferCount;
    Frames = 0;
    for (auto& buffer : Buffers) {
        buffer.reset();
    }
}

void SoundOut::Release(HWAVEOUT device)
{
    for (WAVEHDR& header : Headers) {
        if ((header.dwFlags & WHDR_PREPARED) != 0) {
            waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
        }
    }
    waveOutClose(device);
    for (auto& buffer : Buffers) {
        buffer.reset();
    }
}

std::int32_t SoundOut::Room() const
{
    // The buffer being filled counts as free, its frames already used.
    return Handle == nullptr ? 0 : std::max(FreeCount.load(), 0) * BufferFrames - Frames;
}

bool SoundOut::WaitForRoom(std::int32_t samples, std::chrono::milliseconds limit) const
{
    return WaitUntil([this, samples] { return Handle == nullptr || Room() >= samples; }, limit);
}

void SoundOut::WaveOutCallback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    if (message == WOM_DONE) {
        reinterpret_cast<std::atomic<std::int32_t>*>(instance)->fetch_add(1);
    }
}

// ---- the sound output codes ---------------------------------------------------------------------

const SoundOutputCode& FindSoundOutputCode(std::int32_t code)
{
    const auto* found =
        std::find_if(std::begin(Codes), std::end(Codes), [code](const SoundOutputCode& c) { return c.Code == code; });
    return found == std::end(Codes) ? Codes[0] : *found;
}

const SoundOutputCode& ChooseSoundOutput(std::int32_t code, SoundOut& output, DspSound& listening, Nuvex_Params& params,
                                         std::int32_t& lastFilteredSoundCode)
{
    params.SoundFilter = SoundOutputOff; // the sample loop stops feeding before the output changes
    output.Close();
    const SoundOutputCode* shown = &FindSoundOutputCode(code);
    if (shown->Code != SoundOutputOff && shown->Code != SoundOutputUnfiltered) {
        listening.SetFilterCode(shown->Code);
    }
    if (shown->Code != SoundOutputOff) {
        if (output.Open(params.OutSoundCardNumber) == 0) {
            for (std::int32_t i = 0; i < SilentLead; ++i) {
                output.PutSample(0);
            }
            params.SoundFilter = shown->Code;
        } else {
            shown = &Codes[0];
        }
    }
    if (params.SoundFilter != SoundOutputUnfiltered) {
        lastFilteredSoundCode = params.SoundFilter;
    }
    return *shown;
}

std::int32_t ToggledSoundCode(std::int32_t soundFilter, std::int32_t lastFilteredSoundCode)
{
    return soundFilter == SoundOutputUnfiltered ? lastFilteredSoundCode : SoundOutputUnfiltered;
}

} // namespace nuvex
