#pragma once
// Nuvex's main window: spectrum, oscilloscope, receive window and the controls of the main
// decoding channel, with the program's start-up and close.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "nuvex/app/SoundOut.h"
#include "nuvex/app/WaveBuff.h"
#include "nuvex/app/WaveRead.h"
#include "nuvex/app/WaveWrite.h"
#include "nuvex/engine/CharTables.h"
#include "nuvex/engine/CwDecoder.h"
#include "nuvex/engine/DspSound.h"
#include "nuvex/engine/EngineHost.h"
#include "nuvex/engine/EngineState.h"
#include "nuvex/engine/RxBlock.h"
#include "nuvex/engine/TFreqScan.h"
#include "platform/plusmemo/PlusMemo.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Timer.h"

namespace nuvex {

// The status bar's last panel: notices that need no box (a file cut short, the sound input lost).
inline constexpr int NoticePanel = 10;

// Posted by the sound-input callback for every filled buffer.
inline constexpr win::UINT WM_BUFFERREADY = win::WM_APP + 0x1F5;

// What the main window shows for the engine: text, captions, check marks and panels.
class TMainHost : public EngineHost {
public:
    void EmitSymbol(uint32_t code) override;
    void SetMenuCaption(std::string_view item, std::string_view caption) override;
    void CheckMenuItem(std::string_view item) override;
    void SetStatusPanel(int index, std::string_view text) override;
    void SetSpeedLimitControls(int lower, int higher) override;
    void ScanSetFilter(int32_t code) override;
    void ScanSetIntegrator(int32_t length) override;
    void ScanApplySpeedLimits() override;
    void PutSample(int16_t sample) override;
    void DrawSpectrum() override;
    void ProcessMessages() override;
    void ShowMessage(std::string_view text, std::string_view caption) override;
    void ScanEmitSymbol(int channel, int bin, uint32_t code) override;
    void DrawScanImage(std::span<const int32_t, 5> channelBins, std::span<const double, 5> levels) override;
    int TuneToTxFreq(int rig, int mode) override;
    void StartRigTuning(int mode) override;
};

class TRxForm : public vcl::TForm {
public:
    explicit TRxForm(vcl::TComponent* owner);
    ~TRxForm() override;
    std::string ClassName() const override { return "TRxForm"; }

    void Dispatch(win::TMessage& Message) override;

    // Form events.
    void FormCreate(vcl::TObject* Sender);
    void FormActivate(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormDestroy(vcl::TObject* Sender);
    void Timer2Timer(vcl::TObject* Sender);
    void ExitClick(vcl::TObject* Sender);
    void About1Click(vcl::TObject* Sender);
    void DeferredStartup();

    // Receive window and text capture.
    void EmitSymbol(uint32_t code);
    void OpenTextCapture(const std::string& fileName);
    void CloseCaptureFile1Click(vcl::TObject* Sender);
    void ShowCaptureState();

    // Sound input (the buffer road) and the choice of devices.
    // A failure shows its box when reportFailure is set; either way the status bar says the input
    // is missing and the input watch tries again every few seconds.
    int32_t OpenSoundInput(bool reportFailure = true);
    void CloseSoundInput();
    // Notices an input whose device or sound server went away, and reopens a missing input.
    void InputWatchTimer(vcl::TObject* Sender);
    void OnInputBufferReady();
    // What a buffer's processing put off until its handler returned: boxes, a failed wave
    // capture's close, a device change, a file decode.
    void RunDeferredCommands();
    void SelectInputDevice(int32_t n);
    void SelectOutputDevice(int32_t n);
    void CloseSoundOutput();

    // Displays and pointing.
    void Timer1Timer(vcl::TObject* Sender);
    void DrawOscilloscope();
    void DrawSpectrum();
    void DrawFrequencyScale();
    // On the oscilloscope: press and release (pressOrRelease) and dragging set a threshold.
    void PaintBox1MouseDown(int y, bool pressOrRelease);
    // On the spectrum box or the scale strip below it (fromScale).
    void FFTBoxMouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y, bool fromScale);
    void FFTBoxMouseMove(vcl::TShiftState shift, int x, int y, bool fromScale);
    void FFTBoxMouseUp(vcl::TShiftState shift, bool fromScale);
    void FormMouseWheel(int wheelDelta, bool& handled);
    // Moves the receive tone by n mixer steps (16 per bin).
    void ShiftReceiveStep(int32_t n);

