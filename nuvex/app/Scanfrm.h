#pragma once
// The multi-channel window: a scrolling image of the scanner channels' levels on the left and a grid
// on the right with one row per 8 FFT bins, into which each scanner channel writes what it decodes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "nuvex/engine/TFreqScan.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

namespace nuvex {

struct RgbBytes {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const RgbBytes&) const = default;
};

// Hue, saturation and lightness to 8-bit red, green and blue. The hue wraps into 0..1; saturation
// and lightness are clamped to 0..1.
RgbBytes HslToRgb(double hue, double saturation, double lightness);

// The scan image's colour of a level v (0..1) with the scanner's coefficients.
RgbBytes ScanLevelColour(const TFreqScan& scan, double v);

// A channel envelope on the spectrum's 50 dB logarithmic scale, mapped to 0.0001..1.
double ScanImageLevel(double envelope);

inline constexpr int ScanCellTail = 50;  // characters a grid cell keeps
inline constexpr int ScanBandHeight = 3; // image pixel rows per FFT bin
inline constexpr int MinScanImageWidth = 15;

class TScanForm : public vcl::TForm {
public:
    explicit TScanForm(vcl::TComponent* owner);
    ~TScanForm() override;
    std::string ClassName() const override { return "TScanForm"; }

    // Scrolls the grid so that the transmit marker's row is in the middle.
    void FormResize(vcl::TObject* Sender);
    // The window never closes; a close request switches the multi-channel decoder off.
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    void ScanSplitter1CanResize(vcl::TObject* Sender, int& NewSize, bool& Accept);

    // Appends a scanner channel's text to grid row `row`; the cell keeps its last 50 characters.
    // Rows outside the grid are ignored.
    void AppendToRow(int row, std::string_view text);

    // The image as a 24-bit bitmap of the control's size, cleared to the scanner's background.
    void InitImage(TFreqScan& scan);
    // One new image column from the channels' bins and envelopes; the image scrolls with the grid.
    void DrawImage(TFreqScan& scan, std::span<const int32_t, ScanChannelCount> bins,
                   std::span<const double, ScanChannelCount> envelopes);

    vcl::TImage* ScanFftImage;
    vcl::TSplitter* ScanSplitter1;
    vcl::TStringGrid* ScanGrid;

private:
    void ColourImageRows(TFreqScan& scan, std::span<const int32_t, ScanChannelCount> bins,
                         std::span<const double, ScanChannelCount> envelopes);
    void ScrollImage(const TFreqScan& scan);
};

extern TScanForm* ScanForm;
// The multi-channel window exists (it is created on first use and lives until the program ends).
extern int32_t ScanFormCreated;

} // namespace nuvex
