/*
 * Implements panels, paint boxes, images, bevels, splitters and labelled edits on top of Qt
 * widgets. The painting widgets keep a raw pointer to their control and read its properties when
 * they paint, so setters store the value and then ask for a repaint or a new layout. A paint box
 * draws through its canvas into an image held by the widget, so the two must be parted whichever
 * is destroyed first. Event filters and hooks add dragging, inner layout and label placement to
 * the controls' ordinary event handling.
 */
#include "platform/vcl/ExtCtrls.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <climits>
#include <QPainter>
#include <algorithm>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtCanvas.h"
#include "platform/vcl/QtControls.h"
#include "platform/vcl/QtGraphics.h"

namespace vcl {

// --- panel ---

class PanelWidget : public QWidget {
public:
    explicit PanelWidget(TPanel* p) : panel(p), inner(new QWidget(this)) {}
    TPanel* panel;
    // Holds the child controls' widgets, so children cannot cover the bevels and border painted on
    // the outer widget.
    QWidget* inner;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(panel->Color()));
        // r shrinks from the outside in: outer bevel, border, inner bevel. Inset adds up the same
        // three parts, so a change here must be made there too.
        QRect r = rect();
        for (int i = 0; i < panel->BevelWidth() && panel->BevelOuter() != bvNone; ++i) {
            DrawEdge(p, r, panel->BevelOuter() == bvRaised);
            r.adjust(1, 1, -1, -1);
        }
        r.adjust(panel->BorderWidth(), panel->BorderWidth(), -panel->BorderWidth(), -panel->BorderWidth());
        for (int i = 0; i < panel->BevelWidth() && panel->BevelInner() != bvNone; ++i) {
            DrawEdge(p, r, panel->BevelInner() == bvRaised);
            r.adjust(1, 1, -1, -1);
        }
        // Centred in the whole panel, not in what the bevels leave over.
        if (!panel->Caption().empty())
            p.drawText(rect(), Qt::AlignCenter, ToQ(panel->Caption(), panel->Font()->CodePage()));
    }
};

struct TPanel::Impl {
    // Qt may delete the widget before the control goes, so users of this pointer check it first.
    QPointer<PanelWidget> widget;
    std::unique_ptr<WidgetHook> hook;
};

TPanel::TPanel(TComponent* owner) : TStdControl(owner), P(std::make_unique<Impl>())
{
    P->widget = new PanelWidget(this);
    InitWidget(P->widget.data());
    // Installed after the control's own filter, so it runs first: the inner area has its new
    // size when the children are aligned.
    P->hook = std::make_unique<WidgetHook>(P->widget.data(), std::initializer_list<QEvent::Type>{QEvent::Resize},
                                           [this] { Layout(); });
    SetBounds(0, 0, 185, 41);
}

TPanel::~TPanel() = default;

QWidget* TPanel::ContainerWidget() const
{
    return P->widget ? P->widget->inner : nullptr;
}

int TPanel::Inset() const
{
    // A bevel counts only when it is drawn. With a border of 2, bevel width 1, a raised outer and
    // no inner bevel, the inset is 2 + 1 + 0 = 3.
    return FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

void TPanel::Layout()
{
    if (!P->widget)
        return;
    const int i = Inset();
    const QSize s = P->widget->size();
    // A panel smaller than its frame gets an empty inner area: width 4 with inset 3 would give -2
    // and is held at 0.
    P->widget->inner->setGeometry(i, i, std::max(0, s.width() - 2 * i), std::max(0, s.height() - 2 * i));
}

void TPanel::SetCaption(const std::string& c)
{
    FCaption = c;
    Invalidate();
}

void TPanel::Relayout()
{
    // The inner area must have its new size before Realign, which fits the aligned children into
    // it.
    Layout();
    Realign();
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut b)
{
    FBevelOuter = b;
    Relayout();
}
void TPanel::SetBevelInner(TBevelCut b)
{
    FBevelInner = b;
    Relayout();
}
void TPanel::SetBevelWidth(int w)
{
    // At least 1; a bevel is switched off with bvNone, not with a width of zero.
    FBevelWidth = std::max(1, w);
    Relayout();
}
void TPanel::SetBorderWidth(int w)
{
    FBorderWidth = std::max(0, w);
    Relayout();
}

// --- paint box ---

class PaintBoxWidget : public QWidget {
public:
    // The backing image covers the widget, so Qt need not clear the background before each paint.
    explicit PaintBoxWidget(TPaintBox* b) : box(b) { setAttribute(Qt::WA_OpaquePaintEvent); }
    // A form takes its widgets down before its controls: the canvas must not keep the image.
    ~PaintBoxWidget() override
    {
        // Null when the paint box was destroyed first; its canvas no longer exists then.
        if (box)
            CanvasAccess::Attach(box->FCanvas, nullptr);
    }
    TPaintBox* box;
    QImage backing;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // Flushed before the image under the canvas is changed by the resize.
        CanvasAccess::Flush(box->FCanvas);
        ResizeImage(backing, width(), height(), ToQColor(box->Color()));
        QWidget::resizeEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        // The handler draws into the backing image, not onto the screen. The flush must come
        // before the copy, or drawing still held by the canvas would be absent from it.
        CanvasAccess::Rearm(box->FCanvas);
        if (box->OnPaint)
            box->OnPaint(box);
        CanvasAccess::Flush(box->FCanvas);
        QPainter p(this);
        // Source and target are the same rectangle, so just the exposed part is copied, unscaled.
        p.drawImage(e->rect(), backing, e->rect());
    }
};

