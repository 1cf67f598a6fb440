#pragma once
// The decoder's parameter record: frequencies as FFT bins, thresholds, speed limits and timing
// estimates, colours, devices and switches. One instance serves the whole program; the engine and
// every window read and write its fields directly.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace nuvex {

// The DisplayHold of an open menu or file dialog: 22 input buffers, about 4 s.
inline constexpr int32_t MenuHold = 22;

struct Nuvex_Params {
    int32_t Charset = 0;              // 0 English, 1 Russian, 2 user file, 3 Swedish
    int32_t EnvelopeHistoryIndex = 0; // newest EnvelopeHistory entry, 0..2047
    int32_t RxBin = 0;                // tone of the main channel, FFT bin
    int32_t AfcBaseBin = 0;           // bin AFC stays around
    int32_t NcoStep = 0;              // main mixer phase step per sample, 16 per bin
    int32_t SpectrumCentreBin = 0;
    int32_t TxBin = 0;
    int32_t CharCount = 0; // characters ended by the main channel
    int32_t TextCaptureOpen = 0;
    int32_t WaveCaptureOpen = 0;
    int32_t SpeedLocked = 0;
    int32_t LowerSpeed = 0;    // LPM
    int32_t HigherSpeed = 0;   // LPM
    int32_t MaxDotLen = 0;     // samples, from LowerSpeed
    int32_t MinDotLen = 0;     // samples, from HigherSpeed
    int32_t DotLen = 0;        // main channel's dot estimate, samples
    int32_t DashLen = 0;       // main channel's dash average, samples
    int32_t ShortPauseLen = 0; // main channel's element gap average, samples
    int32_t OnTop = 0;
    int32_t LogarithmicSpectrum = 0;
    int32_t LogarithmicOsc = 0;
    int32_t PutTimeMarks = 0;
    int32_t UseUTC = 0;
    std::atomic<int32_t> DisplayHold{0}; // counted down on the sound-input thread
    int32_t ExCanal = 0;
    int32_t FFTBackground = 0;
    int32_t CurrSpectrumColor = 0;
    int32_t PeakSpectrumColor = 0;
    int32_t RxMarkColor = 0;
    int32_t TxMarkColor = 0;
    int32_t OscBackground = 0;
    int32_t SignalColor = 0;
    int32_t ThresholdColor = 0;
    int32_t Zoom = 0;
    int32_t SoundFilter = 0; // FilterCode of the monitoring output; 0 off, 9998 unfiltered
    int32_t CatchWordByOneClick = 0;
    int32_t ContestMode = 0;
    int32_t CopyTransferredData = 0;
    int32_t AfcAtClick = 0;
    int32_t MultiChannelOn = 0;
    int32_t SquelchEnabled = 0;
    int32_t EnableManualLimit = 0;
    int32_t SoundCardNumber = 0;
    int32_t OutSoundCardNumber = 0;
    int32_t InputCardChannel = 0;
    int32_t OutputCardChannel = 0;
    int32_t RigNumber = 0;
    int32_t TuneRig = 0; // 0 none, 1 RIT, 2 main VFO
    int32_t LastTuneRig = 0;
    int32_t UseWheel = 0;
    int32_t WheelSpeed = 0;
    int32_t SettingsFileGiven = 0;
    int32_t ReUseThresholdLimit = 0;
    int32_t ReUseSpeedLimits = 0;
    double Threshold = 0.0;        // main detector threshold, envelope scale
    double MinAutoThreshold = 0.0; // floor of the automatic threshold
    double SquelchThreshold = 0.0; // on the SpectrumPeak scale
    double SamplingFreq = 0.0;     // Hz
    std::unique_ptr<std::ofstream> TextCaptureFile;
    std::string UserCharsetFile;
    std::string ExportIniFile;
    std::string ExportIniSection;
    std::string SettingsFile;
};

// The one instance of the record.
extern Nuvex_Params Params;
// Brings the record back to its state at the program's start, so that one process can bring up
// one window after another (the tests do).
void ResetParams();

// The built-in defaults of the main window's creation; OnTop, SettingsFileGiven and SettingsFile keep
// what they hold.
void SetParamsDefaults(Nuvex_Params& p);

// First bin of the multi-channel decoder's window, derived from the TX marker.
int32_t ScanStartBinFromTxBin(int32_t txBin);

// Text to number, accepting ',' or '.' as decimal separator; leading blanks skipped, trailing text
// ignored. A text without a number gives 0.0.
double ParseReal(std::string_view text);

} // namespace nuvex
