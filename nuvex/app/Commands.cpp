// The main window's menus, tool buttons, edits and keys, and the commands that live with them.
#include <algorithm>
#include <cmath>

#include "nuvex/app/Display.h"
#include "nuvex/app/Rig.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/app/setupfrm.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Cursors.h"
#include "platform/vcl/Shell.h"
#include "platform/win/System.h"
#include "platform/win/VirtualKeys.h"

namespace nuvex {

// Carries a Ctrl press on the speed lock button from SpeedLockButtonMouseDown to the click that
// follows it. The click then keeps the lock on instead of toggling it, and clears the flag.
int32_t SpeedLockPreset = 0;

namespace {

constexpr int32_t ChoiceHold = 1;
constexpr int KeyCursorNone = 0;
constexpr int KeyCursorCtrl = 12;
constexpr int KeyCursorAlt = 24;
// The modifier state for which FormKeyDown last set the cursors; they are set again only when it
// changes, not at each key repeat.
int LastKeyCursor = KeyCursorNone;

struct MenuEntry {
    const char* Name;
    const char* Caption;
    int32_t Value;
};
// Separators and the two disabled headings carry no code.
constexpr int32_t NoCode = -1;
constexpr MenuEntry SoundOutputItems[] = {
    {"SoundOff1", "Sound Off", 0},
    {"N6", "-", NoCode},
    {"SoundWithoutFiltering1", "Sound Without Filtering", 9998},
    {"N7", "-", NoCode},
    {"SoundFromFIRFilters1", "Sound From FIR Filters:", NoCode},
    {"N10Hz1", "    10 Hz", 10},
    {"N20Hz1", "    20 Hz", 20},
    {"N30Hz1", "    30 Hz", 30},
    {"N70Hz1", "    70 Hz", 70},
    {"N140Hz1", "  140 Hz", 140},
    {"N280Hz1", "  280 Hz", 280},
    {"N600Hz1", "  600 Hz", 600},
    {"N1000Hz1", "1000 Hz", 1000},
    {"N2000Hz1", "2000 Hz", 2000},
    {"N3000Hz1", "3000 Hz", 3500},
    {"N8", "-", NoCode},
    {"SoundFromIIRfilters1", "Sound From IIR filters:", NoCode},
    {"N100Hz1", "  100 Hz", 101},
    {"N250Hz1", "  250 Hz", 251},
    {"N1000Hz2", "1000 Hz", 1001},
};
constexpr MenuEntry ZoomItems[] = {
    {"Zoom1", "  1:1 (Alt-1)", 1},  {"Zoom2", "  2:1 (Alt-2)", 2}, {"Zoom3", "  3:1 (Alt-3)", 3},
    {"Zoom4", "  4:1 (Alt-4)", 4},  {"Zoom5", "  5:1 (Alt-5)", 5}, {"Zoom10", "10:1 (Alt-6)", 10},
    {"Zoom20", "20:1 (Alt-7)", 20},
};

// Creates an item at the end of the parent's list. The owner component frees it, as is usual in
// VCL, so callers may drop the returned pointer.
vcl::TMenuItem* NewItem(vcl::TComponent* owner, vcl::TMenuItem* parent, const std::string& name,
                        const std::string& caption)
{
    auto* item = new vcl::TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// A menu that only holds the display while it is open.
vcl::TMenuItem* HoldingMenu(vcl::TComponent* owner, vcl::TMenuItem* parent, const std::string& name,
                            const std::string& caption)
{
    auto* item = NewItem(owner, parent, name, caption);
    item->OnClick = [](vcl::TObject*) { Params.DisplayHold = MenuHold; };
    return item;
}

// One item of a radio group; choosing it calls choose(value).
template <class F>
void RadioItem(vcl::TComponent* owner, vcl::TMenuItem* parent, const char* name, const char* caption,
               unsigned char group, int32_t value, F choose)
{
    auto* item = NewItem(owner, parent, name, caption);
    item->SetRadioItem(true);
    item->SetGroupIndex(group);
    item->OnClick = [choose, value](vcl::TObject*) { choose(value); };
}

void ToggleDown(vcl::TSpeedButton* b)
{
    b->SetDown(!b->Down());
}

} // namespace

void ResetCommandsState()
{
    SpeedLockPreset = 0;
    LastKeyCursor = KeyCursorNone;
}

void TRxForm::CreateMenus()
{
    MainMenu1 = new vcl::TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    auto* root = MainMenu1->Items();
    File1 = HoldingMenu(this, root, "File1", "&File");
    OpenCaptureFile1 = NewItem(this, File1, "OpenCaptureFile1", "Open Text Capture File (Alt-L)");
    OpenCaptureFile1->OnClick = [this](vcl::TObject* s) { OpenCaptureFile1Click(s); };
    CloseCaptureFile1 = NewItem(this, File1, "CloseCaptureFile1", "Close Text Capture File (Alt-L)");
    CloseCaptureFile1->SetEnabled(false);
    CloseCaptureFile1->OnClick = [this](vcl::TObject* s) { CloseCaptureFile1Click(s); };
    NewItem(this, File1, "N1", "-");
    auto* clear = NewItem(this, File1, "ClearBuffer1", "Clear Buffer (Alt-D)");
    clear->OnClick = [this](vcl::TObject* s) { ClearBuffer1Click(s); };
    auto* save = NewItem(this, File1, "SaveBuffer1", "Save Buffer (Ctrl-S)");
    save->OnClick = [this](vcl::TObject* s) { SaveBuffer1Click(s); };
    auto* notepad = NewItem(this, File1, "OpenButterinNotepadAltN1", "Open Buffer in Notepad (Ctrl-N)");
    notepad->OnClick = [this](vcl::TObject* s) { OpenButterinNotepadAltN1Click(s); };
    NewItem(this, File1, "N5", "-");
    OpenWaveCaptureFile1 = NewItem(this, File1, "OpenWaveCaptureFile1", "Open Wave Capture File (Alt-V)");
    OpenWaveCaptureFile1->OnClick = [this](vcl::TObject* s) { OpenWaveCaptureFile1Click(s); };
    CloseWaveCaptureFile1 = NewItem(this, File1, "CloseWaveCaptureFile1", "Close Wave Capture File (Alt-V)");
    CloseWaveCaptureFile1->SetEnabled(false);
    CloseWaveCaptureFile1->OnClick = [this](vcl::TObject* s) { CloseWaveCaptureFile1Click(s); };
    DecodeFromFile1 = NewItem(this, File1, "DecodeFromFile1", "Decode From File");
    DecodeFromFile1->OnClick = [this](vcl::TObject* s) { DecodeFromFile1Click(s); };
    NewItem(this, File1, "N2", "-");
    SoundOutputFilter1 = HoldingMenu(this, File1, "SoundOutputFilter1", "Sound Output  (Off)");
    for (const auto& e : SoundOutputItems) {
        auto* item = NewItem(this, SoundOutputFilter1, e.Name, e.Caption);
        item->SetRadioItem(true);
        item->SetGroupIndex(3);
        if (e.Value == NoCode) {
            item->SetEnabled(item->IsLine());
            continue;
        }
        item->OnClick = [this, code = e.Value](vcl::TObject*) {
            Params.DisplayHold = ChoiceHold;
            SelectSoundOutput(code);
        };
    }
    MultiChannelDecoder1 = NewItem(this, File1, "MultiChannelDecoder1", "Multi-Channel Decoder");
    MultiChannelDecoder1->OnClick = [this](vcl::TObject* s) { MultiChannelDecoder1Click(s); };
    NewItem(this, File1, "N3", "-");
    Exit = NewItem(this, File1, "Exit", "E&xit");
    Exit->OnClick = [this](vcl::TObject* s) { ExitClick(s); };

    auto* filters = HoldingMenu(this, root, "Setup1", "Filte&rs");
    MainFilterMenu = HoldingMenu(this, filters, "MainFilterMenu", "Main Filter");
    for (const FilterInfo& f : FilterCatalogue())
        RadioItem(this, MainFilterMenu, f.RadioItem, f.ItemCaption, 1, f.Code, [](int32_t code) {
            Params.DisplayHold = ChoiceHold;
            SelectMainFilter(MainChannel, code);
        });
    CwFilterMenu = HoldingMenu(this, filters, "CwFilterMenu", "Burst Filter");
    for (const BurstFilterItem& b : BurstFilterItems())
        RadioItem(this, CwFilterMenu, b.RadioItem, b.ItemCaption, 2, b.Lpm, [](int32_t lpm) {
            Params.DisplayHold = ChoiceHold;
            SelectBurstFilter(MainChannel, lpm);
        });
    NewItem(this, filters, "N4", "-");
    for (const MenuEntry& z : ZoomItems)
        RadioItem(this, filters, z.Name, z.Caption, 4, z.Value, [this](int32_t n) { SetZoom(n); });
    NewItem(this, filters, "N6", "-");
    auto* setup = NewItem(this, filters, "Setup11", "Setup");
    setup->OnClick = [this](vcl::TObject* s) { Setup11Click(s); };

    Help1 = HoldingMenu(this, root, "Help1", "&Help");
    auto* contents = NewItem(this, Help1, "Contens1", "Contents");
    contents->OnClick = [this](vcl::TObject* s) { Contens1Click(s); };
    About1 = NewItem(this, Help1, "About1", "&About");
    About1->OnClick = [this](vcl::TObject* s) { About1Click(s); };
    MainMenu1->Attach(this);

    SaveBufferDialog = new vcl::TSaveDialog(this);
    SaveBufferDialog->SetName("SaveBufferDialog");
    SaveBufferDialog->Filter = "Text files|*.txt|All files|*.*";
    SaveBufferDialog->DefaultExt = "txt";
    SaveBufferDialog->InitialDir = ".";
    DecodeFromFileDialog = new vcl::TOpenDialog(this);
    DecodeFromFileDialog->SetName("DecodeFromFileDialog");
    DecodeFromFileDialog->Title = "Decode From File";
    DecodeFromFileDialog->Filter = "Wave Files|*.wav|All Files|*.*";
    DecodeFromFileDialog->DefaultExt = "wav";
    DecodeFromFileDialog->InitialDir = ".";
    DecodeFromFileDialog->Options = vcl::ofHideReadOnly | vcl::ofNoChangeDir;
}

void TRxForm::Setup11Click(vcl::TObject*)
{
    WheelFocusTaken = 0;
    OpenSetupDialog(0);
}

void TRxForm::BindCommands()
{
    AutoTresholdButton->SetDown(true);
    AfcButton->SetDown(true);
    AfcUpDown->SetIncrement(5);
    AfcLimitUpDown->SetIncrement(5);
    AfcUpDown->SetPosition(10);
    AfcLimitUpDown->SetPosition(300);
    LowSpeedUpDown->SetPosition(100);
    HighSpeedUpDown->SetPosition(150);
    GoToMaxButton->OnClick = [](vcl::TObject*) { Block.GoToMaxButtonClick(); };
    AutoTresholdButton->OnClick = [this](vcl::TObject*) {
        Params.DisplayHold = 0;
        UpdateEngineInputs();
    };
    for (auto* b : {AfcButton, AutoGoToMaxButton})
        b->OnClick = [this](vcl::TObject*) { UpdateEngineInputs(); };
    SpeedLockButton->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState shift, int, int) {
        SpeedLockButtonMouseDown(shift);
    };
    SpeedLockButton->OnClick = [this](vcl::TObject*) { SpeedLockButtonClick(); };
    for (auto [edit, ud] : {std::pair{AfcEdit, AfcUpDown}, std::pair{AfcLimitEdit, AfcLimitUpDown}}) {
        edit->OnChange = [this](vcl::TObject*) { UpdateEngineInputs(); };
        edit->OnExit = [edit, ud](vcl::TObject*) { edit->SetText(std::to_string(ud->Position())); };
    }
    for (auto* ud : {AfcUpDown, AfcLimitUpDown})
        ud->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) { UpdateEngineInputs(); };
    for (auto* edit : {LowSpeedEdit, HighSpeedEdit}) {
        auto apply = [this](vcl::TObject*) {
            ApplySpeedLimits(MainChannel, LowSpeedUpDown->Position(), HighSpeedUpDown->Position());
        };
        edit->OnChange = apply;
        edit->OnExit = apply;
    }
    OnKeyDown = [this](vcl::TObject*, win::WORD& key, vcl::TShiftState shift) { FormKeyDown(key, shift); };
    GoToMaxButton->SetHint("Go to the strongest signal (Enter)");
    ReplayButton->SetHint("Replay last 10 seconds");
    ReplayButton->OnClick = [this](vcl::TObject* s) { ReplayButtonClick(s); };
    SaveButton->SetHint("Save last 60 seconds");
    SaveButton->OnClick = [this](vcl::TObject* s) { SaveButtonClick(s); };
}

