#pragma once
// The setup dialog: the decoder's parameters that have no control on the main window, on six pages.
// It is created once and reused; LoadToForm fills it at every opening and Apply carries out every
// change at once.
#include <array>
#include <cstdint>
#include <string>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/FontColorDialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace nuvex {

class TSetupForm : public vcl::TForm {
public:
    explicit TSetupForm(vcl::TComponent* owner);
    ~TSetupForm() override;
    std::string ClassName() const override { return "TSetupForm"; }

    void LoadToForm();
    void Apply();
    void DrawOscPreview();
    void DrawSpectrumPreview();

    void SetupOKClick(vcl::TObject* Sender);
    void SetupApplyClick(vcl::TObject* Sender);
    void SetupSaveClick(vcl::TObject* Sender);
    void SetupCancelClick(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    void UserCharsButtonClick(vcl::TObject* Sender);
    void RxFontButtonClick(vcl::TObject* Sender);
    void RxBackButtonClick(vcl::TObject* Sender);
    void Button1Click(vcl::TObject* Sender);
    void Button2Click(vcl::TObject* Sender);
    void ShowOmniSetupButton1Click(vcl::TObject* Sender);

    vcl::TPageControl* PageControl1 = nullptr;
    vcl::TButton* SetupOK = nullptr;
    vcl::TButton* SetupApply = nullptr;
    vcl::TButton* SetupSave = nullptr;
    vcl::TButton* SetupCancel = nullptr;

    // Interface
    vcl::TComboBox* InCardNumBox = nullptr;
    vcl::TComboBox* InputCardChannelBox = nullptr;
    vcl::TEdit* InSamplingRateEdit = nullptr;
    vcl::TComboBox* OutCardNumBox = nullptr;
    vcl::TComboBox* OutputCardChannelBox = nullptr;
    vcl::TCheckBox* AfcAtMouseBox = nullptr;
    vcl::TCheckBox* EnableSquelchBox = nullptr;
    vcl::TCheckBox* EnableManualLimitBox = nullptr;
    // Text
    vcl::TRadioButton* EngCharsetButton = nullptr;
    vcl::TRadioButton* RussianCharsetButton = nullptr;
    vcl::TRadioButton* SwedishCharsetButton = nullptr;
    vcl::TRadioButton* UserCharsetButton = nullptr;
    vcl::TEdit* UserCharsetEdit = nullptr;
    vcl::TButton* UserCharsButton = nullptr;
    vcl::TCheckBox* UseUtcBox = nullptr;
    vcl::TCheckBox* PutTimeBox = nullptr;
    vcl::TCheckBox* CatchOneBox = nullptr;
    vcl::TCheckBox* ContestModeBox = nullptr;
    vcl::TCheckBox* CopyToClippboardBox = nullptr;
    // View
    vcl::TCheckBox* LogOscBox = nullptr;
    vcl::TCheckBox* LogSpecBox = nullptr;
    vcl::TCheckBox* OnTopBox = nullptr;
    // Fonts & colors
    vcl::TMemo* RxSampleMemo = nullptr;
    vcl::TButton* RxFontButton = nullptr;
    vcl::TButton* RxBackButton = nullptr;
    vcl::TImage* OscSampleImage = nullptr;
    vcl::TImage* SpectrSampleImage = nullptr;
    // Tuning
    vcl::TComboBox* RigNumberBox = nullptr;
    vcl::TComboBox* TuneRigByBox = nullptr;
    vcl::TButton* ShowOmniSetupButton1 = nullptr;
    vcl::TCheckBox* UseWheelBox = nullptr;
    vcl::TEdit* WheelSpeedEdit = nullptr;
    vcl::TUpDown* WheelSpeedUpDown = nullptr;
    // Multi-decoder
    vcl::TStringGrid* SampleGrid = nullptr;
    vcl::TButton* Button1 = nullptr;
    vcl::TButton* Button2 = nullptr;
    vcl::TCheckBox* ReUseThresholdLimitBox = nullptr;
    vcl::TCheckBox* ReUseSpeedLimitBox = nullptr;

    vcl::TFontDialog* FontDialog1 = nullptr;
    vcl::TColorDialog* ColorDialog1 = nullptr;
    vcl::TOpenDialog* OpenUserCharsetDialog = nullptr;

    // Working copies of the eight colours, in the order of ColourFields.
    std::array<vcl::TColor, 8> WorkingColours{};
    int32_t ColoursChanged = 0;
    int32_t CharsetChanged = 0;
    int32_t GridChanged = 0;

private:
    void CreateInterfacePage();
    void CreateTextPage();
    void CreateViewPage();
    void CreateFontsPage();
    void CreateTuningPage();
    void CreateMultiDecoderPage();
    vcl::TTabSheet* NewPage(const std::string& caption);
    vcl::TLabel* NewLabel(vcl::TWinControl* parent, const std::string& caption, int left, int top);
    vcl::TComboBox* NewList(vcl::TWinControl* parent, const std::string& name, const std::string& label, int left,
                            int top, int width);
    vcl::TCheckBox* NewCheck(vcl::TWinControl* parent, const std::string& name, const std::string& caption, int top);
    vcl::TRadioButton* NewRadio(vcl::TWinControl* parent, const std::string& name, const std::string& caption, int top);
    vcl::TButton* NewButton(vcl::TWinControl* parent, const std::string& name, const std::string& caption,
                            const std::string& label, int left, int top);
    // A "Set" button that picks a working colour and redraws its preview.
    void NewColourButton(vcl::TWinControl* parent, const std::string& name, const std::string& label, int left, int top,
                         std::size_t colour, void (TSetupForm::*redraw)());

    void LoadDevices();
    void LoadSampleGrid();
    void ApplyDevices();
    void ApplySamplingRate();
    void ApplyCharset();
    void ApplyTimeMarks();
    void ApplyOnTop();
    void ApplyColours();
    void ApplyRig();
    void ApplyGrid();
    int32_t ChosenCharset() const;
    // Runs the colour dialog from `colour`; true when a colour was chosen (then in `colour`).
    bool PickColour(vcl::TColor& colour);
    void SelectEmptySampleRow();
    void Release();
};

extern TSetupForm* SetupForm;

// Creates the dialog on first use, fills it and shows it, stay-on-top and not modal, on page
// `page` (1..6; any other number keeps the page it had).
void OpenSetupDialog(int page);

} // namespace nuvex
