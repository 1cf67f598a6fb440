/*
 * Runs a file dialog as a request that passes through one function. Execute copies the object's
 * fields into the request, hands it to the installed sink or, with none installed, to a real Qt
 * dialog, and gets the answer back in the same structure. The name then receives its default
 * extension and is checked against the file on disk. The object's own fields change only after all
 * of that succeeds, so a cancelled or refused dialog leaves them alone.
 */
#include "platform/vcl/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/vcl/DialogSink.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/QtBridge.h"

namespace vcl {
namespace {

TDialogSinkSlot<TFileDialogSink> sink;

// "Text files|*.txt|All files|*.*" becomes "Text files (*.txt)", "All files (*)".
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = ToQ(filter).split(u'|');
    QStringList result;
    // Only whole pairs count: a description left without patterns is dropped, and an empty filter
    // gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // Qt takes "*.*" literally and would hide names without a dot, so it becomes "*".
        for (QString& p : patterns)
            if (p.trimmed() == u"*.*")
                p = QStringLiteral("*");
        result << parts[i] + QStringLiteral(" (") + patterns.join(u' ').trimmed() + u')';
    }
    return result;
}

bool RealDialog(TFileDialogRequest& r)
{
    // No widget can exist without a QApplication, so this ends like a cancelled dialog.
    if (!QApplication::instance())
        return false;
    QFileDialog dialog(QApplication::activeWindow(), ToQ(r.Title),
                       FileNameToQ(r.InitialDir.empty() ? "." : r.InitialDir));
    dialog.setAcceptMode(r.Kind == fdSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.Kind == fdSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The prompt is ours, so that it goes through the message box sink like every other question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(r.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; an index outside the list leaves Qt's own choice in place.
        if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[r.FilterIndex - 1]);
    }
    dialog.setDefaultSuffix(ToQ(r.DefaultExt));
    if (!r.FileName.empty())
        dialog.selectFile(FileNameToQ(r.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    r.FileName = FileNameFromQ(dialog.selectedFiles().first());
    // With no filters indexOf gives -1, so the index becomes 0.
    r.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

std::string WithDefaultExt(const std::string& name, const std::string& ext)
{
    // With "txt", "report" becomes "report.txt", while "data.csv" and "report." stay as they are.
    // The emptiness test must come before back().
    if (ext.empty() || !QFileInfo(FileNameToQ(name)).suffix().isEmpty() || name.empty() || name.back() == '.')
        return name;
    return name + "." + ext;
}

} // namespace

TFileDialogSink SetFileDialogSink(TFileDialogSink newSink)
{
    return sink.Set(std::move(newSink));
}

bool TOpenDialog::Execute()
{
    TFileDialogRequest r{FKind, Title, Filter, FilterIndex, InitialDir, FileName, DefaultExt, Options};
    // The local copy keeps the function alive while it runs, even if it installs another sink.
    const TFileDialogSink current = sink.Get();
    if (!(current ? current(r) : RealDialog(r)) || r.FileName.empty())
        return false;
    const std::string name = WithDefaultExt(r.FileName, DefaultExt);
    // The completed name is checked, since that is the file the caller will use.
    if (!Acceptable(name))
        return false;
    FileName = name;
    FilterIndex = r.FilterIndex;
    return true;
}

// A name that does not exist yet passes at once. The read-only test comes first, so nobody is
// asked to replace a file that is then refused.
bool TOpenDialog::Acceptable(const std::string& name) const
{
    const QFileInfo info(FileNameToQ(name));
    if (!info.exists())
        return true;
    if ((Options & ofNoReadOnlyReturn) && !info.isWritable()) {
        MessageBox(0, name + "\nThis file is set to read-only.\nTry again with a different file name.", Title,
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    if (FKind == fdSave && (Options & ofOverwritePrompt))
        return MessageBox(0, name + " already exists.\nDo you want to replace it?", Title, MB_YESNO | MB_ICONWARNING) ==
               IDYES;
    return true;
}

} // namespace vcl