// Only values listed in ZoomItems are accepted; another one, such as 7, falls back to 1:1.
void TRxForm::SetZoom(int32_t n)
{
    int32_t zoom = 1;
    const char* item = "Zoom1";
    for (const auto& e : ZoomItems)
        if (e.Value == n) {
            zoom = n;
            item = e.Name;
        }
    Params.Zoom = zoom;
    MainHost.CheckMenuItem(item);
    // DrawSpectrum redraws the scale by itself only for a new width or centre, so a zoom change
    // has to ask for it.
    ScaleRedrawRequest = 1;
}

void TRxForm::SelectSoundOutput(int32_t code)
{
    // Caption and tick follow the entry that ChooseSoundOutput returns, not the code that was
    // asked for.
    const SoundOutputCode& shown = ChooseSoundOutput(code, Sound, Listening, Params, LastFilteredSoundCode);
    SoundOutputFilter1->SetCaption(shown.Caption);
    MainHost.CheckMenuItem(shown.RadioItem);
}

// With Ctrl held, centres the speed window on the speed now being received, keeps its width and
// switches the lock on. Without Ctrl only the display hold is released, and the click does the
// rest.
void TRxForm::SpeedLockButtonMouseDown(vcl::TShiftState shift)
{
    Params.DisplayHold = 0;
    if (!(shift & vcl::ssCtrl))
        return;
    const int32_t dot = (Params.DotLen + Params.ShortPauseLen) / 2;
    // Timing estimates that are not yet positive give no speed to centre on.
    if (dot <= 0)
        return;
    // Six dots per unit of speed, rounded to the nearest whole: at 8000 samples a second a dot of
    // 480 samples gives 6 * 8000 / 480 = 100.
    const int32_t v = static_cast<int32_t>(std::floor(6.0 * Params.SamplingFreq / dot + 0.5));
    const int32_t w = Params.HigherSpeed - Params.LowerSpeed;
    // Lower is the centre less half the width, in steps of 5. For v = 100 and w = 50 it is 5 *
    // (155 / 10) = 75, and higher becomes 125.
    int32_t lower = 5 * ((2 * v - w + 5) / 10);
    int32_t higher = w + lower;
    // Higher was computed from the unclamped lower, so near an end the window shrinks instead of
    // moving: v = 10 and w = 100 give -35 and 65, which become 5 and 65.
    lower = std::clamp(lower, 5, 3000);
    higher = std::clamp(higher, 5, 3000);
    Params.SpeedLocked = 1;
    SpeedLockButton->SetDown(true);
    ApplySpeedLimits(MainChannel, lower, higher);
    // Tells the click that follows this press not to toggle the lock off again.
    SpeedLockPreset = 1;
}

