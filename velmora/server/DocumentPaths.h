#pragma once
// Mapping a request's document to a file under the root folder: separators, default documents
// and the containment test.
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/win/Paths.h"
#include "platform/win/Strings.h"

namespace velmora {

// An empty path gives ch alone; a path ending in '/' stays; otherwise ch is appended.
std::string EnsureTrailingChar(std::string_view path, char ch);
// Replaces every "//" by "/" until none is left.
std::string CollapseDoubleSeparators(std::string_view path);
// Characters with codes 0 to 32 are trimmed at both ends with win::Trim and win::TrimmedView.
using win::TrimmedView;

// The names of a default-document list: ';' or blanks separate names, a name in double quotes
// may hold blanks ("" inside stands for one quote); empty names are dropped.
std::vector<std::string> SplitDefaultDocuments(std::string_view list);
// The first name of the list that is an existing file in folder (folder + name), or "".
std::string FindDefaultDocument(const std::string& folder, std::string_view list);
// The full path (win::FullPathName: relative paths count from the current folder; "." and ".." are
// resolved; a trailing '/' stays), after the default documents for a folder path.
using win::FullPathName;
std::string ResolveDocumentPath(std::string_view path, std::string_view defaultDocs);

// True when the HTTP server answers the folder itself: a path ending in '/' naming a folder with
// no default document, or an existing folder named without its trailing '/'.
bool LetServerHandleDirectory(const std::string& path, std::string_view defaultDocs);

// True when path is the root folder or lies below it, name by name after lexical normalisation
// (case-sensitive; "/srv/www2" is not below "/srv/www"), and symbolic links on the way lead no
// further than the root.
bool IsBelowRoot(std::string_view path, const std::string& rootFolder);

// The file to answer with, or "" when the request must get the 404 page: outside root (also through
// a symbolic link), a ".." in the folder below root, a NUL or control byte, or anything but an
// existing regular file.
std::string MapRequestToFile(std::string_view document, const std::string& rootFolder, std::string_view defaultDocs);

// What a request's document (the connection's Document) is: a folder that the HTTP server answers
// itself (LetServerHandleDirectory, below the root), the file to answer with (MapRequestToFile), or
// nothing to serve. A plain document (no trailing '/', no blank at its ends) is decided by one test
// of its file: with openFile, an open and its fstat where no symbolic link is on its way (fd is then
// that open file, now the caller's, and st its status); without, the walk along its names. Where
// that cannot decide, the full tests do, and fd is -1.
enum class TRequestedDocument { Missing, File, Folder };
TRequestedDocument FindRequestedDocument(std::string_view document, const std::string& rootFolder,
                                         std::string_view defaultDocs, bool openFile, std::string& file, int& fd,
                                         struct stat& st);

using win::IsFolder;
using win::IsRegularFile;

} // namespace velmora
