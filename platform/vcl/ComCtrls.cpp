/*
 * Builds a status bar, an up-down control and a page control on Qt widgets. The status bar's
 * setters lead to a rate-limited repaint; painting, hit testing and hints share PanelWidths and
 * FitText, so they agree on what is visible. The up-down control mirrors its position as text in
 * an associated edit: Position reads the edit back, WriteEdit writes it, and FTyped marks text not
 * yet committed. Its buttons and arrow keys both end in StepBy. Pages join and leave through
 * SetPageControl, which keeps the page list and the Qt tabs in step.
 */
#include "platform/vcl/ComCtrls.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtControls.h"
#include "platform/vcl/QtGraphics.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Strings.h"

namespace vcl {

// --- status bar ---

void TStatusPanel::SetText(const std::string& t)
{
    if (t == FText)
        return;
    FText = t;
    FBar->Changed();
}

void TStatusPanel::SetWidth(int w)
{
    FWidth = std::max(0, w);
    FBar->Changed();
}

void TStatusPanel::SetAlignment(TAlignment a)
{
    FAlignment = a;
    FBar->Changed();
}

TStatusPanel* TStatusPanels::Items(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return FItems[static_cast<std::size_t>(i)].get();
}

TStatusPanel* TStatusPanels::Add()
{
    FItems.push_back(std::make_unique<TStatusPanel>(FBar));
    FBar->Changed();
    return FItems.back().get();
}

void TStatusPanels::Clear()
{
    FItems.clear();
    FBar->Changed();
}

namespace {

// A panel's cell leaves this gap to the next one, and its text this far from the cell's sides.
constexpr int PanelGap = 2;
constexpr int TextInset = 3;

// The width a panel needs to show its text whole; none for a text of blanks.
int RoomFor(const QFontMetrics& metrics, const QString& text)
{
    // Matches the sum in FitText: a text 40 pixels wide needs 40 + 2 * 3 + 2 = 48, and FitText
    // finds 40 pixels of room in a panel of 48.
    return text.trimmed().isEmpty() ? 0 : metrics.horizontalAdvance(text) + 2 * TextInset + PanelGap;
}

// The hint of the bar is the whole text of the cut panel under the pointer, and none elsewhere.
// Set before the control's own handling of the move, which starts the hint pause.
class CutPanelHint : public QObject {
public:
    // Owned by the bar's widget, which goes with the bar.
    explicit CutPanelHint(TStatusBar* b) : QObject(b->Widget()), bar(b) { b->Widget()->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::MouseMove)
            return false;
        auto* w = static_cast<QWidget*>(o);
        auto* me = static_cast<QMouseEvent*>(e);
        const QString hint = ToQ(bar->HintAt(static_cast<int>(me->position().x())), bar->Font()->CodePage());
        if (hint == w->toolTip())
            return false;
        w->setToolTip(hint);
        // A hint on show belongs to the panel the pointer left.
        if (QToolTip::isVisible() && hint.isEmpty())
            QToolTip::hideText();
        else if (QToolTip::isVisible())
            QToolTip::showText(me->globalPosition().toPoint(), hint, w);
        return false;
    }

private:
    TStatusBar* bar;
};

} // namespace