void TRxForm::SpeedLockButtonClick()
{
    Params.DisplayHold = 0;
    if (SpeedLockPreset) {
        Params.SpeedLocked = 1;
        SpeedLockPreset = 0;
    } else {
        Params.SpeedLocked = Params.SpeedLocked ? 0 : 1;
    }
    // The button is set from Params, whatever state the click itself left it in.
    SpeedLockButton->SetDown(Params.SpeedLocked != 0);
    ApplySpeedLimits(MainChannel, LowSpeedUpDown->Position(), HighSpeedUpDown->Position());
}

void TRxForm::FormKeyDown(win::WORD& key, vcl::TShiftState shift)
{
    const bool alt = shift & vcl::ssAlt;
    const bool ctrl = shift & vcl::ssCtrl;
    const bool shiftOnly = (shift & vcl::ssShift) && !alt && !ctrl;
    if (alt)
        AltKey(key);
    else if (ctrl)
        CtrlKey(key);
    else if (!shiftOnly)
        PlainKey(key);
    const int cursor = alt ? KeyCursorAlt : ctrl ? KeyCursorCtrl : KeyCursorNone;
    if (cursor != LastKeyCursor) {
        LastKeyCursor = cursor;
        const vcl::TCursor c = cursor == KeyCursorAlt ? vcl::crSizeWE : vcl::crDefault;
        vcl::SetControlCursor(FFTBox, c);
        vcl::SetControlCursor(ScalePanel, c);
    }
}

