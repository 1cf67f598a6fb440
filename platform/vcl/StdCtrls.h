#pragma once
// Standard controls: buttons, labels, edits, check boxes, radio buttons, group boxes and combo
// boxes. Texts are 8-bit in the code page of the control's font. Setting a value from code
// fires what the class library fires: an edit's or check box's change from code fires OnChange
// or OnClick as a user's change does; a combo box's ItemIndex set from code fires nothing.
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StringList.h"

class QAbstractButton;

namespace vcl {

class NativeClickGuard;
class KeyEvents;

using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// What every control of this unit has: a font (for the widget and the code page of its
// texts), a colour, and whether Tab stops on it.
class TStdControl : public TWinControl {
public:
    explicit TStdControl(TComponent* owner) : TWinControl(owner) {}
    TFont* Font() { return &FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool on);

protected:
    // Binds the font to the widget; call from the constructor after SetWidget.
    void InitWidget(QWidget* w);
    unsigned CodePage() const { return FFont.CodePage(); }

private:
    TFont FFont;
    TColor FColor = clBtnFace;
    bool FTabStop = true;
};

class TButton : public TStdControl {
public:
    explicit TButton(TComponent* owner);
    ~TButton() override;
    std::string ClassName() const override { return "TButton"; }
    VCL_CLASS_INFO()

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    // The default button is clicked by Enter, the cancel button by Escape, when no control of
    // the form takes the key itself.
    bool Default() const { return FDefault; }
    void SetDefault(bool on);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool on);
    // Given to the form on a click, which ends a modal form.
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult r) { FModalResult = r; }
    // Clicks the button as the user does.
    void Click() override;

private:
    void Clicked();
    std::unique_ptr<NativeClickGuard> FGuard;
    std::string FCaption;
    bool FDefault = false;
    bool FCancel = false;
    TModalResult FModalResult = mrNone;
};

class TLabel : public TStdControl {
public:
    explicit TLabel(TComponent* owner);
    std::string ClassName() const override { return "TLabel"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    // On: the label takes the size of its text after each change.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);
    // On: '&' marks an accelerator and is not shown ("&&" shows one '&').
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool on);

private:
    void Update();
    std::string FCaption;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
};

// What edits and memos share: the change, key and focus events.
class TCustomEdit : public TStdControl {
public:
    ~TCustomEdit() override;

    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    explicit TCustomEdit(TComponent* owner);
    // Sets the widget and routes its keys and focus to the events.
    void InitEdit(QWidget* w);

private:
    std::unique_ptr<KeyEvents> FKeys;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* owner);
    ~TEdit() override;
    std::string ClassName() const override { return "TEdit"; }
    VCL_CLASS_INFO()

    std::string Text() const;
    // Fires OnChange when the text differs.
    void SetText(const std::string& t);
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int n);
    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    void SelectAll();
    void Clear() { SetText({}); }

private:
    int FMaxLength = 0;
};

// Check boxes and radio buttons: a caption and a check state whose changes are clicks.
class TButtonControl : public TStdControl {
public:
    ~TButtonControl() override;
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    bool Checked() const;
    void SetChecked(bool on);

protected:
    // uncheckClicks: losing the check is a click too.
    TButtonControl(TComponent* owner, QAbstractButton* button, bool uncheckClicks);
    void Click() override;

private:
    std::unique_ptr<NativeClickGuard> FGuard;
    std::string FCaption;
};

// Every change of the state fires OnClick, from the user or from code.
class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* owner);
    std::string ClassName() const override { return "TCheckBox"; }
    VCL_CLASS_INFO()
};

// Radio buttons with one parent are a group: checking one unchecks the others. Checking fires
// OnClick; unchecking fires nothing.
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* owner);
    std::string ClassName() const override { return "TRadioButton"; }
    VCL_CLASS_INFO()
};

class TGroupBox : public TStdControl {
public:
    explicit TGroupBox(TComponent* owner);
    std::string ClassName() const override { return "TGroupBox"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);

private:
    std::string FCaption;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Several lines of text; a line break is CR LF in Text and between Lines.
class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    std::string ClassName() const override { return "TMemo"; }
    VCL_CLASS_INFO()

    TStrings* Lines() { return FLines.get(); }
    std::string Text() const;
    // CR LF, LF or CR each make a line break. Fires OnChange when the text differs.
    void SetText(const std::string& t);
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle s);
    void Clear() { SetText({}); }

private:
    std::unique_ptr<TStrings> FLines;
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TStdControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;
    std::string ClassName() const override { return "TComboBox"; }
    VCL_CLASS_INFO()

    TStrings* Items() { return FItems.get(); }
    // -1 when none is selected.
    int ItemIndex() const;
    void SetItemIndex(int i);
    std::string Text() const;
    void SetText(const std::string& t);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle s);

    // The user chose an item or typed.
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TStrings> FItems;
    TComboBoxStyle FStyle = csDropDown;
};

} // namespace vcl
