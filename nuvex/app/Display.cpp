// The spectrum, the frequency scale and the oscilloscope, and what the pointer does on them.
#include "nuvex/app/Display.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>
#include <vector>

#include "nuvex/app/Rig.h"
#include "nuvex/app/Scanfrm.h"
#include "nuvex/app/SoundIn.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Cursors.h"

namespace nuvex {

// Ring index into EnvelopeHistory one past the sample drawn at the trace's right end; it trails
// Params.EnvelopeHistoryIndex and is moved up by DrawOscilloscope.
int32_t OscDisplayIndex = 0;
// Column of FirstUsableBin as of the last DrawSpectrum, negative when the zoomed band starts left
// of the box. The pointer is mapped through it too, so clicks match what is on screen.
int32_t SpectrumOriginX = 0;
// Nonzero forces the scale to be redrawn by the next DrawSpectrum, which clears it.
int32_t ScaleRedrawRequest = 0;
// Column from which the running Alt-drag is measured; -1 means that no pan has begun.
int32_t PanStartX = -1;
int32_t LeftButtonHeld = 0;
int32_t WheelFocusTaken = 0;

namespace {

// The natural logarithm of the amplitude ratio 10^(50/20), that is 2.5 times ln 10.
constexpr double LogSpan = 5.75646; // 50 dB of amplitude over the box's height
constexpr int FrequencyPanel = 2;
constexpr int ThresholdPanel = 3;
// GetFreqs divides steps by 32768 and bins by 2048, so 16 steps span one bin and these limits lie
// at bins 34 and 556.
constexpr int32_t MinNcoStep = 544;
constexpr int32_t MaxNcoStep = 8896;
// Ten notches: a burst of wheel events never makes a step that overflows or leaves the band.
constexpr int MaxWheelDelta = 1200;

// The width, centre and receive bin last put on screen; DrawSpectrum compares against them to skip
// needless scale and status updates.
int32_t LastScaleWidth = 0;
int32_t LastScaleCentre = 0;
int32_t LastShownRxBin = 0;
// These flags turn away a nested call of the same handler. They are plain bools, so they do not
// make the drawing usable from two threads.
bool TimerBusy = false;
bool OscBusy = false;
bool SpectrumBusy = false;
bool MouseUpBusy = false;

// At 1:1 the whole band is shown, whatever an earlier pan left as the centre.
int32_t ShownCentreBin()
{
    return Params.Zoom <= 1 ? (FirstUsableBin + LastUsableBin) / 2 : Params.SpectrumCentreBin;
}

// Puts the centre bin in the middle of the box, in whole multiples of the zoom. Width 600, zoom 2
// and a centre 250 bins above FirstUsableBin give 2 * (150 - 250) = -200, and that bin lands at
// -200 + 500 = 300.
int32_t OriginX(int width)
{
    const int32_t zoom = std::max(1, Params.Zoom);
    return zoom * (width / (2 * zoom) - ShownCentreBin() + FirstUsableBin);
}

int BinX(int32_t bin)
{
    return SpectrumOriginX + (bin - FirstUsableBin) * std::max(1, Params.Zoom);
}

std::string ThresholdText(double t)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

// The points of one trace; grown with the box's width, never per drawing.
std::vector<vcl::TPoint>& TracePoints(std::size_t count)
{
    static std::vector<vcl::TPoint> points;
    if (points.size() < count)
        points.resize(count);
    return points;
}

void SpectrumCurve(vcl::TCanvas* c, const SpectrumArray& spectrum, int w, int h, vcl::TColor colour)
{
    const int32_t zoom = std::max(1, Params.Zoom);
    // With a negative origin, the bins left of the box are skipped: origin -200 at zoom 2 starts
    // 100 bins in, at column 0. The division is exact because OriginX returns a multiple of the
    // zoom.
    int32_t k = SpectrumOriginX > 0 ? FirstUsableBin : FirstUsableBin - SpectrumOriginX / zoom;
    if (k > LastUsableBin)
        return;
    auto& points = TracePoints(LastUsableBin - FirstUsableBin + 1);
    int n = 0;
    for (; k <= LastUsableBin; ++k) {
        const int x = BinX(k);
        points[n++] = {x, LevelToRow(spectrum[k], h, Params.LogarithmicSpectrum)};
        // Tested after the point is stored, so the last point may lie beyond the edge and the line
        // still runs out to the border.
        if (x >= w)
            break;
    }
    c->Pen()->SetColor(colour);
    c->Polyline(points.data(), n);
}

void Marker(vcl::TCanvas* c, int32_t bin, int w, int h, int top, vcl::TColor colour, int width)
{
    const int x = BinX(bin);
    if (x < 0 || x >= w)
        return;
    c->Pen()->SetColor(colour);
    c->Pen()->SetWidth(width);
    c->MoveTo(x, h - 1);
    c->LineTo(x, top);
    // The canvas keeps its pen between calls, so the width goes back to 1 or the lines drawn next
    // would be thick too.
    c->Pen()->SetWidth(1);
}

// The nearest bin under a pointer column of the spectrum (the scale sits one pixel to the right).
int32_t PointerBin(int x, bool fromScale)
{
    const int32_t zoom = std::max(1, Params.Zoom);
    if (fromScale)
        ++x;
    // Adding half the zoom rounds to the nearest bin: at zoom 3 and origin 0, column 4 gives (4 +
    // 1) / 3 = 1 and column 5 gives 2. ClampBin takes care of columns outside the band.
    return ClampBin((x - SpectrumOriginX + zoom / 2) / zoom + FirstUsableBin);
}

// The scan start is derived from the transmit bin, so the two change together; the scan window is
// told only in multi-channel mode and when it exists.
void MoveTxMarker(int32_t bin)
{
    Params.TxBin = bin;
    Globals.ScanStartBin = ScanStartBinFromTxBin(bin);
    if (Params.MultiChannelOn && ScanForm)
        ScanForm->FormResize(nullptr);
}

// Sets the displayed bin, the AFC base and the oscillator step as one; changing one alone would
// let the marker and the received frequency drift apart. ShiftReceiveStep goes the other way, from
// step to bins.
void SetReceiveBin(int32_t bin)
{
    Params.RxBin = Params.AfcBaseBin = bin;
    Params.NcoStep = StepPerBin * bin;
}

} // namespace

void ResetDisplayState()
{
    OscDisplayIndex = 0;
    SpectrumOriginX = 0;
    ScaleRedrawRequest = 0;
    PanStartX = -1;
    LeftButtonHeld = 0;
    WheelFocusTaken = 0;
    LastScaleWidth = 0;
    LastScaleCentre = 0;
    LastShownRxBin = 0;
}

// The bin spacing is SamplingFreq / 2048: at 11025 Hz, bin 186 is 1001.29 Hz and shows as "1001
// Hz".
std::string HzText(int32_t bin)
{
    return std::to_string(static_cast<long long>(std::llround(bin * Params.SamplingFreq / 2048.0))) + " Hz";
}

// Level 1 is row 0 and the last row is height - 1. At height 101, level 0.25 falls on row 75 in
// linear mode, and level 0.1, 20 of the 50 dB down, on row 40 in logarithmic mode.
int LevelToRow(double level, int height, int32_t logarithmic)
{
    const int c = std::max(0, height - 1);
    // The limit is applied while the value is still a double, because a level far above 1 might
    // not fit an int.
    if (!logarithmic)
        return c - static_cast<int>(std::min(std::max(level, 0.0) * c, static_cast<double>(c)));
    // Written as a negation so that NaN lands on the bottom row as well, together with zero and
    // negative levels, whose logarithm is of no use.
    if (!(level >= 1e-10))
        return c;
    const double r = -std::log(level) * c / LogSpan;
    return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(c)));
}

