#include "platform/win/Paths.h"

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

std::string RealFolder(const std::string& folder)
{
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real))
        return {};
    std::string out = real;
    if (out.back() != '/')
        out.push_back('/');
    return out;
}

bool LinksStayInside(std::string_view realFolder, const std::string& path)
{
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return errno == ENOENT || errno == ENOTDIR;
    return !realFolder.empty() && IsInsideFolder(realFolder, real);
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
