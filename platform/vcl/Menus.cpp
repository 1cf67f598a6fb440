#include "platform/vcl/Menus.h"

#include <QAction>
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/KeyMap.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtControls.h"
#include "platform/vcl/TypInfo.h"
#include "platform/win/VirtualKeys.h"

namespace vcl {

TShortCut ShortCut(WORD key, TShiftState shift)
{
    // The low byte holds the key and the modifiers are flags beside it; KeySequenceOf takes them
    // apart again.
    TShortCut s = key & 0xFF;
    if (shift & ssShift)
        s |= scShift;
    if (shift & ssCtrl)
        s |= scCtrl;
    if (shift & ssAlt)
        s |= scAlt;
    return s;
}

namespace {

// Menu mode begins when the first menu opens and ends when the last one closes (moving along the
// menu bar or into a sub-menu keeps it); the form the menus belong to gets WM_INITMENU and
// WM_EXITMENULOOP then, through its WindowProc, as the system sends them. A menu freed or hidden
// without notice no longer counts as open.
std::vector<QPointer<QMenu>> OpenMenus;

void MenuOpened(QMenu* menu, TComponent* owner, bool open)
{
    TForm* form = nullptr;
    for (TComponent* c = owner; c && !form; c = c->Owner())
        form = dynamic_cast<TForm*>(c);
    if (!form)
        return;
    std::erase_if(OpenMenus, [menu](const QPointer<QMenu>& m) { return !m || m == menu || !m->isVisible(); });
    if (open) {
        if (OpenMenus.empty())
            SendMessage(form->Handle(), win::WM_INITMENU, 0, 0);
        OpenMenus.push_back(menu);
    } else if (OpenMenus.empty()) {
        SendMessage(form->Handle(), win::WM_EXITMENULOOP, 0, 0);
    }
}

QKeySequence KeySequenceOf(TShortCut s)
{
    const int key = QtKeyFromVirtualKey(static_cast<WORD>(s & 0xFF));
    if (key == 0)
        return {};
    int mods = 0;
    if (s & scShift)
        mods |= Qt::ShiftModifier;
    if (s & scCtrl)
        mods |= Qt::ControlModifier;
    if (s & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(key | mods);
}

} // namespace

// --- items ---

struct TMenuItem::Impl {
    std::unique_ptr<QAction> action;
    std::unique_ptr<QMenu> submenu;
    // The main menu's root item shows its children on the form's menu bar.
    QPointer<QWidget> bar;
    // The result may be null: an item gets its QMenu only when one is first needed. QPointer
    // clears itself when the bar is destroyed, and the submenu is then used.
    QWidget* Container() const { return bar ? bar.data() : submenu.get(); }
};

const TClassInfo& TMenuItem::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TMenuItem>("TMenuItem", &TComponent::StaticClassInfo())
                                       .String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
                                       .Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked)
                                       .Build();
    return info;
}

struct MenuAccess {
    static QMenu* Submenu(TMenuItem& item)
    {
        auto& p = *item.P;
        if (!p.submenu) {
            p.submenu = std::make_unique<QMenu>();
            // Opening a sub-menu is a click on its item.
            QMenu* menu = p.submenu.get();
            QObject::connect(menu, &QMenu::aboutToShow, [&item, menu] {
                MenuOpened(menu, item.Owner(), true);
                if (item.OnClick)
                    item.OnClick(&item);
            });
            QObject::connect(menu, &QMenu::aboutToHide, [&item, menu] { MenuOpened(menu, item.Owner(), false); });
            if (item.FParent)
                p.action->setMenu(p.submenu.get());
        }
        return p.submenu.get();
    }
    static void SetBar(TMenuItem& root, QWidget* bar)
    {
        root.P->bar = bar;
        if (bar)
            for (TMenuItem* c : root.FItems)
                bar->addAction(c->P->action.get());
    }
};

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), P(std::make_unique<Impl>())
{
    P->action = std::make_unique<QAction>();
    QObject::connect(P->action.get(), &QAction::triggered, [this] {
        Sync(); // the check mark is the item's to set, not the menu's
        // Qt has already flipped a checkable action when this signal comes, so Sync puts the
        // stored mark back first and Click then decides on the change. An item with children
        // reports its click through its submenu instead.
        if (FItems.empty())
            Click();
    });
}

TMenuItem::~TMenuItem()
{
    // Must run while the action still exists, because Remove takes it out of the parent's widget.
    if (FParent)
        FParent->Remove(this);
    // Children are not deleted here. Clearing their parent keeps their own destructors from
    // calling Remove on an item that is gone.
    for (TMenuItem* c : FItems)
        c->FParent = nullptr;
    if (P->submenu)
        P->action->setMenu(static_cast<QMenu*>(nullptr));
    P->submenu.reset();
    P->action.reset();
}

void TMenuItem::Sync()
{
    QAction* a = P->action.get();
    // A separator with text is drawn as a section heading by some styles: "-" is only a line.
    a->setText(IsLine() ? QString() : ToQ(FCaption));
    a->setSeparator(IsLine());
    a->setCheckable(FChecked || FAutoCheck || FRadioItem);
    {
        const QSignalBlocker quiet(a);
        a->setChecked(FChecked);
    }
    a->setEnabled(FEnabled);
    a->setVisible(FVisible);
    a->setShortcut(KeySequenceOf(FShortCut));
    QFont f = a->font();
    f.setBold(FDefault);
    a->setFont(f);
}