// Automatic dragging of a paint box; sees the mouse before the control's own events.
class AutoDrag : public QObject {
public:
    // Qt runs the filter installed last first, which is why this one is made after the widget has
    // been handed to SetWidget.
    explicit AutoDrag(TPaintBox* b) : box(b) { b->Widget()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        const auto t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseMove &&
            t != QEvent::MouseButtonRelease)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        const bool left = me->button() == Qt::LeftButton;
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && left &&
            box->DragMode() == dmAutomatic) {
            dragging = true;
            Over(me, dsDragEnter);
            // Returning true swallows the press, so in automatic mode it does not go on to the
            // control's own mouse events.
            return true;
        }
        if (!dragging)
            return false;
        // While dragging, all four mouse event kinds are swallowed. Releasing the left button ends
        // the drag without another OnDragOver; releasing another button leaves it running.
        if (t == QEvent::MouseMove)
            Over(me, dsDragMove);
        else if (t == QEvent::MouseButtonRelease && left)
            dragging = false;
        return true;
    }

private:
    void Over(QMouseEvent* me, TDragState state)
    {
        bool accept = false;
        // The box is both the receiver and the source of the drag, with the position in its own
        // coordinates.
        if (box->OnDragOver)
            box->OnDragOver(box, box, static_cast<int>(me->position().x()), static_cast<int>(me->position().y()), state,
                            accept);
    }
    TPaintBox* box;
    bool dragging = false;
};

struct TPaintBox::Impl {
    QPointer<PaintBoxWidget> widget;
    std::unique_ptr<AutoDrag> drag;
};

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner), P(std::make_unique<Impl>())
{
    P->widget = new PaintBoxWidget(this);
    SetWidget(P->widget);
    CanvasAccess::Attach(FCanvas, &P->widget->backing);
    // The canvas belongs to the control and may report a change after the widget has gone, hence
    // the guarded pointer.
    CanvasAccess::SetNotify(FCanvas, [w = QPointer<QWidget>(P->widget.data())] {
        if (w)
            w->update();
    });
    P->drag = std::make_unique<AutoDrag>(this);
    SetBounds(0, 0, 105, 105);
}

TPaintBox::~TPaintBox()
{
    // Clearing the back pointer keeps the widget's destructor, which may run later, from touching
    // the canvas. The canvas then lets go of the image, which lives in the widget. If the widget
    // went first, it has already detached the canvas itself.
    if (P->widget)
        P->widget->box = nullptr;
    CanvasAccess::SetNotify(FCanvas, nullptr);
    CanvasAccess::Attach(FCanvas, nullptr);
}

// --- image ---

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(TImage* i) : image(i) {}
    TImage* image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        TBitmap* b = image->FPicture.Bitmap();
        CanvasAccess::Rearm(*b->Canvas());
        const QImage& pic = CanvasAccess::Image(*b);
        if (pic.isNull())
            return;
        QPainter p(this);
        // Stretched, the picture fills the control without keeping its proportions; otherwise it
        // is drawn at its own size from the top left and cut off at the edges.
        if (image->Stretch())
            p.drawImage(rect(), pic);
        else
            p.drawImage(0, 0, pic);
    }
};