// The inverse of LevelToRow, used to turn a click into a threshold. In logarithmic mode the bottom
// row stands for exp(-5.75646), about 0.0032, so a click there does not give zero.
double RowToLevel(int row, int height, int32_t logarithmic)
{
    const int c = height - 1;
    // A box of one row or less has no scale, and the divisions below would be by zero.
    if (c <= 0)
        return 0.0;
    if (!logarithmic)
        return std::max(0.0, static_cast<double>(c - row) / c);
    const double v = std::exp(-row * LogSpan / c);
    return v > 0.0 ? v : 0.0;
}

void TRxForm::Timer1Timer(vcl::TObject*)
{
    // A tick that arrives during a drawing is dropped, not queued.
    if (TimerBusy)
        return;
    TimerBusy = true;
    DrawOscilloscope();
    TimerBusy = false;
}

void TRxForm::DrawOscilloscope()
{
    // With more than three buffers waiting, live input gets the time instead of the trace;
    // decoding from a file is exempt from that test.
    if (Params.DisplayHold.load() != 0 || (Block.PendingBuffers.load() > 3 && !DecodingFromFile) || OscBusy ||
        !OscBitmap || WindowState() == vcl::wsMinimized)
        return;
    OscBusy = true;
    const int32_t a = IsWin9x ? 11 : 1;
    // The number of samples not yet shown. The mask handles the wrap, so EnvelopeHistorySize must
    // be a power of two: a display index 3 before the end and a history index of 5 give 8.
    const int32_t c = (Params.EnvelopeHistoryIndex - OscDisplayIndex) & (EnvelopeHistorySize - 1);
    if (c >= a) {
        // Scrolls gently while nearly up to date and jumps when far behind. With a = 1, a backlog
        // of 20 advances 1 sample, 40 advances 2, and 100 advances the full 100.
        const int32_t s = c > 64 ? c : a + (c > 35 ? 1 : 0);
        OscDisplayIndex = (OscDisplayIndex + s) & (EnvelopeHistorySize - 1);
        const int w = PaintBox1->Width();
        const int h = PaintBox1->Height();
        OscBitmap->SetSize(w, h);
        auto* cv = OscBitmap->Canvas();
        cv->Brush()->SetColor(Params.OscBackground);
        cv->Pen()->SetColor(Params.OscBackground);
        cv->FillRect(vcl::Rect(0, 0, w, h));
        cv->Pen()->SetColor(Params.SignalColor);
        cv->Pen()->SetWidth(1);
        // The sample for column 0. The trace has w - 1 points, so its last column shows the sample
        // just before OscDisplayIndex.
        const int32_t e = (OscDisplayIndex - w + 1) & (EnvelopeHistorySize - 1);
        const int n = std::max(1, w - 1);
        auto& points = TracePoints(static_cast<std::size_t>(n));
        for (int x = 0; x < n; ++x)
            points[x] = {
                x, LevelToRow(Globals.EnvelopeHistory[(e + x) & (EnvelopeHistorySize - 1)], h, Params.LogarithmicOsc)};
        cv->Polyline(points.data(), n);
        cv->Pen()->SetColor(Params.ThresholdColor);
        auto level = [&](double t) {
            const int y = LevelToRow(t, h, Params.LogarithmicOsc);
            cv->MoveTo(1, y);
            cv->LineTo(w - 1, y);
        };
        level(Params.Threshold);
        // In automatic mode a second line marks the lower limit, the value a click in this box
        // moves when EnableManualLimit is set.
        if (Inputs.AutoThresholdOn)
            level(Params.MinAutoThreshold);
        PaintBox1->Canvas()->CopyRect(vcl::Rect(0, 0, w, h), cv, vcl::Rect(0, 0, w, h));
        PaintBox1->Invalidate();
    }
    OscBusy = false;
}

