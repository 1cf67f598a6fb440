#include "nuvex/app/CommandLine.h"

#include <algorithm>

#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"

namespace nuvex {
namespace {

bool IsOptionStart(char c) { return c == '/' || c == '-'; }

char OptionLetter(const std::string& arg)
{
    if (arg.size() < 2 || !IsOptionStart(arg[0]))
        return 0;
    const char c = static_cast<char>(arg[1] | 0x20);
    return c == 'c' || c == 'f' ? c : 0;
}

} // namespace

std::string& TrimBlanks(std::string& text)
{
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text.clear();
        return text;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, b);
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
    if (letter != 'c' && letter != 'f')
        return;
    if (letter == 'c' && Params.TextCaptureOpen)
        return;
    item[0] = ' ';
    RemoveQuotes(TrimBlanks(item));
    if (item.empty())
        return;
    if (letter == 'c') {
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
        if (item.size() == 1 && i + 1 < args.size())
            item += args[++i];
        ApplyCommandLineItem(item);
    }
}

} // namespace nuvex