TImage::TImage(TComponent* owner) : TControl(owner)
{
    auto* w = new ImageWidget(this);
    SetWidget(w);
    CanvasAccess::SetNotify(*FPicture.Bitmap()->Canvas(), [w = QPointer<QWidget>(w)] {
        if (w)
            w->update();
    });
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage()
{
    // The callback is taken off before the control goes, so later changes to the bitmap no longer
    // reach it.
    CanvasAccess::SetNotify(*FPicture.Bitmap()->Canvas(), nullptr);
}

TCanvas* TImage::Canvas()
{
    TBitmap* b = FPicture.Bitmap();
    // An empty picture gets the control's present size, so that drawing has pixels to land on. A
    // picture that already has a size keeps it, even if the control has been resized since.
    if (b->Empty())
        b->SetSize(Width(), Height());
    return b->Canvas();
}

void TImage::SetStretch(bool on)
{
    FStretch = on;
    Invalidate();
}

// --- bevel ---

class BevelWidget : public QWidget {
public:
    // The mouse passes through to whatever lies beneath, so a bevel laid around other controls
    // does not block them.
    explicit BevelWidget(TBevel* b) : bevel(b) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    TBevel* bevel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool raised = bevel->Style() == bsRaised;
        const QRect r = rect();
        switch (bevel->Shape()) {
        case bsBox: DrawEdge(p, r, raised); break;
        case bsFrame:
            // Two edges of opposite relief, one pixel apart, make a groove or a ridge. At 50 by 50
            // the first covers pixels 0 to 48 and the second 1 to 49.
            DrawEdge(p, r.adjusted(0, 0, -1, -1), raised);
            DrawEdge(p, r.adjusted(1, 1, 0, 0), !raised);
            break;
        // The line shapes are edges drawn in a strip two pixels thick, which leaves room for just
        // the light and the dark side.
        case bsTopLine: DrawEdge(p, QRect(0, 0, width(), 2), raised); break;
        case bsBottomLine: DrawEdge(p, QRect(0, height() - 2, width(), 2), raised); break;
        case bsLeftLine: DrawEdge(p, QRect(0, 0, 2, height()), raised); break;
        case bsRightLine: DrawEdge(p, QRect(width() - 2, 0, 2, height()), raised); break;
        case bsSpacer: break;
        }
    }
};

TBevel::TBevel(TComponent* owner) : TControl(owner)
{
    SetWidget(new BevelWidget(this));
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s)
{
    FShape = s;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle s)
{
    FStyle = s;
    Invalidate();
}

// --- splitter ---

// Dragging a splitter: the size follows the pointer from where the press began.
class SplitterDrag : public QObject {
public:
    explicit SplitterDrag(TSplitter* s) : splitter(s) { s->Widget()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove &&
            e->type() != QEvent::MouseButtonRelease)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        QWidget* w = splitter->Widget();
        // Measured in the parent, because the splitter itself moves as its neighbour is resized;
        // positions relative to the splitter would shift under the pointer.
        const QPoint p = w->mapToParent(me->position().toPoint());
        const bool horizontal = splitter->Align() == alLeft || splitter->Align() == alRight;
        const int pos = horizontal ? p.x() : p.y();
        if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            startPos = pos;
            startSize = splitter->NeighbourSize();
            // NeighbourSize gives -1 when there is nothing to resize, and then no drag begins.
            dragging = startSize >= 0;
        } else if (e->type() == QEvent::MouseMove && dragging) {
            // A left or top neighbour grows as the pointer moves right or down, the others shrink.
            // On the right, a press at 300 with size 100 dragged to 280 gives 100 + 300 - 280 =
            // 120. Counting from the press keeps rounding and refused steps from adding up.
            const bool grows = splitter->Align() == alLeft || splitter->Align() == alTop;
            splitter->ResizeTo(startSize + (grows ? pos - startPos : startPos - pos));
        } else if (e->type() == QEvent::MouseButtonRelease) {
            dragging = false;
        }
        // Never swallowed, so the splitter's own mouse events still fire.
        return false;
    }

private:
    TSplitter* splitter;
    bool dragging = false;
    int startPos = 0;
    int startSize = 0;
};

TSplitter::TSplitter(TComponent* owner) : TControl(owner)
{
    SetWidget(new QWidget);
    Widget()->setCursor(Qt::SplitHCursor);
    // The drag filter installs itself on the widget, so the widget must be set first.
    FDrag = std::make_unique<SplitterDrag>(this);
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
}

