/*
 * Builds a crowded form, shows it, deletes it and expects an empty event log. The form owns the
 * components, so one delete takes them all down, while SetParent separately decides which control
 * sits inside which. Several components also refer to one another, which makes the order of
 * destruction matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/tests/VclTestSupport.h"

using namespace vcl;

// A form on screen with one of every control, the focus in an edit and handlers on every
// event, taken down as the programs' forms are: no handler runs during the destruction and
// nothing touches freed memory.
TEST(Lifetime, ShownFormWithEveryControlGoesDownQuietly)
{
    vcltest::EnsureApplication();
    // Declared outside the block because the handlers hold a reference to it and must find it
    // alive during the form's destruction.
    std::vector<std::string> events;
    {
        auto* form = new TForm(Application);
        form->SetBounds(0, 0, 500, 400);
        auto* menu = new TMainMenu(form);
        auto* file = new TMenuItem(form);
        file->SetCaption("&File");
        menu->Items()->Add(file);
        auto* exit = new TMenuItem(form);
        exit->SetCaption("E&xit");
        file->Add(exit);
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetAlign(alTop);
        auto* group = new TGroupBox(form);
        group->SetParent(form);
        group->SetTop(60);
        auto* e1 = new TEdit(form);
        e1->SetParent(group);
        auto* e2 = new TLabeledEdit(form);
        e2->SetParent(group);
        e2->SetTop(50);
        // The casts give both edits one pointer type, which the initializer list needs.
        for (TEdit* e : {static_cast<TEdit*>(e1), static_cast<TEdit*>(e2)}) {
            e->OnEnter = [&](TObject*) { events.push_back("enter"); };
            e->OnExit = [&](TObject*) { events.push_back("exit"); };
            e->OnChange = [&](TObject*) { events.push_back("change"); };
        }
        auto* ud = new TUpDown(form);
        // Links two siblings: whichever is freed first, the other must not follow the link
        // afterwards. The popup menu attached to the paint box is a second such pair.
        ud->SetAssociate(e1);
        auto* check = new TCheckBox(form);
        check->SetParent(panel);
        check->OnClick = [&](TObject*) { events.push_back("click"); };
        auto* speed = new TSpeedButton(form);
        speed->SetParent(panel);
        speed->SetLeft(100);
        auto* box = new TPaintBox(form);
        box->SetParent(form);
        box->SetBounds(250, 60, 100, 50);
        auto* image = new TImage(form);
        image->SetParent(form);
        image->SetBounds(250, 120, 100, 50);
        auto* grid = new TStringGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 200, 200, 100);
        auto* pages = new TPageControl(form);
        pages->SetParent(form);
        pages->SetBounds(250, 200, 200, 150);
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        auto* bar = new TStatusBar(form);
        bar->SetParent(form);
        bar->Panels()->Add()->SetText("x");
        auto* popup = new TPopupMenu(form);
        popup->AttachTo(box);
        ASSERT_TRUE(vcltest::ShowActive(*form));
        // Destroying a focused edit makes it lose the focus, which would normally report an exit;
        // this sets up that case.
        e2->SetFocus();
        vcltest::Pump();
        // Both canvases are drawn on, so that they have been in use when their controls are freed.
        box->Canvas()->LineTo(50, 50);
        image->Canvas()->LineTo(50, 50);
        // Showing the form and moving the focus may already have logged events; from here on just
        // those of the destruction count.
        events.clear();
        delete form;
    }
    // front() is evaluated only when the check fails, that is, when the list has an element.
    EXPECT_TRUE(events.empty()) << events.front();
}
