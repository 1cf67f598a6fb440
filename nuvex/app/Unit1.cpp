/*
 * Builds the main window, owns the engine objects behind it and carries the program from start-up
 * to close. Start-up has two steps: the constructor creates the controls and hooks the events,
 * then the first activation enables Timer2, whose tick runs DeferredStartup once MainFormPending
 * is 0. The engine's calls arrive at TMainHost, which passes them to the form, the scanner or the
 * sound output; in the other direction UpdateEngineInputs copies the switches into Inputs.
 * FormClose, ExitClick and FormDestroy share the ShuttingDown flag and end in StopDevices.
 */
#include "nuvex/app/Unit1.h"

#include <algorithm>
#include <charconv>

#include "nuvex/app/Automation.h"
#include "nuvex/app/CommandLine.h"
#include "nuvex/app/Rig.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/SoundIn.h"
#include "nuvex/app/Unit3.h"
#include "nuvex/engine/FilterCatalogue.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/NuvexParams.h"
#include "nuvex/engine/SineTable.h"
#include "platform/com/Broadcast.h"
#include "platform/pelmorex/Pelmorex.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Profile.h"
#include "platform/win/System.h"

namespace nuvex {

TRxForm* RxForm = nullptr;
vcl::TForm* About = nullptr;
// While this is nonzero the Timer2 ticks do nothing, so the deferred start-up waits until it is
// set to 0.
std::atomic<int32_t> MainFormPending{1};
int32_t StartupPending = 1;
int32_t ActivatedOnce = 0;
std::atomic<int32_t> ShuttingDown{0};
int32_t IsWin9x = 0;
int32_t AboutOpen = 0;
std::string StartupCaptureFile;
int32_t StartupCaptureRequested = 0;

// Constructed in this order and destroyed in reverse: the main channel (its decimators and filters),
// the listening filter, the file classes, the scanner, and the block processor that works on them.
TMainHost MainHost;
MainGlobals Globals;
EngineInputs Inputs;
TCwDecoder MainChannel(Params, Globals, Inputs, MainHost);
DspSound Listening(Params);
SoundOut Sound(Params);
int32_t LastFilteredSoundCode = 0;
CharacterTables Tables;
TWaveRead WaveReader;
TWaveWrite WaveCapture;
TWaveBuff ReplayHistory;
TFreqScan FreqScan(Params, Inputs, Globals, MainHost);
RxBlock Block(Params, Globals, Inputs, MainHost, MainChannel, Listening, FreqScan);

namespace {

constexpr int StatusPanelCount = 11;
// The first ten add up to 564, just under the form's starting width of 579; the last leaves room
// for long notices in a wider window.
constexpr int StatusPanelWidths[StatusPanelCount] = {74, 58, 60, 48, 62, 74, 40, 40, 48, 60, 400};
constexpr int OnTopPanel = 8;
constexpr int ThresholdPanel = 3;
constexpr int UpDownWidth = 16;
constexpr int MinOscilloscopeHeight = 30;
constexpr int UpDownEditWidth = 53; // the edit and its arrows

// Gives null when there is no form, no component of that name, or one of another type, so callers
// test the result and let an unknown name pass without effect.
template <class T> T* FindOn(TRxForm* form, std::string_view name)
{
    return form ? dynamic_cast<T*>(form->FindComponent(std::string(name))) : nullptr;
}

} // namespace

// The engine objects themselves stay; only the contents of Globals and Inputs and the block
// processor's count of waiting buffers go back. RxForm is left to the form's own destructor.
void ResetMainWindowState()
{
    MainFormPending = 1;
    StartupPending = 1;
    ActivatedOnce = 0;
    ShuttingDown = 0;
    AboutOpen = 0;
    StartupCaptureFile.clear();
    StartupCaptureRequested = 0;
    Globals = MainGlobals{};
    Inputs = EngineInputs{};
    LastFilteredSoundCode = 0;
    Block.PendingBuffers = 0;
}

// ---------------------------------------------------------------------------------------------
// The engine's view of the window.

void TMainHost::EmitSymbol(uint32_t code)
{
    if (RxForm)
        RxForm->EmitSymbol(code);
}

void TMainHost::SetMenuCaption(std::string_view item, std::string_view caption)
{
    if (auto* m = FindOn<vcl::TMenuItem>(RxForm, item))
        m->SetCaption(std::string(caption));
}

void TMainHost::CheckMenuItem(std::string_view item)
{
    if (auto* m = FindOn<vcl::TMenuItem>(RxForm, item))
        m->SetChecked(true);
}

void TMainHost::SetStatusPanel(int index, std::string_view text)
{
    // With the eleven panels made by CreateDisplays, an index outside 0 to 10 is dropped.
    if (RxForm && index >= 0 && index < RxForm->StatusBar1->Panels()->Count())
        RxForm->StatusBar1->Panels()->Items(index)->SetText(std::string(text));
}

void TMainHost::SetSpeedLimitControls(int lower, int higher)
{
    if (!RxForm)
        return;
    RxForm->LowSpeedUpDown->SetPosition(lower);
    RxForm->HighSpeedUpDown->SetPosition(higher);
}

void TMainHost::ScanSetFilter(int32_t code)
{
    // MainHost is constructed before FreqScan and Sound, so this and the other forwarding calls
    // must not be made until all the globals are up.
    FreqScan.SetFilter(code);
}
void TMainHost::ScanSetIntegrator(int32_t length)
{
    FreqScan.SetIntegrator(length);
}
void TMainHost::ScanApplySpeedLimits()
{
    FreqScan.ApplySpeedLimits();
}

void TMainHost::PutSample(int16_t sample)
{
    Sound.PutSample(sample);
}

void TMainHost::DrawSpectrum()
{
    if (RxForm)
        RxForm->DrawSpectrum();
}

// Within a block: the operator's commands wait until the buffer handler returns, since a dialog
// opened in the middle of a block would stop the input for as long as it is up.
void TMainHost::ProcessMessages()
{
    if (vcl::Application)
        vcl::Application->ProcessMessagesHoldingInput();
}

void TMainHost::ShowMessage(std::string_view text, std::string_view caption)
{
    ShowWhenInputAllows(std::string(text), std::string(caption));
}

// ---------------------------------------------------------------------------------------------
// The form.

TRxForm::TRxForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    SetName("RxForm");
    SetCaption(" QZ7RT Nuvex");
    SetBounds(0, 0, 579, 370);
    SetKeyPreview(true);
    CreateMenus();
    CreateToolBar();
    CreateDisplays();
    CreatePopupMenu();

