#pragma once
// Common controls: the status bar, the up-down and the page control with its tab sheets.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/StdCtrls.h"

class QObject;

namespace vcl {

class TStatusBar;

class TStatusPanel {
public:
    explicit TStatusPanel(TStatusBar* bar) : FBar(bar) {}
    const std::string& Text() const { return FText; }
    void SetText(const std::string& t);
    int Width() const { return FWidth; }
    void SetWidth(int w);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);

private:
    TStatusBar* FBar;
    std::string FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* bar) : FBar(bar) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index out of range.
    TStatusPanel* Items(int i) const;
    TStatusPanel* operator[](int i) const { return Items(i); }
    TStatusPanel* Add();
    void Clear();

private:
    TStatusBar* FBar;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// Panels side by side from the left, each as wide as its Width; the last one reaches the right
// edge. A last panel too narrow for its text (a notice) takes the room the panels before it do not
// use, nearest first: an empty panel gives all of its width, one with text what its text leaves.
// A text that still does not fit its panel ends in an ellipsis, and the pointer resting on that
// panel shows the whole text as a hint. With SimplePanel on, one text across the whole bar instead,
// cut and hinted in the same way.
class TStatusBar : public TStdControl {
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;
    std::string ClassName() const override { return "TStatusBar"; }

    TStatusPanels* Panels() { return &FPanels; }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool on);
    const std::string& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& t);
    // Index of the panel under a point's x, -1 when none.
    int PanelAt(int x) const;
    // What panel i shows of its text: all of it, or its start ended with an ellipsis.
    std::string ShownText(int i) const;
    // The same for the simple text, with SimplePanel on.
    std::string ShownSimpleText() const;
    // The hint at x: the whole text of the cut panel there (or the cut simple text); "" where the
    // text shows whole.
    std::string HintAt(int x) const;

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    friend class StatusBarWidget;
    void Changed();
    // The width each panel is drawn with, as the bar's width and the texts lay them out now.
    std::vector<int> PanelWidths() const;
    // The text as it fits a panel slot of that width (the gap to the next panel included).
    std::string FitText(const std::string& text, int width) const;
    TStatusPanels FPanels{this};
    bool FSimplePanel = false;
    std::string FSimpleText;
};

enum TUDBtnType { btNext, btPrev };
enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Arrow buttons that step a position between Min and Max. With an associated edit, the up-down
// sits at the edit's side (the edit gives up the room), writes each new position into the
// edit's text, and reads its position back from that text: a number there, clamped to the
// range, is the position; other text leaves the last position. What the operator types stays as
// typed until Enter or leaving the edit commits it (the text then shows the clamped position).
class TUpDown : public TStdControl {
public:
    explicit TUpDown(TComponent* owner);
    ~TUpDown() override;
    std::string ClassName() const override { return "TUpDown"; }

    int Position() const;
    // Clamped to the range; writes the associated edit's text; fires no event.
    void SetPosition(int v);
    int Min() const { return FMin; }
    void SetMin(int v);
    int Max() const { return FMax; }
    void SetMax(int v);
    int Increment() const { return FIncrement; }
    void SetIncrement(int v) { FIncrement = v; }
    // On: stepping past one end continues from the other.
    bool Wrap() const { return FWrap; }
    void SetWrap(bool on) { FWrap = on; }
    // On: the Up and Down arrow keys in the associated edit step the position.
    bool ArrowKeys() const { return FArrowKeys; }
    void SetArrowKeys(bool on) { FArrowKeys = on; }
    // On: the edit shows thousands separated by ','.
    bool Thousands() const { return FThousands; }
    void SetThousands(bool on);
    TUDAlignButton AlignButton() const { return FAlignButton; }
    void SetAlignButton(TUDAlignButton a) { FAlignButton = a; }
    TEdit* Associate() const { return FAssociate; }
    void SetAssociate(TEdit* edit);

    // As a click on an arrow: OnChanging may refuse, then the position steps and OnClick runs.
    // Held arrows and held Up and Down keys step faster: one increment for the first SlowSteps
    // steps, five for the next MediumSteps, then twenty.
    void Step(TUDBtnType button);
    static constexpr int SlowSteps = 10;
    static constexpr int MediumSteps = 20;

    TUDChangingEvent OnChanging;
    TUDClickEvent OnClick;

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class UpDownArrowKeys;
    friend struct UpDownAccess;
    std::string Format(int v) const;
    void WriteEdit();
    void StepBy(TUDBtnType button, int amount);
    int FHeldSteps = 0;
    bool FTyped = false; // the operator edited the text since it was last written
    std::unique_ptr<QObject> FArrowFilter;
    mutable int FPosition = 0;
    int FMin = 0;
    int FMax = 100;
    int FIncrement = 1;
    bool FWrap = false;
    bool FArrowKeys = true;
    bool FThousands = true;
    TUDAlignButton FAlignButton = udRight;
    TEdit* FAssociate = nullptr;
};

class TPageControl;

// One page of a page control; its controls lie on it.
class TTabSheet : public TStdControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    std::string ClassName() const override { return "TTabSheet"; }
    // The tab's text, '&' marking the accelerator ("&&" shows one '&').
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    TPageControl* PageControl() const { return FPageControl; }
    // Puts the sheet last on that page control (nullptr: on none).
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;

private:
    friend class TPageControl;
    std::string FCaption;
    TPageControl* FPageControl = nullptr;
};

class TPageControl : public TStdControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    std::string ClassName() const override { return "TPageControl"; }

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int i) const;
    // None when there are no pages. Setting it from code fires no OnChange.
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);

    // The user chose another page.
    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    void Insert(TTabSheet* page);
    void Remove(TTabSheet* page);
    std::vector<TTabSheet*> FPages;
};

} // namespace vcl
