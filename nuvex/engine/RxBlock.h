#pragma once
// Receive block processing: the engine's one entry for a block of 2048 input samples, live or from a
// file. The block's spectrum, its smoothed and peak-hold forms, automatic frequency control,
// automatic go-to-max and the squelch gate come first; then every sample runs through the main
// channel, the listening output and the scanner.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/DspSound.h"
#include "nuvex/engine/EngineHost.h"
#include "nuvex/engine/EngineState.h"
#include "nuvex/engine/Fft.h"
#include "nuvex/engine/NuvexParams.h"
#include "nuvex/engine/TFreqScan.h"

namespace nuvex {

inline constexpr int32_t FirstUsableBin = 32;
inline constexpr int32_t LastUsableBin = 558;
inline constexpr int32_t StepPerBin = 16;

// Every bin that tunes a channel or indexes a spectrum is kept within the usable bins.
constexpr int32_t ClampBin(int32_t bin)
{
    return bin < FirstUsableBin ? FirstUsableBin : bin > LastUsableBin ? LastUsableBin : bin;
}

// A deviation in Hz as whole bins (rounded), 0 for a rate that is not positive.
int32_t HzToBins(int32_t hz, double samplingFreq);

// Sound output selections that bypass the listening filter.
inline constexpr int32_t SoundOutputOff = 0;
inline constexpr int32_t SoundOutputUnfiltered = 9998;

inline constexpr const char* RigUnsupportedMessage = "The RIG command set is not supported! Ask developer ...";
inline constexpr const char* RigErrorCaption = "OmniRig Error";
inline constexpr int RigCommandSetUnsupported = 20;

using SpectrumArray = std::array<double, FftLength>;

class RxBlock {
public:
    // Every part is owned by the application; the block processor only works on them.
    RxBlock(Nuvex_Params& params, MainGlobals& globals, const EngineInputs& inputs, EngineHost& host,
            TCwDecoder& mainChannel, DspSound& listening, TFreqScan& scanner);
    RxBlock(const RxBlock&) = delete;
    RxBlock& operator=(const RxBlock&) = delete;

    // One block, live (fromFile false) or from a file. Returns false, doing nothing, when called while a
    // block is already being processed (from a handler run by the block's own message pumping): those
    // samples are then not processed, and what becomes of them is the caller's choice (Busy() tells
    // beforehand).
    bool ProcessInputBlock(std::span<const int16_t, FftLength> samples, bool fromFile);
    // Moves the main channel to the strongest bin of the peak-hold spectrum; ties keep the current one.
    void GoToMaxButtonClick();
    // One step of automatic frequency control within the local and global deviations.
    void AfcStep();
    // Retunes the rig so that the signal at RxBin lands on TxBin (the spectrum release and go-to-max).
    void RetuneRig();
    // A rig whose command set cannot be used switches rig tuning off, with a message.
    void AnswerRigResult(int result);

    // A block is in progress. Handlers that the block's message pumping may run (device change, file
    // decoding) must test it and refuse, since they would re-queue buffers or start a nested decode.
    bool Busy() const { return BlockBusy != 0; }

    SpectrumArray FftRe{};
    SpectrumArray FftIm{};
    SpectrumArray SpectrumAverage{};        // bins 32..558 maintained
    SpectrumArray SpectrumPeak{};           // bins 32..558 maintained
    int32_t PeakFreeze = 0;                 // blocks during which the peak hold is not raised
    int32_t AfcHold = 0;                    // blocks during which AFC makes no step
    int32_t PeakDrawHold = 0;               // counted down by the spectrum display
    std::atomic<int32_t> PendingBuffers{0}; // filled input buffers not yet processed

private:
    void UpdateSpectrum();
    void FlushTinyFilterStates();
    bool SquelchOpen() const;
    void SampleLoop(std::span<const int16_t, FftLength> samples, bool gateOpen);
    void PutListeningSample(int16_t sample);
    void TuneMainChannel(int32_t bin);

    Nuvex_Params& ParamsRec;
    MainGlobals& Globals;
    const EngineInputs& Inputs;
    EngineHost& Host;
    TCwDecoder& MainChannel;
    DspSound& Listening;
    TFreqScan& Scanner;
    int32_t BlockBusy = 0;
};

} // namespace nuvex