class StatusBarWidget : public QWidget {
public:
    // The bar paints every pixel itself, so what lies behind it need not be drawn first.
    explicit StatusBarWidget(TStatusBar* b) : bar(b)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        pending.setSingleShot(true);
        QObject::connect(&pending, &QTimer::timeout, this, [this] { Refresh(); });
    }
    TStatusBar* bar;

    // A bar whose text follows every request or block would otherwise be painted each time the
    // event loop turns: it is painted at most ten times a second, and its last change always is.
    void RequestPaint()
    {
        if (pending.isActive())
            return;
        // After a repaint at 0 ms, a change at 30 ms starts the timer for the remaining 70. A
        // change at 60 ms finds it running and returns, and the repaint at 100 ms shows the newest
        // text, since painting reads the bar's current state. The clock is not valid before the
        // first request, which therefore paints without waiting.
        const qint64 wait = sinceRefresh.isValid() ? kPaintPeriodMs - sinceRefresh.elapsed() : 0;
        if (wait > 0)
            pending.start(static_cast<int>(wait));
        else
            Refresh();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(bar->Color()));
        const unsigned cp = bar->Font()->CodePage();
        auto cell = [&](const QRect& r, const std::string& text, TAlignment a) {
            DrawEdge(p, r, false);
            const Qt::Alignment h = a == taCenter         ? Qt::AlignHCenter
                                    : a == taRightJustify ? Qt::AlignRight
                                                          : Qt::AlignLeft;
            p.drawText(r.adjusted(TextInset, 1, -TextInset, -1), h | Qt::AlignVCenter | Qt::TextSingleLine,
                       ToQ(text, cp));
        };
        const int top = 2, h = height() - 2;
        if (bar->SimplePanel()) {
            cell(QRect(0, top, width(), h), bar->ShownSimpleText(), taLeftJustify);
            return;
        }
        int x = 0;
        const std::vector<int> widths = bar->PanelWidths();
        for (int i = 0; i < bar->Panels()->Count(); ++i) {
            // FitText takes off the gap itself, so it gets the panel's full width while the cell
            // is drawn without it.
            cell(QRect(x, top, widths[i] - PanelGap, h), bar->FitText(bar->Panels()->Items(i)->Text(), widths[i]),
                 bar->Panels()->Items(i)->Alignment());
            x += widths[i];
        }
    }

private:
    static constexpr qint64 kPaintPeriodMs = 100;
    void Refresh()
    {
        sinceRefresh.start();
        update();
    }
    QTimer pending;
    QElapsedTimer sinceRefresh;
};

