/*
 * Checks how settings text becomes numbers, how the scan's first bin follows from the transmit
 * marker, and which values a parameter record starts with. The first two are pure functions run
 * through tables of inputs and results. SetParamsDefaults changes an existing record in place, so
 * its test first fills the record with other values, applies the defaults and then reads each
 * listed field back. Three fields belong to the start-up and must come through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "nuvex/engine/NuvexParams.h"

namespace nuvex {
namespace {

TEST(ParseReal, CommaOrPointAndTrailingText)
{
    struct Case {
        const char* Text;
        double Value;
    };
    // Leading blanks and tabs are skipped, comma and point both work as the decimal mark, and
    // reading stops at the first character that does not belong to the number. Text without a
    // number gives 0.0 rather than an error, so a caller cannot tell "Hz" from a real zero by the
    // result.
    for (Case c : {Case{"11025,5", 11025.5}, Case{"", 0.0}, Case{" 11025.0 Hz", 11025.0}, Case{"-3.5e2", -350.0},
                   Case{"+7", 7.0}, Case{"\t42", 42.0}, Case{"Hz", 0.0}, Case{"   ", 0.0}, Case{".5", 0.5}})
        EXPECT_EQ(ParseReal(c.Text), c.Value) << c.Text;
}

TEST(ScanStartBin, DerivedFromTheTxMarker)
{
    struct Case {
        int32_t Tx, Start;
    };
    // The cases fit Tx - 148 kept within 40 to 248: 380 gives 232, 186 gives 38 and is raised to
    // 40, and 400 gives 252 and is lowered to 248. 380 is the one case strictly between the
    // limits.
    for (Case c : {Case{186, 40}, Case{557, 248}, Case{148, 40}, Case{0, 40}, Case{500, 248}, Case{460, 248},
                   Case{400, 248}, Case{380, 232}})
        EXPECT_EQ(ScanStartBinFromTxBin(c.Tx), c.Start) << c.Tx;
}

// Every field of the record with its default, from a record filled with other values first, so a
// default that is not set (or set wrong) shows.
TEST(ParamsDefaults, EveryFieldGetsItsDefault)
{
    // A pointer to member lets the same table both fill the fields and check them. Name is there
    // for the failure message, because the pointer itself says nothing readable.
    struct IntField {
        const char* Name;
        int32_t Nuvex_Params::*Field;
        int32_t Default;
    };
    // Several defaults depend on one another and have to change together. NcoStep is RxBin * 16,
    // so 186 gives 2976. The dot lengths agree with 6 * 11025 / speed: 661.5, kept as 662, at
    // speed 100, and 441 at speed 150, so the lower speed goes with the longer dot. DashLen is
    // three dots, 3 * 662 = 1986.
    const IntField ints[] = {
        {"Charset", &Nuvex_Params::Charset, 0},
        {"EnvelopeHistoryIndex", &Nuvex_Params::EnvelopeHistoryIndex, 0},
        {"RxBin", &Nuvex_Params::RxBin, 186},
        {"AfcBaseBin", &Nuvex_Params::AfcBaseBin, 186},
        {"NcoStep", &Nuvex_Params::NcoStep, 2976},
        {"SpectrumCentreBin", &Nuvex_Params::SpectrumCentreBin, 295},
        {"TxBin", &Nuvex_Params::TxBin, 186},
        {"CharCount", &Nuvex_Params::CharCount, 0},
        {"TextCaptureOpen", &Nuvex_Params::TextCaptureOpen, 0},
        {"WaveCaptureOpen", &Nuvex_Params::WaveCaptureOpen, 0},
        {"SpeedLocked", &Nuvex_Params::SpeedLocked, 0},
        {"LowerSpeed", &Nuvex_Params::LowerSpeed, 100},
        {"HigherSpeed", &Nuvex_Params::HigherSpeed, 150},
        {"MaxDotLen", &Nuvex_Params::MaxDotLen, 662},
        {"MinDotLen", &Nuvex_Params::MinDotLen, 441},
        {"DotLen", &Nuvex_Params::DotLen, 662},
        {"DashLen", &Nuvex_Params::DashLen, 1986},
        {"ShortPauseLen", &Nuvex_Params::ShortPauseLen, 662},
        {"LogarithmicSpectrum", &Nuvex_Params::LogarithmicSpectrum, 1},
        {"LogarithmicOsc", &Nuvex_Params::LogarithmicOsc, 1},
        {"PutTimeMarks", &Nuvex_Params::PutTimeMarks, 0},
        {"UseUTC", &Nuvex_Params::UseUTC, 1},
        {"ExCanal", &Nuvex_Params::ExCanal, 1},
        {"FFTBackground", &Nuvex_Params::FFTBackground, 16777215},
        {"CurrSpectrumColor", &Nuvex_Params::CurrSpectrumColor, 16711680},
        {"PeakSpectrumColor", &Nuvex_Params::PeakSpectrumColor, 32768},
        {"RxMarkColor", &Nuvex_Params::RxMarkColor, 255},
        {"TxMarkColor", &Nuvex_Params::TxMarkColor, 0},
        {"OscBackground", &Nuvex_Params::OscBackground, 16777215},
        {"SignalColor", &Nuvex_Params::SignalColor, 32768},
        {"ThresholdColor", &Nuvex_Params::ThresholdColor, 255},
        {"Zoom", &Nuvex_Params::Zoom, 1},
        {"SoundFilter", &Nuvex_Params::SoundFilter, 0},
        {"CatchWordByOneClick", &Nuvex_Params::CatchWordByOneClick, 0},
        {"ContestMode", &Nuvex_Params::ContestMode, 0},
        {"CopyTransferredData", &Nuvex_Params::CopyTransferredData, 0},
        {"AfcAtClick", &Nuvex_Params::AfcAtClick, 0},
        {"MultiChannelOn", &Nuvex_Params::MultiChannelOn, 0},
        {"SquelchEnabled", &Nuvex_Params::SquelchEnabled, 0},
        {"EnableManualLimit", &Nuvex_Params::EnableManualLimit, 0},
        {"SoundCardNumber", &Nuvex_Params::SoundCardNumber, -1},
        {"OutSoundCardNumber", &Nuvex_Params::OutSoundCardNumber, -1},
        {"InputCardChannel", &Nuvex_Params::InputCardChannel, 0},
        {"OutputCardChannel", &Nuvex_Params::OutputCardChannel, 0},
        {"RigNumber", &Nuvex_Params::RigNumber, 1},
        {"TuneRig", &Nuvex_Params::TuneRig, 0},
        {"LastTuneRig", &Nuvex_Params::LastTuneRig, 2},
        {"UseWheel", &Nuvex_Params::UseWheel, 1},
        {"WheelSpeed", &Nuvex_Params::WheelSpeed, 2},
        {"ReUseThresholdLimit", &Nuvex_Params::ReUseThresholdLimit, 0},
        {"ReUseSpeedLimits", &Nuvex_Params::ReUseSpeedLimits, 0},
    };
    // The type of a pointer to member includes the field's type, so the double and string fields
    // need tables of their own.
    struct RealField {
        const char* Name;
        double Nuvex_Params::*Field;
        double Default;
    };
    const RealField reals[] = {{"Threshold", &Nuvex_Params::Threshold, 0.1},
                               {"MinAutoThreshold", &Nuvex_Params::MinAutoThreshold, 0.001},
                               {"SquelchThreshold", &Nuvex_Params::SquelchThreshold, 0.005},
                               {"SamplingFreq", &Nuvex_Params::SamplingFreq, 11025.0}};
    struct TextField {
        const char* Name;
        std::string Nuvex_Params::*Field;
        const char* Default;
    };
    const TextField texts[] = {{"UserCharsetFile", &Nuvex_Params::UserCharsetFile, ""},
                               {"ExportIniFile", &Nuvex_Params::ExportIniFile, "loginput.ini"},
                               {"ExportIniSection", &Nuvex_Params::ExportIniSection, "QSO"}};

    Nuvex_Params p;
    // 12345, -7.5 and "junk" equal none of the defaults in the tables, so a field that
    // SetParamsDefaults leaves alone fails its comparison.
    for (const IntField& f : ints)
        p.*f.Field = 12345;
    for (const RealField& f : reals)
        p.*f.Field = -7.5;
    for (const TextField& f : texts)
        p.*f.Field = "junk";
    p.DisplayHold = 999;
    // These values are set so that a reset of the three start-up fields would be noticed after the
    // call.
    p.OnTop = 1;
    p.SettingsFileGiven = 1;
    p.SettingsFile = "x.ini";
    SetParamsDefaults(p);
    for (const IntField& f : ints)
        EXPECT_EQ(p.*f.Field, f.Default) << f.Name;
    for (const RealField& f : reals)
        EXPECT_EQ(p.*f.Field, f.Default) << f.Name;
    for (const TextField& f : texts)
        EXPECT_EQ(p.*f.Field, f.Default) << f.Name;
    EXPECT_EQ(p.DisplayHold, 5);
    // The start-up owns these three: the defaults keep what they hold.
    EXPECT_EQ(p.OnTop, 1);
    EXPECT_EQ(p.SettingsFileGiven, 1);
    EXPECT_EQ(p.SettingsFile, "x.ini");
}

} // namespace
} // namespace nuvex