void TRxForm::DrawSpectrum()
{
    // Nothing is drawn that cannot be seen; the catch-up rules bring both up to date when the
    // window comes back.
    if (Params.DisplayHold.load() != 0 || SpectrumBusy || !SpectrumBitmap || WindowState() == vcl::wsMinimized)
        return;
    SpectrumBusy = true;
    const int w = FFTBox->Width();
    const int h = FFTBox->Height();
    SpectrumBitmap->SetSize(w, h);
    auto* cv = SpectrumBitmap->Canvas();
    cv->Brush()->SetColor(Params.FFTBackground);
    cv->FillRect(vcl::Rect(0, 0, w, h));
    // Must come before the curves and markers, since BinX places them by this origin.
    SpectrumOriginX = OriginX(w);
    // PeakDrawHold counts the drawings that still go without the peak curve. The average is drawn
    // after the peak and so lies over it.
    if (Block.PeakDrawHold > 0)
        --Block.PeakDrawHold;
    else
        SpectrumCurve(cv, Block.SpectrumPeak, w, h, Params.PeakSpectrumColor);
    SpectrumCurve(cv, Block.SpectrumAverage, w, h, Params.CurrSpectrumColor);
    if (Params.RxBin != LastShownRxBin) {
        StatusBar1->Panels()->Items(FrequencyPanel)->SetText(HzText(Params.RxBin));
        LastShownRxBin = Params.RxBin;
    }
    // The markers differ in height: the receive line is full height, the AFC base covers the lower
    // third and the transmit line the lower quarter. For h = 100 they end at rows 0, 66 and 75.
    Marker(cv, Params.RxBin, w, h, 0, Params.RxMarkColor, 1);
    if (Inputs.AfcOn)
        Marker(cv, Params.AfcBaseBin, w, h, 2 * h / 3, Params.RxMarkColor, 1);
    Marker(cv, Params.TxBin, w, h, h - h / 4, Params.TxMarkColor, 3);
    // The same condition lets a Shift-click move the squelch, so the line is visible whenever it
    // can be set.
    if (Params.MultiChannelOn || Params.SquelchEnabled) {
        const int y = LevelToRow(Params.SquelchThreshold, h, Params.LogarithmicSpectrum);
        cv->Pen()->SetColor(Params.RxMarkColor);
        cv->MoveTo(0, y);
        cv->LineTo(w, y);
    }
    FFTBox->Canvas()->CopyRect(vcl::Rect(0, 0, w - 1, h - 1), cv, vcl::Rect(0, 0, w - 1, h - 1));
    FFTBox->Repaint();
    // Zoom is not compared here, so a change of zoom alone reaches the scale only through
    // ScaleRedrawRequest.
    if (ScaleRedrawRequest || w != LastScaleWidth || Params.SpectrumCentreBin != LastScaleCentre) {
        LastScaleWidth = w;
        LastScaleCentre = Params.SpectrumCentreBin;
        ScaleRedrawRequest = 0;
        DrawFrequencyScale();
    }
    std::this_thread::yield();
    SpectrumBusy = false;
}