TSplitter::~TSplitter() = default;

TControl* TSplitter::Neighbour() const
{
    TWinControl* p = Parent();
    if (!p)
        return nullptr;
    for (std::size_t i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        // Hidden controls are passed over, since they may still hold bounds that seem to touch.
        if (c == this || c->Align() != Align() || !c->Visible())
            continue;
        // The neighbour is the control on the side nearer the parent's edge. For alLeft, a panel
        // at 0 with width 120 touches a splitter whose Left is 120; the match must be exact.
        const bool touches = (Align() == alLeft && c->Left() + c->Width() == Left()) ||
                             (Align() == alRight && c->Left() == Left() + Width()) ||
                             (Align() == alTop && c->Top() + c->Height() == Top()) ||
                             (Align() == alBottom && c->Top() == Top() + Height());
        if (touches)
            return c;
    }
    return nullptr;
}

int TSplitter::NeighbourSize() const
{
    TControl* n = Neighbour();
    // -1 rather than 0, because a neighbour of size zero can still be resized.
    if (!n)
        return -1;
    return Align() == alLeft || Align() == alRight ? n->Width() : n->Height();
}

bool TSplitter::MoveBy(int delta)
{
    // A positive delta means right or down: MoveBy(10) on an alRight splitter asks for 90 when the
    // neighbour is 100 wide.
    const bool grows = Align() == alLeft || Align() == alTop;
    return NeighbourSize() >= 0 && ResizeTo(NeighbourSize() + (grows ? delta : -delta));
}

bool TSplitter::ResizeTo(int size)
{
    TControl* n = Neighbour();
    if (!n)
        return false;
    const bool horizontal = Align() == alLeft || Align() == alRight;
    const int old = horizontal ? n->Width() : n->Height();
    // The minimum is applied first, so OnCanResize is asked about a size that already respects it.
    size = std::max(FMinSize, size);
    bool accept = true;
    if (OnCanResize)
        OnCanResize(this, size, accept);
    // An unchanged size also returns false, so OnMoved fires only after a real change.
    if (!accept || size == old)
        return false;
    if (horizontal)
        n->SetWidth(size);
    else
        n->SetHeight(size);
    if (OnMoved)
        OnMoved(this);
    return true;
}

// --- labelled edit ---

TLabeledEdit::TLabeledEdit(TComponent* owner) : TEdit(owner), FLabel(new TLabel(this))
{
    FLabel->SetName("SubLabel");
    // The label is not a child of the edit's widget, so it does not follow by itself; each of
    // these events places it anew.
    FFollower = std::make_unique<WidgetHook>(Widget(),
                                             std::initializer_list<QEvent::Type>{QEvent::Move, QEvent::Resize,
                                                                                 QEvent::ParentChange, QEvent::Show,
                                                                                 QEvent::Hide},
                                             [this] { PlaceLabel(); });
}

TLabeledEdit::~TLabeledEdit() = default;

void TLabeledEdit::SetLabelPosition(TLabelPosition p)
{
    FLabelPosition = p;
    PlaceLabel();
}

void TLabeledEdit::SetLabelSpacing(int s)
{
    FLabelSpacing = s;
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel()
{
    // Label and edit share one parent, so the bounds below are in the same coordinates.
    if (FLabel->Parent() != Parent())
        FLabel->SetParent(Parent());
    const int lw = FLabel->Width(), lh = FLabel->Height();
    switch (FLabelPosition) {
    // With the edit's Top at 50, a label 13 high and a spacing of 3, the label lands at 34. The
    // side positions centre it on the edit instead: a height of 21 gives an offset of (21 - 13) /
    // 2 = 4.
    case lpAbove: FLabel->SetBounds(Left(), Top() - lh - FLabelSpacing, lw, lh); break;
    case lpBelow: FLabel->SetBounds(Left(), Top() + Height() + FLabelSpacing, lw, lh); break;
    case lpLeft: FLabel->SetBounds(Left() - lw - FLabelSpacing, Top() + (Height() - lh) / 2, lw, lh); break;
    case lpRight: FLabel->SetBounds(Left() + Width() + FLabelSpacing, Top() + (Height() - lh) / 2, lw, lh); break;
    }
    FLabel->SetVisible(Visible());
}

} // namespace vcl
