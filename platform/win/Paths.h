#pragma once
// Local paths as the programs' document mappings use them: full path names, containment in a
// folder, existence tests and the first existing file of a list of names.
#include <span>
#include <string>
#include <string_view>

namespace win {

// The absolute, lexically normalised path: a relative path counts from the current folder; empty,
// "." and ".." segments are resolved (".." never climbs above "/"); a path that ended in "/", "/."
// or "/.." keeps a trailing '/'. The first form reuses out's storage.
void FullPathName(std::string_view path, std::string& out);
std::string FullPathName(std::string_view path);

// folder is a full path ending in '/'. True when path (a full path) is that folder, with or without
// its '/', or lies below it, name by name: "/srv/www2" is not below "/srv/www/".
bool IsInsideFolder(std::string_view folder, std::string_view path);

// Symbolic links are followed only where they stay inside: folder is a full path ending in '/' and
// path a full path inside it (IsInsideFolder). True when no name of path below folder is a link, or
// when path with every link resolved still lies inside folder with its own links resolved. A path
// that does not exist counts as inside, since there is nothing there to serve; the caller's own
// test finds it missing. Only the names below folder are looked at unless one is a link.
bool LinksStayInside(std::string_view folder, std::string_view path);

// An existing regular file whose links (LinksStayInside) stay inside folder: one lstat a name below
// folder, and nothing more where no name is a link.
bool IsRegularFileInside(std::string_view folder, const std::string& path);

// What path is, by the same walk: Missing also where a link on the way leads out of folder; Other
// for what is neither a regular file nor a folder. Links inside are followed.
enum class TPathKind { Missing, File, Folder, Other };
TPathKind KindInside(std::string_view folder, const std::string& path);

// Opens path for reading (non-blocking, never as a controlling terminal, closed on exec) when no
// name of it is a symbolic link, so that one open and its fstat tell what the path is and that it
// stays where its names say. -1 with errno otherwise: ELOOP where a name is a link (or the system
// cannot tell), ENOENT or ENOTDIR where nothing is there.
int OpenWithoutLinks(const std::string& path);

// Opens path for reading when it is a regular file (links followed), closed on exec. A FIFO, a
// device or a folder is refused without waiting on it: -1 with errno, EINVAL for those.
int OpenRegularFile(const std::string& path);

// Whether an open of path for writing would wait, as it does on a FIFO that nobody reads, until
// a reader comes; tells without waiting and without making the file.
bool WouldWaitToWrite(const std::string& path);

// Existence tests that never open what they test (a FIFO or a device is neither); links followed.
bool IsRegularFile(const std::string& path);
bool IsFolder(const std::string& path);

// folder + the first of names that is an existing regular file, or "". Empty names are skipped.
std::string FirstExistingFile(std::string_view folder, std::span<const std::string> names);

} // namespace win