void TRxForm::DrawFrequencyScale()
{
    const int w = ScalePanel->Width();
    const int h = ScalePanel->Height();
    auto* bmp = ScaleImage->Picture()->Bitmap();
    bmp->SetSize(w, h);
    auto* cv = bmp->Canvas();
    cv->Brush()->SetColor(vcl::clBtnFace);
    cv->FillRect(vcl::Rect(0, 0, w, h));
    cv->Pen()->SetColor(vcl::clBlack);
    cv->Font()->SetName("MS Sans Serif");
    cv->Font()->SetCharset(vcl::DEFAULT_CHARSET);
    cv->Font()->SetColor(vcl::clBlack);
    cv->Font()->SetHeight(-10);
    // A clear brush keeps the labels from painting a background over nearby ticks; it is made
    // solid again at the end for the next fill.
    cv->Brush()->SetStyle(vcl::bsClear);
    const int32_t zoom = std::max(1, Params.Zoom);
    // Taken from the spectrum box's width, not the panel's, so that the ticks line up with the
    // curve above them.
    const int32_t x0 = OriginX(FFTBox->Width());
    for (int f = 100; f <= 3000; f += 100) {
        // The bin stays fractional until after the zoom: at 11025 Hz, 1000 Hz is bin 185.76, and
        // rounding that first would shift the tick by more the higher the zoom.
        const double x = (f * 2048.0 / Params.SamplingFreq - FirstUsableBin) * zoom + x0;
        // The 1 taken off here is what PointerBin adds back for a click on the scale.
        const int d = static_cast<int>(std::lround(x)) - 1;
        if (d >= w)
            break;
        if (d < 0)
            continue;
        const bool thousand = f % 1000 == 0;
        const bool half = f % 500 == 0;
        cv->MoveTo(d, 0);
        cv->LineTo(d, thousand ? 17 : half ? 10 : 5);
        // Labels thin out with the zoom to leave room: thousands at 1:1, steps of 500 at zoom 2
        // and every tick from zoom 3.
        if (thousand || (zoom >= 2 && half) || zoom >= 3)
            cv->TextOut(d + 2, 5, std::to_string(f));
    }
    cv->Brush()->SetStyle(vcl::bsSolid);
    ScaleImage->Invalidate();
}

