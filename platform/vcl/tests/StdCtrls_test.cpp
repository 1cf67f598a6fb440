/*
 * Exercises the standard controls from both sides: through their properties and methods, and
 * through the Qt widget beneath them with mouse and key input. The fixture creates the application
 * and a fresh form for each test, and Make puts controls on that form. Handlers count calls or
 * append to log, so the tests pin down how often events fire and in what order, not just the final
 * state. Tests that type keys or follow the focus first wait for the form to be active.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "platform/win/VirtualKeys.h"

using namespace vcl;

namespace {

class StdCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
    }
    // Makes the form both owner and parent of the new control. A control that needs another
    // parent, such as a radio button in a group box, has to be built by hand.
    template <class T> T* Make()
    {
        auto* c = new T(form.get());
        c->SetParent(form.get());
        return c;
    }
    std::unique_ptr<TForm> form;
    std::vector<std::string> log;
};

// The cast is unchecked, so it holds only as long as the widget behind a TEdit is a QLineEdit.
QLineEdit* LineEdit(TEdit* e)
{
    return static_cast<QLineEdit*>(e->Widget());
}

} // namespace

TEST_F(StdCtrlsTest, EditChangeFiresForEveryDifferentTextFromCodeOrUser)
{
    auto* e = Make<TEdit>();
    int changes = 0;
    e->OnChange = [&](TObject* s) {
        EXPECT_EQ(s, e);
        ++changes;
    };
    e->SetText("5723");
    EXPECT_EQ(changes, 1);
    e->SetText("5723");
    EXPECT_EQ(changes, 1) << "the same text is no change";
    // Inserting in the Qt widget bypasses SetText and stands for user input. The cursor is at the
    // end after SetText, so "5723" becomes "57239".
    LineEdit(e)->insert("9");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(e->Text(), "57239");
    e->Clear();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(e->Text(), "");
}

TEST_F(StdCtrlsTest, EditTextGoesThroughTheFontsCodePage)
{
    auto* e = Make<TEdit>();
    // Text() and SetText() carry single bytes, whereas the widget holds Unicode. Bytes C0 E0
    // become U+00C0 U+00E0 in the widget and must come back as the same two bytes.
    const std::string bytes = "\xC0\xE0 x";
    e->SetText(bytes);
    EXPECT_EQ(LineEdit(e)->text(), QString::fromUtf8("\xC3\x80\xC3\xA0 x")) << "1252: A grave, a grave";
    EXPECT_EQ(e->Text(), bytes);
    // The charset picks the code page for both directions, so it is set before the Cyrillic bytes
    // are stored.
    e->Font()->SetCharset(RUSSIAN_CHARSET);
    e->SetText("\xC1\xE1");
    EXPECT_EQ(LineEdit(e)->text(), QString::fromUtf8("\xD0\x91\xD0\xB1")) << "1251: Be, be";
    EXPECT_EQ(e->Text(), "\xC1\xE1");
}

TEST_F(StdCtrlsTest, EditKeyHandlersSeeTypedKeysAndCanSwallowThem)
{
    auto* e = Make<TEdit>();
    ASSERT_TRUE(vcltest::ShowActive(*form));
    std::vector<WORD> downs;
    // The handler gets the key by reference, and setting it to 0 stops further handling. The key
    // is recorded first, so a swallowed Escape still shows up in downs.
    e->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
        downs.push_back(key);
        if (key == win::VK_ESCAPE || (key == 'Q' && (shift & ssCtrl)))
            key = 0;
    };
    e->OnKeyPress = [&](TObject*, char& key) {
        if (key == 'a')
            key = 0; // dropped
        else if (key == 'b')
            key = 'B'; // replaced
    };
    vcltest::TypeKey(e->Widget(), Qt::Key_X, Qt::NoModifier, "x");
    vcltest::TypeKey(e->Widget(), Qt::Key_A, Qt::NoModifier, "a");
    vcltest::TypeKey(e->Widget(), Qt::Key_B, Qt::NoModifier, "b");
    vcltest::TypeKey(e->Widget(), Qt::Key_Escape, Qt::NoModifier, "\x1b");
    // Of x, a and b, the first passes, the second is dropped and the third becomes B. OnKeyDown
    // saw all of them as upper-case key codes, since the character is dropped or replaced later,
    // in OnKeyPress.
    EXPECT_EQ(e->Text(), "xB");
    EXPECT_EQ(downs, (std::vector<WORD>{'X', 'A', 'B', win::VK_ESCAPE}));
}

TEST_F(StdCtrlsTest, EditEnterAndExitFollowTheFocus)
{
    auto* a = Make<TEdit>();
    auto* b = Make<TEdit>();
    b->SetTop(40);
    ASSERT_TRUE(vcltest::ShowActive(*form));
    // Focus starts on b before any handler is set, so the events of showing the form stay out of
    // the log and a->SetFocus() is a real change. The first exit of b is not logged, as b has no
    // OnExit.
    b->SetFocus();
    vcltest::Pump();
    a->OnEnter = [&](TObject*) { log.push_back("a enter"); };
    a->OnExit = [&](TObject*) { log.push_back("a exit"); };
    b->OnEnter = [&](TObject*) { log.push_back("b enter"); };
    a->SetFocus();
    b->SetFocus();
    vcltest::Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a exit", "b enter"}));
}

TEST_F(StdCtrlsTest, CheckBoxClickFiresOncePerChangeFromCodeOrMouse)
{
    auto* cb = Make<TCheckBox>();
    cb->SetCaption("Allow Directory Listing");
    int clicks = 0;
    cb->OnClick = [&](TObject* s) {
        EXPECT_EQ(s, cb);
        ++clicks;
    };
    // The set field matters only for code steps, and clicksAfter is a running total. Checking an
    // already checked box keeps the total at 1, while each mouse click toggles the box and adds
    // one.
    struct Step {
        const char* what;
        bool mouse;
        bool set;
        bool checkedAfter;
        int clicksAfter;
    };
    const Step steps[] = {
        {"code: check", false, true, true, 1},     {"code: check again", false, true, true, 1},
        {"mouse", true, false, false, 2},          {"mouse", true, false, true, 3},
        {"code: uncheck", false, false, false, 4},
    };
    form->Show();
    for (const Step& s : steps) {
        if (s.mouse)
            vcltest::ClickWidget(cb->Widget());
        else
            cb->SetChecked(s.set);
        EXPECT_EQ(cb->Checked(), s.checkedAfter) << s.what;
        EXPECT_EQ(clicks, s.clicksAfter) << s.what;
    }
}

TEST_F(StdCtrlsTest, CheckedIsAPublishedProperty)
{
    auto* cb = Make<TCheckBox>();
    auto* e = Make<TEdit>();
    int clicks = 0;
    cb->OnClick = [&](TObject*) { ++clicks; };
    const TPropInfo* checked = GetPropInfo(*cb, "Checked");
    ASSERT_NE(checked, nullptr);
    // Goes through the property table rather than SetChecked, and must have the same side effect:
    // a change from unchecked to checked fires OnClick.
    SetOrdProp(*cb, *checked, 1);
    EXPECT_TRUE(cb->Checked());
    EXPECT_EQ(clicks, 1) << "a stored state that differs fires the click";
    const TPropInfo* text = GetPropInfo(*e, "Text");
    ASSERT_NE(text, nullptr);
    SetStrProp(*e, *text, "index.php;index.html");
    EXPECT_EQ(GetStrProp(*e, *text), "index.php;index.html");
}

TEST_F(StdCtrlsTest, ButtonMouseClickFiresOneClickAndSetsModalResult)
{
    auto* b = Make<TButton>();
    b->SetCaption("OK");
    b->SetModalResult(mrOk);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    vcltest::ClickWidget(b->Widget());
    EXPECT_EQ(clicks, 1);
    // The click passes the button's modal result on to the form it sits on.
    EXPECT_EQ(form->ModalResult(), mrOk);
    b->Click();
    EXPECT_EQ(clicks, 2);
    // A press on the button released elsewhere is no click, and does not eat the next one.
    vcltest::Mouse(b->Widget(), QEvent::MouseButtonPress, QPoint(5, 5));
    // The point (-20, -20) is outside the button, so this release must not complete the click.
    vcltest::Mouse(b->Widget(), QEvent::MouseButtonRelease, QPoint(-20, -20));
    EXPECT_EQ(clicks, 2);
    b->Click();
    EXPECT_EQ(clicks, 3);
}

TEST_F(StdCtrlsTest, EnterClicksTheDefaultButtonWhenTheFocusedControlLeavesIt)
{
    auto* e = Make<TEdit>();
    auto* ok = Make<TButton>();
    auto* cancel = Make<TButton>();
    ok->SetTop(50);
    cancel->SetTop(80);
    ok->SetDefault(true);
    cancel->SetCancel(true);
    ok->OnClick = [&](TObject*) { log.push_back("ok"); };
    cancel->OnClick = [&](TObject*) { log.push_back("cancel"); };
    ASSERT_TRUE(vcltest::ShowActive(*form));
    // The edit keeps the focus and handles neither key itself: Return goes to the default button
    // and Escape to the cancel button.
    vcltest::TypeKey(e->Widget(), Qt::Key_Return, Qt::NoModifier, "\r");
    vcltest::TypeKey(e->Widget(), Qt::Key_Escape, Qt::NoModifier, "\x1b");
    // An edit handler that takes Enter keeps it from the default button.
    e->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        if (key == win::VK_RETURN)
            key = 0;
    };
    vcltest::TypeKey(e->Widget(), Qt::Key_Return, Qt::NoModifier, "\r");
    // Three keys but two entries, because the second Return was set to 0 in OnKeyDown.
    EXPECT_EQ(log, (std::vector<std::string>{"ok", "cancel"}));
}

TEST_F(StdCtrlsTest, RadioButtonsOfOneParentAreAGroup)
{
    auto* a = Make<TRadioButton>();
    auto* b = Make<TRadioButton>();
    auto* box = Make<TGroupBox>();
    box->SetBounds(0, 100, 200, 80);
    // The form owns this button but the group box is its parent, which shows that grouping goes by
    // parent and not by owner.
    auto* other = new TRadioButton(form.get());
    other->SetParent(box);
    for (auto* r : {a, b, other})
        r->OnClick = [&, r](TObject*) { log.push_back(r == a ? "a" : r == b ? "b" : "other"); };
    a->SetChecked(true);
    other->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(other->Checked()) << "another parent is another group";
    b->SetChecked(false); // unchecking fires nothing
    // Checking b also unchecked a, and that adds no second "a".
    EXPECT_EQ(log, (std::vector<std::string>{"a", "other", "b"}));
}

TEST_F(StdCtrlsTest, LabelCaptionHidesAcceleratorMarksAndSizesItself)
{
    auto* l = Make<TLabel>();
    struct Case {
        const char* caption;
        const char* shown;
    };
    // A single & marks the accelerator and is not shown, && shows one &, and a trailing & with no
    // letter after it vanishes.
    for (const Case k : {Case{"&Port:", "Port:"}, Case{"Fonts && colors", "Fonts & colors"}, Case{"a&", "a"}}) {
        l->SetCaption(k.caption);
        EXPECT_EQ(static_cast<QLabel*>(l->Widget())->text().toStdString(), k.shown);
    }
    l->SetCaption("A much longer caption than before");
    const int wide = l->Width();
    l->SetCaption("A");
    EXPECT_LT(l->Width(), wide);
    // With accelerators off the caption is shown as it stands, so both characters of "&&" remain.
    l->SetShowAccelChar(false);
    l->SetCaption("&&");
    EXPECT_EQ(static_cast<QLabel*>(l->Widget())->text().toStdString(), "&&");
}

TEST_F(StdCtrlsTest, ComboBoxItemsIndexAndChange)
{
    auto* c = Make<TComboBox>();
    c->SetStyle(csDropDownList);
    int changes = 0;
    c->OnChange = [&](TObject*) { ++changes; };
    for (const char* s : {"Mono", "Left", "Right"})
        c->Items()->Add(s);
    EXPECT_EQ(c->Items()->Count(), 3);
    EXPECT_EQ(c->ItemIndex(), -1);
    c->SetItemIndex(2);
    EXPECT_EQ(c->ItemIndex(), 2);
    EXPECT_EQ(c->Text(), "Right");
    // An index past the end, here 7 with three items, clears the selection instead of throwing.
    // Get(3) below, by contrast, throws.
    c->SetItemIndex(7);
    EXPECT_EQ(c->ItemIndex(), -1);
    c->Items()->Put(0, "DEFAULT");
    EXPECT_EQ(c->Items()->Get(0), "DEFAULT");
    EXPECT_THROW(c->Items()->Get(3), EStringListError);
    EXPECT_EQ(changes, 0) << "changes from code fire nothing";
}

TEST_F(StdCtrlsTest, MemoLinesAndTextAgreeOnLineBreaks)
{
    auto* m = Make<TMemo>();
    int changes = 0;
    m->OnChange = [&](TObject*) { ++changes; };
    struct Case {
        const char* set;
        const char* text;
        int lines;
    };
    // Lone \n and \r are turned into \r\n. A trailing break ends the last line and does not begin
    // another, so "a\r\n" counts as one line, yet the break stays in the text.
    for (const Case k : {Case{"", "", 0}, Case{"one", "one", 1}, Case{"a\r\nb", "a\r\nb", 2},
                         Case{"a\nb\rc", "a\r\nb\r\nc", 3}, Case{"a\r\n", "a\r\n", 1}, Case{"\r\n", "\r\n", 1}}) {
        m->SetText(k.set);
        EXPECT_EQ(m->Text(), k.text) << k.set;
        EXPECT_EQ(m->Lines()->Count(), k.lines) << k.set;
    }
    m->Clear();
    // The cases above and Clear() have fired OnChange too, so counting starts afresh here.
    changes = 0;
    m->Lines()->Add("Sample text");
    m->Lines()->Add("cq cq");
    m->Lines()->Insert(1, "middle");
    m->Lines()->Put(2, "de qz");
    EXPECT_EQ(m->Text(), "Sample text\r\nmiddle\r\nde qz");
    EXPECT_EQ(m->Lines()->Get(1), "middle");
    m->Lines()->Delete(0);
    EXPECT_EQ(m->Text(), "middle\r\nde qz");
    EXPECT_THROW(m->Lines()->Get(2), EStringListError);
    // One change for each of the five edits: two Add calls, Insert, Put and Delete.
    EXPECT_EQ(changes, 5);
    m->SetText("middle\r\nde qz");
    EXPECT_EQ(changes, 5) << "the same text is no change";
}
