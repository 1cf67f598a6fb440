/*
 * Lets the user pick a folder, through an installed sink if there is one and otherwise through
 * Qt's file dialog. Both work on a request copied from the dialog's fields, and SelectedFolder
 * changes only when Execute succeeds.
 */
#include "platform/lmd/BrowseDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/vcl/DialogSink.h"
#include "platform/vcl/QtBridge.h"

namespace lmd {
namespace {

vcl::TDialogSinkSlot<TBrowseSink> sink;

bool RealDialog(TBrowseRequest& r)
{
    // Widgets need an application object; without one the result is the same as a cancel.
    if (!QApplication::instance())
        return false;
    QFileDialog dialog(QApplication::activeWindow(), vcl::ToQ(r.Caption), vcl::FileNameToQ(r.SelectedFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    r.SelectedFolder = vcl::FileNameFromQ(dialog.selectedFiles().first());
    return true;
}

std::string WithoutTrailingSeparator(std::string folder)
{
    // Stopping at one character keeps the root "/" intact, while "/tmp//" becomes "/tmp".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

TBrowseSink SetBrowseSink(TBrowseSink newSink)
{
    return sink.Set(std::move(newSink));
}

bool TLMDBrowseDlg::Execute()
{
    TBrowseRequest r{Caption, SelectedFolder, Options};
    const TBrowseSink current = sink.Get();
    if (!(current ? current(r) : RealDialog(r)) || r.SelectedFolder.empty())
        return false;
    // Tests the dialog's own Options, so a sink that alters the request's copy cannot switch this
    // check off.
    if ((Options & doReturnFileSysDirs) && !QFileInfo(vcl::FileNameToQ(r.SelectedFolder)).isDir())
        return false;
    SelectedFolder = WithoutTrailingSeparator(r.SelectedFolder);
    return true;
}

} // namespace lmd
