// Velmora's command line.
#include <algorithm>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Shell.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"
#include "velmora/server/DocumentPaths.h"
#include "velmora/server/Mainform.h"

namespace velmora {

using namespace vcl;

namespace {

// The true/false switches: their lower-case prefix and the spelling their error names.
struct BoolSwitch {
    const char* prefix;
    const char* spelling;
};

// q is the lower-cased switch, so "/NoConfirm=TRUE" is accepted; p keeps the user's spelling for
// the message. Anything but the two words throws, an empty value included.
bool ParseBool(const std::string& p, const std::string& q, const BoolSwitch& sw)
{
    const std::string value = q.substr(std::string(sw.prefix).size());
    if (value == "true")
        return true;
    if (value == "false")
        return false;
    throw Exception("Error parsing parameter - " + p + "\nPossible values are '/" + sw.spelling + "=true' and '/" +
                    sw.spelling + "=false'");
}

bool StartsWith(const std::string& q, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return q.rfind(prefix, 0) == 0;
}

} // namespace

// Works in two passes: the loop copies each switch into the form's controls, then the settings are
// validated together, the tray icon is applied and the server is started if asked. The order of
// switches therefore does not matter, except that the last of a repeated one wins. An exception in
// the loop leaves earlier switches in their controls and trayOn unset.
void TfrmMain::ProcessCommandLine(const std::vector<std::string>& args, bool& help, bool& minimized, bool& trayOn)
{
    help = minimized = false;
    bool validate = false, start = false, browser = false;
    for (const std::string& arg : args) {
        // p keeps its case for values such as folder names, while q serves only for matching.
        const std::string p = win::Trim(arg);
        std::string q = win::LowerCase(p);
        // A switch may also start with '-', as switches do here.
        if (!q.empty() && q[0] == '-')
            q[0] = '/';
        // Cuts the value out of p by the length of the prefix matched in q: "/Root=/srv/WWW" with
        // 6 gives "/srv/WWW".
        const auto rest = [&](std::size_t n) { return p.substr(n); };
        if (q == "/?" || q == "/help") {
            // From a shell the text is also on the terminal, where it can be read without the box.
            win::WriteToTerminal(CommandLineHelpText());
            CommandLine1Click(this);
            // The loop goes on after the help, so the remaining switches still take effect and the
            // caller decides what help means.
            help = true;
        } else if (q == "/minimized") {
            minimized = true;
        } else if (StartsWith(q, "/bind=")) {
            edBindAddr->SetText(rest(6));
        } else if (StartsWith(q, "/port=")) {
            edPort->SetText(rest(6));
            validate = true;
        } else if (StartsWith(q, "/root=")) {
            edRoot->SetText(rest(6));
            validate = true;
        } else if (StartsWith(q, "/defaultdoc=")) {
            edDefaultFileName->SetText(rest(12));
            validate = true;
        } else if (StartsWith(q, "/phpmaxsecs=")) {
            edPhpMaxTime->SetText(rest(12));
            validate = true;
        } else if (StartsWith(q, "/noconfirm=")) {
            menuSuppressConfirm->SetChecked(ParseBool(p, q, {"/noconfirm=", "NoConfirm"}));
        } else if (StartsWith(q, "/allowdirlist=")) {
            cbAllowDirList->SetChecked(ParseBool(p, q, {"/allowdirlist=", "AllowDirList"}));
        } else if (StartsWith(q, "/showtrayicon=")) {
            menuShowTrayIcon->SetChecked(ParseBool(p, q, {"/showtrayicon=", "ShowTrayIcon"}));
        } else if (q == "/start") {
            // Starting forces validation even when no setting was given, since the server then
            // runs on the settings already in the form.
            start = validate = true;
        } else if (q == "/startbrowser") {
            browser = true;
        } else {
            // An empty or blank argument ends here too, as it matches no switch.
            throw Exception("Error parsing parameter - " + p);
        }
    }
    if (validate) {
        // The flag is true only while ValidateAll runs; the catch resets it before passing the
        // error on, so a failed validation cannot leave it set.
        FApplyingCommandLine = true;
        try {
            ValidateAll();
        } catch (...) {
            FApplyingCommandLine = false;
            throw;
        }
        FApplyingCommandLine = false;
    }
    // Read after the loop, so it reflects /ShowTrayIcon or, without that switch, the setting
    // already there.
    trayOn = menuShowTrayIcon->Checked();
    // Set before the handler is called, so that code run from it finds startup marked as done.
    FStartupDone = true;
    menuShowTrayIconClick(this);
    if (start) {
        // The browser is opened only after StartServer returns, and only with /Start;
        // /StartBrowser alone has no effect here.
        StartServer();
        if (browser)
            ShellExecute(Handle(), "open", "http://127.0.0.1:" + edPort->Text(), "", "", SW_SHOWNORMAL);
    }
}

std::string TfrmMain::CommandLineHelpText() const
{
    const std::string root = "\"" + DefaultRoot() + "\"";
    // The switches are std::string because the /Root row is put together at run time from the
    // default root.
    const std::pair<std::string, const char*> rows[] = {
        {"/? or /Help", "Show this help page."},
        {"/Minimized", "Start Velmora minimized."},
        {"/ShowTrayIcon=true", "Show tray icon (true or false)."},
        {"/Bind=\"0.0.0.0\"", "HTTP server binding address."},
        {"/Port=1234", "Set Port number."},
        {"/AllowDirList=false", "Allow default dir listing (true or false)."},
        {"/Root=" + root, "Set document root folder."},
        {"/DefaultDoc=\"index.php;index.html\"", "Set default documents."},
        {"/PHPMaxSecs=10", "Set PHP maximum execution time in seconds."},
        {"/NoConfirm=true", "Suppress all confirmation dialogs (true or false)."},
        {"/Start", "Start Velmora server."},
        {"/StartBrowser", "Browse to default URL (must also specify /Start)."},
    };
    std::string text = "Velmora Command Line Help:\n\n";
    for (const auto& [sw, description] : rows)
        text += sw + "\n        " + description + "\n";
    text += "\n* Unspecified params default to previous settings.\n";
    return text;
}

// Serves both the menu and "/?", which calls it directly; the sender is not used.
void TfrmMain::CommandLine1Click(TObject*)
{
    MessageBox(Handle(), CommandLineHelpText(), Application->Title(), MB_OK | MB_ICONINFORMATION);
}

} // namespace velmora