    // Commands and keys.
    void FormKeyDown(win::WORD& key, vcl::TShiftState shift);
    void SetZoom(int32_t n);
    void SelectSoundOutput(int32_t code);
    void SpeedLockButtonMouseDown(vcl::TShiftState shift);
    void SpeedLockButtonClick();
    void SendLoggerKey(int32_t code);
    void Contens1Click(vcl::TObject* Sender);
    void Setup11Click(vcl::TObject* Sender);
    void ClearBuffer1Click(vcl::TObject* Sender);
    void OpenCaptureFile1Click(vcl::TObject* Sender);
    void SaveBuffer1Click(vcl::TObject* Sender);
    void OpenButterinNotepadAltN1Click(vcl::TObject* Sender);
    // Switches the multi-channel decoder and its window on or off.
    void MultiChannelDecoder1Click(vcl::TObject* Sender);

    // Wave capture, decoding from a file, replay and save of the last seconds.
    void OpenWaveCaptureFile1Click(vcl::TObject* Sender);
    void CloseWaveCaptureFile1Click(vcl::TObject* Sender);
    void DecodeFromFile1Click(vcl::TObject* Sender);
    void DecodeFromFile(const std::string& fileName);
    void ReplayButtonClick(vcl::TObject* Sender);
    // False when no replay started (nothing recorded, a decode runs, or the file failed).
    bool ReplayLast(int32_t seconds);
    void SaveButtonClick(vcl::TObject* Sender);
    // The saved file's name, empty when nothing was saved.
    std::string SaveLast(int32_t seconds, bool decode);
    bool EnsureDirectory(const std::string& path);

    // Exchange with other programs: logger commands and menu mode arrive through the window
    // procedure that the start-up installs; a release over the receive window picks a word.
    void InstallExternalMessageProc();
    void ExternalMessageProc(win::TMessage& Message);
    void RxMemoMouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    void ClassifyContestWord(const std::string& word);
    void ExportField(const std::string& key, const std::string& text, uint32_t flag);

    // The smallest size at which every control keeps its place (after the heights change).
    void FitConstraints();
    // The burst filter's caption and panel for the current integrator length.
    void ShowBurstFilter();
    // Panel 3: "Auto" or the detector threshold.
    void ShowThreshold();
    // The engine reads the switches from here, never from the controls.
    void UpdateEngineInputs();

    vcl::TMainMenu* MainMenu1;
    vcl::TMenuItem* File1;
    vcl::TMenuItem* OpenCaptureFile1;
    vcl::TMenuItem* CloseCaptureFile1;
    vcl::TMenuItem* OpenWaveCaptureFile1;
    vcl::TMenuItem* CloseWaveCaptureFile1;
    vcl::TMenuItem* DecodeFromFile1;
    vcl::TMenuItem* SoundOutputFilter1;
    vcl::TMenuItem* MultiChannelDecoder1;
    vcl::TMenuItem* Exit;
    vcl::TMenuItem* MainFilterMenu;
    vcl::TMenuItem* CwFilterMenu;
    vcl::TMenuItem* Help1;
    vcl::TMenuItem* About1;

    vcl::TPanel* ToolPanel;
    vcl::TSpeedButton* AutoTresholdButton;
    vcl::TSpeedButton* AfcButton;
    vcl::TSpeedButton* AutoGoToMaxButton;
    vcl::TSpeedButton* GoToMaxButton;
    vcl::TSpeedButton* SpeedLockButton;
    vcl::TSpeedButton* ReplayButton;
    vcl::TSpeedButton* SaveButton;
    vcl::TEdit* AfcEdit;
    vcl::TUpDown* AfcUpDown;
    vcl::TEdit* AfcLimitEdit;
    vcl::TUpDown* AfcLimitUpDown;
    vcl::TEdit* LowSpeedEdit;
    vcl::TUpDown* LowSpeedUpDown;
    vcl::TEdit* HighSpeedEdit;
    vcl::TUpDown* HighSpeedUpDown;
    vcl::TButton* NullButton;