// F1..F12 send codes base + 1 .. base + 12; the listed ones are swallowed. False for other keys.
bool TRxForm::FunctionKey(win::WORD& key, int32_t base, std::initializer_list<int> swallowed)
{
    if (key < win::VK_F1 || key > win::VK_F12)
        return false;
    const int f = key - win::VK_F1 + 1;
    SendLoggerKey(base + f);
    if (std::find(swallowed.begin(), swallowed.end(), f) != swallowed.end())
        key = 0;
    return true;
}

// A letter or digit the table acts on is swallowed, so that no accelerator (the File and Filters
// menus' Alt+F and Alt+R) and no control acts on it a second time.
void TRxForm::AltKey(win::WORD& key)
{
    if (FunctionKey(key, 24, {4, 6, 10}))
        return;
    if (key >= '1' && key <= '7')
        SetZoom(ZoomItems[key - '1'].Value);
    else if (key == 'A')
        ToggleDown(AutoGoToMaxButton), UpdateEngineInputs();
    else if (key == 'D')
        RxMemo->Clear();
    else if (key == 'F')
        ToggleDown(AfcButton), UpdateEngineInputs();
    else if (key == 'L')
        Params.TextCaptureOpen ? CloseCaptureFile1Click(this) : OpenCaptureFile1Click(this);
    else if (key == 'R')
        ToggleDown(AutoTresholdButton), UpdateEngineInputs();
    else if (key == 'V')
        Params.WaveCaptureOpen ? CloseWaveCaptureFile1Click(this) : OpenWaveCaptureFile1Click(this);
    else if (key == 'Z')
        Params.LogarithmicSpectrum = Params.LogarithmicSpectrum ? 0 : 1;
    else
        return;
    key = 0;
}