TStatusBar::TStatusBar(TComponent* owner) : TStdControl(owner)
{
    // The widget has to exist before the hint object, which attaches itself to it.
    InitWidget(new StatusBarWidget(this));
    new CutPanelHint(this);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::Changed()
{
    if (Widget())
        static_cast<StatusBarWidget*>(Widget())->RequestPaint();
}

void TStatusBar::SetSimplePanel(bool on)
{
    FSimplePanel = on;
    Changed();
}

void TStatusBar::SetSimpleText(const std::string& t)
{
    FSimpleText = t;
    Changed();
}

int TStatusBar::PanelAt(int x) const
{
    if (FSimplePanel || x < 0 || x >= Width())
        return -1;
    int left = 0;
    const std::vector<int> widths = PanelWidths();
    for (int i = 0; i < FPanels.Count(); ++i) {
        const bool last = i == FPanels.Count() - 1;
        if (last || x < left + widths[i])
            return i;
        left += widths[i];
    }
    return -1;
}

// The last panel gets what the others leave, not its own Width. If its text needs more, the others
// give up their slack, nearest first, but no room their own text needs. In a bar of 200 with
// panels of 80 and 60, the last starts at 60. If it needs 90 and the others need 75 and 40, the
// second gives 20 and the first 5, making 75, 40 and 85; the last text is still cut.
std::vector<int> TStatusBar::PanelWidths() const
{
    const int n = FPanels.Count();
    std::vector<int> widths(static_cast<std::size_t>(n));
    if (n == 0)
        return widths;
    int used = 0;
    for (int i = 0; i < n - 1; ++i)
        used += widths[i] = FPanels.Items(i)->Width();
    int& last = widths[n - 1];
    last = std::max(0, Width() - used);
    const QFontMetrics metrics = Widget()->fontMetrics();
    const unsigned cp = CodePage();
    const int need = RoomFor(metrics, ToQ(FPanels.Items(n - 1)->Text(), cp));
    for (int i = n - 2; i >= 0 && last < need; --i) {
        const int keep = std::min(widths[i], RoomFor(metrics, ToQ(FPanels.Items(i)->Text(), cp)));
        const int give = std::min(widths[i] - keep, need - last);
        widths[i] -= give;
        last += give;
    }
    return widths;
}

std::string TStatusBar::ShownText(int i) const
{
    return FitText(FPanels.Items(i)->Text(), PanelWidths()[static_cast<std::size_t>(i)]);
}

std::string TStatusBar::ShownSimpleText() const
{
    // The simple text's cell is the whole bar: no gap after it.
    return FitText(FSimpleText, Width() + PanelGap);
}

// The comparison works because FitText returns the original string untouched when it fits; a
// difference means that the text was cut.
std::string TStatusBar::HintAt(int x) const
{
    if (FSimplePanel)
        return x >= 0 && x < Width() && ShownSimpleText() != FSimpleText ? FSimpleText : std::string();
    const int i = PanelAt(x);
    return i >= 0 && ShownText(i) != FPanels.Items(i)->Text() ? FPanels.Items(i)->Text() : std::string();
}

std::string TStatusBar::FitText(const std::string& text, int width) const
{
    // Negative for a panel narrower than its gap and insets; it is raised to zero before Qt
    // shortens the text.
    const int room = width - PanelGap - 2 * TextInset;
    const QFontMetrics metrics = Widget()->fontMetrics();
    const unsigned cp = CodePage();
    const QString whole = ToQ(text, cp);
    if (metrics.horizontalAdvance(whole) <= room)
        return text;
    return FromQ(metrics.elidedText(whole, Qt::ElideRight, std::max(0, room)), cp);
}

// --- up-down ---

struct UpDownAccess {
    static void StartHold(TUpDown& u);
    static void HeldStep(TUpDown& u, TUDBtnType button);
};

namespace {

// Two buttons share the height, up above down. They take no focus, so clicking them leaves it in
// the edit. A step is made on clicked: when a short press ends, or at each repeat of a hold.
class UpDownWidget : public QWidget {
public:
    explicit UpDownWidget(TUpDown* u)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (auto [arrow, button] : {std::pair{Qt::UpArrow, btNext}, std::pair{Qt::DownArrow, btPrev}}) {
            auto* b = new QToolButton(this);
            b->setArrowType(arrow);
            b->setAutoRepeat(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(b);
            // A held button repeats released (still down), clicked, pressed; only a press outside
            // that cycle starts a new hold.
            auto repeating = std::make_shared<bool>(false);
            // During auto-repeat the button is still down when released arrives, so the pressed
            // that follows is known as part of the same hold. Both handlers share the flag, which
            // has to outlive the constructor.
            QObject::connect(b, &QToolButton::released, [b, repeating] { *repeating = b->isDown(); });
            QObject::connect(b, &QToolButton::pressed, [u, repeating] {
                if (!*repeating)
                    UpDownAccess::StartHold(*u);
                *repeating = false;
            });
            QObject::connect(b, &QToolButton::clicked, [u, btn = button] { UpDownAccess::HeldStep(*u, btn); });
        }
    }
};

} // namespace

// In the associated edit: Up and Down step the position (faster while held); Enter and leaving
// the edit commit what was typed, clamped to the range.
class UpDownArrowKeys : public QObject {
public:
    explicit UpDownArrowKeys(TUpDown* u) : upDown(u) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut) {
            if (upDown->FTyped) {
                // Called for its effect: it stores the typed number, clamped, and WriteEdit then
                // shows it. With a range of 0 to 100, a typed 250 becomes 100. Text that is no
                // number leaves the stored position alone, so the edit goes back to that.
                upDown->Position();
                upDown->WriteEdit();
            }
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        const int k = ke->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            upDown->Position();
            upDown->WriteEdit();
            return false; // the window's default action follows
        }
        if ((k != Qt::Key_Up && k != Qt::Key_Down) || !upDown->FArrowKeys)
            return false;
        // Repeated key events belong to the same hold, so only the first press resets the step
        // count.
        if (!ke->isAutoRepeat())
            UpDownAccess::StartHold(*upDown);
        UpDownAccess::HeldStep(*upDown, k == Qt::Key_Up ? btNext : btPrev);
        return true;
    }
    TUpDown* upDown;
};

TUpDown::TUpDown(TComponent* owner) : TStdControl(owner)
{
    InitWidget(new UpDownWidget(this));
    SetBounds(0, 0, 17, 21);
}

TUpDown::~TUpDown() = default;

// Although const, it updates FPosition from the edit, so a caller gets what is typed now, even
// before it is committed. With FThousands set, 1,250 is read as 1250. The limits are sorted before
// clamping, so FMin may be the larger one. Text that is no number yields the stored position.
int TUpDown::Position() const
{
    if (FAssociate) {
        std::string text = win::Trim(FAssociate->Text());
        if (FThousands)
            text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        int v;
        if (TryStrToInt(text, v))
            FPosition = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
    }
    return FPosition;
}

