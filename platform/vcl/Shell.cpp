/*
 * Turns a shell-style open request into a URL and hands it to the installed launcher, or to the
 * desktop when none is installed. Verb and file are checked first, so a launcher sees only
 * requests that passed.
 */
#include "platform/vcl/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cctype>

#include "platform/vcl/DialogSink.h"
#include "platform/vcl/QtBridge.h"
#include "platform/win/Strings.h"

namespace vcl {
namespace {

TDialogSinkSlot<TShellLauncher> launcher;

bool DesktopOpen(const TShellRequest& r)
{
    return QDesktopServices::openUrl(QUrl(ToQ(r.Target), QUrl::TolerantMode));
}

// "http://...", "mailto:..." and the like: a scheme of two or more letters before a colon.
bool HasScheme(const std::string& s)
{
    const auto colon = s.find(':');
    // A colon at index 1 is a drive letter: "C:\a.txt" is a file, while "http:" with its colon at
    // 4 is an address.
    if (colon == std::string::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return false;
    }
    return true;
}

} // namespace

TShellLauncher SetShellLauncher(TShellLauncher newLauncher)
{
    return launcher.Set(std::move(newLauncher));
}

int ShellExecute(win::HWND handle, const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, int showCmd)
{
    if (!verb.empty() && !win::SameText(verb, "open"))
        return SE_ERR_NOASSOC;
    TShellRequest r{handle, verb, file, parameters, directory, showCmd, {}};
    if (HasScheme(file)) {
        r.Target = file;
    } else {
        const QDir base(directory.empty() ? QDir::currentPath() : FileNameToQ(directory));
        const QFileInfo info(base, FileNameToQ(file));
        // An empty name is refused separately, since joined to the base it could stand for the
        // folder itself.
        if (file.empty() || !info.exists())
            return SE_ERR_FNF;
        r.Target = FromQ(QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath())).toString(QUrl::FullyEncoded));
    }
    // A local copy stays valid even if the launcher installs another one while it runs.
    const TShellLauncher current = launcher.Get();
    const bool ok = current ? current(r) : DesktopOpen(r);
    return ok ? SE_OK : SE_ERR_NOASSOC;
}

} // namespace vcl
