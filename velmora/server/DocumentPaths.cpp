#include "velmora/server/DocumentPaths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

// An empty path becomes the character alone, so an empty root folder means "/".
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

// Names end at ';' or a blank unless quoted: index.php "my page.html";a.htm gives three names.
// Within quotes a doubled quote stands for one.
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
            // May take nothing when a ';' comes first; the ';' is then skipped below, so each pass
            // still moves on, and the empty name is dropped.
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

// A folder without a default document comes back as the folder itself, still ending in '/'.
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

// With a trailing '/', a folder counts only if no default document would answer for it; without
// one, being a folder is enough.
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

namespace {

// The file a document maps to by its names alone, or "" for the 404 page: a NUL or control byte,
// outside root, or a ".." in the folder below root.
std::string MappedPath(std::string_view document, const std::string& root, std::string_view defaultDocs)
{
    const std::string d = CollapseDoubleSeparators(win::Trim(document));
    for (char c : d)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return {};
    std::string f = ResolveDocumentPath(d, defaultDocs);
    const std::string folder = FolderOf(f);
    if (!win::IsInsideFolder(root, folder) || folder.find("..", root.size()) != std::string::npos)
        return {};
    return f;
}

} // namespace

std::string MapRequestToFile(std::string_view document, const std::string& rootFolder, std::string_view defaultDocs)
{
    const std::string root = FullPathName(EnsureTrailingChar(rootFolder, '/'));
    const std::string f = MappedPath(document, root, defaultDocs);
    return !f.empty() && win::IsRegularFileInside(root, f) ? f : std::string();
}

TRequestedDocument FindRequestedDocument(std::string_view document, const std::string& rootFolder,
                                         std::string_view defaultDocs, bool openFile, std::string& file, int& fd,
                                         struct stat& st)
{
    fd = -1;
    const std::string d = CollapseDoubleSeparators(document);
    // A plain document names its file itself, so one test of that file tells whether it is a file,
    // a folder or nothing: an open made only where no name on the way is a link, or, where no open
    // is wanted, the walk along its names below the root. Anything else takes the full tests.
    if (!d.empty() && !EndsWithSeparator(d) && !IsBlankOrControl(d.front()) && !IsBlankOrControl(d.back())) {
        const std::string root = FullPathName(EnsureTrailingChar(rootFolder, '/'));
        file = MappedPath(d, root, defaultDocs);
        if (!file.empty() && !openFile) {
            const win::TPathKind kind = win::KindInside(root, file);
            return kind == win::TPathKind::File     ? TRequestedDocument::File
                   : kind == win::TPathKind::Folder ? TRequestedDocument::Folder
                                                    : TRequestedDocument::Missing;
        }
        const int opened = file.empty() ? -1 : win::OpenWithoutLinks(file);
        if (opened >= 0 && ::fstat(opened, &st) == 0 && S_ISREG(st.st_mode)) {
            fd = opened;
            return TRequestedDocument::File;
        }
        if (opened >= 0) {
            ::close(opened);
            return S_ISDIR(st.st_mode) ? TRequestedDocument::Folder : TRequestedDocument::Missing;
        }
        if (!file.empty() && (errno == ENOENT || errno == ENOTDIR))
            return TRequestedDocument::Missing;
    }
    // Nothing outside the root is left to the server: one 404 for all of it, so that no answer
    // tells which folders exist there. A file's mapping tests the root itself.
    if (LetServerHandleDirectory(d, defaultDocs) && IsBelowRoot(d, rootFolder))
        return TRequestedDocument::Folder;
    file = MapRequestToFile(document, rootFolder, defaultDocs);
    return file.empty() ? TRequestedDocument::Missing : TRequestedDocument::File;
}

} // namespace velmora
