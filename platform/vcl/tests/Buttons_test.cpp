/*
 * Drives speed buttons through simulated mouse input and direct calls, then compares their down
 * state, click events, drawn face and tooltip with what is expected. The fixture puts three
 * buttons on a shown form, logs the index of each clicked button and reports the down states as
 * text such as "-D-". The table of group rules calls SetUp again for each case, so a case starts
 * with fresh buttons and an empty log. The checks on looks grab the Qt widget and compare grey
 * levels, after pumping events so that changes have been drawn.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QToolTip>
#include <QToolButton>
#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/tests/VclTestSupport.h"

using namespace vcl;

namespace {

class SpeedButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        // The raw pointers are dropped before the form is replaced, because the old form takes the
        // buttons it owns with it.
        buttons.clear();
        clicks.clear();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 100);
        for (int i = 0; i < 3; ++i) {
            auto* b = new TSpeedButton(form.get());
            b->SetParent(form.get());
            b->SetLeft(30 * i);
            b->OnClick = [this, i](TObject*) { clicks.push_back(i); };
            buttons.push_back(b);
        }
        form->Show();
    }
    std::string Downs() const
    {
        std::string s;
        for (auto* b : buttons)
            s += b->Down() ? 'D' : '-';
        return s;
    }
    // Declared before the form and so destroyed after it: the OnClick handlers write here for as
    // long as the buttons exist.
    std::vector<int> clicks;
    std::unique_ptr<TForm> form;
    std::vector<TSpeedButton*> buttons;
};

struct Step {
    const char* action; // "click N" by mouse, "down N" / "up N" from code
    const char* downsAfter;
};

} // namespace

TEST_F(SpeedButtonTest, GroupRulesForClicksAndCode)
{
    struct Case {
        const char* name;
        int groups[3];
        bool allowAllUp;
        std::vector<Step> steps;
        std::vector<int> clicks;
    };
    const Case cases[] = {
        {"radio group",
         {1, 1, 1},
         false,
         {{"click 0", "D--"}, {"click 1", "-D-"}, {"click 1", "-D-"}, {"up 1", "-D-"}, {"down 2", "--D"}},
         {0, 1, 1}},
        {"toggles (each alone, all up allowed)",
         {1, 2, 3},
         true,
         {{"click 0", "D--"}, {"click 2", "D-D"}, {"click 0", "--D"}, {"up 2", "---"}, {"down 1", "-D-"}},
         {0, 2, 0}},
        {"group allowing all up", {4, 4, 4}, true, {{"down 0", "D--"}, {"click 1", "-D-"}, {"click 1", "---"}}, {1, 1}},
        {"no group never stays down", {0, 0, 0}, false, {{"click 0", "---"}, {"down 1", "---"}}, {0}},
        {"two groups side by side",
         {1, 1, 2},
         false,
         {{"click 0", "D--"}, {"click 2", "D-D"}, {"click 1", "-DD"}},
         {0, 2, 1}},
    };
    for (const Case& k : cases) {
        SetUp();
        for (int i = 0; i < 3; ++i)
            buttons[i]->SetGroupIndex(k.groups[i]);
        for (int i = 0; i < 3; ++i)
            buttons[i]->SetAllowAllUp(k.allowAllUp);
        for (const Step& s : k.steps) {
            // The last character is the button's index, so only single digits work. The start
            // picks the action: "up 2" is neither a click nor "down", so it becomes SetDown(false)
            // on button 2.
            const std::string a = s.action;
            TSpeedButton* b = buttons[a.back() - '0'];
            if (a.rfind("click", 0) == 0)
                vcltest::ClickWidget(b->Widget());
            else
                b->SetDown(a.rfind("down", 0) == 0);
            EXPECT_EQ(Downs(), s.downsAfter) << k.name << ": " << a;
            // The Qt widget keeps a checked state of its own, which must agree after each step,
            // also for buttons that a neighbour in the group has released.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(static_cast<QToolButton*>(buttons[i]->Widget())->isChecked(), buttons[i]->Down())
                    << k.name << ": " << a << " shows button " << i;
        }
        // Only mouse clicks are logged. In the radio group "up 1" and "down 2" add nothing, while
        // the second click on the button already down does, giving 0, 1, 1.
        EXPECT_EQ(clicks, k.clicks) << k.name;
    }
}

TEST_F(SpeedButtonTest, MouseDownComesBeforeTheClickAndClickFromCodeFollowsTheRules)
{
    TSpeedButton* b = buttons[0];
    b->SetGroupIndex(7);
    b->SetAllowAllUp(true);
    // Qt makes a shortcut of its own from an ampersand in a button's text; the last check here
    // wants none left on the widget.
    b->SetCaption("Sp.Loc&k");
    std::vector<std::string> order;
    b->OnMouseDown = [&](TObject*, TMouseButton, TShiftState shift, int, int) {
        order.push_back(shift & ssCtrl ? "down ctrl" : "down");
    };
    b->OnClick = [&](TObject*) { order.push_back(b->Down() ? "click, down" : "click, up"); };
    const QPoint c = b->Widget()->rect().center();
    vcltest::Mouse(b->Widget(), QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::ControlModifier);
    vcltest::Mouse(b->Widget(), QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::ControlModifier);
    // Alone in its group with all up allowed, the button toggles: the mouse put it down, so this
    // call releases it. It reports a click but no mouse-down.
    b->Click();
    EXPECT_EQ(order, (std::vector<std::string>{"down ctrl", "click, down", "click, up"}));
    EXPECT_TRUE(static_cast<QToolButton*>(b->Widget())->shortcut().isEmpty()) << "Alt+K is the form's to handle";
}

namespace {

// The button's face as drawn: mean grey level and the grey level along its top edge.
struct Face {
    double mean = 0;
    double topEdge = 0;
};

Face FaceOf(QWidget* w)
{
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Face f;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            f.mean += qGray(image.pixel(x, y));
    f.mean /= image.width() * image.height();
    // Two pixels at either end are left out to keep the corners from counting, so the widget must
    // be wider than 4 pixels or the division below fails. A width of 40 averages 36 pixels.
    for (int x = 2; x < image.width() - 2; ++x)
        f.topEdge += qGray(image.pixel(x, 0));
    f.topEdge /= image.width() - 4;
    return f;
}

} // namespace

// A down button looks pressed: its face is clearly darker and its top edge is a shadow.
TEST_F(SpeedButtonTest, ADownButtonLooksPressed)
{
    buttons[0]->SetGroupIndex(1);
    buttons[0]->SetAllowAllUp(true);
    buttons[0]->SetCaption("AFC");
    buttons[0]->SetBounds(0, 0, 40, 22);
    vcltest::Pump();
    const Face up = FaceOf(buttons[0]->Widget());
    buttons[0]->SetDown(true);
    vcltest::Pump();
    const Face down = FaceOf(buttons[0]->Widget());
    EXPECT_LT(down.mean, up.mean - 25) << "up " << up.mean << ", down " << down.mean;
    EXPECT_LT(down.topEdge, 110) << "the top edge of a pressed button is dark";
}

// A hint shows as a tooltip when the pointer rests on the control.
TEST_F(SpeedButtonTest, HintShowsAsATooltip)
{
    buttons[1]->SetHint("Go to the strongest signal (Enter)");
    ASSERT_TRUE(vcltest::ShowActive(*form));
    QWidget* w = buttons[1]->Widget();
    // Qt shows a tooltip only after the pointer has rested for a while, so the check below keeps
    // handling events until it appears.
    vcltest::Mouse(w, QEvent::MouseMove, w->rect().center(), Qt::NoButton);
    EXPECT_TRUE(vcltest::PumpUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text().toStdString(), "Go to the strongest signal (Enter)");
}
