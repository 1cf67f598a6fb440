#include "platform/win/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win/System.h"

namespace win {

void FullPathName(std::string_view path, std::string& out)
{
    std::string relative;
    std::string_view p = path;
    if (p.empty() || p.front() != '/') {
        relative = GetCurrentDir();
        relative.push_back('/');
        relative.append(path);
        p = relative;
    }
    out.assign("/");
    bool trailing = false;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t slash = p.find('/', i);
        if (slash == std::string_view::npos)
            slash = p.size();
        std::string_view seg = p.substr(i, slash - i);
        i = slash + 1;
        if (seg.empty() || seg == ".") {
            trailing = true;
        } else if (seg == "..") {
            if (out.size() > 1)
                out.resize(out.rfind('/', out.size() - 2) + 1);
            trailing = true;
        } else {
            out.append(seg);
            out.push_back('/');
            trailing = false;
        }
    }
    if (!trailing && out.size() > 1)
        out.pop_back();
}

std::string FullPathName(std::string_view path)
{
    std::string out;
    FullPathName(path, out);
    return out;
}

bool IsInsideFolder(std::string_view folder, std::string_view path)
{
    if (path.substr(0, folder.size()) == folder)
        return true;
    return !folder.empty() && path.size() + 1 == folder.size() && folder.substr(0, path.size()) == path;
}

namespace {

// realpath into out; false when it fails. ENOENT and ENOTDIR leave errno for the caller.
bool RealPath(const char* path, char (&out)[PATH_MAX])
{
    return realpath(path, out) != nullptr;
}

bool ResolvedInside(std::string_view folder, const char* path)
{
    char realFolder[PATH_MAX], realTarget[PATH_MAX];
    std::string f(folder);
    if (!RealPath(f.c_str(), realFolder))
        return false;
    if (!RealPath(path, realTarget))
        return errno == ENOENT || errno == ENOTDIR;
    std::string rf = realFolder;
    if (rf.back() != '/')
        rf.push_back('/');
    return IsInsideFolder(rf, realTarget);
}

} // namespace

namespace {

enum class TWalk { Inside, Outside, Missing };

// Each name of path below folder in turn, from the top, with lstat; the first link decides by where
// the whole path really leads. last holds the last name's lstat when no link was met (and any name
// was looked at: walked).
TWalk WalkBelow(std::string_view folder, std::string_view path, struct stat& last, bool& walked, bool& linked)
{
    walked = linked = false;
    if (path.size() >= PATH_MAX)
        return TWalk::Outside;
    char name[PATH_MAX];
    path.copy(name, path.size());
    name[path.size()] = '\0';
    for (std::size_t end = std::min(folder.size(), path.size()); end <= path.size(); ++end) {
        bool nameEnds = end == path.size() || path[end] == '/';
        if (!nameEnds || end == 0 || path[end - 1] == '/')
            continue;
        name[end] = '\0';
        int r = ::lstat(name, &last);
        name[end] = end < path.size() ? '/' : '\0';
        walked = true;
        if (r != 0)
            return errno == ENOENT || errno == ENOTDIR ? TWalk::Missing : TWalk::Outside;
        if (S_ISLNK(last.st_mode)) {
            linked = true;
            return ResolvedInside(folder, name) ? TWalk::Inside : TWalk::Outside;
        }
    }
    return TWalk::Inside;
}

} // namespace

bool LinksStayInside(std::string_view folder, std::string_view path)
{
    struct stat last {};
    bool walked, linked;
    return WalkBelow(folder, path, last, walked, linked) != TWalk::Outside;
}

TPathKind KindInside(std::string_view folder, const std::string& path)
{
    struct stat last {};
    bool walked, linked;
    if (path.empty() || WalkBelow(folder, path, last, walked, linked) != TWalk::Inside)
        return TPathKind::Missing;
    // Without a link on the way the last lstat already tells what the path is.
    if ((!walked || linked) && ::stat(path.c_str(), &last) != 0)
        return TPathKind::Missing;
    return S_ISREG(last.st_mode) ? TPathKind::File : S_ISDIR(last.st_mode) ? TPathKind::Folder : TPathKind::Other;
}

bool IsRegularFileInside(std::string_view folder, const std::string& path)
{
    // A file is never named with a trailing '/'.
    return !path.empty() && path.back() != '/' && KindInside(folder, path) == TPathKind::File;
}

int OpenWithoutLinks(const std::string& path)
{
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EAGAIN))
        errno = ELOOP; // no openat2 here, or it asks to be tried again: the caller walks the path
    return static_cast<int>(fd);
}

int OpenRegularFile(const std::string& path)
{
    // Without O_NONBLOCK the open itself waits for a FIFO's writer or a device.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never wait; the flag goes so that the stream reads as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool WouldWaitToWrite(const std::string& path)
{
    // Without a reader, a FIFO's non-blocking open for writing fails with ENXIO at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && errno == ENXIO;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FirstExistingFile(std::string_view folder, std::span<const std::string> names)
{
    std::string candidate;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        candidate.assign(folder).append(name);
        if (IsRegularFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace win