    // Stays off until the end of DeferredStartup, when everything it draws with exists. 20 ms asks
    // for up to 50 ticks a second.
    Timer1 = new vcl::TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(20);
    Timer2 = new vcl::TTimer(this);
    Timer2->SetName("Timer2");
    Timer2->SetEnabled(false);
    Timer2->SetInterval(500);
    Timer2->OnTimer = [this](vcl::TObject* s) { Timer2Timer(s); };
    InputWatch = new vcl::TTimer(this);
    InputWatch->SetName("InputWatch");
    InputWatch->SetEnabled(false);
    InputWatch->SetInterval(1000);
    InputWatch->OnTimer = [this](vcl::TObject* s) { InputWatchTimer(s); };
    BindDisplayEvents();
    BindCommands();
    // Reads the tool bar and the heights of the displays, whose pointers have no value until
    // CreateToolBar and CreateDisplays have run.
    FitConstraints();

    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
    OnCloseQuery = [this](vcl::TObject* s, bool& can) { FormCloseQuery(s, can); };
    OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    // Set last, so that host calls made while the first window is still being built find no form
    // and are dropped.
    RxForm = this;
}

TRxForm::~TRxForm()
{
    DoDestroy(); // when deleted directly, not through the application
    // A newer window may have put itself here meanwhile, and its pointer must survive.
    if (RxForm == this)
        RxForm = nullptr;
}