void TRxForm::PaintBox1MouseDown(int y, bool pressOrRelease)
{
    if (pressOrRelease)
        Params.DisplayHold = 0;
    const double level = RowToLevel(y, PaintBox1->Height(), Params.LogarithmicOsc);
    // In automatic mode Threshold is left alone; a click can only move the lower limit, and only
    // when that is enabled.
    if (Inputs.AutoThresholdOn) {
        if (Params.EnableManualLimit) {
            Params.MinAutoThreshold = level;
            StatusBar1->Panels()->Items(ThresholdPanel)->SetText("Auto");
        }
        return;
    }
    Params.Threshold = level;
    StatusBar1->Panels()->Items(ThresholdPanel)->SetText(ThresholdText(level));
}

void TRxForm::FFTBoxMouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y, bool fromScale)
{
    Params.DisplayHold = 0;
    const bool alt = shift & vcl::ssAlt;
    if (alt) {
        vcl::SetControlCursor(FFTBox, vcl::crSizeWE);
        vcl::SetControlCursor(ScalePanel, vcl::crSizeWE);
        PanStartX = x;
    }
    const int32_t bin = PointerBin(x, fromScale);
    // Ctrl or the right button wins over the other keys, even Alt. Alt without them only begins a
    // pan, Shift sets the squelch, and a plain click tunes the receiver.
    if ((shift & vcl::ssCtrl) || button == vcl::mbRight)
        MoveTxMarker(bin);
    else if (!alt && (shift & vcl::ssShift)) {
        if (Params.MultiChannelOn || Params.SquelchEnabled)
            Params.SquelchThreshold = RowToLevel(y, FFTBox->Height(), Params.LogarithmicSpectrum);
    } else if (!alt)
        SetReceiveBin(bin);
    if (button == vcl::mbLeft)
        LeftButtonHeld = 1;
}

void TRxForm::FFTBoxMouseMove(vcl::TShiftState shift, int x, int y, bool fromScale)
{
    if (Params.UseWheel) {
        // Focus is taken once, not at every move; the handBack handlers clear the flag when the
        // pointer crosses another control.
        if (!WheelFocusTaken) {
            WheelFocusTaken = 1;
            NullButton->SetFocus();
        }
    } else {
        WheelFocusTaken = 0;
    }
    const bool left = shift & vcl::ssLeft;
    LeftButtonHeld = left ? 1 : 0;
    if (shift & vcl::ssAlt) {
        vcl::SetControlCursor(FFTBox, vcl::crSizeWE);
        vcl::SetControlCursor(ScalePanel, vcl::crSizeWE);
        if (!left)
            return;
        // The button was already down when Alt was pressed, so the pan starts from here rather
        // than jumping.
        if (PanStartX < 0) {
            PanStartX = x;
            return;
        }
        const int32_t zoom = std::max(1, Params.Zoom);
        const int32_t d = (x - PanStartX) / zoom;
        const int32_t centre = Params.SpectrumCentreBin - d;
        if (centre > FirstUsableBin && centre < LastUsableBin)
            Params.SpectrumCentreBin = centre;
        // Only the whole bins used are taken off, so slow drags lose nothing: 10 pixels at zoom 4
        // move 2 bins and leave 2 pixels. The start advances even when the centre is at its limit,
        // so dragging back responds at once.
        PanStartX += d * zoom;
        // With three or more buffers waiting, the new centre is stored and left for a later
        // drawing.
        if (Block.PendingBuffers.load() < 3)
            DrawSpectrum();
        return;
    }
    vcl::SetControlCursor(FFTBox, vcl::crDefault);
    vcl::SetControlCursor(ScalePanel, vcl::crDefault);
    const int32_t bin = PointerBin(x, fromScale);
    const bool ctrl = shift & vcl::ssCtrl;
    const bool sh = shift & vcl::ssShift;
    if ((ctrl && left) || (shift & vcl::ssRight)) {
        MoveTxMarker(bin);
        StatusBar1->Panels()->Items(FrequencyPanel)->SetText(HzText(Params.TxBin));
    } else if (left && !sh && !ctrl) {
        SetReceiveBin(bin);
    } else if (left && sh && (Params.MultiChannelOn || Params.SquelchEnabled)) {
        Params.SquelchThreshold = RowToLevel(y, FFTBox->Height(), Params.LogarithmicSpectrum);
    }
}

