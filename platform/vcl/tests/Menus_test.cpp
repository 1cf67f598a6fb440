/*
 * Checks that menu items and the Qt actions that show them stay in step, whether a change comes
 * from code, from the operator or from freeing an item. The fixture builds a form with a main
 * menu, and its Item helper gives new items a click handler that adds their caption to a shared
 * log. Tests then find the matching QAction, trigger it or open its menu, and compare the log with
 * the expected order. Later tests follow keys and menu messages through the form.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "platform/win/VirtualKeys.h"

using namespace vcl;

namespace {

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        menu = new TMainMenu(form.get());
    }
    TMenuItem* Item(TMenuItem* parent, const std::string& caption)
    {
        // Owned by the form and not by the parent item, so deleting a parent leaves its children
        // alive until the form goes.
        auto* i = new TMenuItem(form.get());
        i->SetCaption(caption);
        parent->Add(i);
        // The caption is captured by value because the parameter is gone by the time the item is
        // clicked. Tests may replace this handler.
        i->OnClick = [this, caption](TObject*) { log.push_back(caption); };
        return i;
    }
    // Searched for on each call, and null when the form has no menu bar.
    QMenuBar* Bar() const { return form->Widget()->findChild<QMenuBar*>(); }
    static QAction* ActionOf(QWidget* container, const std::string& caption)
    {
        // Compares the full text, so the "&" must be given. An absent caption gives null, which
        // callers that go straight on to menu() do not expect.
        for (QAction* a : container->actions())
            if (a->text().toStdString() == caption)
                return a;
        return nullptr;
    }
    // Declared before the form, so it is destroyed after it: a handler that runs while the form is
    // being freed still has a log to write to.
    std::vector<std::string> log;
    std::unique_ptr<TForm> form;
    TMainMenu* menu = nullptr;
};

} // namespace

TEST_F(MenusTest, MainMenuShowsItsItemsOnTheFormsMenuBar)
{
    TMenuItem* file = Item(menu->Items(), "&File");
    TMenuItem* exit = Item(file, "&Exit");
    Item(menu->Items(), "&Help");
    ASSERT_NE(Bar(), nullptr);
    QAction* fileAction = ActionOf(Bar(), "&File");
    ASSERT_NE(fileAction, nullptr);
    ASSERT_NE(fileAction->menu(), nullptr);
    EXPECT_NE(ActionOf(fileAction->menu(), "&Exit"), nullptr);
    EXPECT_EQ(Bar()->actions().size(), 2);
    EXPECT_EQ(exit->Parent(), file);
    EXPECT_EQ(exit->MenuIndex(), 0);
    // Find ignores the accelerator mark, so "Help" matches "&Help".
    EXPECT_EQ(menu->Items()->Find("Help")->Caption(), "&Help");
    form->Show();
    EXPECT_TRUE(vcltest::PumpUntil([&] { return Bar()->height() > 0; })) << "the shown menu bar has no height";
}

TEST_F(MenusTest, ChoosingAnItemClicksItAndOpeningASubMenuClicksItsItem)
{
    TMenuItem* file = Item(menu->Items(), "&File");
    TMenuItem* sub = Item(file, "Sound Output");
    Item(sub, "Off");
    TMenuItem* exit = Item(file, "E&xit");
    form->Show();
    vcltest::Pump();
    // popup returns at once, where exec would block. Opening the menu is itself the click on
    // "&File", so the log has an entry before anything is chosen.
    ActionOf(Bar(), "&File")->menu()->popup(QPoint(0, 0));
    vcltest::Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"&File"}));
    QMenu* subMenu = ActionOf(ActionOf(Bar(), "&File")->menu(), "Sound Output")->menu();
    subMenu->popup(QPoint(10, 10));
    vcltest::Pump();
    ActionOf(subMenu, "Off")->trigger();
    ActionOf(ActionOf(Bar(), "&File")->menu(), "E&xit")->trigger();
    // A click from code runs the same handler as the action, hence the second "E&xit" in the log.
    exit->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"&File", "Sound Output", "Off", "E&xit", "E&xit"}));
}

TEST_F(MenusTest, RadioItemsOfOneGroupUncheckEachOtherAndCheckedFromCodeFiresNothing)
{
    TMenuItem* zoom = Item(menu->Items(), "Zoom");
    std::vector<TMenuItem*> z;
    for (const char* c : {"1:1", "2:1", "3:1"}) {
        TMenuItem* i = Item(zoom, c);
        i->SetRadioItem(true);
        i->SetGroupIndex(1);
        z.push_back(i);
    }
    TMenuItem* other = Item(zoom, "Other group");
    other->SetRadioItem(true);
    other->SetGroupIndex(2);
    TMenuItem* plain = Item(zoom, "Not radio");
    // Checked first, so that the radio changes after them would show any spill into another group
    // or onto an item that is not a radio item.
    other->SetChecked(true);
    plain->SetChecked(true);
    z[0]->SetChecked(true);
    // Unchecks "1:1", which shares group 1, and nothing else.
    z[2]->SetChecked(true);
    EXPECT_FALSE(z[0]->Checked());
    EXPECT_FALSE(z[1]->Checked());
    EXPECT_TRUE(z[2]->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_TRUE(plain->Checked());
    EXPECT_TRUE(log.empty());
    QMenu* m = ActionOf(Bar(), "Zoom")->menu();
    EXPECT_TRUE(ActionOf(m, "3:1")->isChecked());
    EXPECT_FALSE(ActionOf(m, "1:1")->isChecked());
    // The user choosing a radio item without AutoCheck leaves the marks to the handler.
    ActionOf(m, "1:1")->trigger();
    // Qt flips a checkable action as it is triggered, so the action's own mark is checked as well
    // as the item's: "3:1" stays on and "1:1" stays off.
    EXPECT_TRUE(z[2]->Checked());
    EXPECT_TRUE(ActionOf(m, "3:1")->isChecked());
    EXPECT_FALSE(ActionOf(m, "1:1")->isChecked());
}

TEST_F(MenusTest, AutoCheckTogglesBeforeTheClickHandlerRuns)
{
    TMenuItem* options = Item(menu->Items(), "&Options");
    TMenuItem* suppress = Item(options, "&Suppress Confirmations");
    suppress->SetAutoCheck(true);
    std::vector<bool> seen;
    // Records the state at the moment the handler runs. Toggling afterwards would give false, true
    // instead of true, false.
    suppress->OnClick = [&](TObject*) { seen.push_back(suppress->Checked()); };
    QAction* a = ActionOf(ActionOf(Bar(), "&Options")->menu(), "&Suppress Confirmations");
    a->trigger();
    a->trigger();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(a->isChecked());
}

TEST_F(MenusTest, DisabledHiddenSeparatorAndShortcut)
{
    TMenuItem* file = Item(menu->Items(), "File");
    TMenuItem* exit = Item(file, "Exit");
    TMenuItem* line = Item(file, "-");
    TMenuItem* save = Item(file, "Save");
    exit->SetEnabled(false);
    save->SetShortCut(ShortCut('S', ssCtrl));
    line->SetVisible(false);
    QMenu* m = ActionOf(Bar(), "File")->menu();
    EXPECT_FALSE(ActionOf(m, "Exit")->isEnabled());
    EXPECT_TRUE(line->IsLine());
    // Found by position because a separator has no text to search for. The hidden line keeps its
    // place between Exit at 0 and Save at 2.
    EXPECT_FALSE(m->actions()[1]->isVisible());
    EXPECT_TRUE(m->actions()[1]->isSeparator());
    EXPECT_TRUE(m->actions()[1]->text().isEmpty()) << "a caption on a separator is drawn beside its line";
    EXPECT_EQ(ActionOf(m, "Save")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    struct Case {
        WORD key;
        TShiftState shift;
        TShortCut expected;
        QKeySequence seq;
    };
    // Function key codes run in sequence, so VK_F1 + 4 is F5. A shortcut is the key code with flag
    // bits added, and with no shift state it is the key code alone.
    const Case cases[] = {
        {win::VK_F1 + 4, 0, win::VK_F1 + 4, QKeySequence(Qt::Key_F5)},
        {'N', ssCtrl | ssShift, static_cast<TShortCut>('N' | scCtrl | scShift),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {win::VK_DELETE, ssAlt, static_cast<TShortCut>(win::VK_DELETE | scAlt), QKeySequence(Qt::ALT | Qt::Key_Delete)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ShortCut(k.key, k.shift), k.expected);
        // Uses the one item throughout, so each new shortcut must replace the one before it.
        save->SetShortCut(k.expected);
        EXPECT_EQ(ActionOf(m, "Save")->shortcut(), k.seq) << k.key;
    }
}

TEST_F(MenusTest, FreeingItemsInAnyOrderLeavesTheMenuConsistent)
{
    TMenuItem* file = Item(menu->Items(), "File");
    TMenuItem* a = Item(file, "A");
    Item(file, "B");
    // Freeing an item takes it out of its parent's list and removes its action from the Qt menu.
    delete a;
    EXPECT_EQ(file->Count(), 1);
    EXPECT_EQ(ActionOf(Bar(), "File")->menu()->actions().size(), 1);
    delete file; // its remaining child lives on without a parent
    EXPECT_EQ(menu->Items()->Count(), 0);
    EXPECT_TRUE(Bar()->actions().isEmpty());
}

TEST_F(MenusTest, KeyPreviewSeesAltLetterBeforeTheMenuAndButtonAccelerators)
{
    Item(Item(menu->Items(), "&File"), "E&xit");
    Item(Item(menu->Items(), "Filter&s"), "FIR 140");
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetCaption("&GoToMax");
    button->OnClick = [&](TObject*) { log.push_back("GoToMax"); };
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetTop(40);
    form->SetKeyPreview(true);
    // The key arrives by reference, so setting it to 0 tells the caller that it has been used. The
    // log entry is made before that, so "key S" is recorded although the menu stays shut.
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
        if (shift & ssAlt)
            log.push_back(std::string("key ") + static_cast<char>(key));
        if (key == 'S' && (shift & ssAlt))
            key = 0; // taken by the form: the menu does not open
    };
    ASSERT_TRUE(vcltest::ShowActive(*form));
    // The File menu opens (its item's click) after the form saw the key; Alt+S, which the form
    // takes, opens nothing.
    vcltest::TypeKey(edit->Widget(), Qt::Key_F, Qt::AltModifier, "f");
    vcltest::Pump();
    // An open menu takes the keyboard, so it is closed before the next key is typed.
    ActionOf(Bar(), "&File")->menu()->close();
    vcltest::Pump();
    vcltest::TypeKey(edit->Widget(), Qt::Key_S, Qt::AltModifier, "s");
    vcltest::Pump();
    vcltest::TypeKey(edit->Widget(), Qt::Key_G, Qt::AltModifier, "g");
    // The button's click may come some time after the key, so up to a second is allowed for it.
    vcltest::PumpUntil([&] { return log.back() == "GoToMax"; }, 1000);
    // "key S" has no "Filter&s" after it, while F and G are each followed by the click they cause.
    EXPECT_EQ(log, (std::vector<std::string>{"key F", "&File", "key S", "key G", "GoToMax"}));
    EXPECT_EQ(edit->Text(), "") << "no accelerator letter reached the edit";
}

TEST_F(MenusTest, PopupMenuOpensForItsControlAndFiresOnPopup)
{
    // A local, so it is destroyed before the form that owns it and must detach itself from both
    // the form and the edit.
    TPopupMenu popup(form.get());
    auto* title = new TMenuItem(form.get());
    title->SetCaption("Title");
    popup.Items()->Add(title);
    title->SetDefault(true);
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    popup.AttachTo(edit);
    int popups = 0;
    popup.OnPopup = [&](TObject*) { ++popups; };
    form->Show();
    vcltest::Pump();
    // Carries the point twice, in the edit's own coordinates and in screen coordinates, as a real
    // right click would.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 3), edit->Widget()->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(edit->Widget(), &e);
    EXPECT_TRUE(vcltest::PumpUntil([&] { return popup.IsOpen(); }));
    EXPECT_EQ(popup.PopupComponent(), edit);
    EXPECT_EQ(popups, 1);
    popup.CloseMenu();
    vcltest::Pump();
    EXPECT_FALSE(popup.IsOpen());
}

TEST_F(MenusTest, MenuModeReachesTheFormOnceAcrossMenusAndPopups)
{
    std::vector<win::UINT> messages;
    // Listens in front of the form's normal handling. It passes messages on to WndProc directly,
    // since going through WindowProc would come back here.
    form->WindowProc = [&](TMessage& m) {
        if (m.Msg == win::WM_INITMENU || m.Msg == win::WM_EXITMENULOOP)
            messages.push_back(m.Msg);
        form->WndProc(m);
    };
    TMenuItem* file = Item(menu->Items(), "&File");
    TMenuItem* sub = Item(file, "Sound Output");
    Item(sub, "Off");
    Item(menu->Items(), "&Help");
    // Items(1) is "&Help", the second item of the bar.
    Item(menu->Items()->Items(1), "About");
    TPopupMenu popup(form.get());
    auto* title = new TMenuItem(form.get());
    title->SetCaption("Title");
    popup.Items()->Add(title);
    form->Show();
    vcltest::Pump();
    QMenu* fileMenu = ActionOf(Bar(), "&File")->menu();
    QMenu* subMenu = ActionOf(fileMenu, "Sound Output")->menu();
    fileMenu->popup(QPoint(0, 0));
    // Opened while its parent is still open, so two menus are showing but the form is told once.
    subMenu->popup(QPoint(10, 10));
    vcltest::Pump();
    subMenu->hide();
    vcltest::Pump();
    EXPECT_EQ(messages, (std::vector<win::UINT>{win::WM_INITMENU})) << "a sub-menu keeps the menu mode";
    // Closing the outermost menu is what ends the menu mode.
    fileMenu->hide();
    vcltest::Pump();
    EXPECT_EQ(messages, (std::vector<win::UINT>{win::WM_INITMENU, win::WM_EXITMENULOOP}));
    // Cleared so that the popup's own pair of messages is compared by itself.
    messages.clear();
    popup.Popup(5, 5);
    ASSERT_TRUE(vcltest::PumpUntil([&] { return popup.IsOpen(); }));
    popup.CloseMenu();
    vcltest::Pump();
    EXPECT_EQ(messages, (std::vector<win::UINT>{win::WM_INITMENU, win::WM_EXITMENULOOP}));
}