vcl::TSpeedButton* TRxForm::ToolButton(const std::string& name, const std::string& caption, int width)
{
    auto* b = new vcl::TSpeedButton(this);
    b->SetName(name);
    b->SetParent(ToolPanel);
    b->SetCaption(caption);
    b->SetFlat(false);
    // The new button already has its parent and is the last control, so its left neighbour is at
    // count minus 2. The first button starts at 2; with its width of 53 the next one starts at 2 +
    // 53 + 2 = 57.
    const int left = ToolPanel->ControlCount() > 1 ? [&] {
        auto* last = ToolPanel->Controls(ToolPanel->ControlCount() - 2);
        return last->Left() + last->Width() + 2;
    }() : 2;
    b->SetBounds(left, 2, width, 22);
    return b;
}

vcl::TUpDown* TRxForm::ToolUpDown(const std::string& name, vcl::TEdit*& edit, int min, int max, int width)
{
    // Taken before the new edit gets its parent, so here the neighbour is the last control, unlike
    // in ToolButton. The panel must already hold one; after the Save button, which ends at 346,
    // the first edit starts at 348.
    auto* last = ToolPanel->Controls(ToolPanel->ControlCount() - 1);
    edit = new vcl::TEdit(this);
    edit->SetName(name + "Edit");
    edit->SetParent(ToolPanel);
    edit->SetBounds(last->Left() + last->Width() + 2, 2, width, 22);
    auto* ud = new vcl::TUpDown(this);
    ud->SetName(name + "UpDown");
    ud->SetParent(ToolPanel);
    ud->SetWidth(UpDownWidth);
    ud->SetMin(min);
    ud->SetMax(max);
    ud->SetThousands(false);
    // Comes after the range and the edit's bounds are set, because associating places the arrows
    // against the edit and shows the position in it. The arrows are then the last control, from
    // which the next pair is measured.
    ud->SetAssociate(edit);
    return ud;
}

void TRxForm::CreateToolBar()
{
    ToolPanel = new vcl::TPanel(this);
    ToolPanel->SetName("ToolPanel");
    ToolPanel->SetParent(this);
    ToolPanel->SetAlign(vcl::alTop);
    ToolPanel->SetHeight(28);
    // A speed button stays down only with a nonzero group, and comes up on a second click only
    // with AllowAllUp. Each switch needs a group number of its own, or pressing one would release
    // another.
    auto toggle = [](vcl::TSpeedButton* b, int group) {
        b->SetGroupIndex(group);
        b->SetAllowAllUp(true);
    };
    AutoTresholdButton = ToolButton("AutoTresholdButton", "AutoTh&r", 53);
    toggle(AutoTresholdButton, 1);
    AfcButton = ToolButton("AfcButton", "A&FC", 29);
    toggle(AfcButton, 2);
    AutoGoToMaxButton = ToolButton("AutoGoToMaxButton", "&AutoGTM", 60);
    toggle(AutoGoToMaxButton, 3);
    GoToMaxButton = ToolButton("GoToMaxButton", "&GoToMax", 59);
    SpeedLockButton = ToolButton("SpeedLockButton", "Sp.Loc&k", 52);
    toggle(SpeedLockButton, 4);
    ReplayButton = ToolButton("ReplayButton", "Replay", 45);
    SaveButton = ToolButton("SaveButton", "Save", 34);
    // Each edit shows four digits beside its arrows, and all four fit the form's width.
    AfcUpDown = ToolUpDown("Afc", AfcEdit, 5, 3000, UpDownEditWidth);
    AfcLimitUpDown = ToolUpDown("AfcLimit", AfcLimitEdit, 5, 3000, UpDownEditWidth);
    LowSpeedUpDown = ToolUpDown("LowSpeed", LowSpeedEdit, 5, 3000, UpDownEditWidth);
    HighSpeedUpDown = ToolUpDown("HighSpeed", HighSpeedEdit, 5, 3000, UpDownEditWidth);
    AfcUpDown->SetHint("Local AFC deviation, Hz");
    AfcLimitUpDown->SetHint("Global AFC deviation, Hz");

    // One pixel in size, it exists to hold the keyboard focus: DeferredStartup focuses it so that
    // keys are not typed into one of the edits.
    NullButton = new vcl::TButton(this);
    NullButton->SetName("NullButton");
    NullButton->SetParent(ToolPanel);
    NullButton->SetBounds(0, 0, 1, 1);
}