void TRxForm::FFTBoxMouseUp(vcl::TShiftState shift, bool fromScale)
{
    if (MouseUpBusy)
        return;
    MouseUpBusy = true;
    PanStartX = -1;
    // Read before it is cleared: the shift state of a release no longer includes the button that
    // went up.
    const bool held = LeftButtonHeld != 0;
    LeftButtonHeld = 0;
    // A click on the scale keeps the exact frequency chosen, and a Ctrl-click moved the
    // transmitter, so neither starts the AFC.
    if (Params.AfcAtClick && !fromScale && held && !(shift & vcl::ssCtrl))
        for (int i = 0; i < 6; ++i)
            Block.AfcStep();
    if (Params.TuneRig != 0 && held && !(shift & vcl::ssCtrl))
        Block.RetuneRig();
    // Brings the receive frequency back after a transmit drag has written its own to this panel.
    StatusBar1->Panels()->Items(FrequencyPanel)->SetText(HzText(Params.RxBin));
    MouseUpBusy = false;
}

void TRxForm::FormMouseWheel(int wheelDelta, bool& handled)
{
    handled = true;
    if (!Params.UseWheel)
        return;
    // One notch of 120 at WheelSpeed 1 gives 30, taken as hertz when a rig is tuned and otherwise
    // as oscillator steps, about 10 Hz at 11025 Hz sampling.
    const int32_t n = std::clamp(wheelDelta, -MaxWheelDelta, MaxWheelDelta) * Params.WheelSpeed / 4;
    if (Params.TuneRig != 0) {
        TuneRigByHz(n);
        return;
    }
    ShiftReceiveStep(n);
    Block.AfcHold = 2;
}

void TRxForm::ShiftReceiveStep(int32_t n)
{
    Params.NcoStep = std::clamp(Params.NcoStep + n, MinNcoStep, MaxNcoStep);
    // The 8 is half of a 16-step bin and rounds to the nearest: step 1607 gives bin 100 and 1608
    // gives 101. NcoStep itself keeps the finer value.
    Params.RxBin = Params.AfcBaseBin = (Params.NcoStep + 8) / StepPerBin;
}

void TRxForm::BindDisplayEvents()
{
    Timer1->OnTimer = [this](vcl::TObject* s) { Timer1Timer(s); };
    OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState, int delta, int, int, bool& handled) {
        FormMouseWheel(delta, handled);
    };
    PaintBox1->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int y) {
        PaintBox1MouseDown(y, true);
    };
    // Copies the handler just assigned, so it has to follow that assignment.
    PaintBox1->OnMouseUp = PaintBox1->OnMouseDown;
    // Automatic dragging turns a press into a drag, so the moves arrive through OnDragOver, which
    // sets the level without releasing DisplayHold.
    PaintBox1->SetDragMode(vcl::dmAutomatic);
    PaintBox1->OnDragOver = [this](vcl::TObject*, vcl::TObject*, int, int y, vcl::TDragState, bool& accept) {
        accept = true;
        PaintBox1MouseDown(y, false);
    };
    for (auto [control, scale] : {std::pair<vcl::TControl*, bool>{FFTBox, false}, {ScaleImage, true}}) {
        // A plain copy, because lambdas cannot capture a structured binding before C++20.
        const bool fromScale = scale;
        control->OnMouseDown = [this, fromScale](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
            FFTBoxMouseDown(b, s, x, y, fromScale);
        };
        control->OnMouseMove = [this, fromScale](vcl::TObject*, vcl::TShiftState s, int x, int y) {
            FFTBoxMouseMove(s, x, y, fromScale);
        };
        control->OnMouseUp = [this, fromScale](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState s, int, int) {
            FFTBoxMouseUp(s, fromScale);
        };
    }
    auto handBack = [](vcl::TObject*, vcl::TShiftState, int, int) { WheelFocusTaken = 0; };
    ToolPanel->OnMouseMove = handBack;
    RxMemo->OnMouseMove = handBack;
    StatusBar1->OnMouseMove = handBack;
    PaintBox1->OnMouseMove = handBack;
}

} // namespace nuvex
