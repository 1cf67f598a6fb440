#pragma once
// Panels, paint boxes, images, bevels, splitters and labelled edits.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/StdCtrls.h"

class QObject;

namespace vcl {

class WidgetHook;

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A container with 3-D edges. Aligned children fill what the edges leave (border width plus
// the outer and inner bevels); positioned children count from that inner area's top left.
class TPanel : public TStdControl {
public:
    explicit TPanel(TComponent* owner);
    ~TPanel() override;
    std::string ClassName() const override { return "TPanel"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut b);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int w);

    QWidget* ContainerWidget() const override;

private:
    friend class PanelWidget;
    int Inset() const;
    void Layout();
    void Relayout();
    struct Impl;
    std::unique_ptr<Impl> P;
    std::string FCaption;
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
};

enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;

// A drawing area. Its canvas may be drawn on at any time, not only in OnPaint; what is drawn
// stays until drawn over, and reaches the screen at the next paint (Repaint: at once).
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;
    std::string ClassName() const override { return "TPaintBox"; }

    TCanvas* Canvas() { return &FCanvas; }
    TColor Color() const { return FColor; }
    void SetColor(TColor c) { FColor = c; }
    TFont* Font() { return FCanvas.Font(); }

    // Called when the box is painted, before what the canvas holds is shown.
    TNotifyEvent OnPaint;

    // Automatic: a left press starts dragging the box itself instead of reaching OnMouseDown;
    // while the button is held, moves over the box come as OnDragOver (the box is the source)
    // instead of OnMouseMove, and the release ends the drag without OnMouseUp or a click.
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode m) { FDragMode = m; }
    TDragOverEvent OnDragOver;

private:
    friend class PaintBoxWidget;
    friend class AutoDrag;
    TDragMode FDragMode = dmManual;
    struct Impl;
    std::unique_ptr<Impl> P;
    TCanvas FCanvas;
    TColor FColor = clBtnFace;
};

// Shows a picture; its canvas draws on the picture's bitmap, which takes the control's size
// when drawn on empty.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    std::string ClassName() const override { return "TImage"; }

    TPicture* Picture() { return &FPicture; }
    TCanvas* Canvas();
    // On: the picture is scaled to the control.
    bool Stretch() const { return FStretch; }
    void SetStretch(bool on);

private:
    friend class ImageWidget;
    TPicture FPicture;
    bool FStretch = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
public:
    explicit TBevel(TComponent* owner);
    std::string ClassName() const override { return "TBevel"; }
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle s);

private:
    friend class BevelWidget;
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

using TCanResizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;

// A bar between aligned controls; dragging it resizes the control aligned to the same side
// just before it, never below MinSize.
class TSplitter : public TControl {
public:
    explicit TSplitter(TComponent* owner);
    ~TSplitter() override;
    std::string ClassName() const override { return "TSplitter"; }
    int MinSize() const { return FMinSize; }
    void SetMinSize(int v) { FMinSize = std::max(1, v); }
    // Moves the bar by delta pixels as a drag does; false when nothing moved.
    bool MoveBy(int delta);

    // Asked with the new size of the control being resized; it may change it or refuse.
    TCanResizeEvent OnCanResize;
    TNotifyEvent OnMoved;

private:
    friend class SplitterDrag;
    TControl* Neighbour() const;
    int NeighbourSize() const;
    bool ResizeTo(int size);
    std::unique_ptr<QObject> FDrag;
    int FMinSize = 30;
};

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// An edit with its own label beside it (above by default, LabelSpacing pixels away); the label
// follows the edit wherever it goes.
class TLabeledEdit : public TEdit {
public:
    explicit TLabeledEdit(TComponent* owner);
    ~TLabeledEdit() override;
    std::string ClassName() const override { return "TLabeledEdit"; }

    TLabel* EditLabel() { return FLabel; }
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition p);
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int s);

private:
    void PlaceLabel();
    TLabel* FLabel;
    std::unique_ptr<WidgetHook> FFollower;
    TLabelPosition FLabelPosition = lpAbove;
    int FLabelSpacing = 3;
};

} // namespace vcl
