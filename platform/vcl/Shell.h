#pragma once
// Opening documents and addresses with the desktop's program for them. Every request goes through
// one launcher: by default the desktop's opener, and tests put in their own to record the request.
#include <functional>
#include <string>

#include "platform/win/Types.h"

namespace vcl {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Results below 33 are errors, as the system's shell reports them.
constexpr int SE_ERR_FNF = 2;      // the file does not exist
constexpr int SE_ERR_NOASSOC = 31; // no program for this verb
constexpr int SE_OK = 42;          // any value above 32 means success

struct TShellRequest {
    win::HWND Handle = 0;
    std::string Verb;
    std::string File;
    std::string Parameters;
    std::string Directory;
    int ShowCmd = SW_SHOWNORMAL;
    // What is opened: the address as given, or the file's absolute path as a file: URL.
    std::string Target;
};

// Returns true when the desktop took the request.
using TShellLauncher = std::function<bool(const TShellRequest&)>;

// Installs a launcher and returns the one before; an empty launcher restores the desktop's opener.
TShellLauncher SetShellLauncher(TShellLauncher launcher);

// Verb "open" or empty (the default verb) opens File: an address with a scheme ("http:", "mailto:")
// as it is, anything else as a file name relative to Directory (or the working folder when empty).
// Parameters are ignored, as they are for documents. Returns SE_OK or an error code.
int ShellExecute(win::HWND handle, const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, int showCmd);

} // namespace vcl
