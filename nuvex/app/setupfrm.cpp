/*
 * Builds the setup dialog in code and moves settings between its controls and Params.
 * OpenSetupDialog fills the controls through LoadToForm before showing the form, so edits left
 * over from a cancelled visit are overwritten. While the dialog is open, changes stay in the
 * controls, WorkingColours and the sample memo and grid; Apply carries them to Params and the live
 * windows. The flags CharsetChanged, ColoursChanged and GridChanged tell Apply which groups need
 * work, and loading clears them. OK, Apply and Save all run Apply, and only Save also writes the
 * settings.
 */
#include "nuvex/app/setupfrm.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "nuvex/app/Display.h"
#include "nuvex/app/Rig.h"
#include "nuvex/app/Scanfrm.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/MainChannel.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/System.h"
#include "platform/win/WaveIn.h"
#include "platform/win/WaveOut.h"

namespace nuvex {

// Set back to null by the destructor, so code that keeps a copy of this pointer could outlive the
// form.
TSetupForm* SetupForm = nullptr;

namespace {

// Devices 0..10 in the lists; the device selection takes 10, which it cannot open, as the default.
constexpr int DeviceItems = 11;
// At the rate given for SetupHold this is about nine minutes.
constexpr int DialogHold = 3000;        // buffers the display stays still after Apply or Save
constexpr uint32_t TimeMarkNow = 61000; // ms back, so the next word space gets a time mark
constexpr int OnTopPanel = 8;
constexpr int SetupHold = 1650; // buffers (about five minutes) the display stays still while open

// The colour fields in the order of WorkingColours.
constexpr int32_t Nuvex_Params::*ColourFields[8] = {&Nuvex_Params::FFTBackground,     &Nuvex_Params::CurrSpectrumColor,
                                                    &Nuvex_Params::PeakSpectrumColor, &Nuvex_Params::RxMarkColor,
                                                    &Nuvex_Params::TxMarkColor,       &Nuvex_Params::OscBackground,
                                                    &Nuvex_Params::SignalColor,       &Nuvex_Params::ThresholdColor};
// Indexes into WorkingColours and ColourFields. The order here must match ColourFields, or a
// button would change one colour and Apply would store it as another.
enum Colour : std::size_t { FftBack, CurrSpec, PeakSpec, RxMark, TxMark, OscBack, Signal, ThresholdLine };

// Params.Charset holds these numbers, so changing one changes the meaning of a value already held
// there.
enum Charsets : int32_t { English = 0, Russian = 1, User = 2, Swedish = 3 };

// "DEFAULT", then "n  name" for each device the system has, "n  " for the numbers it has not.
template <class Caps> void FillDeviceList(vcl::TComboBox* box, win::UINT count, Caps caps, int32_t number)
{
    vcl::TStrings* items = box->Items();
    items->Clear();
    items->Add("DEFAULT");
    for (int n = 0; n < DeviceItems; ++n) {
        std::string item = std::to_string(n) + "  ";
        std::string name;
        if (static_cast<win::UINT>(n) < count && caps(static_cast<win::UINT>(n), name))
            item += name;
        items->Add(item);
    }
    // An item's index is the device number plus 1, because "DEFAULT" comes first: device 3 is item
    // 4. Absent devices keep their line so that this holds. A number outside -1 to 10 selects
    // nothing here.
    if (number == -1)
        box->SetItemIndex(0);
    else if (number >= 0 && number < DeviceItems)
        box->SetItemIndex(number + 1);
}

// Name lookup for FillDeviceList. On false the name is left alone and the list shows the bare
// number.
bool InputName(win::UINT n, std::string& name)
{
    win::WAVEINCAPS caps;
    if (win::waveInGetDevCaps(n, &caps, sizeof caps) != win::MMSYSERR_NOERROR)
        return false;
    name = caps.szPname;
    return true;
}

// The same lookup for output devices, with the same meaning of false.
bool OutputName(win::UINT n, std::string& name)
{
    win::WAVEOUTCAPS caps;
    if (win::waveOutGetDevCaps(n, &caps, sizeof caps) != win::MMSYSERR_NOERROR)
        return false;
    name = caps.szPname;
    return true;
}

// The device a list's item stands for: -1 for "DEFAULT".
int32_t DeviceOfItem(int index)
{
    // Undoes the shift made in FillDeviceList: item 1 is device 0 and item 11 is device 10. An
    // index of -1, nothing selected, also gives the default device.
    return index <= 0 ? -1 : index - 1;
}

bool HasLineBreak(std::string_view text)
{
    // The length of 3 is given because the set contains a zero byte; taken as a plain C string,
    // the set would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

} // namespace

// The pages are created in the order their tabs appear, and OpenSetupDialog selects them by that
// position. Inserting a page shifts the numbers of those after it.
TSetupForm::TSetupForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    SetName("SetupForm");
    SetCaption("Setup");
    SetBorderStyle(vcl::bsDialog);
    SetClientWidth(561);
    SetClientHeight(353);
    OnCloseQuery = [this](vcl::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };

    // Must exist before the Create...Page calls, since NewPage attaches each sheet to it.
    PageControl1 = new vcl::TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetBounds(4, 4, 553, 305);
    CreateInterfacePage();
    CreateTextPage();
    CreateViewPage();
    CreateFontsPage();
    CreateTuningPage();
    CreateMultiDecoderPage();
    PageControl1->SetActivePageIndex(0);

