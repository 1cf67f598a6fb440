#include "nuvex/app/CommandLine.h"

#include <algorithm>

#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Registry.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"

namespace nuvex {
namespace {

bool IsOptionStart(char c)
{
    return c == '/' || c == '-';
}

// "-x..." or "/x..." without a further '/': an absolute path such as "/home/me/a.ini" is a name.
bool IsSwitch(const std::string& arg)
{
    return !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == std::string::npos));
}

char OptionLetter(const std::string& arg)
{
    if (arg.size() < 2 || !IsOptionStart(arg[0]))
        return 0;
    const char c = static_cast<char>(arg[1] | 0x20);
    return c == 'c' || c == 'f' || c == 'd' ? c : 0;
}

// The folder the registration names for a start by the bus. One that is gone leaves the working
// folder as it is, and the status bar says so.
void EnterWorkingFolder(const std::string& dir)
{
    if (win::SetCurrentDir(dir) || !RxForm)
        return;
    RxForm->StatusBar1->Panels()->Items(NoticePanel)->SetText("Folder not found: " + dir);
}

} // namespace

std::string& TrimBlanks(std::string& text)
{
    text = win::TrimmedView(text, ' ');
    return text;
}

std::string& RemoveQuotes(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

void ApplyCommandLineItem(std::string item)
{
    if (item.empty())
        return;
    const char letter = static_cast<char>(item[0] | 0x20);
    if (letter != 'c' && letter != 'f' && letter != 'd')
        return;
    if (letter == 'c' && Params.TextCaptureOpen)
        return;
    item[0] = ' ';
    RemoveQuotes(TrimBlanks(item));
    if (item.empty())
        return;
    if (letter == 'd') {
        EnterWorkingFolder(item);
    } else if (letter == 'c') {
        StartupCaptureFile = item;
        StartupCaptureRequested = 1;
    } else {
        Params.SettingsFile = item;
        Params.SettingsFileGiven = 1;
    }
}

void ParseCommandLine(const std::vector<std::string>& args)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!OptionLetter(args[i]))
            continue;
        std::string item = args[i].substr(1);
        // The name may follow as its own element; another switch there is not a name.
        if (item.size() == 1 && i + 1 < args.size() && !IsSwitch(args[i + 1]))
            item += args[++i];
        ApplyCommandLineItem(item);
    }
}

namespace {

// The string value "DefaultDir" of the program's key, opened for reading only: looking for it must
// never create the key.
bool ReadDefaultDir(std::string& dir)
{
    win::HKEY key = 0;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, "\\software\\qz7rtv\\nuvex", 0, win::KEY_READ, &key) !=
        win::ERROR_SUCCESS)
        return false;
    win::DWORD type = 0;
    win::DWORD size = 0;
    bool ok = win::RegQueryValueEx(key, "DefaultDir", nullptr, &type, nullptr, &size) == win::ERROR_SUCCESS &&
              (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
    if (ok) {
        std::string data(size, '\0');
        ok = win::RegQueryValueEx(key, "DefaultDir", nullptr, &type, reinterpret_cast<win::BYTE*>(data.data()),
                                  &size) == win::ERROR_SUCCESS;
        // The stored string may or may not end in a NUL, so the text is cut at the reported size
        // and then at the first NUL.
        data.resize(std::min<std::size_t>(size, data.size()));
        dir = data.substr(0, data.find('\0'));
    }
    win::RegCloseKey(key);
    return ok && !dir.empty();
}

} // namespace

void ApplyDefaultDir()
{
    if (Params.SettingsFileGiven || vcl::FileExists(Params.SettingsFile))
        return;
    std::string dir;
    if (!ReadDefaultDir(dir))
        return;
    const std::string oldDir = win::GetCurrentDir();
    if (!win::SetCurrentDir(dir))
        return;
    if (RxForm)
        RxForm->RxMemo->SetText("NUVEX.INI file was not found in a working directory\r\n" + oldDir +
                                "\r\nWorking directory was changed to default directory\r\n" + win::GetCurrentDir() +
                                "\r\n");
}

} // namespace nuvex
