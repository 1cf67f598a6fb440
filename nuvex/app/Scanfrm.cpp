/*
 * Shows several decoded channels at once: a grid of text, one row for a group of neighbouring
 * bins, beside a scrolling colour picture of the same bins. The scanner's symbols arrive through
 * TMainHost and are appended to the row of their bin; its levels become colours, are gathered in
 * arrays indexed by bin and are drawn as the newest column. Text and picture share
 * Globals.ScanStartBin, and the picture follows the grid's top row, so the two stay side by side.
 * Switching the decoder off hides the window instead of destroying it.
 */
#include "nuvex/app/Scanfrm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nuvex/app/Display.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"

namespace nuvex {

TScanForm* ScanForm = nullptr;
int32_t ScanFormCreated = 0;

namespace {

constexpr int GridRowHeight = 23;
constexpr int GridColWidth = 500;
constexpr int ImageLevelHeight = 10000; // rows of the level scale the image colours from
constexpr int BytesPerPixel = 3;

// One colour channel of the standard HSL conversion, t already moved into 0..1 once.
double HueToChannel(double p, double q, double t)
{
    if (t < 0.0)
        t += 1.0;
    else if (t > 1.0)
        t -= 1.0;
    // The channel rises from p to q in the first sixth of the circle, stays at q up to the half,
    // falls back until two thirds and is p beyond. With p = 0 and q = 1, t = 1/12 gives 0.5.
    if (6.0 * t < 1.0)
        return p + (q - p) * 6.0 * t;
    if (2.0 * t < 1.0)
        return q;
    if (3.0 * t < 2.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

uint8_t ToByte(double value)
{
    return static_cast<uint8_t>(std::min(255.0, std::floor(value * 255.0 + 0.5)));
}

// Into 0..1; values not above 1 and not below 0 stay, as repeated steps of 1 would leave them.
double WrapHue(double h)
{
    if (!std::isfinite(h))
        return 0.0;
    // For example, 1.25 becomes 0.25 and -0.25 becomes 0.75.
    return h < 0.0 || h > 1.0 ? h - std::floor(h) : h;
}

double Unit(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

void PutPixel(uint8_t* row, int x, const RgbBytes& c)
{
    // The 24-bit pixel holds blue first. The column is not checked here, so the caller must keep x
    // within the row.
    row[x * BytesPerPixel + 0] = c.Blue;
    row[x * BytesPerPixel + 1] = c.Green;
    row[x * BytesPerPixel + 2] = c.Red;
}

} // namespace

RgbBytes HslToRgb(double hue, double saturation, double lightness)
{
    const double h = WrapHue(hue), s = Unit(saturation), l = Unit(lightness);
    if (s < 1e-8) {
        const uint8_t grey = ToByte(l);
        return {grey, grey, grey};
    }
    // Hue 0, saturation 1 and lightness 0.5 give q = 1 and p = 0, and so pure red: a third of the
    // circle is added for red and taken away for blue.
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    return {ToByte(HueToChannel(p, q, h + 1.0 / 3.0)), ToByte(HueToChannel(p, q, h)),
            ToByte(HueToChannel(p, q, h - 1.0 / 3.0))};
}

RgbBytes ScanLevelColour(const TFreqScan& scan, double v)
{
    return HslToRgb(scan.HueBase + scan.HueSlope * v, scan.SaturationBase + scan.SaturationSlope * v,
                    scan.LightnessBase + scan.LightnessSlope * v);
}

double ScanImageLevel(double envelope)
{
    // A smaller row means a higher level: row 2500 of 10000 gives 0.75.
    return (ImageLevelHeight - LevelToRow(envelope, ImageLevelHeight, 1)) * 0.0001;
}

// ---------------------------------------------------------------------------------------------
// The window.

TScanForm::TScanForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    SetName("ScanForm");
    SetCaption("Multi-Channel Decoder");
    SetBounds(0, 0, 610, 480);

    ScanFftImage = new vcl::TImage(this);
    ScanFftImage->SetName("ScanFftImage");
    ScanFftImage->SetParent(this);
    ScanFftImage->SetAlign(vcl::alLeft);
    ScanFftImage->SetWidth(90);

    ScanSplitter1 = new vcl::TSplitter(this);
    ScanSplitter1->SetName("ScanSplitter1");
    ScanSplitter1->SetParent(this);
    ScanSplitter1->SetAlign(vcl::alLeft);
    ScanSplitter1->SetMinSize(10);
    ScanSplitter1->OnCanResize = [this](vcl::TObject* s, int& size, bool& accept) {
        ScanSplitter1CanResize(s, size, accept);
    };

    ScanGrid = new vcl::TStringGrid(this);
    ScanGrid->SetName("ScanGrid");
    ScanGrid->SetParent(this);
    ScanGrid->SetAlign(vcl::alClient);
    ScanGrid->SetFixedRows(0);
    ScanGrid->SetFixedCols(0);
    ScanGrid->SetColCount(1);
    ScanGrid->SetRowCount(ScanGridRowCount);
    ScanGrid->SetDefaultRowHeight(GridRowHeight);
    ScanGrid->SetDefaultColWidth(GridColWidth);
    ScanGrid->SetOptions(vcl::goVertLine | vcl::goHorzLine | vcl::goEditing);
    ScanGrid->SetScrollBars(vcl::ssNone);
    ScanGrid->Font()->SetName("Arial");
    ScanGrid->Font()->SetHeight(-12);

    OnResize = [this](vcl::TObject* s) { FormResize(s); };
    OnCloseQuery = [this](vcl::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    // Set last, so that whoever finds ScanForm set also finds the grid and the image in place.
    ScanForm = this;
}

TScanForm::~TScanForm()
{
    if (ScanForm == this) {
        ScanForm = nullptr;
        ScanFormCreated = 0;
    }
}

void TScanForm::FormResize(vcl::TObject*)
{
    const int32_t txRow = (Params.TxBin - Globals.ScanStartBin) / ScanGridBinsPerRow;
    // Puts the transmit row in the middle: row 50 with 20 visible rows gives top row 40, and a row
    // near the start gives 0.
    ScanGrid->SetTopRow(std::max(0, txRow - ScanGrid->VisibleRowCount() / 2));
}

void TScanForm::FormCloseQuery(vcl::TObject*, bool& CanClose)
{
    // The close is always refused; the click handler hides the window and keeps the check mark and
    // MultiChannelOn in step. It is a toggle, so with the decoder already off it must not be
    // called, or it would switch it on.
    CanClose = false;
    if (Params.MultiChannelOn && RxForm)
        RxForm->MultiChannelDecoder1Click(this);
}

void TScanForm::ScanSplitter1CanResize(vcl::TObject*, int& NewSize, bool& Accept)
{
    Accept = NewSize >= MinScanImageWidth;
}

void TScanForm::AppendToRow(int row, std::string_view text)
{
    if (row < 0 || row >= ScanGrid->RowCount())
        return;
    std::string cell = ScanGrid->Cells(0, row);
    cell.append(text);
    // Keeps the newest bytes and drops the oldest from the front, so that a cell cannot grow
    // without limit.
    if (cell.size() > ScanCellTail)
        cell.erase(0, cell.size() - ScanCellTail);
    ScanGrid->SetCells(0, row, cell);
}

// ---------------------------------------------------------------------------------------------
// The scan image.

void TScanForm::InitImage(TFreqScan& scan)
{
    vcl::TBitmap* bitmap = ScanFftImage->Picture()->Bitmap();
    bitmap->SetPixelFormat(vcl::pf24bit);
    bitmap->SetSize(scan.ImageWidth, scan.ImageHeight);
    // The colour of level 0, as in ColourImageRows, so that a new picture matches the bins that
    // show no channel.
    const RgbBytes background = HslToRgb(scan.HueBase, scan.SaturationBase, scan.LightnessBase);
    if (uint8_t* first = bitmap->ScanLine(0)) {
        for (int x = 0; x < bitmap->Width(); ++x)
            PutPixel(first, x, background);
        for (int y = 1; y < bitmap->Height(); ++y)
            std::memcpy(bitmap->ScanLine(y), first, static_cast<std::size_t>(bitmap->Width()) * BytesPerPixel);
    }
    bitmap->Modified();
}

void TScanForm::DrawImage(TFreqScan& scan, std::span<const int32_t, ScanChannelCount> bins,
                          std::span<const double, ScanChannelCount> envelopes)
{
    // A changed control size starts the picture afresh, so the columns drawn so far are lost.
    if (ScanFftImage->Width() != scan.ImageWidth || ScanFftImage->Height() != scan.ImageHeight) {
        scan.ImageWidth = ScanFftImage->Width();
        scan.ImageHeight = ScanFftImage->Height();
        InitImage(scan);
    }
    ColourImageRows(scan, bins, envelopes);
    ScrollImage(scan);
    ScanFftImage->Picture()->Bitmap()->Modified();
}

void TScanForm::ColourImageRows(TFreqScan& scan, std::span<const int32_t, ScanChannelCount> bins,
                                std::span<const double, ScanChannelCount> envelopes)
{
    const RgbBytes background = ScanLevelColour(scan, 0.0);
    // The arrays are filled with the background first, so that a bin which a channel has left does
    // not keep its colour.
    scan.ImageRowRed.fill(background.Red);
    scan.ImageRowGreen.fill(background.Green);
    scan.ImageRowBlue.fill(background.Blue);
    for (int k = 0; k < ScanChannelCount; ++k) {
        const int32_t b = bins[k];
        // Guards the array index and skips the two edge bins themselves. When two channels share a
        // bin, the later one wins.
        if (b <= FirstUsableBin || b >= LastUsableBin)
            continue;
        const RgbBytes c = ScanLevelColour(scan, ScanImageLevel(envelopes[k]));
        scan.ImageRowRed[b] = c.Red;
        scan.ImageRowGreen[b] = c.Green;
        scan.ImageRowBlue[b] = c.Blue;
    }
}

// Each bin is a band of three pixel rows, so that eight bins (24 pixels) match a grid row of 23
// pixels and its line, and the image scrolls with the grid. The bands move one pixel left and the
// newest column is written at the right edge.
void TScanForm::ScrollImage(const TFreqScan& scan)
{
    vcl::TBitmap* bitmap = ScanFftImage->Picture()->Bitmap();
    const int w = bitmap->Width(), h = bitmap->Height();
    if (w < 1)
        return;
    const std::size_t shifted = static_cast<std::size_t>(w - 1) * BytesPerPixel;
    int32_t b = ScanGrid->TopRow() * ScanGridBinsPerRow + Globals.ScanStartBin;
    // Stopping at h - 2 draws whole bands only: with bands of 3 and h = 100 the last one starts at
    // 96 and row 99 stays untouched. The bin counts on even when its band is skipped.
    for (int y = 0; y < h - 2; y += ScanBandHeight, ++b) {
        if (b < FirstUsableBin)
            continue;
        if (b > LastUsableBin)
            break;
        uint8_t* top = bitmap->ScanLine(y);
        // Source and destination overlap, hence memmove; a width of 90 moves 89 pixels, 267 bytes.
        std::memmove(top, top + BytesPerPixel, shifted);
        PutPixel(top, w - 1, {scan.ImageRowRed[b], scan.ImageRowGreen[b], scan.ImageRowBlue[b]});
        for (int r = 1; r < ScanBandHeight; ++r)
            std::memcpy(bitmap->ScanLine(y + r), top, static_cast<std::size_t>(w) * BytesPerPixel);
    }
}

// ---------------------------------------------------------------------------------------------
// The main window's switch.

void TRxForm::MultiChannelDecoder1Click(vcl::TObject*)
{
    Params.MultiChannelOn = Params.MultiChannelOn ? 0 : 1;
    MultiChannelDecoder1->SetChecked(Params.MultiChannelOn != 0);
    // The main window leaves stay-on-top for a moment so that the scan window can come to the front.
    SetFormStyle(vcl::fsNormal);
    if (Params.MultiChannelOn) {
        FreqScan.Start();
        CreateScanWindow();
        ScanForm->Show();
        // Called directly, so that the transmit row is centred even if showing the window brings
        // no resize event.
        ScanForm->FormResize(nullptr);
    } else if (ScanFormCreated) {
        ScanForm->Hide();
    }
    if (Params.OnTop)
        SetFormStyle(vcl::fsStayOnTop);
}

// ---------------------------------------------------------------------------------------------
// The engine's scanner output.

void TMainHost::ScanEmitSymbol(int, int bin, uint32_t code)
{
    // Symbols that come before the window exists are dropped, while a hidden window would still
    // take them.
    if (ScanForm)
        ScanForm->AppendToRow(ScanGridRow(bin, Globals.ScanStartBin), Tables.CodeToText(code, Params.Charset));
}

// The fixed extents must equal ScanChannelCount, or the call to DrawImage does not compile.
void TMainHost::DrawScanImage(std::span<const int32_t, 5> channelBins, std::span<const double, 5> levels)
{
    if (ScanForm)
        ScanForm->DrawImage(FreqScan, channelBins, levels);
}

} // namespace nuvex