void TRxForm::CreateDisplays()
{
    StatusBar1 = new vcl::TStatusBar(this);
    StatusBar1->SetName("StatusBar1");
    StatusBar1->SetParent(this);
    StatusBar1->SetAlign(vcl::alBottom);
    StatusBar1->SetHeight(19);
    for (int w : StatusPanelWidths)
        StatusBar1->Panels()->Add()->SetWidth(w);

    // The receive window keeps its height (a setting); the oscilloscope takes what is left.
    RxMemo = new plusmemo::TPlusMemo(this);
    RxMemo->SetName("RxMemo");
    RxMemo->SetParent(this);
    RxMemo->SetAlign(vcl::alBottom);
    RxMemo->SetHeight(125);

    FFTBox = new vcl::TPaintBox(this);
    FFTBox->SetName("FFTBox");
    FFTBox->SetParent(this);
    FFTBox->SetAlign(vcl::alTop);
    FFTBox->SetHeight(104);

    ScalePanel = new vcl::TPanel(this);
    ScalePanel->SetName("ScalePanel");
    ScalePanel->SetParent(this);
    ScalePanel->SetAlign(vcl::alTop);
    ScalePanel->SetHeight(20);
    ScalePanel->SetBevelOuter(vcl::bvNone);
    ScalePanel->SetBevelInner(vcl::bvLowered);
    ScaleImage = new vcl::TImage(this);
    ScaleImage->SetName("ScaleImage");
    ScaleImage->SetParent(ScalePanel);
    ScaleImage->SetBounds(1, 0, 2000, 20);

    PaintBox1 = new vcl::TPaintBox(this);
    PaintBox1->SetName("PaintBox1");
    PaintBox1->SetParent(this);
    PaintBox1->SetAlign(vcl::alClient);
    RxMemo->SetText("Nuvex  V2.26\r\nCW decoder for radio amateurs, (c) QZ7RT\r\n"
                    "Use mouse to select sound band and detector \r\nthreshold.\r\n\r\n");
}

// ---------------------------------------------------------------------------------------------
// Life cycle.

void TRxForm::FormCreate(vcl::TObject*)
{
    // The defaults must come first, since the scanner's start bin is derived from Params.TxBin.
    SetParamsDefaults(Params);
    Globals.ScanStartBin = ScanStartBinFromTxBin(Params.TxBin);
}

void TRxForm::FormActivate(vcl::TObject*)
{
    // A window is activated again each time the user returns to it; only the first time may start
    // Timer2.
    if (ActivatedOnce)
        return;
    ActivatedOnce = 1;
    Timer2->SetEnabled(true);
}

void TRxForm::Timer2Timer(vcl::TObject*)
{
    if (MainFormPending.load() != 0 || !StartupPending)
        return;
    // Cleared before the call, because Timer2 is still running and a message box in the start-up
    // lets its ticks through; a second tick would otherwise run the start-up again inside itself.
    StartupPending = 0;
    DeferredStartup();
}