void TUpDown::SetPosition(int v)
{
    FPosition = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
    // What the operator is typing stays as typed; Enter or leaving the edit commits it.
    if (!FTyped)
        WriteEdit();
}

void TUpDown::SetMin(int v)
{
    FMin = v;
    SetPosition(FPosition);
}

void TUpDown::SetMax(int v)
{
    FMax = v;
    SetPosition(FPosition);
}

void TUpDown::SetThousands(bool on)
{
    FThousands = on;
    WriteEdit();
}

// The value is widened before its sign is dropped, since negating the smallest int would overflow.
// Commas go in from the right, which keeps the places further left valid: 1234567 gets one at 4,
// then one at 1, giving 1,234,567. The minus sign is added last so that it is not counted as a
// digit.
std::string TUpDown::Format(int v) const
{
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    if (FThousands)
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<std::size_t>(i), ",");
    return v < 0 ? "-" + digits : digits;
}

void TUpDown::WriteEdit()
{
    FTyped = false;
    if (FAssociate)
        FAssociate->SetText(Format(FPosition));
}

// Detaches from the old edit, then takes the button's width out of the new one and fills the space
// freed. For an edit at 10 that is 100 wide and a button of 17, the edit shrinks to 83; on the
// right the button lands at 93, otherwise it sits at 10 and the edit moves to 27.
void TUpDown::SetAssociate(TEdit* edit)
{
    if (FAssociate && FArrowFilter) {
        FAssociate->Widget()->removeEventFilter(FArrowFilter.get());
        // Drops the textEdited connection made below, whose context is the filter; otherwise
        // typing in the old edit would still set FTyped.
        QObject::disconnect(FAssociate->Widget(), nullptr, FArrowFilter.get(), nullptr);
    }
    FAssociate = edit;
    if (!edit)
        return;
    if (Parent() != edit->Parent())
        SetParent(edit->Parent());
    const int w = Width();
    edit->SetWidth(edit->Width() - w);
    if (FAlignButton == udRight) {
        SetBounds(edit->Left() + edit->Width(), edit->Top(), w, edit->Height());
    } else {
        SetBounds(edit->Left(), edit->Top(), w, edit->Height());
        edit->SetLeft(edit->Left() + w);
    }
    if (!FArrowFilter)
        FArrowFilter = std::make_unique<UpDownArrowKeys>(this);
    edit->Widget()->installEventFilter(FArrowFilter.get());
    // Qt emits textEdited for the user's edits but not for setText, so FTyped marks user input
    // alone.
    if (auto* line = qobject_cast<QLineEdit*>(edit->Widget()))
        QObject::connect(line, &QLineEdit::textEdited, FArrowFilter.get(), [this] { FTyped = true; });
    WriteEdit();
}

void TUpDown::Step(TUDBtnType button)
{
    StepBy(button, FIncrement);
}

// Starts from Position, so a typed number counts, and asks OnChanging before making the step. The
// sum uses a wider type so that it cannot overflow near the ends of int. A step past a limit stops
// there or, with FWrap, goes to the opposite limit: in a range of 0 to 100, 98 plus 5 gives 100,
// or 0 when wrapping, not 2.
void TUpDown::StepBy(TUDBtnType button, int amount)
{
    const int current = Position();
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    if (!allow)
        return;
    const int lo = std::min(FMin, FMax), hi = std::max(FMin, FMax);
    const long long next = static_cast<long long>(current) + (button == btNext ? amount : -amount);
    if (next > hi)
        SetPosition(FWrap ? lo : hi);
    else if (next < lo)
        SetPosition(FWrap ? hi : lo);
    else
        SetPosition(static_cast<int>(next));
    // SetPosition leaves typed text alone, but a step has to replace it, so the edit is written
    // here in any case.
    WriteEdit();
    if (OnClick)
        OnClick(this, button);
}

void UpDownAccess::StartHold(TUpDown& u)
{
    u.FHeldSteps = 0;
}

