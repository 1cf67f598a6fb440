#include "velmora/server/DocumentPaths.h"

namespace velmora {
namespace {

bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32;
}
bool EndsWithSeparator(std::string_view p)
{
    return !p.empty() && p.back() == '/';
}

std::string FolderOf(const std::string& file)
{
    return file.substr(0, file.rfind('/') + 1);
}

} // namespace

std::string EnsureTrailingChar(std::string_view path, char ch)
{
    if (path.empty())
        return std::string(1, ch);
    if (EndsWithSeparator(path))
        return std::string(path);
    return std::string(path) + ch;
}

std::string CollapseDoubleSeparators(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out += c;
    return out;
}

std::vector<std::string> SplitDefaultDocuments(std::string_view list)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    const std::size_t n = list.size();
    while (i < n) {
        while (i < n && IsBlankOrControl(list[i]))
            ++i;
        if (i >= n)
            break;
        std::string name;
        if (list[i] == '"') {
            ++i;
            while (i < n) {
                if (list[i] == '"') {
                    if (i + 1 < n && list[i + 1] == '"') {
                        name += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += list[i++];
            }
        } else {
            while (i < n && list[i] != ';' && !IsBlankOrControl(list[i]))
                name += list[i++];
        }
        while (i < n && IsBlankOrControl(list[i]))
            ++i;
        if (i < n && list[i] == ';')
            ++i;
        name = win::Trim(name);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

std::string FindDefaultDocument(const std::string& folder, std::string_view list)
{
    return win::FirstExistingFile(folder, SplitDefaultDocuments(list));
}

std::string ResolveDocumentPath(std::string_view path, std::string_view defaultDocs)
{
    const std::string p = CollapseDoubleSeparators(path);
    if (EndsWithSeparator(p)) {
        const std::string dd = FindDefaultDocument(p, defaultDocs);
        if (!dd.empty())
            return FullPathName(dd);
    }
    return FullPathName(p);
}

bool LetServerHandleDirectory(const std::string& path, std::string_view defaultDocs)
{
    if (path.empty())
        return false;
    if (EndsWithSeparator(path))
        return IsFolder(path) && FindDefaultDocument(path, defaultDocs).empty();
    return !IsRegularFile(path) && IsFolder(path);
}

bool IsBelowRoot(std::string_view path, const std::string& rootFolder)
{
    const std::string root = FullPathName(EnsureTrailingChar(rootFolder, '/'));
    const std::string full = FullPathName(path);
    return win::IsInsideFolder(root, full) && win::LinksStayInside(root, full);
}

std::string MapRequestToFile(std::string_view document, const std::string& rootFolder, std::string_view defaultDocs)
{
    const std::string d = CollapseDoubleSeparators(win::Trim(document));
    for (char c : d)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return {};
    const std::string f = ResolveDocumentPath(d, defaultDocs);
    const std::string folder = FolderOf(f);
    const std::string root = FullPathName(EnsureTrailingChar(rootFolder, '/'));
    if (!win::IsInsideFolder(root, folder) || folder.find("..", root.size()) != std::string::npos)
        return {};
    return win::IsRegularFileInside(root, f) ? f : std::string();
}

} // namespace velmora
