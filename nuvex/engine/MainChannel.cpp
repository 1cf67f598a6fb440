/*
 * Applies the choices of main filter, burst filter and speed limits to the main channel, and turns
 * its timing estimates into speed texts. The setters reach globals, parameters and host through
 * the TCwDecoder they are given, change the channel, show the result through EngineHost and pass
 * the setting on to the scanner. Speeds are kept as lengths in samples, so the functions here
 * convert between letters per minute and samples in both directions.
 */
#include "nuvex/engine/MainChannel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace nuvex {

namespace {

// Small fixed text builder: the speed display runs inside the sample loop, which must not allocate.
class Text {
public:
    Text& operator<<(std::string_view s)
    {
        // Text that does not fit in the 64 characters is cut off, so Length never passes the end
        // of Buffer.
        const std::size_t n = std::min(s.size(), Buffer.size() - Length);
        std::memcpy(Buffer.data() + Length, s.data(), n);
        Length += n;
        return *this;
    }
    Text& operator<<(int64_t v)
    {
        auto r = std::to_chars(Buffer.data() + Length, Buffer.data() + Buffer.size(), v);
        Length = static_cast<std::size_t>(r.ptr - Buffer.data());
        return *this;
    }
    std::string_view View() const { return {Buffer.data(), Length}; }

private:
    std::array<char, 64> Buffer{};
    std::size_t Length = 0;
};

// "###.0": one decimal, no leading zero before the point.
// As the "###.0" format: one decimal rounded half up, no leading zero before the point.
Text& AppendOneDecimal(Text& t, double v)
{
    // Working in whole tenths lets a carry reach the integer part: 19.985 gives 200 tenths and
    // prints as 20.0, while 0.42 gives 4 and prints as .4. The value must not be negative.
    const int64_t tenths = static_cast<int64_t>(std::floor(v * 10.0 + 0.5));
    if (tenths >= 10)
        t << tenths / 10;
    return t << "." << tenths % 10;
}

constexpr std::array<BurstFilterItem, 13> BurstItems{{
    {5, "N5CPM1", "5 LPM"},
    {10, "N10CPM1", "10 LPM"},
    {25, "N25CPM1", "25 LPM"},
    {50, "N50CPM1", "50 LPM"},
    {100, "N100CPM1", "100 LPM"},
    {200, "N200CPM1", "200 LPM"},
    {300, "N300CPM1", "300 LPM"},
    {500, "N500CPM1", "500 LPM"},
    {1000, "N1000CPM1", "1000 LPM"},
    {1500, "N1500CPM1", "1500 LPM"},
    {2500, "N2500CPM1", "2500 LPM"},
    {3000, "N3000CPM1", "3000 LPM"},
    {5000, "N5000CPM1", "5000 LPM"},
}};

// A lower bound above zero also keeps DotLenForSpeed from dividing by zero.
constexpr int32_t SpeedLimitMin = 5;
constexpr int32_t SpeedLimitMax = 3000;

int32_t DotLenForSpeed(double samplingFreq, int32_t lpm)
{
    // A letter counts as ten dots, so a dot lasts 6 / lpm seconds. At 11025 samples per second,
    // 100 LPM gives 661.5, rounded to 662 samples.
    return std::max<int32_t>(1, static_cast<int32_t>(std::floor(6.0 * samplingFreq / lpm + 0.5)));
}

} // namespace

void SelectMainFilter(TCwDecoder& mainChannel, int32_t code)
{
    const FilterInfo& filter = FilterByCode(code);
    MainGlobals& g = mainChannel.LinkedGlobals();
    EngineHost& host = mainChannel.LinkedHost();
    // The normalised code is stored, not the argument, so an older code such as 3 is kept as 20.
    g.FilterWidth = filter.Code;
    host.SetMenuCaption("MainFilterMenu", filter.MenuCaption);
    host.CheckMenuItem(filter.RadioItem);
    host.SetStatusPanel(0, filter.PanelText);
    mainChannel.AttachFilterTables(filter);
    g.EnvelopePath = filter.Path;
    host.ScanSetFilter(filter.Code);
}

std::span<const BurstFilterItem> BurstFilterItems()
{
    return BurstItems;
}

