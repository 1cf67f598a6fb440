#include "platform/win/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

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

bool LinksStayInside(std::string_view folder, std::string_view path)
{
    if (path.size() >= PATH_MAX)
        return false;
    char name[PATH_MAX];
    path.copy(name, path.size());
    name[path.size()] = '\0';
    // Each name below folder in turn, from the top; the first link decides by where it really leads.
    for (std::size_t end = std::min(folder.size(), path.size()); end <= path.size(); ++end) {
        bool nameEnds = end == path.size() || path[end] == '/';
        if (!nameEnds || end == 0 || path[end - 1] == '/')
            continue;
        name[end] = '\0';
        struct stat st {};
        int r = ::lstat(name, &st);
        name[end] = end < path.size() ? '/' : '\0';
        if (r != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (S_ISLNK(st.st_mode))
            return ResolvedInside(folder, name);
    }
    return true;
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
