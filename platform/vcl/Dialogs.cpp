/*
 * Shows message boxes, or hands the request to an installed sink instead. MessageBox copies the
 * shared sink under sinkMutex and calls the copy, and RealBox turns the flags into a Qt box and
 * the pressed button back into an ID.
 */
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <mutex>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"

namespace vcl {
namespace {

std::mutex sinkMutex;
TMessageBoxSink sink;

QMessageBox::Icon IconOf(unsigned flags)
{
    // The icon sits in bits 4 to 7 and the buttons in the low four. MB_YESNO | MB_ICONWARNING is
    // 0x34: 0x30 picks the warning icon here and 0x4 the Yes and No buttons in RealBox.
    switch (flags & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int RealBox(win::HWND owner, const TMessageBoxRequest& r)
{
    if (!QApplication::instance())
        return IDCANCEL;
    TWinControl* parent = FindControl(owner);
    QMessageBox box(IconOf(r.Flags), ToQ(r.Caption), ToQ(r.Text), QMessageBox::NoButton,
                    parent && parent->Widget() ? parent->Widget()->window() : nullptr);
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
    if (r.Flags & MB_NONMODAL) {
        // The first box lives on the stack and dies on return, so a heap copy is shown that
        // deletes itself when closed. It has just an OK button, whatever the flags ask for.
        auto* open = new QMessageBox(box.icon(), box.windowTitle(), box.text(), QMessageBox::Ok, box.parentWidget());
        open->setAttribute(Qt::WA_DeleteOnClose);
        open->setModal(false);
        open->show();
        return IDOK;
    }
    const int pressed = box.exec();
    for (const auto& c : choices)
        if (pressed == c.button)
            return c.id;
    // Reached when the result matches no choice: a box with one button counts as confirmed, others
    // as cancelled.
    return choices.size() == 1 ? IDOK : IDCANCEL;
}

} // namespace

TMessageBoxSink SetMessageBoxSink(TMessageBoxSink newSink)
{
    std::lock_guard lock(sinkMutex);
    std::swap(sink, newSink);
    return newSink;
}

int MessageBox(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags)
{
    TMessageBoxSink current;
    {
        std::lock_guard lock(sinkMutex);
        // Calling a copy outside the lock lets a sink open another box or replace itself without
        // deadlock.
        current = sink;
    }
    const TMessageBoxRequest request{text, caption, flags};
    return current ? current(request) : RealBox(owner, request);
}

void ShowMessage(const std::string& text) { MessageBox(0, text, Application->Title(), MB_OK); }

} // namespace vcl
