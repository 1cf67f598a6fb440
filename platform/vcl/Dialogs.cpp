/*
 * Shows message boxes, either by asking an installed sink or by opening real Qt boxes. MessageBox
 * takes the blocking path through the sink or RealBox and returns the id of the button pressed, or
 * it hands over to ShowNonModalBox, which returns while the box is still open. Two counters on the
 * UI thread steer this: one turns plain OK boxes non-modal while a scope lives, the other lets
 * WaitingForUser see a pending answer. A TNonModalBox and its self-deleting window can each
 * outlive the other.
 */
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "platform/vcl/DialogSink.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"

namespace vcl {
namespace {

TDialogSinkSlot<TMessageBoxSink> sink;
int nonModalScopes = 0; // UI thread
int boxesWaiting = 0;   // UI thread

QMessageBox::Icon IconOf(unsigned flags)
{
    // The icon sits in the second hex digit, apart from the buttons: 0x34 is MB_YESNO with 0x30, a
    // warning.
    switch (flags & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// The window a box belongs to, or none.
QWidget* OwnerWindow(win::HWND owner)
{
    TWinControl* parent = FindControl(owner);
    return parent && parent->Widget() ? parent->Widget()->window() : nullptr;
}

// A line break of the programs' texts is CR LF; the box breaks at LF.
QString BoxText(const std::string& text)
{
    return ToQ(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

int RealBox(win::HWND owner, const TMessageBoxRequest& r)
{
    // No widget can exist without a QApplication, so the question counts as cancelled.
    if (!QApplication::instance())
        return IDCANCEL;
    QMessageBox box(IconOf(r.Flags), ToQ(r.Caption), BoxText(r.Text), QMessageBox::NoButton, OwnerWindow(owner));
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Choice> choices;
    switch (r.Flags & 0xF) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const auto& c : choices)
        box.addButton(c.button);
    // The size check keeps the index in range: MB_OK with MB_DEFBUTTON2 has one choice, so index 0
    // is used.
    const std::size_t defaultChoice = (r.Flags & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[defaultChoice].button);
    const int pressed = box.exec();
    for (const auto& c : choices)
        if (pressed == c.button)
            return c.id;
    // Reached when the box closes without one of its buttons. A lone OK box has nothing to refuse
    // and gives IDOK; a yes/no box gives IDCANCEL, so callers must expect an id that has no
    // button.
    return choices.size() == 1 ? IDOK : IDCANCEL;
}

TMessageBoxSink CurrentSink()
{
    // Get returns a copy, so the sink runs outside the lock and may itself show a box or install
    // another sink.
    return sink.Get();
}

} // namespace

struct TNonModalBox::TWindow {
    // The window deletes itself on close; the QPointer then reads as null instead of dangling.
    QPointer<QMessageBox> Widget;
};

TNonModalBox::TNonModalBox(std::string text, std::string caption, unsigned flags)
    : FText(std::move(text)), FCaption(std::move(caption)), FFlags(flags)
{
}

// A box whose owner lets go stays on the screen until the user closes it.
TNonModalBox::~TNonModalBox() = default;

void TNonModalBox::SetText(const std::string& text)
{
    // Kept even without a window, so a sink can read the current text from the box.
    FText = text;
    if (FWindow && FWindow->Widget)
        FWindow->Widget->setText(BoxText(text));
}

void TNonModalBox::Close()
{
    FShowing = false;
    if (FWindow && FWindow->Widget)
        FWindow->Widget->close();
}

std::shared_ptr<TNonModalBox> ShowNonModalBox(win::HWND owner, const std::string& text, const std::string& caption,
                                              unsigned flags)
{
    // The flag is added here so that a sink can tell a non-modal request even when the caller left
    // it out.
    auto box = std::make_shared<TNonModalBox>(text, caption, flags | MB_NONMODAL);
    if (const TMessageBoxSink current = CurrentSink()) {
        current(TMessageBoxRequest{text, caption, box->Flags(), box});
        return box;
    }
    if (!QApplication::instance()) {
        box->FShowing = false;
        return box;
    }
    auto* widget = new QMessageBox(IconOf(flags), ToQ(caption), BoxText(text), QMessageBox::Ok, OwnerWindow(owner));
    widget->setAttribute(Qt::WA_DeleteOnClose);
    widget->setModal(false);
    // A weak pointer, because the window may stay open after the last owner has dropped the box; a
    // shared one would keep the box alive until then.
    std::weak_ptr<TNonModalBox> weak = box;
    QObject::connect(widget, &QMessageBox::finished, widget, [weak] {
        if (auto b = weak.lock())
            b->FShowing = false;
    });
    box->FWindow = std::make_unique<TNonModalBox::TWindow>();
    box->FWindow->Widget = widget;
    widget->show();
    return box;
}

void TCountingBox::Show(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags)
{
    if (FBox && FBox->Showing()) {
        ++FRepeats;
        // Built from the first text each time, so counts replace one another: the third Show ends
        // in "2 more".
        FBox->SetText(FText + "\n\n\x85 and " + std::to_string(FRepeats) + " more");
        return;
    }
    FRepeats = 0;
    FText = text;
    FBox = ShowNonModalBox(owner, text, caption, flags);
}

TMessageBoxSink SetMessageBoxSink(TMessageBoxSink newSink)
{
    return sink.Set(std::move(newSink));
}

int MessageBox(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags)
{
    // Only OK boxes qualify, as their answer is known beforehand; a yes/no box still waits.
    if (nonModalScopes > 0 && (flags & 0xF) == MB_OK)
        flags |= MB_NONMODAL;
    if (flags & MB_NONMODAL) {
        ShowNonModalBox(owner, text, caption, flags);
        return IDOK;
    }
    const TMessageBoxSink current = CurrentSink();
    const TMessageBoxRequest request{text, caption, flags, nullptr};
    // Counts down in a destructor, so the count stays right if a sink throws, and boxes opened
    // from within another box nest.
    struct Waiting {
        Waiting() { ++boxesWaiting; }
        ~Waiting() { --boxesWaiting; }
    } waiting;
    return current ? current(request) : RealBox(owner, request);
}

bool WaitingForUser()
{
    return boxesWaiting > 0;
}

TNonModalBoxes::TNonModalBoxes()
{
    ++nonModalScopes;
}
TNonModalBoxes::~TNonModalBoxes()
{
    --nonModalScopes;
}

void ShowMessage(const std::string& text)
{
    MessageBox(0, text, Application->Title(), MB_OK);
}

} // namespace vcl