void UpDownAccess::HeldStep(TUpDown& u, TUDBtnType button)
{
    const int n = u.FHeldSteps++;
    // The count starts at 0 with each hold. With an increment of 2, a step moves 2 at first, 10
    // after SlowSteps steps, and 40 after MediumSteps more.
    const int factor = n < TUpDown::SlowSteps ? 1 : n < TUpDown::SlowSteps + TUpDown::MediumSteps ? 5 : 20;
    u.StepBy(button, u.FIncrement * factor);
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation)
{
    TStdControl::Notification(AComponent, Operation);
    // Once this is cleared, Position and WriteEdit work on the stored value alone instead of
    // reaching for a deleted edit.
    if (Operation == opRemove && AComponent == FAssociate)
        FAssociate = nullptr;
}

// --- page control ---

TTabSheet::TTabSheet(TComponent* owner) : TStdControl(owner)
{
    InitWidget(new QWidget);
    SetBounds(0, 0, 200, 150);
}

TTabSheet::~TTabSheet()
{
    // Takes the page off the control's list, which would otherwise keep a pointer to a deleted
    // page.
    SetPageControl(nullptr);
}

void TTabSheet::SetCaption(const std::string& c)
{
    FCaption = c;
    if (FPageControl) {
        auto* tabs = static_cast<QTabWidget*>(FPageControl->Widget());
        tabs->setTabText(tabs->indexOf(Widget()), ToQ(c, CodePage()));
    }
}

void TTabSheet::SetPageControl(TPageControl* pc)
{
    if (pc == FPageControl)
        return;
    if (FPageControl)
        FPageControl->Remove(this);
    FPageControl = pc;
    if (pc)
        pc->Insert(this);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl)
        return -1;
    const auto& v = FPageControl->FPages;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

TPageControl::TPageControl(TComponent* owner) : TStdControl(owner)
{
    auto* tabs = new QTabWidget;
    InitWidget(tabs);
    SetBounds(0, 0, 289, 193);
    // Insert, Remove and SetActivePage block this signal, so OnChange does not fire for changes
    // made through them.
    QObject::connect(tabs, &QTabWidget::currentChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TPageControl::~TPageControl()
{
    // Each call runs Remove, which shortens FPages and so ends the loop. The pages are detached,
    // not deleted, and keep no pointer to this control.
    while (!FPages.empty())
        FPages.back()->SetPageControl(nullptr);
}

TTabSheet* TPageControl::Pages(int i) const
{
    if (i < 0 || i >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return FPages[static_cast<std::size_t>(i)];
}

void TPageControl::Insert(TTabSheet* page)
{
    auto* tabs = static_cast<QTabWidget*>(Widget());
    // The first tab added becomes the current one, and without the blocker that would fire
    // OnChange.
    const QSignalBlocker quiet(tabs);
    page->SetParent(this);
    tabs->addTab(page->Widget(), ToQ(page->Caption(), page->CodePage()));
    FPages.push_back(page);
}

void TPageControl::Remove(TTabSheet* page)
{
    auto* tabs = static_cast<QTabWidget*>(Widget());
    const QSignalBlocker quiet(tabs);
    if (tabs)
        tabs->removeTab(tabs->indexOf(page->Widget()));
    FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
    page->SetParent(nullptr);
}

TTabSheet* TPageControl::ActivePage() const
{
    const int i = ActivePageIndex();
    return i >= 0 ? FPages[static_cast<std::size_t>(i)] : nullptr;
}

int TPageControl::ActivePageIndex() const
{
    auto* tabs = static_cast<QTabWidget*>(Widget());
    // Looked up in FPages by widget, so the index counts in that list and ActivePage can use it
    // directly. Without pages the current widget is null and the result is -1.
    QWidget* current = tabs->currentWidget();
    for (std::size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i]->Widget() == current)
            return static_cast<int>(i);
    return -1;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (!page || page->FPageControl != this)
        return;
    auto* tabs = static_cast<QTabWidget*>(Widget());
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentWidget(page->Widget());
}

void TPageControl::SetActivePageIndex(int i)
{
    // An index out of range is ignored here, whereas Pages raises EListError.
    if (i >= 0 && i < PageCount())
        SetActivePage(FPages[static_cast<std::size_t>(i)]);
}

} // namespace vcl