void TRxForm::DeferredStartup()
{
    // The default name is set before the command line is parsed, so that a name given there is not
    // overwritten.
    Params.SettingsFileGiven = 0;
    Params.SettingsFile = "./NUVEX.INI";
    ParseCommandLine(win::CommandLineArgs());
    ApplyDefaultDir();
    if (ReadIntSetting(MainSection, OnTopKey, 0) != 0)
        SetFormStyle(vcl::fsStayOnTop);
    Globals.FilterWidth = 140;

    // The two bitmaps have no owning component, so FormDestroy has to delete them. They take the
    // sizes the paint boxes have at this moment.
    OscBitmap = new vcl::TBitmap();
    OscBitmap->SetSize(PaintBox1->Width(), PaintBox1->Height());
    SpectrumBitmap = new vcl::TBitmap();
    SpectrumBitmap->SetSize(FFTBox->Width(), FFTBox->Height());
    auto* pen = PaintBox1->Canvas()->Pen();
    pen->SetWidth(1);
    pen->SetMode(vcl::pmCopy);
    pen->SetStyle(vcl::psSolid);
    pen->SetColor(vcl::clGreen);

    Params.EnvelopeHistoryIndex = 0;
    Globals.EnvelopeHistory.fill(0.0);
    LoggerMessage = 0;
    // Matches the FilterWidth of 140 set above and gives the decoder tables before the settings
    // are read; SelectMainFilter below then applies whatever width FilterWidth holds after
    // LoadSettings.
    MainChannel.AttachFilterTables(FilterByCode(140));
    BuildSineTable();
    Params.DisplayHold = 5;
    if (RxMemo->Height() > 150 && Height() < 420)
        SetHeight(420);

    LoadSettings(*this);
    if (Params.OnTop)
        StatusBar1->Panels()->Items(OnTopPanel)->SetText("On Top");
    ShowBurstFilter();
    SelectMainFilter(MainChannel, Globals.FilterWidth);
    // Programs that register the same string receive the same message number, so both strings must
    // match those of the partner programs exactly.
    LoggerMessage = com::RegisterWindowMessage("ZLQ_CW");
    KeyerMessage = com::RegisterWindowMessage("Ruvelt_Message");
    // Channel 0 means no exchange. A result of 0 is a failure, which is reported, and the start-up
    // goes on.
    if (Params.ExCanal != 0 && _PelmorExchangeInit(Params.ExCanal) == 0)
        vcl::MessageBox(Handle(), "PELMOREX.DLL initialization error!", "Error", vcl::MB_OK);
    if (StartupCaptureRequested && !Params.TextCaptureOpen) {
        StartupCaptureRequested = 0;
        Params.TextCaptureOpen = 0;
        OpenTextCapture(StartupCaptureFile);
        StartupCaptureFile.clear();
    }
    FreqScan.ApplySpeedLimits();
    // Sixty seconds at 11025 samples a second are 661500 samples, held in whole blocks with some
    // to spare. If the allocation fails the ring stays empty and PutBlock refuses every block, so
    // the program runs on without a history.
    ReplayHistory.Alloc(60, 11025.0);
    Params.DisplayHold = 5;
    SelectInputDevice(Params.SoundCardNumber);
    SelectOutputDevice(Params.OutSoundCardNumber);

    win::OSVERSIONINFO version;
    // A failed version query counts as Windows 9x too; the display timer then slows from 20 to 220
    // ms, about 4.5 ticks a second.
    if (!win::GetVersionEx(&version) || version.dwPlatformId != win::VER_PLATFORM_WIN32_NT) {
        IsWin9x = 1;
        Timer1->SetInterval(220);
    }
    RxMemo->SetSelStart(RxMemo->GetCharCount());
    RxMemo->SetSelLength(0);
    StartRigTuning(Params.TuneRig);
    NullButton->SetFocus();
    InstallExternalMessageProc();
    // The display timer rests while the window is minimised: there is nothing to draw.
    vcl::Application->OnMinimize = [this](vcl::TObject*) { Timer1->SetEnabled(false); };
    // Once the close has begun, a restore must not restart the timer that StopDevices switched
    // off.
    vcl::Application->OnRestore = [this](vcl::TObject*) { Timer1->SetEnabled(ShuttingDown.load() == 0); };
    Timer1->SetEnabled(true);
    Timer2->SetEnabled(false);
    AutomationReady();
}

// The window may not become smaller than its tool bar and its fixed-height parts with some
// oscilloscope between them; the oscilloscope takes whatever the window grows by.
void TRxForm::FitConstraints()
{
    int right = 0;
    for (std::size_t i = 0; i < ToolPanel->ControlCount(); ++i)
        right = std::max(right, ToolPanel->Controls(i)->Left() + ToolPanel->Controls(i)->Width());
    Constraints()->SetMinWidth(right + 2);
    // Height less ClientHeight is the frame, caption and menu. With the starting heights the rest
    // is 28 + 104 + 20 + 125 + 19 + 30 = 326.
    Constraints()->SetMinHeight(Height() - ClientHeight() + ToolPanel->Height() + FFTBox->Height() +
                                ScalePanel->Height() + RxMemo->Height() + StatusBar1->Height() + MinOscilloscopeHeight);
}

void TRxForm::ShowBurstFilter()
{
    // The inner call runs first; its result tells which menu item gets the check mark.
    CheckBurstFilterItem(MainChannel, ShowBurstFilterSpeed(MainChannel));
}