    vcl::TPaintBox* FFTBox;
    vcl::TPanel* ScalePanel;
    vcl::TImage* ScaleImage;
    vcl::TPaintBox* PaintBox1;
    plusmemo::TPlusMemo* RxMemo;
    vcl::TStatusBar* StatusBar1;
    vcl::TPopupMenu* PopupMenu1;
    vcl::TMenuItem* Title1;
    vcl::TSaveDialog* SaveBufferDialog;
    vcl::TOpenDialog* DecodeFromFileDialog;
    vcl::TTimer* Timer1;
    vcl::TTimer* Timer2;
    vcl::TTimer* InputWatch;

    uint32_t LoggerMessage = 0;
    uint32_t KeyerMessage = 0;
    vcl::TWndMethod OldWindowProc;
    vcl::TBitmap* OscBitmap = nullptr;
    vcl::TBitmap* SpectrumBitmap = nullptr;
    // The exchange library's refusals of automation clients' channels: one box, repeats counted.
    vcl::TCountingBox ExchangeInitErrorBox;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateDisplays();
    void CreatePopupMenu();
    void BindDisplayEvents();
    void BindCommands();
    vcl::TSpeedButton* ToolButton(const std::string& name, const std::string& caption, int width);
    vcl::TUpDown* ToolUpDown(const std::string& name, vcl::TEdit*& edit, int min, int max, int width);
    void StopDevices();
    // The key table's three groups: Alt held, Ctrl held without Alt, no modifier.
    void AltKey(win::WORD& key);
    void CtrlKey(win::WORD& key);
    void PlainKey(win::WORD& key);
    bool FunctionKey(win::WORD& key, int32_t base, std::initializer_list<int> swallowed);
    void DecodeOpenFile();
    void WriteTimeMark();
};

extern TRxForm* RxForm;
extern vcl::TForm* About;
extern std::atomic<int32_t> MainFormPending;
extern int32_t StartupPending;
extern int32_t ActivatedOnce;
extern std::atomic<int32_t> ShuttingDown;
extern int32_t IsWin9x;
extern int32_t AboutOpen;
// A Ctrl+press on the speed lock placed the limits; the click that follows keeps the lock on.
extern int32_t SpeedLockPreset;
// DecodeFromFile runs.
extern int32_t DecodeBusy;
// A file decode asked for while an input buffer was being processed; it runs when that ends.
extern std::string DeferredDecodeFile;

// The help page, installed beside the program.
inline constexpr const char* HelpFileName = "nuvex.html";

// A file of this process's private temporary folder; the folder goes at the program's end.
std::string PrivateTempPath(const std::string& name);
void RemovePrivateTempFolder();

// Tick count of the last time mark in the text capture.
extern uint32_t LastTimeMarkTick;
// Hour and date of the last date line; the first time mark always writes one.
struct DateMark {
    int Hour = 99, Day = 99, Month = 99, Year = 1;
    bool operator==(const DateMark&) const = default;
};
extern DateMark LastDateMark;

// The text capture file named on the command line, opened by the start-up.
extern std::string StartupCaptureFile;
extern int32_t StartupCaptureRequested;

// The main window's engine, in the order its parts come to life.
extern TMainHost MainHost;
extern MainGlobals Globals;
extern EngineInputs Inputs;
extern TCwDecoder MainChannel;
extern DspSound Listening;
extern SoundOut Sound;
// The last filtered code of the monitoring output, for switching back from unfiltered.
extern int32_t LastFilteredSoundCode;
extern CharacterTables Tables;
extern TWaveRead WaveReader;
extern TWaveWrite WaveCapture;
extern TWaveBuff ReplayHistory;
extern TFreqScan FreqScan;
extern RxBlock Block;

// Brings this unit's globals back to their values at the program's start, so that one process
// can bring up one window after another (the tests do).
void ResetMainWindowState();
void ResetCommandsState();
void ResetWaveFilesState();
void ResetRxTextState();

} // namespace nuvex
