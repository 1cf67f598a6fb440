/*
 * Loads the program's settings from an INI-style file into Params, Globals and the form's
 * controls, and writes them back. Loading goes key by key through small readers that replace
 * missing or unusable values, so later code can rely on the ranges. The sampling rate has to be
 * read before the frequencies stored in Hz, because their conversion to spectrum bins divides by
 * it. Saving collects the changes in a SettingsWriter and replaces the file only at the final
 * commit. The two secondary windows read their own sections when they are first created, and a
 * save covers them only after that.
 */
#include "nuvex/app/Settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvex/app/Scanfrm.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/app/setupfrm.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Profile.h"

namespace nuvex {

// The pitch is held here rather than in the font: ReadFont stores it and WriteFont gets it back as
// a separate argument.
int32_t RxFontPitch = 0;
int32_t ScanFontPitch = 0;
// Nonzero once CreateSetupWindow has finished. SaveSettings tests it before it touches SetupForm.
int32_t SetupFormCreated = 0;
// Set when the file asks for charset 2 but its table could not be loaded. WriteMainSection then
// still saves 2, so a temporarily unavailable table does not erase the operator's choice.
int32_t UserCharsetNotLoaded = 0;

namespace {

// Ranges that keep every loaded value usable by the engine and the window.
constexpr int32_t MaxThresholdValue = 100000000; // x 0.0001
constexpr int32_t MaxIntegratorLength = 1000000;
// The lower limit also keeps HzToBin within 32 bits: the largest 32-bit frequency times 2048 /
// 8000 is about 550 million.
constexpr double MinSamplingFreq = 8000.0;
constexpr double MaxSamplingFreq = 200000.0;
constexpr int32_t MaxPosition = 10000;
constexpr int32_t MinWindowSize = 50;
constexpr int32_t MinBoxHeight = 10;
constexpr int32_t MaxBoxHeight = 4000;
constexpr int32_t MaxScanWindowSize = 4000; // the image is as high as the window
constexpr int32_t MaxScanImageWidth = 2000;
// Marks a geometry value that was not supplied or not accepted; the code that applies geometry
// leaves the matching property as it is.
constexpr int32_t Unset = -1;

// The file name is taken from Params at each call, so Params.SettingsFile has to be set before
// anything is loaded.
std::string ReadText(const char* section, const char* key, const char* defaultValue)
{
    return win::GetPrivateProfileString(section, key, defaultValue, Params.SettingsFile);
}

// The leading decimal integer (blanks skipped, optional sign, the rest ignored).
bool LeadingInteger(std::string_view text, int64_t& value)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    // std::from_chars accepts a minus sign but not a plus sign, so a leading plus is removed
    // first.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    // Parsing stops at the first non-digit, so "12abc" gives 12. Text without a number, or a
    // number too big for 64 bits, returns false and leaves value unchanged.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc();
}

// A nonzero number counts as on. A word such as "true" contains no leading number and therefore
// gives the default.
bool ReadSwitch(const char* section, const char* key, bool defaultValue)
{
    return ReadIntSetting(section, key, defaultValue ? 1 : 0) != 0;
}

// A size or position of a window's section: -1 (keep), or a value within its bounds.
int32_t ReadGeometry(const char* key, int32_t min, int32_t max, const char* section = WindowSection)
{
    const int32_t v = ReadIntSetting(section, key, Unset);
    // The condition covers both tests before the ?: applies. An out-of-range size is dropped, not
    // clamped: FFTHeight=5 is below 10, so it becomes Unset and the box keeps its height.
    return v == Unset || (v >= min && v <= max) ? v : Unset;
}

// The spectrum has 2048 bins per sampling rate, and adding 0.5 before floor rounds to the nearest
// one. At 11025 Hz, 1000 Hz gives 185.76 and so bin 186.
int32_t HzToBin(int64_t hz)
{
    return static_cast<int32_t>(std::floor(hz * 2048.0 / Params.SamplingFreq + 0.5));
}

// Inverse of HzToBin. Bin 186 at 11025 Hz becomes 1001 Hz, which reads back as 186. The round trip
// holds at the accepted rates because a bin is at least 3.9 Hz wide, while rounding to whole hertz
// moves the value by at most 0.5 Hz.
int64_t BinToHz(int32_t bin)
{
    return static_cast<int64_t>(std::floor(bin * Params.SamplingFreq / 2048.0 + 0.5));
}

// A bin stored in Hz: 0, a negative value or a bin outside the spectrum leaves the field alone.
bool ReadHzBin(const char* key, int32_t& field)
{
    // The minimum of 0 turns a negative entry into the default 0, so it is treated like a missing
    // key.
    const int32_t hz = ReadIntSetting(MainSection, key, 0, 0);
    if (hz == 0)
        return false;
    const int32_t bin = HzToBin(hz);
    if (bin > FirstUsableBin && bin < LastUsableBin)
        field = bin;
    // True means that a frequency was given, not that it was accepted: a bin outside the limits
    // also ends here, with the field untouched.
    return true;
}

// The default is text in the file's own units of 0.0001, so "1000" means 0.1. A value outside 0 to
// MaxThresholdValue is replaced by that default.
double ReadThreshold(const char* key, const char* defaultValue)
{
    int64_t fallback = 0;
    LeadingInteger(defaultValue, fallback);
    return ReadIntSetting(MainSection, key, static_cast<int32_t>(fallback), 0, MaxThresholdValue) * 0.0001;
}

// The fallback matters beyond this setting, since a zero or non-finite rate would spoil the bin
// conversions that divide by it.
double ReadSamplingFreq()
{
    const double v = ParseReal(ReadText(MainSection, "SamplingFreq", "11025.0"));
    return ValidSamplingFreq(v) ? v : 11025.0;
}

// A value for an up-down: a number outside its range is taken to the nearer end, as the up-down
// itself does; a key without a number gives the default.
int32_t ReadUpDownSetting(const char* key, int32_t defaultValue, int32_t min, int32_t max)
{
    int64_t v = 0;
    if (!LeadingInteger(ReadText(MainSection, key, ""), v))
        return defaultValue;
    // Clamping happens in 64 bits before the cast, so an oversized number goes to the limit
    // instead of wrapping: AFC_Limit=99999999999 gives 3000.
    return static_cast<int32_t>(std::clamp<int64_t>(v, min, max));
}

// Values other than 1, 2 and 3 leave Params.Charset as it was. For 2, Params.UserCharsetFile must
// already be set, and Params.Charset changes only after the table has loaded.
void ApplyCharset(TRxForm& form, int32_t charset)
{
    UserCharsetNotLoaded = 0;
    if (charset == 1 || charset == 3) {
        Params.Charset = charset;
    } else if (charset == 2) {
        // Starting from a failure code makes an exception from the loader take the same path as a
        // refused table.
        int result = UserCharsetUnreadable;
        try {
            result = Tables.LoadUserCharset(Params.UserCharsetFile);
        } catch (const std::exception&) {
            // An unreadable table keeps the current one; loading goes on.
        }
        if (result == UserCharsetLoaded) {
            Params.Charset = 2;
        } else {
            UserCharsetNotLoaded = 1;
            form.StatusBar1->Panels()->Items(NoticePanel)->SetText("User charset file not loaded: English in use");
        }
    }
}

// Order matters here: the sampling rate precedes the Hz-based keys, and the charset's file name
// precedes ApplyCharset. Keep new keys on the right side of the values they depend on.
void ReadMainSection(TRxForm& form)
{
    form.AutoTresholdButton->SetDown(ReadSwitch(MainSection, "AutoThreshold", true));
    Params.OnTop = ReadSwitch(MainSection, OnTopKey, false) ? 1 : 0;
    form.AutoGoToMaxButton->SetDown(ReadSwitch(MainSection, "AutoGoToMax", false));
    form.AfcButton->SetDown(ReadSwitch(MainSection, "AFC", true));
    Params.SamplingFreq = ReadSamplingFreq();
    // The file holds a fifth of the control's position: the default 10 sets 50, and the range 1 to
    // 600 covers 5 to 3000. WriteMainSection divides by 5 again.
    form.AfcUpDown->SetPosition(5 * ReadUpDownSetting("AFC_Deviation", 10, 1, 600));
    form.AfcLimitUpDown->SetPosition(ReadUpDownSetting("AFC_Limit", 300, 5, 3000));
    const int32_t rxBin = ReadIntSetting(MainSection, "RxBin", 186, FirstUsableBin, LastUsableBin);
    // The receive bin, the AFC base bin and the oscillator step are set from one number so that
    // they start in agreement; changing one alone would break that.
    Params.RxBin = Params.AfcBaseBin = rxBin;
    Params.NcoStep = StepPerBin * rxBin;
    ReadHzBin("FFTCenterFreq", Params.SpectrumCentreBin);
    form.SetZoom(ReadIntSetting(MainSection, "Zoom", 1));
    Params.SquelchEnabled = ReadSwitch(MainSection, "SquelchEnabled", false);
    Params.EnableManualLimit = ReadSwitch(MainSection, "EnableManualLimit", false);
    // Without a TxFreq entry the scanner's start bin stays as it is. With one, it is derived from
    // the transmit bin now in force, even if the entry itself was out of range and TxBin did not
    // change.
    if (ReadHzBin("TxFreq", Params.TxBin))
        Globals.ScanStartBin = ScanStartBinFromTxBin(Params.TxBin);
    Params.Threshold = ReadThreshold("Threshold", "1000");
    Params.MinAutoThreshold = ReadThreshold("MinAutoThreshold", "10");
    Params.SquelchThreshold = ReadThreshold("SquelchThreshold", "50");
    Globals.CwFilterTreshold = ReadIntSetting(MainSection, "CwFilterTreshold", 175, 1, MaxIntegratorLength);
    Globals.PhaseResetRequest = 1;
    // The scanner receives the same length that was just stored in Globals; the lower limit of 1
    // rules out a zero length.
    FreqScan.SetIntegrator(Globals.CwFilterTreshold);
    Globals.FilterWidth = ReadIntSetting(MainSection, "FilterWidth", 140);
    Params.SoundFilter = ReadIntSetting(MainSection, "SoundFilter", 0);
    const int32_t charset = ReadIntSetting(MainSection, "Charset", 0);
    Params.UserCharsetFile = ReadText(MainSection, "UserCharsetFile", "");
    Params.ExportIniFile = ReadText(MainSection, "ExportIniFile", "loginput.ini");
    Params.ExportIniSection = ReadText(MainSection, "ExportIniSection", "QSO");
    Params.LogarithmicSpectrum = ReadSwitch(MainSection, "LogarithmicSpectrum", true);
    Params.LogarithmicOsc = ReadSwitch(MainSection, "LogarithmicOsc", true);
    Params.ReUseThresholdLimit = ReadSwitch(MainSection, "ReUseThresholdLimit", false);
    Params.ReUseSpeedLimits = ReadSwitch(MainSection, "ReUseSpeedLimits", false);
    Params.PutTimeMarks = ReadSwitch(MainSection, "PutTimeMarks", false);
    Params.UseUTC = ReadSwitch(MainSection, "UseUTC", true);
    Params.CatchWordByOneClick = ReadSwitch(MainSection, "CatchWordByOneClick", false);
    Params.ContestMode = ReadSwitch(MainSection, "ContestMode", false);
    Params.CopyTransferredData = ReadSwitch(MainSection, "CopyTransferredData", false);
    Params.AfcAtClick = ReadSwitch(MainSection, "AfcAtClick", false);
    Params.ExCanal = ReadIntSetting(MainSection, "ExCanal", 1, 0, 255);
    // For the card and channel numbers the present value is the default, so a missing or invalid
    // key keeps the current selection.
    Params.SoundCardNumber = ReadIntSetting(MainSection, "SoundCardNumber", Params.SoundCardNumber, 0);
    Params.InputCardChannel = ReadIntSetting(MainSection, "InputCardChannel", Params.InputCardChannel, 0, 2);
    Params.OutputCardChannel = ReadIntSetting(MainSection, "OutputCardChannel", Params.OutputCardChannel, 0, 2);
    Params.OutSoundCardNumber = ReadIntSetting(MainSection, "OutSoundCardNumber", Params.OutSoundCardNumber, 0, 9);
    Params.LastTuneRig = ReadIntSetting(MainSection, "LastTuneRig", 2, 1, 2);
    Params.TuneRig = ReadIntSetting(MainSection, "TuneRig", 0, 0, 2);
    Params.RigNumber = ReadIntSetting(MainSection, "RigNumber", 1, 1, 2);
    Params.UseWheel = ReadSwitch(MainSection, "UseWheel", true);
    Params.WheelSpeed = ReadIntSetting(MainSection, "WheelSpeed", 2, -10, 10);
    Params.SpeedLocked = ReadSwitch(MainSection, "SpeedLocked", false);
    const int32_t lower = ReadUpDownSetting("LowerSpeed", 100, 5, 3000);
    const int32_t higher = ReadUpDownSetting("HigherSpeed", 150, 5, 3000);
    // Both limits are read first and handed over together, instead of being stored in Params one
    // at a time.
    ApplySpeedLimits(MainChannel, lower, higher);
    if (Params.SpeedLocked)
        form.SpeedLockButton->SetDown(true);
    // The character table waits for the rest of the main section (its file name comes later).
    ApplyCharset(form, charset);
}

struct Geometry {
    int32_t Left, Top, Height, Width, SpectrumHeight, RxHeight;
};

// Colours go straight into Params, while the geometry is returned unapplied so that ApplyGeometry
// can combine it with the form's present bounds.
Geometry ReadWindowSection()
{
    Geometry g{
        ReadGeometry("Left", -MaxPosition, MaxPosition),       ReadGeometry("Top", -MaxPosition, MaxPosition),
        ReadGeometry("Height", MinWindowSize, MaxPosition),    ReadGeometry("Width", MinWindowSize, MaxPosition),
        ReadGeometry("FFTHeight", MinBoxHeight, MaxBoxHeight), ReadGeometry("RxHeight", MinBoxHeight, MaxBoxHeight)};
    Params.FFTBackground = ReadIntSetting(WindowSection, "FFTBackground", 16777215);
    Params.CurrSpectrumColor = ReadIntSetting(WindowSection, "CurrSpectrumColor", 16711680);
    Params.PeakSpectrumColor = ReadIntSetting(WindowSection, "PeakSpectrumColor", 32768);
    Params.RxMarkColor = ReadIntSetting(WindowSection, "RxMarkColor", 255);
    Params.TxMarkColor = ReadIntSetting(WindowSection, "TxMarkColor", 0);
    Params.OscBackground = ReadIntSetting(WindowSection, "OscBackground", 16777215);
    Params.SignalColor = ReadIntSetting(WindowSection, "SignalColor", 32768);
    Params.ThresholdColor = ReadIntSetting(WindowSection, "ThresholdColor", 255);
    return g;
}

// A saved position from another desktop keeps at least this much of the title bar on a screen.
constexpr int TitleBarVisibleWidth = 200;
constexpr int TitleBarHeight = 30;

// The nearest place for a window of that width whose title bar lies on one of the screens.
vcl::TPoint TitleBarOnScreen(int left, int top, int width)
{
    // A window narrower than 200 pixels cannot show that much, so its whole width is required
    // instead.
    const int visible = std::min(TitleBarVisibleWidth, width);
    vcl::TPoint best{left, top};
    // -1 means that no monitor has been examined yet. If the screen list is empty, the saved place
    // is returned unchanged.
    int64_t bestMove = -1;
    for (int i = 0; i < vcl::Screen->MonitorCount(); ++i) {
        const vcl::TRect a = vcl::Screen->MonitorWorkareaRect(i);
        const int maxLeft = std::max(a.Left, a.Right - visible);
        // The window may hang off either side as long as the visible part remains. For a work area
        // from 0 to 1920 and a width of 800, left may run from -600 to 1720, so a saved 3000
        // becomes 1720. The lower bound cannot exceed maxLeft, which std::clamp requires.
        const int l = std::clamp(left, std::min(maxLeft, a.Left - width + visible), maxLeft);
        // The top edge may not rise above the work area, where the title bar would be out of
        // reach. The inner max keeps the bounds in order on an area lower than a title bar.
        const int t = std::clamp(top, a.Top, std::max(a.Top, a.Bottom - TitleBarHeight));
        // The cost is the horizontal plus the vertical shift, widened to 64 bits before
        // subtracting. A place already on a screen costs 0 and is kept; on a tie the earlier
        // monitor wins.
        const int64_t move = std::llabs(int64_t{l} - left) + std::llabs(int64_t{t} - top);
        if (bestMove < 0 || move < bestMove) {
            bestMove = move;
            best = {l, t};
        }
    }
    return best;
}

// The window's place is decided whole and set at once: a shown window reads its new place back
// only when the window manager has moved it.
void ApplyGeometry(TRxForm& form, const Geometry& g)
{
    auto pick = [](int32_t saved, int current) { return saved != Unset ? saved : current; };
    int left = pick(g.Left, form.Left()), top = pick(g.Top, form.Top());
    const int height = pick(g.Height, form.Height()), width = pick(g.Width, form.Width());
    // The screen check runs only if a position was saved. A saved size alone leaves the window
    // where it is.
    if (g.Left != Unset || g.Top != Unset) {
        const vcl::TPoint p = TitleBarOnScreen(left, top, width);
        left = p.X;
        top = p.Y;
    }
    if (g.Left != Unset || g.Top != Unset || g.Height != Unset || g.Width != Unset)
        form.SetBounds(left, top, width, height);
    if (g.SpectrumHeight != Unset)
        form.FFTBox->SetHeight(g.SpectrumHeight);
    if (g.RxHeight != Unset)
        form.RxMemo->SetHeight(g.RxHeight);
    // Runs last, after the window and both boxes have their new heights, and also when nothing was
    // saved.
    form.FitConstraints();
}

// A font section, each property set as it is read; the result is the control's colour.
vcl::TColor ReadFont(const char* section, vcl::TFont* font, int32_t& pitch)
{
    font->SetName(ReadText(section, "Name", "MS Sans Serif"));
    font->SetCharset(static_cast<vcl::TFontCharset>(ReadIntSetting(section, "Charset", 204, 0, 255)));
    font->SetColor(ReadIntSetting(section, "Color", vcl::clWindowText));
    font->SetHeight(ReadIntSetting(section, "Height", -13, -500, 500));
    pitch = ReadIntSetting(section, "Pitch", 0, 0, 2);
    // In the VCL, Size and Height are two views of one measure, so the one set last decides.
    // Swapping these steps could change the resulting font.
    font->SetSize(ReadIntSetting(section, "Size", 10, 1, 500));
    font->SetStyle(static_cast<vcl::TFontStyles>(ReadIntSetting(section, "Style", 1, 0, 15)));
    return ReadIntSetting(section, "BkgColor", vcl::clWindow);
}

void ReadRxFont(TRxForm& form)
{
    form.RxMemo->SetColor(ReadFont(RxFontSection, form.RxMemo->Font(), RxFontPitch));
}

// The multi-channel window's place and size; the image is never narrower than the splitter allows.
void ReadScanScreen(TScanForm& form)
{
    const int32_t left = ReadGeometry("Left", -MaxPosition, MaxPosition, ScanScreenSection);
    const int32_t top = ReadGeometry("Top", -MaxPosition, MaxPosition, ScanScreenSection);
    const int32_t height = ReadGeometry("Height", MinWindowSize, MaxScanWindowSize, ScanScreenSection);
    const int32_t width = ReadGeometry("Width", MinWindowSize, MaxScanWindowSize, ScanScreenSection);
    if (left != Unset)
        form.SetLeft(left);
    if (top != Unset)
        form.SetTop(top);
    if (height != Unset)
        form.SetHeight(height);
    if (width != Unset)
        form.SetWidth(width);
    const int32_t imageWidth = ReadIntSetting(ScanScreenSection, "WfWidth", Unset);
    // Widths of 10 or less, including a missing key, keep the present image. Larger ones are
    // brought into range: 12 becomes 15 and 5000 becomes 2000.
    if (imageWidth > 10)
        form.ScanFftImage->SetWidth(std::clamp(imageWidth, MinScanImageWidth, MaxScanImageWidth));
}

// ---------------------------------------------------------------------------------------------
// Saving: every key goes into a copy of the file in memory, which replaces the file in one piece.

class SettingsWriter {
public:
    // Reads the present file first, so the updates are made on top of its contents. If reading
    // fails the constructor throws, and no save takes place.
    explicit SettingsWriter(std::string fileName) : FileName(std::move(fileName))
    {
        try {
            Text = win::ReadFileForUpdate(FileName);
        } catch (const win::EProfileError&) {
            Fail();
        }
    }
    void Put(const char* section, const char* key, std::string_view value)
    {
        // A line break or NUL inside a value would damage the line-based file, so the save is
        // abandoned before Commit. The explicit length 3 is needed because the literal contains a
        // NUL that would otherwise end it early.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            Fail();
        Text = win::ProfileUpdate(Text, section, key, value);
    }
    void Put(const char* section, const char* key, int64_t value) { Put(section, key, std::to_string(value)); }
    // Windows profile reads strip one enclosing pair of quotes, so quoting preserves leading and
    // trailing blanks in names.
    void Quoted(const char* section, const char* key, const std::string& value)
    {
        Put(section, key, "\"" + value + "\"");
    }
    // Nothing reaches the disk before this call; a writer destroyed without it, for example by an
    // exception in Put, leaves the file as it was.
    void Commit()
    {
        try {
            win::WriteWholeFileAtomic(FileName, Text);
        } catch (const win::EProfileError&) {
            Fail();
        }
    }

private:
    // Turns read, value and write failures into one exception type, so a caller of SaveSettings
    // has a single kind to handle.
    [[noreturn]] void Fail() { throw vcl::EIniFileException("Unable to write to " + FileName); }
    std::string FileName;
    std::string Text;
};

std::string RealText(double value)
{
    char buf[64];
    // std::to_chars ignores the locale, so the decimal sign is a point on every system. The buffer
    // is not NUL-terminated, hence the string is built up to r.ptr. 11025.0 is written as "11025".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// Thresholds are saved x 10000, truncated; the small allowance keeps a value that was read back
// from the file (28 x 0.0001) from being written one lower.
int64_t ThresholdValue(double t)
{
    return static_cast<int64_t>(std::floor(t * 10000.0 + 1e-6));
}

// Key names and scalings have to match ReadMainSection, because a renamed key would silently load
// as its default.
void WriteMainSection(SettingsWriter& w, TRxForm& form)
{
    const char* s = MainSection;
    w.Put(s, "AutoThreshold", form.AutoTresholdButton->Down() ? 1 : 0);
    w.Put(s, OnTopKey, Params.OnTop);
    w.Put(s, "AutoGoToMax", form.AutoGoToMaxButton->Down() ? 1 : 0);
    w.Put(s, "AFC", form.AfcButton->Down() ? 1 : 0);
    w.Put(s, "SamplingFreq", RealText(Params.SamplingFreq));
    w.Put(s, "AFC_Deviation", form.AfcUpDown->Position() / 5);
    w.Put(s, "AFC_Limit", form.AfcLimitUpDown->Position());
    // With AFC on, RxBin may differ from the base bin, so the base is saved; loading then sets
    // both fields to it.
    w.Put(s, "RxBin", form.AfcButton->Down() ? Params.AfcBaseBin : Params.RxBin);
    w.Put(s, "Threshold", ThresholdValue(Params.Threshold));
    w.Put(s, "MinAutoThreshold", ThresholdValue(Params.MinAutoThreshold));
    w.Put(s, "SquelchThreshold", ThresholdValue(Params.SquelchThreshold));
    w.Put(s, "CwFilterTreshold", Globals.CwFilterTreshold);
    w.Put(s, "FilterWidth", Globals.FilterWidth);
    w.Put(s, "SoundFilter", Params.SoundFilter);
    w.Put(s, "Charset", UserCharsetNotLoaded ? 2 : Params.Charset);
    w.Quoted(s, "UserCharsetFile", Params.UserCharsetFile);
    w.Put(s, "ExportIniFile", Params.ExportIniFile);
    w.Put(s, "ExportIniSection", Params.ExportIniSection);
    // Stored in hertz rather than bins, so the frequency keeps its meaning if the sampling rate is
    // changed before the next load.
    w.Put(s, "TxFreq", BinToHz(Params.TxBin));
    w.Put(s, "FFTCenterFreq", BinToHz(Params.SpectrumCentreBin));
    const std::pair<const char*, int32_t> tail[] = {
        {"Zoom", Params.Zoom},
        {"LogarithmicSpectrum", Params.LogarithmicSpectrum},
        {"LogarithmicOsc", Params.LogarithmicOsc},
        {"ReUseThresholdLimit", Params.ReUseThresholdLimit},
        {"ReUseSpeedLimits", Params.ReUseSpeedLimits},
        {"PutTimeMarks", Params.PutTimeMarks},
        {"UseUTC", Params.UseUTC},
        {"CatchWordByOneClick", Params.CatchWordByOneClick},
        {"ContestMode", Params.ContestMode},
        {"AfcAtClick", Params.AfcAtClick},
        {"CopyTransferredData", Params.CopyTransferredData},
        {"ExCanal", Params.ExCanal},
        {"SoundCardNumber", Params.SoundCardNumber},
        {"InputCardChannel", Params.InputCardChannel},
        {"OutputCardChannel", Params.OutputCardChannel},
        {"OutSoundCardNumber", Params.OutSoundCardNumber},
        {"LastTuneRig", Params.LastTuneRig},
        {"TuneRig", Params.TuneRig},
        {"RigNumber", Params.RigNumber},
        {"UseWheel", Params.UseWheel},
        {"WheelSpeed", Params.WheelSpeed},
        {"SpeedLocked", Params.SpeedLocked},
        {"LowerSpeed", Params.LowerSpeed},
        {"HigherSpeed", Params.HigherSpeed},
        {"DotLen", Params.DotLen},
        {"ShortPauseLen", Params.ShortPauseLen},
        {"SquelchEnabled", Params.SquelchEnabled},
        {"EnableManualLimit", Params.EnableManualLimit},
    };
    for (const auto& [key, value] : tail)
        w.Put(s, key, value);
}

// ReadGeometry judges these values on the next load: a position beyond 10000 either way is written
// here but ignored there.
void WriteWindowSection(SettingsWriter& w, TRxForm& form)
{
    const std::pair<const char*, int32_t> keys[] = {
        {"Left", form.Left()},
        {"Top", form.Top()},
        {"Height", form.Height()},
        {"Width", form.Width()},
        {"FFTHeight", form.FFTBox->Height()},
        {"RxHeight", form.RxMemo->Height()},
        {"FFTBackground", Params.FFTBackground},
        {"CurrSpectrumColor", Params.CurrSpectrumColor},
        {"PeakSpectrumColor", Params.PeakSpectrumColor},
        {"RxMarkColor", Params.RxMarkColor},
        {"TxMarkColor", Params.TxMarkColor},
        {"OscBackground", Params.OscBackground},
        {"SignalColor", Params.SignalColor},
        {"ThresholdColor", Params.ThresholdColor},
    };
    for (const auto& [key, value] : keys)
        w.Put(WindowSection, key, value);
}

// Counterpart of ReadFont. Pitch and background are passed in because the first lives in a global
// and the second belongs to the control.
void WriteFont(SettingsWriter& w, const char* section, vcl::TFont* font, int32_t pitch, vcl::TColor background)
{
    w.Quoted(section, "Name", font->Name());
    w.Put(section, "Charset", font->Charset());
    w.Put(section, "Color", font->Color());
    w.Put(section, "Height", font->Height());
    w.Put(section, "Pitch", pitch);
    w.Put(section, "Size", font->Size());
    w.Put(section, "Style", font->Style());
    w.Put(section, "BkgColor", background);
}

void WriteScanWindow(SettingsWriter& w, TScanForm& form)
{
    const std::pair<const char*, int32_t> keys[] = {
        {"Left", form.Left()},
        {"Top", form.Top()},
        {"Height", form.Height()},
        {"Width", form.Width()},
        {"WfWidth", form.ScanFftImage->Width()},
    };
    for (const auto& [key, value] : keys)
        w.Put(ScanScreenSection, key, value);
    WriteFont(w, ScanFontSection, form.ScanGrid->Font(), ScanFontPitch, form.ScanGrid->Color());
}

// Uses SetupForm without a check, so it may be called only after CreateSetupWindow has completed.
void WriteSetupScreen(SettingsWriter& w)
{
    w.Put(SetupScreenSection, "Left", SetupForm->Left());
    w.Put(SetupScreenSection, "Top", SetupForm->Top());
}

} // namespace

// The created flags are left alone: clearing them would make the next Create call build a second
// window.
void ResetSettingsState()
{
    RxFontPitch = 0;
    UserCharsetNotLoaded = 0;
}

// Both limits are inclusive; NaN and infinity are refused.
bool ValidSamplingFreq(double hz)
{
    return std::isfinite(hz) && hz >= MinSamplingFreq && hz <= MaxSamplingFreq;
}

int32_t ReadIntSetting(const char* section, const char* key, int32_t defaultValue, int32_t min, int32_t max)
{
    int64_t v = 0;
    // An out-of-range number gives the default, unlike ReadUpDownSetting, which clamps it. The
    // comparison is made in 64 bits, so 5000000000 is rejected rather than wrapped. The default
    // itself is not checked, which lets ReadGeometry use Unset.
    if (!LeadingInteger(ReadText(section, key, ""), v) || v < min || v > max)
        return defaultValue;
    return static_cast<int32_t>(v);
}

void LoadSettings(TRxForm& form)
{
    // A text editor's UTF-16 file reads as defaults; the operator is told why, and that Save refuses it.
    if (win::IsUtf16File(Params.SettingsFile))
        form.StatusBar1->Panels()
            ->Items(NoticePanel)
            ->SetText(vcl::ExtractFileName(Params.SettingsFile) +
                      " is UTF-16 text: not read, and Save leaves it alone");
    ReadMainSection(form);
    ApplyGeometry(form, ReadWindowSection());
    ReadRxFont(form);
    // The engine inputs are refreshed once, after the fields and controls have received their
    // loaded values.
    form.UpdateEngineInputs();
}

void SaveSettings(TRxForm& form)
{
    Params.DisplayHold = 0;
    // The file is read at this point, so changes made to it since loading are part of the text
    // being updated.
    SettingsWriter w(Params.SettingsFile);
    WriteMainSection(w, form);
    WriteWindowSection(w, form);
    WriteFont(w, RxFontSection, form.RxMemo->Font(), RxFontPitch, form.RxMemo->Color());
    // If the window was not created in this run, its sections are not touched and the values from
    // an earlier save stay in the file.
    if (ScanFormCreated && ScanForm)
        WriteScanWindow(w, *ScanForm);
    if (SetupFormCreated)
        WriteSetupScreen(w);
    // A failure in a step above throws past this line, so the file is never left with half of the
    // settings updated.
    w.Commit();
}

void CreateScanWindow()
{
    if (ScanFormCreated)
        return;
    vcl::Application->CreateForm(ScanForm);
    // The saved place and size are applied before the font and grid colour; the keys come from two
    // separate sections.
    ReadScanScreen(*ScanForm);
    ScanForm->ScanGrid->SetColor(ReadFont(ScanFontSection, ScanForm->ScanGrid->Font(), ScanFontPitch));
    // Raised last, once the saved state has been applied, so SaveSettings does not take a partly
    // restored window for a finished one.
    ScanFormCreated = 1;
}

// Repeated calls do nothing. Only the position is restored, matching the two keys that
// WriteSetupScreen saves.
void CreateSetupWindow()
{
    if (SetupFormCreated)
        return;
    vcl::Application->CreateForm(SetupForm);
    const int32_t left = ReadGeometry("Left", -MaxPosition, MaxPosition, SetupScreenSection);
    const int32_t top = ReadGeometry("Top", -MaxPosition, MaxPosition, SetupScreenSection);
    if (left != Unset)
        SetupForm->SetLeft(left);
    if (top != Unset)
        SetupForm->SetTop(top);
    SetupFormCreated = 1;
}

} // namespace nuvex
