#pragma once
// The listening output: the received signal, unfiltered or through the listening filter, played on a
// sound card in four buffers of 2048 frames at 11025 Hz.
//
// How the main window uses it (one SoundOut, one DspSound, both built on Params):
//
//   SoundOut Sound(Params);                 // closed until a code other than 0 is chosen
//   int32_t LastFilteredSoundCode = 0;
//
//   SelectSoundOutput(code):                // menu items, Ctrl+F, SelectOutputDevice
//       const SoundOutputCode& shown = ChooseSoundOutput(code, Sound, Listening, Params, LastFilteredSoundCode);
//       SoundOutputFilter1->Caption = shown.Caption;   // "Sound Output  (140 Hz)"
//       check the radio item named shown.RadioItem;    // "N140Hz1"
//       return Params.SoundFilter;
//   ToggleSoundFiltering():  SelectSoundOutput(ToggledSoundCode(Params.SoundFilter, LastFilteredSoundCode));
//   SelectOutputDevice(n):   Sound.Close(); n outside 0..9 becomes -1; Params.OutSoundCardNumber = n;
//                            SelectSoundOutput(Params.SoundFilter);
//   EngineHost::PutSample(s): Sound.PutSample(s);      // the sample loop calls it only while SoundFilter is
//                            not 0, with the sample unfiltered (9998) or filtered, scaled and clamped
//   DecodeFromFile, before each block it paces: waits, serving messages, until Sound.Room() >= 2048,
//                            at most SoundOut::DecodeWaitLimit: room for the whole block, since the
//                            output runs half a buffer out of step with the blocks; a stalled output
//                            drops samples, the decode goes on. (WaitForRoom pumps no messages.)
//   On close (shutdown sequence): Sound.Close();  (the destructor closes too, as a safety net)
//
// Every failure shows its own message box (vcl::MessageBox, OK button); the callers show none.
// A failed open shows the sound input's open-failure texts (OpenResultText). Everything but
// WaveOutCallback runs on the UI thread.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "nuvex/engine/DspSound.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/win/WaveOut.h"

namespace nuvex {

class SoundOut {
public:
    static constexpr std::int32_t BufferCount = 4;
    static constexpr std::int32_t BufferFrames = 2048;
    static constexpr std::int32_t SampleRate = 11025;
    // Close waits this long at most for the device to give its buffers back after the reset.
    static constexpr std::chrono::milliseconds CloseWaitLimit{2000};
    // What a file decode should wait at most for room: about five buffers of playing.
    static constexpr std::chrono::milliseconds DecodeWaitLimit{1000};

    // OutputCardChannel is read at each Open: 0 mono; 1 stereo, signal left; 2 stereo, signal right.
    explicit SoundOut(const Nuvex_Params& params);
    // Closes an output that is still open: the device must not call back into a freed object.
    ~SoundOut();
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;

    // Device number, or -1 for the system's default. 0; -1 no output device in the system; -2 no
    // memory for the buffers; -3 the device would not open; -4 a buffer header would not prepare.
    // Each failure has shown its message and left the output closed. An open output is closed first.
    std::int32_t Open(std::int32_t device);
    // 0 queued; -1 dropped, no buffer free; -2 dropped, output not open; -3 the device refused a full
    // buffer (message shown, output closed; later samples give -2 until the next Open).
    std::int32_t PutSample(std::int16_t sample);
    // Stops and closes; safe when already closed.
    void Close();

    bool IsOpen() const { return Handle != nullptr; }
    // Buffers not queued at the device (4 when idle).
    std::int32_t FreeBuffers() const { return FreeCount.load(); }
    // Samples PutSample can take before the output is full (0 while closed).
    std::int32_t Room() const;
    // Waits until `samples` samples fit or the output is closed, at most `limit`; false when it ran out.
    bool WaitForRoom(std::int32_t samples, std::chrono::milliseconds limit) const;

    // The wave-out callback; `instance` is the address of FreeCount.
    static void WaveOutCallback(win::HWAVEOUT device, win::UINT message, win::DWORD_PTR instance, win::DWORD_PTR param1,
                                win::DWORD_PTR param2);

private:
    void ShowMessage(const char* caption) const;
    bool AllocateBuffers(std::size_t samples);
    // Unprepares the prepared headers, closes the device and frees the buffers.
    void Release(win::HWAVEOUT device);
    std::uint32_t BufferBytes() const;

    std::int32_t Index = 0;  // the buffer being filled
    std::int32_t Frames = 0; // frames already in it
    std::array<std::unique_ptr<std::int16_t[]>, BufferCount> Buffers;
    std::array<win::WAVEHDR, BufferCount> Headers{};
    win::HWAVEOUT Handle = nullptr;
    std::array<char, 256> MessageText{};
    std::atomic<std::int32_t> FreeCount{BufferCount};

    const Nuvex_Params& ParamsRec;
    // The channel layout the buffers were made for: a later change of OutputCardChannel takes effect
    // at the next Open and can never write stereo frames into mono buffers.
    std::int32_t Channel = 0;
};

// Silence that leads every newly chosen output: two and a quarter buffers. Input comes a buffer's
// length at a time and a device through the sound server takes about two buffers at a time, so
// the output sits best halfway between running dry and running full (half a buffer of lead ran dry
// at every block, one and a half at the start, two and a half overflowed once under load).
inline constexpr std::int32_t SilentLead = SoundOut::BufferFrames * 9 / 4;

// A sound output code with what the main window shows for it.
struct SoundOutputCode {
    std::int32_t Code;     // 0 off, 9998 unfiltered, else a listening FilterCode
    const char* Caption;   // of the menu item SoundOutputFilter1
    const char* RadioItem; // the radio item that gets the check mark
};

// The entry of `code` among the fifteen; a code not listed gives the "off" entry.
const SoundOutputCode& FindSoundOutputCode(std::int32_t code);

// Chooses the output for `code`: the output is closed, the listening filter gets the code's table,
// the output opens on params.OutSoundCardNumber and is primed with SilentLead samples of silence, and
// params.SoundFilter becomes the code (0 when the code is unknown or the open failed). A result
// other than 9998 is remembered in `lastFilteredSoundCode`. Returns the entry the menu shows.
const SoundOutputCode& ChooseSoundOutput(std::int32_t code, SoundOut& output, DspSound& listening, Nuvex_Params& params,
                                         std::int32_t& lastFilteredSoundCode);
// The code Ctrl+F switches to: unfiltered, or back from unfiltered to the last filtered code.
std::int32_t ToggledSoundCode(std::int32_t soundFilter, std::int32_t lastFilteredSoundCode);

} // namespace nuvex
