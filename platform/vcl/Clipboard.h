#pragma once
// The system clipboard as text. The programs' strings are 8-bit; they cross to the clipboard
// through the code page the text belongs to (the font's, or Western by default).
#include <string>

#include "platform/win/CodePage.h"

namespace vcl {

class TClipboard {
public:
    // Empty when the clipboard holds no text.
    std::string AsText(unsigned codePage = win::CP_1252) const;
    void SetAsText(const std::string& text, unsigned codePage = win::CP_1252);
};

// The one clipboard of the application (needs the application to be initialised).
TClipboard* Clipboard();

} // namespace vcl