void TMenuItem::SetCaption(const std::string& c)
{
    FCaption = c;
    Sync();
}

void TMenuItem::SetChecked(bool on)
{
    FChecked = on;
    if (on && FRadioItem)
        UncheckGroup();
    Sync();
}

void TMenuItem::UncheckGroup()
{
    if (!FParent)
        return;
    // Only checked radio items with the same parent and FGroupIndex are cleared; other groups and
    // plain check items keep their marks.
    for (TMenuItem* s : FParent->FItems)
        if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
            s->FChecked = false;
            s->Sync();
        }
}

void TMenuItem::SetRadioItem(bool on)
{
    FRadioItem = on;
    Sync();
}
void TMenuItem::SetAutoCheck(bool on)
{
    FAutoCheck = on;
    Sync();
}
void TMenuItem::SetEnabled(bool on)
{
    FEnabled = on;
    Sync();
}
void TMenuItem::SetVisible(bool on)
{
    FVisible = on;
    Sync();
}
void TMenuItem::SetDefault(bool on)
{
    FDefault = on;
    Sync();
}
void TMenuItem::SetShortCut(TShortCut s)
{
    FShortCut = s;
    Sync();
}

int TMenuItem::MenuIndex() const
{
    if (!FParent)
        return -1;
    const auto& v = FParent->FItems;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item == this)
        return;
    if (item->FParent)
        item->FParent->Remove(item);
    // Clamped after the removal above, which may have shortened this very list. With A, B, C and
    // Insert(3, A), two items remain, 3 becomes 2, and A ends up last.
    index = std::clamp(index, 0, Count());
    if (!P->bar)
        MenuAccess::Submenu(*this);
    // Looked up before FItems changes, as afterwards this index would name the new item itself.
    // Null makes Qt append the action.
    QAction* before = index < Count() ? FItems[static_cast<std::size_t>(index)]->P->action.get() : nullptr;
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    if (QWidget* c = P->Container())
        c->insertAction(before, item->P->action.get());
}

// Only unlinks the item; it is not deleted, and an item that is not a child is ignored.
void TMenuItem::Remove(TMenuItem* item)
{
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end())
        return;
    if (QWidget* c = P->Container())
        c->removeAction(item->P->action.get());
    FItems.erase(it);
    item->FParent = nullptr;
}

TMenuItem* TMenuItem::Find(const std::string& caption) const
{
    // Accelerator marks are stripped from both sides. Only direct children are searched, and the
    // first match wins.
    const std::string want = StripAccel(caption);
    for (TMenuItem* c : FItems)
        if (StripAccel(c->FCaption) == want)
            return c;
    return nullptr;
}

void TMenuItem::Click()
{
    // The mark changes before OnClick, so the handler sees the new state. A radio item can only be
    // turned on by a click; a plain one toggles.
    if (FAutoCheck)
        SetChecked(FRadioItem ? true : !FChecked);
    if (OnClick)
        OnClick(this);
}

// --- menus ---

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr)) {}
TMenu::~TMenu() = default;

struct TMainMenu::Impl {
    QPointer<QMenuBar> bar;
};

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner), P(std::make_unique<Impl>())
{
    InstallMnemonicRouter();
    if (auto* f = dynamic_cast<TForm*>(owner))
        Attach(f);
}

TMainMenu::~TMainMenu()
{
    Attach(nullptr);
}

void TMainMenu::Attach(TForm* form)
{
    // The pointer is null if the window has already destroyed its bar, and then there is nothing
    // to take down. Otherwise the root forgets the bar before it is deleted.
    if (P->bar) {
        QWidget* host = P->bar->parentWidget();
        MenuAccess::SetBar(*FItems, nullptr);
        delete P->bar.data();
        if (host)
            host->hide();
    }
    FForm = form;
    if (!form)
        return;
    TagWidget(form->Widget(), form);
    QWidget* host = form->MenuBarHost();
    P->bar = new QMenuBar(host);
    P->bar->setNativeMenuBar(false); // the bar belongs to the window, as the form lays it out
    host->layout()->addWidget(P->bar);
    host->show();
    // Last, so that items added before attaching appear on the new bar.
    MenuAccess::SetBar(*FItems, P->bar);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner)
{
    QMenu* m = MenuAccess::Submenu(*FItems);
    QObject::connect(m, &QMenu::aboutToShow, [this, m] {
        MenuOpened(m, Owner(), true);
        if (OnPopup)
            OnPopup(this);
    });
    QObject::connect(m, &QMenu::aboutToHide, [this, m] { MenuOpened(m, Owner(), false); });
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y)
{
    MenuAccess::Submenu(*FItems)->popup(QPoint(x, y));
}

void TPopupMenu::CloseMenu()
{
    MenuAccess::Submenu(*FItems)->close();
}

bool TPopupMenu::IsOpen() const
{
    return MenuAccess::Submenu(*FItems)->isVisible();
}

void TPopupMenu::AttachTo(TControl* control)
{
    QWidget* w = control->Widget();
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, [this, control, w](const QPoint& pos) {
        // Set before Popup so that an OnPopup handler can tell which control asked. The request's
        // position is relative to the widget and is turned into screen coordinates for Popup.
        FPopupComponent = control;
        const QPoint g = w->mapToGlobal(pos);
        Popup(g.x(), g.y());
    });
}

} // namespace vcl