void TRxForm::ShowThreshold()
{
    std::string text = "Auto";
    if (!AutoTresholdButton->Down()) {
        char buf[32];
        // to_chars writes no closing zero, so the text ends at r.ptr, and it ignores the locale:
        // 0.5 shows as 0.500 everywhere.
        const auto r = std::to_chars(buf, buf + sizeof buf, Params.Threshold, std::chars_format::fixed, 3);
        text.assign(buf, r.ptr);
    }
    StatusBar1->Panels()->Items(ThresholdPanel)->SetText(text);
}

// Takes a snapshot, so it has to run after a change to these buttons or deviation controls; until
// then the engine works with the old values. The threshold panel is refreshed as well because the
// auto button decides its text.
void TRxForm::UpdateEngineInputs()
{
    Inputs.AutoThresholdOn = AutoTresholdButton->Down() ? 1 : 0;
    Inputs.AfcOn = AfcButton->Down() ? 1 : 0;
    Inputs.AutoGoToMaxOn = AutoGoToMaxButton->Down() ? 1 : 0;
    Inputs.AfcLocalDeviationHz = AfcUpDown->Position();
    Inputs.AfcGlobalDeviationHz = AfcLimitUpDown->Position();
    ShowThreshold();
}

// An ordinary close comes here twice, from FormClose and again from FormDestroy, so every step
// must bear being repeated.
void TRxForm::StopDevices()
{
    CloseSoundOutput();
    CloseSoundInput();
    if (Params.TextCaptureOpen || Params.TextCaptureFile) {
        Params.TextCaptureOpen = 0;
        Params.TextCaptureFile.reset();
    }
    Timer1->SetEnabled(false);
}

// The close is decided before anything stops: with automation clients attached the user is asked.
void TRxForm::FormCloseQuery(vcl::TObject*, bool& CanClose)
{
    // CanClose is only ever turned to false here, so a refusal made elsewhere stands. After
    // ShuttingDown is set the user is not asked again.
    if (!ShuttingDown.load() && !MayEndWithClients())
        CanClose = false;
}

// The devices stop on the close itself, after every close query has let it go ahead, so a refused
// close never leaves the program deaf.
void TRxForm::FormClose(vcl::TObject*, vcl::TCloseAction&)
{
    // The exchange returns the old value, so only the first of several closes stops the devices.
    if (ShuttingDown.exchange(1))
        return;
    StopDevices();
}

void TRxForm::ExitClick(vcl::TObject*)
{
    // Terminate ends the message loop without a close query, so the question has to be asked here
    // as well.
    if (!ShuttingDown.load() && !MayEndWithClients())
        return;
    if (!ShuttingDown.exchange(1))
        StopDevices();
    vcl::Application->Terminate();
}

void TRxForm::FormDestroy(vcl::TObject*)
{
    ShuttingDown = 1;
    com::StopReceivingBroadcasts(Handle());
    // Both handlers hold a pointer to this form, and the application outlives it; left in place, a
    // later minimise would call into a deleted object.
    vcl::Application->OnMinimize = nullptr;
    vcl::Application->OnRestore = nullptr;
    StopDevices();
    OmniWork.Release();
    // Deleted after StopDevices has switched off the display timer, so no tick draws into them;
    // the null pointers make a repeated delete do nothing.
    delete OscBitmap;
    OscBitmap = nullptr;
    delete SpectrumBitmap;
    SpectrumBitmap = nullptr;
    RemovePrivateTempFolder();
}

void TRxForm::Dispatch(win::TMessage& Message)
{
    // The sound callback only posts this message, so the buffer is processed here, in the window's
    // own thread and in turn with its other messages.
    if (Message.Msg == WM_BUFFERREADY)
        OnInputBufferReady();
    else
        vcl::TForm::Dispatch(Message);
}

void TRxForm::About1Click(vcl::TObject*)
{
    // The modal loop keeps delivering messages, so the command can arrive again while the box is
    // up; the flag drops it. About points to a live box only between CreateForm and the delete.
    if (AboutOpen)
        return;
    AboutOpen = 1;
    TAbout* box = nullptr;
    vcl::Application->CreateForm(box);
    About = box;
    box->ShowModal();
    box->Hide();
    delete box;
    About = nullptr;
    AboutOpen = 0;
}

} // namespace nuvex
