/*
 * Builds the "200 OK" reply for a file on disk. ServeStaticFile opens the path and checks what it
 * got, then ServeOpenStaticFile checks the size, fills the body or leaves the descriptor in the
 * TStaticFileBody, and adds the headers, with the type chosen by ContentTypeFor. Failures are
 * raised as exceptions, some after the reply has been started, so a caller that catches one must
 * begin the reply again.
 */
#include "velmora/server/StaticFiles.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "platform/win/Strings.h"

namespace velmora {
namespace {

struct TypeRow {
    const char* ext;
    const char* type;
};

// Extensions stand here in lower case and without the dot, as ContentTypeFor compares them. This
// table is searched first, so a row here overrides the system's list.
const TypeRow ContentTypeTable[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"xml", "text/xml"},
    {"css", "text/css"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"js", "text/javascript"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ico", "image/vnd.microsoft.icon"},
    {"atom", "application/atom+xml"},
    {"json", "application/json"},
    {"exe", "application/octet-stream"},
    {"com", "application/octet-stream"},
    {"pdf", "application/pdf"},
    {"ps", "application/postscript"},
    {"xhtml", "application/xhtml+xml"},
    {"xht", "application/xhtml+xml"},
    {"zip", "application/zip"},
    {"zipx", "application/zip"},
    {"mp4", "audio/mp4"},
    {"mp3", "audio/mpeg"},
    {"mpg", "audio/mpeg"},
    {"wax", "audio/x-ms-wax"},
    {"wma", "audio/x-ms-wma"},
    {"wav", "audio/vnd.wave"},
};

// The system's extension-to-type list, read once: it takes the place of the registry's
// per-extension "Content Type" values.
const std::unordered_map<std::string, std::string>& SystemTypes()
{
    // Runs at the first lookup that the built-in table cannot answer; later changes to the file go
    // unseen until the program restarts. A file that cannot be opened gives an empty map.
    static const auto types = [] {
        std::unordered_map<std::string, std::string> m;
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            // A line "text/x-a aa ab" makes two entries, and a type without extensions makes none.
            // As emplace keeps an existing key, the first type listed for an extension wins.
            std::istringstream words(line);
            std::string type, ext;
            words >> type;
            while (words >> ext)
                m.emplace(win::LowerCase(ext), type);
        }
        return m;
    }();
    return types;
}

} // namespace

// Leaves -1 behind, so the destructor no longer closes the descriptor. The size is lost as well:
// read Size before calling this.
int TStaticFileBody::Release()
{
    FSize = 0;
    return std::exchange(FFd, -1);
}

// Closes the held descriptor before taking the new one, so fd must not be the one already held.
void TStaticFileBody::Reset(int fd, std::int64_t size)
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = fd;
    FSize = size;
}

// "/a/b.tar.gz" gives ".gz" and "/a.d/b" gives "". A leading dot counts too: "/a/.conf" gives
// ".conf".
std::string ExtractFileExt(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot));
}

std::string_view ContentTypeFor(std::string_view ext)
{
    std::string e = win::LowerCase(win::Trim(ext));
    // Drops the first character unseen, taking it for the dot: ".HTML" becomes "html", but "html"
    // would become "tml".
    if (!e.empty())
        e.erase(0, 1);
    for (const auto& row : ContentTypeTable)
        if (e == row.ext)
            return row.type;
    const auto& sys = SystemTypes();
    // The view may outlive this call: it points into the static map, which does not change once
    // built, or at a literal.
    if (const auto it = sys.find(e); !e.empty() && it != sys.end() && !it->second.empty())
        return it->second;
    return "application/octet-stream";
}

void ServeStaticFile(const std::string& file, std::string_view serverSoftware, std::string_view moduleSignature,
                     ics::THttpReply& reply, TStaticFileBody& fileBody)
{
    // Non-blocking open so that a FIFO cannot stall the server; only regular files are served. The
    // descriptor is closed on every path out, unless the reply takes it.
    fileBody.Reset(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the file examined is the one that is
    // read even if the path is replaced meanwhile.
    if (!fileBody.IsOpen() || ::fstat(fileBody.Fd(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Failed to open file " + file);
    ServeOpenStaticFile(file, st, serverSoftware, moduleSignature, reply, fileBody);
}

void ServeOpenStaticFile(const std::string& file, const struct stat& st, std::string_view serverSoftware,
                         std::string_view moduleSignature, ics::THttpReply& reply, TStaticFileBody& fileBody)
{
    const long long size = st.st_size;
    if (size < 0)
        throw std::runtime_error("Unable to seek file " + file);
    if (size > MaxStaticFileSize)
        throw std::runtime_error("Unable to read file (oversized file) " + file);
    reply.Start(200);
    // A file of 65536 bytes is still read into memory; one of 65537 is sent from its descriptor.
    if (size > MaxReadStaticFileSize) {
        // Release runs first, as the argument, and leaves nothing for Reset to close; the same
        // descriptor comes back with its size.
        fileBody.Reset(fileBody.Release(), size);
    } else {
        std::string& body = reply.Body();
        body.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (got < body.size()) {
            const ssize_t n = ::read(fileBody.Fd(), body.data() + got, body.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means that the file has shrunk since its size was taken.
            if (n <= 0)
                throw std::runtime_error("Unable to read file " + file); // a short body is no 200
            got += static_cast<std::size_t>(n);
        }
        fileBody.Reset();
    }
    reply.AddDate("Date", std::time(nullptr));
    reply.Add("Server", serverSoftware, moduleSignature);
    // No Connection line: the HTTP server writes the one that says what it does with the connection.
    reply.AddDate("Last-Modified", st.st_mtime);
    reply.Add("Accept-Ranges", "bytes");
    reply.Add("Content-Type", ContentTypeFor(ExtractFileExt(file)));
    // Set from the file's size because the body is empty when the file itself is sent.
    reply.SetLength(size);
    // A test server never lets a browser show a stale copy of a file just edited.
    reply.Add("Cache-Control", "no-cache");
}

} // namespace velmora