    SetupOK = NewButton(this, "SetupOK", "OK", "", 156, 320);
    SetupOK->OnClick = [this](vcl::TObject* s) { SetupOKClick(s); };
    SetupApply = NewButton(this, "SetupApply", "Apply", "", 240, 320);
    SetupApply->OnClick = [this](vcl::TObject* s) { SetupApplyClick(s); };
    SetupSave = NewButton(this, "SetupSave", "Save", "", 324, 320);
    SetupSave->OnClick = [this](vcl::TObject* s) { SetupSaveClick(s); };
    SetupCancel = NewButton(this, "SetupCancel", "Cancel", "", 408, 320);
    SetupCancel->OnClick = [this](vcl::TObject* s) { SetupCancelClick(s); };

    // The dialogs are shared: both font buttons use FontDialog1 and every colour choice goes
    // through ColorDialog1, so each use sets the starting value first.
    FontDialog1 = new vcl::TFontDialog(this);
    FontDialog1->SetName("FontDialog1");
    ColorDialog1 = new vcl::TColorDialog(this);
    ColorDialog1->SetName("ColorDialog1");
    ColorDialog1->Options = vcl::cdAnyColor;
    OpenUserCharsetDialog = new vcl::TOpenDialog(this);
    OpenUserCharsetDialog->SetName("OpenUserCharsetDialog");
    OpenUserCharsetDialog->Title = "Open user charset file";
    OpenUserCharsetDialog->Filter = "Nuvex charset files|*.nvx|Text files|*.txt|All files|*.*";
    OpenUserCharsetDialog->DefaultExt = "nvx";
    // Without ofNoChangeDir, browsing could change the working directory, and relative paths such
    // as the "Waves" folder would then point elsewhere.
    OpenUserCharsetDialog->Options = vcl::ofHideReadOnly | vcl::ofNoChangeDir;
}

// Pages count from 1, so 5 opens index 4, the Tuning page. With 0 or a number past the last page
// the dialog keeps the page it was on.
void OpenSetupDialog(int page)
{
    Params.DisplayHold = SetupHold;
    CreateSetupWindow();
    // Runs on every opening, not just the first, because the form is hidden and reused, and
    // settings may have changed in the meantime.
    SetupForm->LoadToForm();
    if (page >= 1 && page <= SetupForm->PageControl1->PageCount())
        SetupForm->PageControl1->SetActivePageIndex(page - 1);
    SetupForm->SetFormStyle(vcl::fsStayOnTop);
    SetupForm->Show();
}

// The dialog lives until the program ends; when it goes, the next opening creates it again.
TSetupForm::~TSetupForm()
{
    // Only the form the global pointer refers to may clear it; destroying another instance leaves
    // the current one registered.
    if (SetupForm == this) {
        SetupForm = nullptr;
        SetupFormCreated = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The pages and their controls.

vcl::TTabSheet* TSetupForm::NewPage(const std::string& caption)
{
    // The form is the owner, here and in the other helpers, so it frees the controls; nothing in
    // this code deletes them.
    auto* page = new vcl::TTabSheet(this);
    page->SetCaption(caption);
    page->SetPageControl(PageControl1);
    return page;
}

vcl::TLabel* TSetupForm::NewLabel(vcl::TWinControl* parent, const std::string& caption, int left, int top)
{
    auto* label = new vcl::TLabel(this);
    label->SetParent(parent);
    label->SetCaption(caption);
    label->SetBounds(left, top, 240, 16);
    return label;
}

vcl::TComboBox* TSetupForm::NewList(vcl::TWinControl* parent, const std::string& name, const std::string& label,
                                    int left, int top, int width)
{
    NewLabel(parent, label, left, top);
    auto* box = new vcl::TComboBox(this);
    box->SetName(name);
    box->SetParent(parent);
    // This style allows picking but no typing, so the item index tells the whole choice.
    box->SetStyle(vcl::csDropDownList);
    box->SetBounds(left, top + 18, width, 22);
    return box;
}

vcl::TCheckBox* TSetupForm::NewCheck(vcl::TWinControl* parent, const std::string& name, const std::string& caption,
                                     int top)
{
    auto* box = new vcl::TCheckBox(this);
    box->SetName(name);
    box->SetParent(parent);
    box->SetCaption(caption);
    box->SetBounds(16, top, 380, 20);
    return box;
}

// Radio buttons exclude each other within one parent, so the four charset buttons must be given
// the same one.
vcl::TRadioButton* TSetupForm::NewRadio(vcl::TWinControl* parent, const std::string& name, const std::string& caption,
                                        int top)
{
    auto* button = new vcl::TRadioButton(this);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    button->SetBounds(12, top, 200, 20);
    // A click counts as a change even when the charset stays the same, so clicking the user
    // charset again makes Apply reload its file.
    button->OnClick = [this](vcl::TObject*) { CharsetChanged = 1; };
    return button;
}

// An optional label starts 64 pixels right of the button's left edge. The button is 75 wide at
// first, so callers that pass a label narrow it to 56 to keep the two apart.
vcl::TButton* TSetupForm::NewButton(vcl::TWinControl* parent, const std::string& name, const std::string& caption,
                                    const std::string& label, int left, int top)
{
    if (!label.empty())
        NewLabel(parent, label, left + 64, top + 4);
    auto* button = new vcl::TButton(this);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    button->SetBounds(left, top, 75, 25);
    return button;
}

// The index says which working colour the button edits, and the member pointer which preview shows
// that colour.
void TSetupForm::NewColourButton(vcl::TWinControl* parent, const std::string& name, const std::string& label, int left,
                                 int top, std::size_t colour, void (TSetupForm::*redraw)())
{
    vcl::TButton* button = NewButton(parent, name, "Set", label, left, top);
    // The colour buttons stand 22 pixels apart, one above the other.
    button->SetBounds(left, top, 56, 21);
    button->OnClick = [this, colour, redraw](vcl::TObject*) {
        // A cancelled choice leaves the colour, the preview and the flag as they were. An accepted
        // one is seen in the preview at once but reaches Params only through ApplyColours.
        if (!PickColour(WorkingColours[colour]))
            return;
        (this->*redraw)();
        ColoursChanged = 1;
    };
}

void TSetupForm::CreateInterfacePage()
{
    vcl::TTabSheet* p = NewPage("Interface");
    InCardNumBox = NewList(p, "InCardNumBox", "Input soundcard number:", 16, 12, 300);
    InputCardChannelBox = NewList(p, "InputCardChannelBox", "Input soundcard channel:", 340, 12, 120);
    NewLabel(p, "Real soundcard sampling rate:", 16, 62);
    InSamplingRateEdit = new vcl::TEdit(this);
    InSamplingRateEdit->SetName("InSamplingRateEdit");
    InSamplingRateEdit->SetParent(p);
    InSamplingRateEdit->SetBounds(16, 80, 100, 22);
    OutCardNumBox = NewList(p, "OutCardNumBox", "Output soundcard number:", 16, 112, 300);
    OutputCardChannelBox = NewList(p, "OutputCardChannelBox", "Output soundcard channel:", 340, 112, 120);
    // The item order is the stored value: Mono is 0, Left 1 and Right 2 in both channel
    // parameters.
    for (vcl::TComboBox* box : {InputCardChannelBox, OutputCardChannelBox})
        for (const char* item : {"Mono", "Left", "Right"})
            box->Items()->Add(item);
    AfcAtMouseBox = NewCheck(p, "AfcAtMouseBox", "AFC at mouse click", 170);
    EnableSquelchBox = NewCheck(p, "EnableSquelchBox", "Enable Squelch in Main RX Window", 194);
    EnableManualLimitBox = NewCheck(p, "EnableManualLimitBox", "Enable manual auto-threshold limit", 218);
}

void TSetupForm::CreateTextPage()
{
    vcl::TTabSheet* p = NewPage("Text");
    // The group box is the radio buttons' common parent, which makes them one exclusive set.
    auto* alphabet = new vcl::TGroupBox(this);
    alphabet->SetName("AlphabetGroup");
    alphabet->SetParent(p);
    alphabet->SetCaption(" Alphabet ");
    alphabet->SetBounds(8, 6, 330, 148);
    EngCharsetButton = NewRadio(alphabet, "EngCharsetButton", "English charset", 20);
    RussianCharsetButton = NewRadio(alphabet, "RussianCharsetButton", "Russian charset", 44);
    SwedishCharsetButton = NewRadio(alphabet, "SwedishCharsetButton", "Swedish charset", 68);
    UserCharsetButton = NewRadio(alphabet, "UserCharsetButton", "User defined charset:", 92);
    UserCharsetEdit = new vcl::TEdit(this);
    UserCharsetEdit->SetName("UserCharsetEdit");
    UserCharsetEdit->SetParent(alphabet);
    UserCharsetEdit->SetBounds(28, 116, 220, 22);
    // Typing a new file name has to mark a change too, because the chosen charset number may still
    // be the same.
    UserCharsetEdit->OnChange = [this](vcl::TObject*) { CharsetChanged = 1; };
    UserCharsButton = NewButton(alphabet, "UserCharsButton", "Select", "", 254, 114);
    UserCharsButton->SetWidth(64);
    UserCharsButton->OnClick = [this](vcl::TObject* s) { UserCharsButtonClick(s); };
    // Five rows of 21 pixels below the alphabet fit the page's 270.
    UseUtcBox = NewCheck(p, "UseUtcBox", "Use UTC time", 160);
    PutTimeBox = NewCheck(p, "PutTimeBox", "Put Time Marks to a Capture File", 181);
    CatchOneBox = NewCheck(p, "CatchOneBox", "Catch word by one mouse click", 202);
    ContestModeBox = NewCheck(p, "ContestModeBox", "Catch word in contest mode", 223);
    CopyToClippboardBox = NewCheck(p, "CopyToClippboardBox", "Copy transferred data to clippboard", 244);
}

void TSetupForm::CreateViewPage()
{
    vcl::TTabSheet* p = NewPage("View");
    LogOscBox = NewCheck(p, "LogOscBox", "Logarithmic oscillogram scale (Ctrl-Z)", 16);
    LogSpecBox = NewCheck(p, "LogSpecBox", "Logarithmic spectrogram scale (Alt-Z)", 40);
    OnTopBox = NewCheck(p, "OnTopBox", "Always on top", 64);
}

void TSetupForm::CreateFontsPage()
{
    // A single ampersand would mark a shortcut letter; the doubled one shows as one.
    vcl::TTabSheet* p = NewPage("Fonts && colors");
    RxSampleMemo = new vcl::TMemo(this);
    RxSampleMemo->SetName("RxSampleMemo");
    RxSampleMemo->SetParent(p);
    RxSampleMemo->SetBounds(8, 8, 250, 76);
    RxSampleMemo->SetReadOnly(true);
    RxSampleMemo->SetText("cq cq de qz7rt qz7rt pse k");
    RxFontButton = NewButton(p, "RxFontButton", "Set", "RX window font", 268, 8);
    RxFontButton->SetWidth(56);
    RxFontButton->OnClick = [this](vcl::TObject* s) { RxFontButtonClick(s); };
    RxBackButton = NewButton(p, "RxBackButton", "Set", "RX window background", 268, 40);
    RxBackButton->SetWidth(56);
    RxBackButton->OnClick = [this](vcl::TObject* s) { RxBackButtonClick(s); };

    OscSampleImage = new vcl::TImage(this);
    OscSampleImage->SetName("OscSampleImage");
    OscSampleImage->SetParent(p);
    OscSampleImage->SetBounds(8, 94, 250, 60);
    NewColourButton(p, "OscBackButton", "Oscillogram background", 268, 92, OscBack, &TSetupForm::DrawOscPreview);
    NewColourButton(p, "OscColorButton", "Signal color", 268, 114, Signal, &TSetupForm::DrawOscPreview);
    NewColourButton(p, "OscMarkButton", "Detector threshold color", 268, 136, ThresholdLine,
                    &TSetupForm::DrawOscPreview);

    SpectrSampleImage = new vcl::TImage(this);
    SpectrSampleImage->SetName("SpectrSampleImage");
    SpectrSampleImage->SetParent(p);
    SpectrSampleImage->SetBounds(8, 166, 250, 100);
    NewColourButton(p, "SpecBackButton", "Spectrogram background", 268, 166, FftBack, &TSetupForm::DrawSpectrumPreview);
    NewColourButton(p, "FastSpecButton", "Current spectrum color", 268, 188, CurrSpec,
                    &TSetupForm::DrawSpectrumPreview);
    NewColourButton(p, "SlowSpecButton", "Peak spectrum color", 268, 210, PeakSpec, &TSetupForm::DrawSpectrumPreview);
    NewColourButton(p, "RxMarkColorButton", "RX mark color", 268, 232, RxMark, &TSetupForm::DrawSpectrumPreview);
    NewColourButton(p, "TxMarkColorButton", "TX mark color", 268, 254, TxMark, &TSetupForm::DrawSpectrumPreview);
}

void TSetupForm::CreateTuningPage()
{
    vcl::TTabSheet* p = NewPage("Tuning");
    RigNumberBox = NewList(p, "RigNumberBox", "Use RIG:", 16, 12, 120);
    // RIG1 is item 0 while Params counts rigs from 1; LoadToForm and ApplyRig convert between the
    // two.
    RigNumberBox->Items()->Add("RIG1");
    RigNumberBox->Items()->Add("RIG2");
    TuneRigByBox = NewList(p, "TuneRigByBox", "Tune RIG by:", 160, 12, 120);
    // The item index is the tuning mode itself: NONE is 0, RIT 1 and Main VFO 2. ApplyRig passes
    // it on unchanged.
    for (const char* item : {"NONE", "RIT", "Main VFO"})
        TuneRigByBox->Items()->Add(item);
    NewLabel(p, "Show Omni-Rig Setup:", 16, 66);
    ShowOmniSetupButton1 = NewButton(p, "ShowOmniSetupButton1", "Go", "", 160, 62);
    ShowOmniSetupButton1->OnClick = [this](vcl::TObject* s) { ShowOmniSetupButton1Click(s); };
    UseWheelBox = NewCheck(p, "UseWheelBox", "Use mouse wheel for tuning", 104);
    NewLabel(p, "Wheel tuning speed:", 16, 136);
    WheelSpeedEdit = new vcl::TEdit(this);
    WheelSpeedEdit->SetName("WheelSpeedEdit");
    WheelSpeedEdit->SetParent(p);
    WheelSpeedEdit->SetBounds(160, 132, 48, 22);
    WheelSpeedUpDown = new vcl::TUpDown(this);
    WheelSpeedUpDown->SetName("WheelSpeedUpDown");
    WheelSpeedUpDown->SetParent(p);
    WheelSpeedUpDown->SetMin(-10);
    WheelSpeedUpDown->SetMax(10);
    // The association ties the edit to the up-down's position, and that position, within -10 to
    // 10, is what Apply stores.
    WheelSpeedUpDown->SetAssociate(WheelSpeedEdit);
}

void TSetupForm::CreateMultiDecoderPage()
{
    vcl::TTabSheet* p = NewPage("Multi-decoder");
    SampleGrid = new vcl::TStringGrid(this);
    SampleGrid->SetName("SampleGrid");
    SampleGrid->SetParent(p);
    SampleGrid->SetColCount(1);
    // Three rows show text and the fourth stays empty to hold the selection, so no sample row is
    // drawn in the highlight colours.
    SampleGrid->SetRowCount(4);
    SampleGrid->SetFixedCols(0);
    SampleGrid->SetFixedRows(0);
    SampleGrid->SetScrollBars(vcl::ssNone);
    SampleGrid->SetBounds(8, 8, 250, 92);
    SampleGrid->SetDefaultColWidth(246);
    SampleGrid->SetDefaultRowHeight(22);
    // The grid is only a sample. No cell can be selected by the user, and a click brings the first
    // row back to the top.
    SampleGrid->OnClick = [this](vcl::TObject*) { SampleGrid->SetTopRow(0); };
    SampleGrid->OnSelectCell = [](vcl::TObject*, int, int, bool& canSelect) { canSelect = false; };
    Button1 = NewButton(p, "Button1", "Set", "Text font", 268, 8);
    Button1->SetWidth(56);
    Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
    Button2 = NewButton(p, "Button2", "Set", "Background", 268, 40);
    Button2->SetWidth(56);
    Button2->OnClick = [this](vcl::TObject* s) { Button2Click(s); };
    ReUseThresholdLimitBox =
        NewCheck(p, "ReUseThresholdLimitBox", "Use manual auto-threshold limit from main decoder", 116);
    ReUseSpeedLimitBox = NewCheck(p, "ReUseSpeedLimitBox", "Use speed limits from main decoder", 140);
}

// ---------------------------------------------------------------------------------------------
// Filling the dialog.

void TSetupForm::LoadToForm()
{
    // Has to come before LoadSampleGrid, which reads the font and colour of ScanForm's grid.
    CreateScanWindow();
    LoadDevices();
    InputCardChannelBox->SetItemIndex(Params.InputCardChannel);
    OutputCardChannelBox->SetItemIndex(Params.OutputCardChannel);
    char rate[32];
    // Eight characters with two decimals, padded with zeros: 11025 becomes "11025.00" and 8000.5
    // becomes "08000.50".
    std::snprintf(rate, sizeof rate, "%08.2f", Params.SamplingFreq);
    InSamplingRateEdit->SetText(rate);
    // Acts on the main channel and not on a control; the dialog has no field for the speed limits.
    ApplySpeedLimits(MainChannel, Params.LowerSpeed, Params.HigherSpeed);
    AfcAtMouseBox->SetChecked(Params.AfcAtClick != 0);
    EnableSquelchBox->SetChecked(Params.SquelchEnabled != 0);
    EnableManualLimitBox->SetChecked(Params.EnableManualLimit != 0);

    // A number outside the known charsets selects English, just as ChosenCharset falls back to it.
    vcl::TRadioButton* charset = Params.Charset == Russian   ? RussianCharsetButton
                                 : Params.Charset == User    ? UserCharsetButton
                                 : Params.Charset == Swedish ? SwedishCharsetButton
                                                             : EngCharsetButton;
    charset->SetChecked(true);
    UserCharsetEdit->SetText(Params.UserCharsetFile);
    // Cleared after the button and the edit are set, because filling them can run the handlers
    // that raise the flag. Cleared earlier, a mere opening could look like a change.
    CharsetChanged = 0;

    const std::pair<vcl::TCheckBox*, int32_t> checks[] = {{CatchOneBox, Params.CatchWordByOneClick},
                                                          {ContestModeBox, Params.ContestMode},
                                                          {CopyToClippboardBox, Params.CopyTransferredData},
                                                          {UseUtcBox, Params.UseUTC},
                                                          {PutTimeBox, Params.PutTimeMarks},
                                                          {OnTopBox, Params.OnTop},
                                                          {LogOscBox, Params.LogarithmicOsc},
                                                          {LogSpecBox, Params.LogarithmicSpectrum},
                                                          {UseWheelBox, Params.UseWheel},
                                                          {ReUseThresholdLimitBox, Params.ReUseThresholdLimit},
                                                          {ReUseSpeedLimitBox, Params.ReUseSpeedLimits}};
    for (const auto& [box, value] : checks)
        box->SetChecked(value != 0);

    ColoursChanged = 0;
    // The samples start from the live window and not from the last preview, so a font or colour
    // that was picked but never applied is dropped here.
    RxSampleMemo->Font()->Assign(RxForm->RxMemo->Font());
    RxSampleMemo->SetColor(RxForm->RxMemo->Color());
    for (std::size_t i = 0; i < WorkingColours.size(); ++i)
        WorkingColours[i] = Params.*ColourFields[i];
    DrawOscPreview();
    DrawSpectrumPreview();

    RigNumberBox->SetItemIndex(Params.RigNumber - 1);
    TuneRigByBox->SetItemIndex(Params.TuneRig);
    WheelSpeedUpDown->SetPosition(Params.WheelSpeed);
    LoadSampleGrid();
}

void TSetupForm::LoadDevices()
{
    FillDeviceList(InCardNumBox, win::waveInGetNumDevs(), InputName, Params.SoundCardNumber);
    FillDeviceList(OutCardNumBox, win::waveOutGetNumDevs(), OutputName, Params.OutSoundCardNumber);
}

void TSetupForm::LoadSampleGrid()
{
    // The sample is about to match the live grid again, so nothing is left for ApplyGrid to copy.
    GridChanged = 0;
    SampleGrid->Font()->Assign(ScanForm->ScanGrid->Font());
    SampleGrid->SetColor(ScanForm->ScanGrid->Color());
    SampleGrid->SetCells(0, 0, "Sample text ABCD \xC0\xC1\xC2\xC3");
    SampleGrid->SetCells(0, 1, "ABCD abcd \xC0\xC1\xC2\xC3 \xE0\xE1\xE2\xE3");
    SampleGrid->SetCells(0, 2, "cq cq cq de qz7rt");
    SelectEmptySampleRow();
}

void TSetupForm::SelectEmptySampleRow()
{
    // Column 0, row 3 is the empty row. The selection is set from code because OnSelectCell
    // refuses it to the user.
    SampleGrid->SetSelection({0, 3, 0, 3});
    SampleGrid->SetTopRow(0);
}

// ---------------------------------------------------------------------------------------------
// Taking the dialog over. Every step runs, whatever an earlier one met.

void TSetupForm::Apply()
{
    // ApplyDevices, ApplyTimeMarks, ApplyOnTop and ApplyRig compare the controls with the old
    // values in Params. Their parameters must not be stored ahead of these calls, or the change
    // would go unnoticed and its side effects would not run.
    ApplyDevices();
    Params.AfcAtClick = AfcAtMouseBox->Checked();
    Params.SquelchEnabled = EnableSquelchBox->Checked();
    Params.EnableManualLimit = EnableManualLimitBox->Checked();
    ApplyCharset();
    Params.CatchWordByOneClick = CatchOneBox->Checked();
    Params.ContestMode = ContestModeBox->Checked();
    Params.CopyTransferredData = CopyToClippboardBox->Checked();
    Params.UseUTC = UseUtcBox->Checked();
    ApplyTimeMarks();
    ApplyOnTop();
    Params.LogarithmicOsc = LogOscBox->Checked();
    Params.LogarithmicSpectrum = LogSpecBox->Checked();
    ApplyColours();
    ApplyRig();
    Params.UseWheel = UseWheelBox->Checked();
    Params.WheelSpeed = WheelSpeedUpDown->Position();
    ApplyGrid();
    Params.ReUseThresholdLimit = ReUseThresholdLimitBox->Checked();
    Params.ReUseSpeedLimits = ReUseSpeedLimitBox->Checked();
}

void TSetupForm::ApplyDevices()
{
    // A device is selected again only when its number or channel differs, so an Apply that changes
    // neither leaves it alone. The list index is compared with the number plus 1: device 2 matches
    // item 3 and the default, -1, matches item 0.
    if (InputCardChannelBox->ItemIndex() != Params.InputCardChannel ||
        InCardNumBox->ItemIndex() != Params.SoundCardNumber + 1) {
        // The channel is stored before the device is selected, so the new value is already in
        // Params during that call. An index of -1 becomes 0, Mono.
        Params.InputCardChannel = std::max(InputCardChannelBox->ItemIndex(), 0);
        RxForm->SelectInputDevice(DeviceOfItem(InCardNumBox->ItemIndex()));
    }
    ApplySamplingRate();
    // The output side follows the same pattern, independent of whether the input side changed.
    if (OutputCardChannelBox->ItemIndex() != Params.OutputCardChannel ||
        OutCardNumBox->ItemIndex() != Params.OutSoundCardNumber + 1) {
        Params.OutputCardChannel = std::max(OutputCardChannelBox->ItemIndex(), 0);
        RxForm->SelectOutputDevice(DeviceOfItem(OutCardNumBox->ItemIndex()));
    }
}

void TSetupForm::ApplySamplingRate()
{
    const double rate = ParseReal(InSamplingRateEdit->Text());
    // A rate that is not valid is passed over without a message; Params keeps the old rate and the
    // edit keeps the typed text.
    if (!ValidSamplingFreq(rate))
        return;
    // Compared before the store, since afterwards the old rate is gone. A difference of up to
    // 0.0001 counts as none, which spares a redraw of the scale.
    if (std::abs(rate - Params.SamplingFreq) > 0.0001)
        ScaleRedrawRequest = 1;
    Params.SamplingFreq = rate;
}

int32_t TSetupForm::ChosenCharset() const
{
    if (RussianCharsetButton->Checked())
        return Russian;
    if (SwedishCharsetButton->Checked())
        return Swedish;
    if (UserCharsetButton->Checked())
        return User;
    return English;
}

// Runs when the flag is set or the choice differs from Params. The built-in charsets need only
// their number stored; the user charset also needs its file loaded, and any failure there ends in
// English with a message.
void TSetupForm::ApplyCharset()
{
    const int32_t chosen = ChosenCharset();
    // Catches a different choice even if no click or edit raised the flag.
    if (chosen != Params.Charset)
        CharsetChanged = 1;
    if (!CharsetChanged)
        return;
    CharsetChanged = 0;
    UserCharsetNotLoaded = 0; // the operator's pick replaces the file's
    Params.Charset = chosen;
    if (chosen != User)
        return;
    // A name with a line break would put lines of its own into the settings file.
    const std::string file = UserCharsetEdit->Text();
    // Starts as a failure, so a name refused for a line break takes the same path as a file that
    // did not load.
    int result = UserCharsetNoRecord;
    if (!HasLineBreak(file)) {
        Params.UserCharsetFile = file;
        result = Tables.LoadUserCharset(file);
    }
    if (result == UserCharsetLoaded)
        return;
    vcl::MessageBox(Handle(), "Error with user charset file!", "Error", vcl::MB_OK);
    // Params and the radio button both go back to English, so the dialog shows the charset in
    // force. The edit keeps the name so the operator can correct it.
    Params.Charset = English;
    EngCharsetButton->SetChecked(true);
    // Cleared again because checking the button from code can run its OnClick, which raises the
    // flag.
    CharsetChanged = 0;
}

void TSetupForm::ApplyTimeMarks()
{
    // Only a switch from off to on moves the tick back; with marks already on, Apply must not
    // force an extra one. The old value is needed for this, so the parameter is stored afterwards.
    // Soon after system start the subtraction wraps round, but an unsigned difference from the
    // tick count still comes to 61000.
    if (PutTimeBox->Checked() && Params.PutTimeMarks == 0)
        LastTimeMarkTick = win::GetTickCount() - TimeMarkNow;
    Params.PutTimeMarks = PutTimeBox->Checked();
}

void TSetupForm::ApplyOnTop()
{
    const int32_t onTop = OnTopBox->Checked();
    // Without a change, neither the window style nor the status panel is touched.
    if (onTop == Params.OnTop)
        return;
    Params.OnTop = onTop;
    RxForm->SetFormStyle(onTop ? vcl::fsStayOnTop : vcl::fsNormal);
    RxForm->StatusBar1->Panels()->Items(OnTopPanel)->SetText(onTop ? "On Top" : " ");
}

void TSetupForm::ApplyColours()
{
    // One flag covers the RX font, its background and the eight drawing colours, so changing any
    // of them copies all of them.
    if (!ColoursChanged)
        return;
    ColoursChanged = 0;
    plusmemo::TPlusMemo* memo = RxForm->RxMemo;
    memo->Font()->Assign(RxSampleMemo->Font());
    memo->SetColor(RxSampleMemo->Color());
    // Selected text is shown reversed, so it stays visible whatever the two colours are.
    memo->SetHighlightColor(RxSampleMemo->Color());
    memo->SetHighlightBackgnd(RxSampleMemo->Font()->Color());
    // Pairs the two arrays by index, the reverse of the loop in LoadToForm.
    for (std::size_t i = 0; i < WorkingColours.size(); ++i)
        Params.*ColourFields[i] = WorkingColours[i];
}

void TSetupForm::ApplyRig()
{
    // Kept because the next line overwrites it and the comparison below needs both numbers.
    const int32_t oldRig = Params.RigNumber;
    // Item 1 is rig 2; anything else, even no selection, is rig 1, so the number stays 1 or 2.
    Params.RigNumber = RigNumberBox->ItemIndex() == 1 ? 2 : 1;
    const int32_t mode = std::max(TuneRigByBox->ItemIndex(), 0);
    // A new rig restarts the tuning even in the same mode. Params.RigNumber is stored by then, so
    // the call finds the new rig there.
    if (mode != Params.TuneRig || Params.RigNumber != oldRig) {
        MainHost.StartRigTuning(mode);
        // The list is set from Params after the call and not from the requested mode, so it shows
        // the mode that is really in force.
        TuneRigByBox->SetItemIndex(Params.TuneRig);
    }
}

void TSetupForm::ApplyGrid()
{
    if (!GridChanged)
        return;
    GridChanged = 0;
    ScanForm->ScanGrid->Font()->Assign(SampleGrid->Font());
    ScanForm->ScanGrid->SetColor(SampleGrid->Color());
}

// ---------------------------------------------------------------------------------------------
// Buttons.

void TSetupForm::Release()
{
    // Shared by every way of closing the dialog. It ends the stay-on-top style set at opening and
    // lets the display move again.
    SetFormStyle(vcl::fsNormal);
    Params.DisplayHold = 0;
}

void TSetupForm::SetupOKClick(vcl::TObject*)
{
    Apply();
    // OK closes the way Cancel does. Cancel undoes nothing, so the values just applied stay in
    // force, though they are not written to the settings.
    SetupCancelClick(this);
}

void TSetupForm::SetupApplyClick(vcl::TObject*)
{
    // Replaces the hold set at opening, so the display stays still for longer while the operator
    // goes on in the dialog.
    Params.DisplayHold = DialogHold;
    Apply();
}

void TSetupForm::SetupSaveClick(vcl::TObject*)
{
    Params.DisplayHold = DialogHold;
    Apply();
    // A failed save is reported and the dialog stays open. The settings were applied before it, so
    // they remain in force for this run.
    try {
        SaveSettings(*RxForm);
    } catch (const vcl::Exception& e) {
        vcl::MessageBox(Handle(), e.Message(), "File Error", vcl::MB_OK);
    }
    // Sets the full hold again, because buffers may have gone by while the error box waited for an
    // answer.
    Params.DisplayHold = DialogHold;
}

void TSetupForm::SetupCancelClick(vcl::TObject*)
{
    Release();
    Hide();
    // Gives the main window its stay-on-top style once more, now that the dialog has given up its
    // own and is hidden.
    if (Params.OnTop)
        RxForm->SetFormStyle(vcl::fsStayOnTop);
}

void TSetupForm::FormCloseQuery(vcl::TObject*, bool& CanClose)
{
    // Closing by the title bar does not pass through SetupCancelClick, so the hold and the window
    // style are undone here. Without this the display would stay still until the hold ran out.
    Release();
    CanClose = true;
}

bool TSetupForm::PickColour(vcl::TColor& colour)
{
    // The current colour is the starting choice, and the caller's variable is written only on
    // acceptance, so a cancel needs no restoring.
    ColorDialog1->Color = colour;
    if (!ColorDialog1->Execute())
        return false;
    colour = ColorDialog1->Color;
    return true;
}

void TSetupForm::UserCharsButtonClick(vcl::TObject*)
{
    OpenUserCharsetDialog->FileName = UserCharsetEdit->Text();
    if (!OpenUserCharsetDialog->Execute())
        return;
    // Set here as well as by OnChange: picking the same file again leaves the text unchanged, and
    // the flag still makes Apply reload a file that was edited meanwhile.
    CharsetChanged = 1;
    UserCharsetEdit->SetText(OpenUserCharsetDialog->FileName);
}

void TSetupForm::RxFontButtonClick(vcl::TObject*)
{
    // The effects option also offers the text colour, which ApplyColours later uses as the
    // background of selected text.
    FontDialog1->Options = vcl::fdEffects;
    FontDialog1->Font()->Assign(RxSampleMemo->Font());
    if (!FontDialog1->Execute())
        return;
    RxSampleMemo->Font()->Assign(FontDialog1->Font());
    // The font has no flag of its own; ColoursChanged makes ApplyColours copy it.
    ColoursChanged = 1;
}

void TSetupForm::RxBackButtonClick(vcl::TObject*)
{
    vcl::TColor colour = RxSampleMemo->Color();
    if (!PickColour(colour))
        return;
    RxSampleMemo->SetColor(colour);
    ColoursChanged = 1;
}

void TSetupForm::Button1Click(vcl::TObject*)
{
    FontDialog1->Options = vcl::fdEffects;
    FontDialog1->Font()->Assign(SampleGrid->Font());
    if (!FontDialog1->Execute())
        return;
    SampleGrid->Font()->Assign(FontDialog1->Font());
    // Nothing reaches the live grid yet. ApplyGrid copies font and colour together when it finds
    // this flag.
    GridChanged = 1;
}

void TSetupForm::Button2Click(vcl::TObject*)
{
    vcl::TColor colour = SampleGrid->Color();
    if (PickColour(colour)) {
        SampleGrid->SetColor(colour);
        GridChanged = 1;
    }
    // Runs after a cancel too, so the sample always returns to its empty selected row.
    SelectEmptySampleRow();
}

void TSetupForm::ShowOmniSetupButton1Click(vcl::TObject*)
{
    // Starts as a failure, so an exception from ShowRigDialog leads to the same message as a
    // result other than 0.
    int shown = 1;
    try {
        shown = ShowRigDialog();
    } catch (const std::exception&) {
    }
    if (shown != 0)
        vcl::MessageBox(Handle(), "Problem with OmniRig starting!", "OmniRig Error", vcl::MB_OK);
}

// ---------------------------------------------------------------------------------------------
// The previews, drawn from the working colours.

void TSetupForm::DrawOscPreview()
{
    vcl::TCanvas* c = OscSampleImage->Canvas();
    const int w = OscSampleImage->Width(), h = OscSampleImage->Height();
    c->Brush()->SetColor(WorkingColours[OscBack]);
    // The pen takes the background colour as well, so the rectangle has no visible border.
    c->Pen()->SetColor(WorkingColours[OscBack]);
    c->Rectangle(0, 0, w, h);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(WorkingColours[Signal]);
    // For the 60-pixel image the middle is 30 and the wave swings 15 pixels either way, between
    // about 15 and 45, clear of both edges.
    const int m = h / 2;
    c->MoveTo(0, m);
    for (int x = 1; x <= w; ++x)
        c->LineTo(x, static_cast<int>(m - h * 0.25 * std::sin(x * 0.25644897959183677)));
    // Drawn after the signal, so the threshold line stays visible where the two cross.
    c->Pen()->SetColor(WorkingColours[ThresholdLine]);
    c->MoveTo(0, m);
    c->LineTo(w, m);
}

void TSetupForm::DrawSpectrumPreview()
{
    vcl::TCanvas* c = SpectrSampleImage->Canvas();
    const int w = SpectrSampleImage->Width(), h = SpectrSampleImage->Height(), d = h - 1;
    c->Brush()->SetColor(WorkingColours[FftBack]);
    c->Pen()->SetColor(WorkingColours[FftBack]);
    c->Rectangle(0, 0, w, h);
    // Needed on each redraw, because the TX mark at the end leaves the pen 3 pixels wide.
    c->Pen()->SetWidth(1);
    // Both curves are one cosine hump over 50 pixels, highest at i = 25, where 1 - cos is 2. With
    // a height of 100 and the base at 99, the peak curve rises 80 pixels to y = 19 and the current
    // one 50 pixels to y = 49.
    for (const auto& [colour, scale] : {std::pair{PeakSpec, 0.4}, std::pair{CurrSpec, 0.25}}) {
        c->Pen()->SetColor(WorkingColours[colour]);
        c->MoveTo(78, d);
        for (int i = 1; i <= 50; ++i)
            c->LineTo(78 + i, static_cast<int>(d - (1 - std::cos(i * 0.12566)) * h * scale));
    }
    // The full-height mark at x = 103 stands on the top of the humps, 78 + 25. Moving the curves
    // means moving it too. The second line reaches up to y = 66 and the level line lies at y = 80.
    c->Pen()->SetColor(WorkingColours[RxMark]);
    c->MoveTo(103, d);
    c->LineTo(103, 0);
    c->MoveTo(113, d);
    c->LineTo(113, h * 2 / 3);
    c->MoveTo(0, h * 4 / 5);
    c->LineTo(w, h * 4 / 5);
    c->Pen()->SetColor(WorkingColours[TxMark]);
    // The TX mark is told apart by its thickness as well as its colour; it is a short bar from y =
    // 99 up to y = 75.
    c->Pen()->SetWidth(3);
    c->MoveTo(90, d);
    c->LineTo(90, h - h / 4);
}

} // namespace nuvex