void TRxForm::CtrlKey(win::WORD& key)
{
    if (FunctionKey(key, 12, {4, 10}))
        return;
    if (key == 'F')
        SelectSoundOutput(ToggledSoundCode(Params.SoundFilter, LastFilteredSoundCode));
    else if (key == 'N')
        OpenButterinNotepadAltN1Click(this);
    else if (key == 'P')
        SendLoggerKey(102);
    else if (key == 'S')
        SaveBuffer1Click(this);
    else if (key == 'T')
        SendLoggerKey(112);
    else if (key == 'U')
        ToggleRigTuning();
    else if (key == 'Z')
        Params.LogarithmicOsc = Params.LogarithmicOsc ? 0 : 1;
    else
        return;
    key = 0;
}

void TRxForm::PlainKey(win::WORD& key)
{
    if (FunctionKey(key, 0, {10}))
        return;
    if (key == win::VK_RETURN) {
        // GoToMax is the default button; the key goes on to the focused edit, which commits.
        Block.GoToMaxButtonClick();
    } else if (key == win::VK_PAUSE) {
        SendLoggerKey(102);
    } else if (key == win::VK_ESCAPE) {
        SendLoggerKey(0);
        Params.DisplayHold = 0;
    } else if (key == win::VK_SCROLL) {
        SendLoggerKey(112);
    }
}

void TRxForm::Contens1Click(vcl::TObject*)
{
    vcl::ShellExecute(0, "open", win::ProgramFolder() + HelpFileName, "", "", vcl::SW_SHOWNORMAL);
}

void TRxForm::ClearBuffer1Click(vcl::TObject*)
{
    Params.DisplayHold = 0;
    RxMemo->Clear();
}

void TRxForm::OpenCaptureFile1Click(vcl::TObject*)
{
    Params.DisplayHold = MenuHold;
    SaveBufferDialog->Title = "Open text capture file";
    // No overwrite prompt here, unlike in SaveBuffer1Click. Cancelling the dialog opens nothing.
    SaveBufferDialog->Options = vcl::ofHideReadOnly | vcl::ofNoChangeDir | vcl::ofNoReadOnlyReturn;
    if (SaveBufferDialog->Execute())
        OpenTextCapture(SaveBufferDialog->FileName);
}

void TRxForm::SaveBuffer1Click(vcl::TObject*)
{
    Params.DisplayHold = MenuHold;
    SaveBufferDialog->Title = "Save buffer to file";
    SaveBufferDialog->Options =
        vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofNoChangeDir | vcl::ofNoReadOnlyReturn;
    if (SaveBufferDialog->Execute())
        RxMemo->Lines()->SaveToFile(SaveBufferDialog->FileName);
}

void TRxForm::OpenButterinNotepadAltN1Click(vcl::TObject*)
{
    Params.DisplayHold = MenuHold;
    // The text is written out before the file is opened, so the editor shows a copy: later
    // reception does not appear in it, and edits there do not come back to the window.
    const std::string name = PrivateTempPath("~~tmpbuf.txt");
    RxMemo->Lines()->SaveToFile(name);
    vcl::ShellExecute(0, "open", name, "", "", vcl::SW_SHOWNORMAL);
}

} // namespace nuvex
