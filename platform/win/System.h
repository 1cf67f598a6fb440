#pragma once
// Process-wide facts: the tick count, folders, the command line and the system version.
#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace win {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system's tick count.
DWORD GetTickCount();

// The running executable's absolute path, and its folder with a trailing '/'.
std::string ProgramPath();
std::string ProgramFolder();
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);
// The user's home folder ($HOME), without a trailing '/'; "/" when unknown.
std::string HomeFolder();
// $XDG_CONFIG_HOME/<program>/ (default ~/.config/<program>/), created when missing, with a trailing '/'.
std::string ConfigFolder(const std::string& program);

// The command line as the process received it; element 0 is the program.
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLineArgs();
int ParamCount();
std::string ParamStr(int index);

// Writes text to standard output when that is a terminal (a start from a shell), and says whether
// it did; output that goes to a file or a pipe is left alone.
bool WriteToTerminal(const std::string& text);

// The system reports the NT family on this platform.
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize = 148;
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
};
BOOL GetVersionEx(OSVERSIONINFO* info);

} // namespace win
