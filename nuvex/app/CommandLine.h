#pragma once
// Where the settings file lies and which text capture file opens at start: the command line's
// C, F and D (working folder) options, then the registry's default folder.
#include <string>
#include <vector>

namespace nuvex {

// Applies the options of argv (element 0, the program, is skipped). An option is an element
// "/C", "/F", "/D", "-C", "-F" or "-D" (any case) followed in the same element by a file or folder
// name, or, when nothing follows the letter, by the next element. D, which the registration of
// the automation server writes, makes its folder the working folder at once; a folder that
// cannot be entered is named in the status bar and changes nothing.
void ParseCommandLine(const std::vector<std::string>& args);
// Applies one option: its letter and the file name that follows.
void ApplyCommandLineItem(std::string item);
// Removes leading and trailing blanks (' ' only).
std::string& TrimBlanks(std::string& text);
// When the command line named no settings file and none lies in the working folder, the folder in
// the registry value "DefaultDir" becomes the working folder (the receive window says so). A
// missing key or value, or a folder that cannot be entered, changes nothing.
void ApplyDefaultDir();
// Removes every double quote.
std::string& RemoveQuotes(std::string& text);

} // namespace nuvex
