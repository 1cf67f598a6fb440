#pragma once
// Menus: the main menu of a form, pop-up menus and their items.
//
// An item's OnClick runs when the user chooses it, by mouse, keyboard or its shortcut; for an
// item with a sub-menu, when the sub-menu opens. Setting Checked from code fires nothing. Items
// of one parent with RadioItem set and the same GroupIndex are a radio group: checking one
// unchecks the others. Captions mark their accelerator with '&' ("&&" is one '&'); "-" is a
// separator.
//
// In a form with KeyPreview, Alt+letter reaches the form's OnKeyDown before it opens a menu or
// clicks a button by its accelerator, as on the original platform; the accelerator acts only
// when the handler left the key alone.
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

class TForm;

// A key code with the shift bits below.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(WORD key, TShiftState shift);

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }
    VCL_CLASS_INFO()

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    bool Checked() const { return FChecked; }
    void SetChecked(bool on);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool on);
    unsigned char GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(unsigned char g) { FGroupIndex = g; }
    // On: choosing the item toggles its check mark (a radio item: checks it) before OnClick.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool on);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    bool Visible() const { return FVisible; }
    void SetVisible(bool on);
    // The default item of a menu is shown in bold.
    bool Default() const { return FDefault; }
    void SetDefault(bool on);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut s);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& h) { FHint = h; }
    bool IsLine() const { return FCaption == "-"; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int i) const { return FItems.at(static_cast<std::size_t>(i)); }
    TMenuItem* Parent() const { return FParent; }
    // Position among the parent's items, -1 without a parent.
    int MenuIndex() const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out of this menu; it is not freed.
    void Remove(TMenuItem* item);
    // The first item of that caption, accelerator marks ignored; none when absent.
    TMenuItem* Find(const std::string& caption) const;

    // As the user choosing the item.
    virtual void Click();

    TNotifyEvent OnClick;

private:
    friend class TMenu;
    friend struct MenuAccess;
    void Sync();
    void UncheckGroup();
    struct Impl;
    std::unique_ptr<Impl> P;
    std::string FCaption;
    std::string FHint;
    bool FChecked = false;
    bool FRadioItem = false;
    bool FAutoCheck = false;
    bool FEnabled = true;
    bool FVisible = true;
    bool FDefault = false;
    unsigned char FGroupIndex = 0;
    TShortCut FShortCut = 0;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    std::string ClassName() const override { return "TMenu"; }
    // The top-level items are this item's children.
    TMenuItem* Items() { return FItems.get(); }

protected:
    std::unique_ptr<TMenuItem> FItems;
};

// A form's menu bar. A main menu owned by a form attaches itself to it.
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    std::string ClassName() const override { return "TMainMenu"; }
    // Shows the menu as the form's menu bar (nullptr: on none).
    void Attach(TForm* form);
    TForm* Form() const { return FForm; }

private:
    struct Impl;
    std::unique_ptr<Impl> P;
    TForm* FForm = nullptr;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    std::string ClassName() const override { return "TPopupMenu"; }

    // Opens the menu at a screen point and returns at once; the choice arrives as the item's
    // OnClick.
    void Popup(int x, int y);
    // Closes the menu when it is open.
    void CloseMenu();
    bool IsOpen() const;
    // The control the menu was last opened for.
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* c) { FPopupComponent = c; }
    // A right click on the control opens the menu for it (the control's PopupMenu).
    void AttachTo(TControl* control);

    // Before the menu opens.
    TNotifyEvent OnPopup;

private:
    TComponent* FPopupComponent = nullptr;
};

} // namespace vcl
