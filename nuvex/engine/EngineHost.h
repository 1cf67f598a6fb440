#pragma once
// The engine's only way out to the application: symbol output, captions and check marks of the main
// window's menus, status-bar panels, speed-limit controls and the scanner's follow-up of the main
// settings. The application implements it; tests implement it to record what the engine says.
//
// Every operation has an empty default so that adding one never breaks an existing implementation.
// Operations are called on the UI thread, some from inside the per-sample loop: an implementation
// must not call back into the engine's per-sample operations.

#include <cstdint>
#include <span>
#include <string_view>

namespace nuvex {

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // A character (element code 2 and above) or a word space (0) ended by the main channel.
    virtual void EmitSymbol(uint32_t code) { (void)code; }

    // A character or word space ended by scanner channel `channel` (0..4) while tuned to FFT bin `bin`;
    // the application appends the text to that channel's row of the scan grid.
    virtual void ScanEmitSymbol(int channel, int bin, uint32_t code) { (void)channel, (void)bin, (void)code; }

    // Caption of a menu item named like the main window's component ("MainFilterMenu", "CwFilterMenu").
    virtual void SetMenuCaption(std::string_view item, std::string_view caption) { (void)item, (void)caption; }

    // Checks a radio menu item by component name ("FIR140Menu", "N200CPM1"); its group unchecks.
    virtual void CheckMenuItem(std::string_view item) { (void)item; }

    // Text of a panel of the main window's status bar (0 main filter, 1 burst filter, 4 LPM, 5 WPM...).
    virtual void SetStatusPanel(int index, std::string_view text) { (void)index, (void)text; }

    // Positions of the speed-limit up-downs (range 5..3000) and the texts of their edits. The edits'
    // change events may call ApplySpeedLimits again; its busy flag makes that a no-op.
    virtual void SetSpeedLimitControls(int lower, int higher) { (void)lower, (void)higher; }

    // The scanner's five channels follow the main filter, the burst filter and the speed limits.
    virtual void ScanSetFilter(int32_t code) { (void)code; }
    virtual void ScanSetIntegrator(int32_t length) { (void)length; }
    virtual void ScanApplySpeedLimits() {}

    // ---------------------------------------------------------------------------------------------
    // Block processing, listening output and the scanner.

    // Redraw the spectrum after a block (the arrays are the block processor's), then pump the
    // application's message queue once so the window stays responsive.
    virtual void DrawSpectrum() {}
    virtual void ProcessMessages() {}

    // Go-to-max retunes the rig: result of the rig client (20: the rig's command set is unsupported).
    virtual int TuneToTxFreq(int rig, int mode)
    {
        (void)rig, (void)mode;
        return 0;
    }
    // Switches rig tuning to `mode` (0 off).
    virtual void StartRigTuning(int mode) { (void)mode; }
    // The application's message box with an OK button.
    virtual void ShowMessage(std::string_view text, std::string_view caption) { (void)text, (void)caption; }

    // One listening sample to the sound output.
    virtual void PutSample(int16_t sample) { (void)sample; }

    // A new column of the scan image: the five channels' bins (not above 0: free) and envelopes.
    virtual void DrawScanImage(std::span<const int32_t, 5> channelBins, std::span<const double, 5> levels)
    {
        (void)channelBins, (void)levels;
    }
    // ---------------------------------------------------------------------------------------------
};

} // namespace nuvex
