#include "nuvex/engine/NuvexParams.h"

#include <charconv>
#include <new>
#include <string>

namespace nuvex {

Nuvex_Params Params;

void ResetParams()
{
    Params.TextCaptureFile.reset();
    Params.~Nuvex_Params();
    new (&Params) Nuvex_Params();
}

void SetParamsDefaults(Nuvex_Params& p)
{
    p.Charset = 0;
    p.EnvelopeHistoryIndex = 0;
    p.RxBin = p.AfcBaseBin = p.TxBin = 186;
    p.NcoStep = 16 * 186;
    p.SpectrumCentreBin = 295;
    p.CharCount = 0;
    p.TextCaptureOpen = 0;
    p.WaveCaptureOpen = 0;
    p.SpeedLocked = 0;
    p.LowerSpeed = 100;
    p.HigherSpeed = 150;
    p.MaxDotLen = 662;
    p.MinDotLen = 441;
    p.DotLen = 662;
    p.DashLen = 1986;
    p.ShortPauseLen = 662;
    p.LogarithmicSpectrum = 1;
    p.LogarithmicOsc = 1;
    p.PutTimeMarks = 0;
    p.UseUTC = 1;
    p.DisplayHold = 5;
    p.ExCanal = 1;
    p.FFTBackground = 16777215;
    p.CurrSpectrumColor = 16711680;
    p.PeakSpectrumColor = 32768;
    p.RxMarkColor = 255;
    p.TxMarkColor = 0;
    p.OscBackground = 16777215;
    p.SignalColor = 32768;
    p.ThresholdColor = 255;
    p.Zoom = 1;
    p.SoundFilter = 0;
    p.CatchWordByOneClick = 0;
    p.ContestMode = 0;
    p.CopyTransferredData = 0;
    p.AfcAtClick = 0;
    p.MultiChannelOn = 0;
    p.SquelchEnabled = 0;
    p.EnableManualLimit = 0;
    p.SoundCardNumber = -1;
    p.OutSoundCardNumber = -1;
    p.InputCardChannel = 0;
    p.OutputCardChannel = 0;
    p.RigNumber = 1;
    p.TuneRig = 0;
    p.LastTuneRig = 2;
    p.UseWheel = 1;
    p.WheelSpeed = 2;
    p.ReUseThresholdLimit = 0;
    p.ReUseSpeedLimits = 0;
    p.Threshold = 0.1;
    p.MinAutoThreshold = 0.001;
    p.SquelchThreshold = 0.005;
    p.SamplingFreq = 11025.0;
    p.TextCaptureFile.reset();
    p.UserCharsetFile.clear();
    p.ExportIniFile = "loginput.ini";
    p.ExportIniSection = "QSO";
}

int32_t ScanStartBinFromTxBin(int32_t txBin)
{
    int32_t bin = (txBin - 148) / 8 * 8; // C++ division truncates toward zero
    if (bin < 40)
        bin = 40;
    while (bin > 251)
        bin -= 8;
    return bin;
}

double ParseReal(std::string_view text)
{
    if (text.empty())
        return 0.0;
    std::string copy(text);
    for (char& c : copy)
        if (c == ',')
            c = '.';
    // Read like "%lf" but independent of the process locale: blanks and a '+' are skipped by hand.
    std::size_t start = copy.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos)
        return 0.0;
    const char* begin = copy.c_str() + start;
    if (*begin == '+')
        ++begin;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(begin, copy.c_str() + copy.size(), value);
    if (ec != std::errc() || ptr == begin)
        return 0.0;
    return value;
}

} // namespace nuvex