void SelectBurstFilter(TCwDecoder& mainChannel, int32_t lpm)
{
    EngineHost& host = mainChannel.LinkedHost();
    const int32_t speed = std::max<int32_t>(1, lpm); // no division by a zero or negative speed
    // Rounded division: 200 LPM gives 35100 / 200 = 175 samples. Very high speeds would round to
    // zero, hence the lower bound of 1.
    const int32_t n = std::max<int32_t>(1, (35000 + speed / 2) / speed);
    mainChannel.SetIntegrator(n); // the main role keeps it in CwFilterTreshold
    host.ScanSetIntegrator(n);
    // Reads the integrator length back from the channel, so it must follow SetIntegrator.
    ShowBurstFilterSpeed(mainChannel);
    // The check mark goes by the requested speed, because the shown one may differ after rounding:
    // 3000 LPM gives 12 samples, which reads back as 2917.
    CheckBurstFilterItem(mainChannel, lpm);
}

void CheckBurstFilterItem(TCwDecoder& mainChannel, int32_t lpm)
{
    // A speed without a menu item leaves the check marks as they are.
    for (const BurstFilterItem& item : BurstItems)
        if (item.Lpm == lpm)
            mainChannel.LinkedHost().CheckMenuItem(item.RadioItem);
}

int32_t ShowBurstFilterSpeed(TCwDecoder& mainChannel)
{
    EngineHost& host = mainChannel.LinkedHost();
    const int32_t n = std::max<int32_t>(1, mainChannel.IntegratorLength());
    const int32_t shown = (35000 + n / 2) / n;
    Text caption;
    caption << "Burst Filter (" << shown << " LPM)";
    host.SetMenuCaption("CwFilterMenu", caption.View());
    Text panel;
    panel << "BF: " << shown;
    host.SetStatusPanel(1, panel.View());
    return shown;
}

void ApplySpeedLimits(TCwDecoder& mainChannel, int32_t a, int32_t b)
{
    MainGlobals& g = mainChannel.LinkedGlobals();
    if (g.SpeedLimitsBusy)
        return;
    g.SpeedLimitsBusy = 1;
    Nuvex_Params& p = mainChannel.LinkedMainParams();
    EngineHost& host = mainChannel.LinkedHost();
    // The limits may come in either order: 200 and 2 give 5 and 200.
    const int32_t lower = std::clamp(std::min(a, b), SpeedLimitMin, SpeedLimitMax);
    const int32_t higher = std::clamp(std::max(a, b), SpeedLimitMin, SpeedLimitMax);
    host.SetSpeedLimitControls(lower, higher);
    p.LowerSpeed = lower;
    p.HigherSpeed = higher;
    // The lower speed sets the longest dot and the higher speed the shortest.
    p.MaxDotLen = DotLenForSpeed(p.SamplingFreq, lower);
    p.MinDotLen = DotLenForSpeed(p.SamplingFreq, higher);
    // The limits are stored either way, but the current estimates, the panel and the scanner are
    // touched only while the speed is locked.
    if (p.SpeedLocked) {
        mainChannel.ClampEstimatesToLimits();
        Text panel;
        panel << int64_t{lower} << "-" << int64_t{higher};
        host.SetStatusPanel(4, panel.View());
        host.ScanApplySpeedLimits();
    }
    g.SpeedLimitsBusy = 0;
}

double EstimatedWpm(const TCwDecoder& ch)
{
    // The sum is the length of the word PARIS with its word gap, 50 dots at standard spacing. A
    // dot of 662 samples gives 33100, or about 19.99 WPM at 11025 samples per second.
    const int64_t sum = 10 * int64_t{ch.DotLen()} + 4 * int64_t{ch.DashLen()} + 9 * int64_t{ch.ElementGapLen()} +
                        4 * int64_t{ch.CharGapLen} + ch.WordGapLen;
    return sum > 0 ? 60.0 * ch.LinkedParams().SamplingFreq / static_cast<double>(sum) : 0.0;
}

void RefreshSpeedDisplay(TCwDecoder& mainChannel)
{
    const double wpm = EstimatedWpm(mainChannel);
    EngineHost& host = mainChannel.LinkedHost();
    Text wpmText;
    AppendOneDecimal(wpmText, wpm) << " WPM";
    host.SetStatusPanel(5, wpmText.View());
    Text lpmText;
    // Five letters make a word, so 19.985 WPM shows as 100 LPM.
    lpmText << static_cast<int64_t>(wpm * 5 + 0.5) << " LPM";
    host.SetStatusPanel(4, lpmText.View());
}

} // namespace nuvex
