/*
 * Answers questions about the process and its surroundings from /proc, the environment and the
 * filesystem library. Filesystem errors are taken as error codes, not exceptions, and turn into an
 * empty string or a fallback folder. SetCommandLine fills the one argument list that the other
 * command line functions read, so it has to run before them.
 */
#include "platform/win/System.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace win {

DWORD GetTickCount()
{
    using namespace std::chrono;
    // The steady clock is not moved by changes to the wall time. The cast keeps the low 32 bits:
    // 4294967301 ms comes out as 5.
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<DWORD>(static_cast<unsigned long long>(ms));
}

static std::string WithSlash(std::string s)
{
    // An empty path becomes "/".
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string ProgramPath()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string ProgramFolder()
{
    const std::string exe = ProgramPath();
    if (exe.empty())
        return WithSlash(GetCurrentDir());
    return WithSlash(std::filesystem::path(exe).parent_path().string());
}

std::string GetCurrentDir()
{
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

bool SetCurrentDir(const std::string& dir)
{
    return !dir.empty() && ::chdir(dir.c_str()) == 0;
}

std::string HomeFolder()
{
    const char* h = std::getenv("HOME");
    std::string home = h && *h == '/' ? h : "/";
    // The size check keeps the root itself: "/home/u//" becomes "/home/u", while "//" stops at
    // "/".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::string ConfigFolder(const std::string& program)
{
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = "/tmp";
    const std::string dir = WithSlash(base) + program;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return WithSlash(dir);
}

namespace {
std::mutex argsMutex;
std::vector<std::string> args;
} // namespace

void SetCommandLine(int argc, char** argv)
{
    std::lock_guard lock(argsMutex);
    args.assign(argv, argv + argc);
}

const std::vector<std::string>& CommandLineArgs()
{
    return args;
}

int ParamCount()
{
    // The program's own name is not counted, so ParamStr(ParamCount()) is the last argument.
    return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string ParamStr(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= args.size())
        return {};
    return args[static_cast<std::size_t>(index)];
}

BOOL GetVersionEx(OSVERSIONINFO* info)
{
    if (!info || info->dwOSVersionInfoSize < sizeof(DWORD) * 5)
        return 0;
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return 1;
}

bool WriteToTerminal(const std::string& text)
{
    if (!::isatty(STDOUT_FILENO))
        return false;
    // Text still buffered in stdout goes out first, or it would appear after this direct write.
    std::fflush(stdout);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A write may take only part of the text; the next round goes on from there.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace win
