/*
 * Finds the program's windows through QApplication and reports them to the tests by title. Titles
 * given and returned go through one conversion, so they compare alike. The stacking check picks
 * its method by the Qt platform in use.
 */
#include "platform/vcl/tests/support/WindowStack.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "platform/vcl/QtBridge.h"

namespace vcltest {

namespace {

std::string TitleOf(const QWidget* w)
{
    return w ? vcl::FromQ(w->windowTitle()) : std::string();
}

QWidget* ShownWindowTitled(const std::string& title)
{
    // Hidden windows are skipped; if two shown windows share the title, the first listed is taken.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && TitleOf(w) == title)
            return w;
    return nullptr;
}

// Offscreen: above through a chain of transient parents, or by staying on top of a window that
// does not.
bool KeptAbove(const QWidget* top, const QWidget* below)
{
    for (const QWindow* w = top->windowHandle(); w; w = w->transientParent())
        if (w->transientParent() == below->windowHandle())
            return true;
    return (top->windowFlags() & Qt::WindowStaysOnTopHint) && !(below->windowFlags() & Qt::WindowStaysOnTopHint);
}

} // namespace

std::string ActiveWindowTitle()
{
    return TitleOf(QApplication::activeWindow());
}

std::string ModalWindowTitle()
{
    return TitleOf(QApplication::activeModalWidget());
}

bool WindowAbove(const std::string& title, vcl::TControl* below)
{
    QWidget* top = ShownWindowTitled(title);
    QWidget* under = below->Widget()->window();
    if (!top || !under->isVisible())
        return false;
    if (QGuiApplication::platformName() == "offscreen")
        return KeptAbove(top, under);
    const QRect overlap = top->frameGeometry() & under->frameGeometry();
    // Windows that do not overlap count as above. Otherwise only the centre of the overlap is
    // tested, so a third window covering that point gives false.
    return overlap.isEmpty() || QApplication::topLevelAt(overlap.center()) == top;
}

void CloseModalWindow()
{
    // A modal widget that is not a QDialog, or none at all, is left as it is.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}

} // namespace vcltest
