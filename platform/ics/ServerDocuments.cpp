/*
 * Turns a request target into a path on disk and builds the replies the server gives from the disk
 * alone. DeriveTarget comes first and does not itself refuse a document outside the folder;
 * IsOutside and LinksLeadOut judge that. The two builders fill the caller's reply and return 0, or
 * return a status to answer with, in which case the reply may already hold a started 200 head.
 */
#include "platform/ics/ServerDocuments.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ics/DirectoryListing.h"
#include "platform/ics/HttpRequestParser.h"
#include "platform/ics/HttpServer.h"
#include "platform/win/Paths.h"

namespace ics {

namespace {

constexpr long long kMaxServedFile = 104857600;

void StartPlainReply(THttpReply& reply, std::string_view contentType)
{
    reply.Start(200);
    reply.Add("Content-Type", contentType);
}

} // namespace

bool DeriveTarget(const THttpServer& server, std::string_view uri, std::string& path, std::string& params,
                  std::string& document, std::string& scratch)
{
    if (!SplitTarget(uri, path, params) || !MapDocument(server.DocDir(), path, document, scratch))
        return false;
    const std::string& defaultDoc = server.DefaultDoc();
    // A trailing slash marks a folder. When the default document does not exist in it, the folder
    // itself stays the document.
    if (!defaultDoc.empty() && document.back() == '/') {
        std::string found = win::FirstExistingFile(document, {&defaultDoc, 1});
        if (!found.empty())
            document.swap(found);
    }
    return true;
}

bool IsOutside(const THttpServer& server, const std::string& document)
{
    return !win::IsInsideFolder(server.DocDir(), document);
}

bool LinksLeadOut(const THttpServer& server, const std::string& document)
{
    return !win::LinksStayInside(server.DocDir(), document);
}

int BuildFileReply(const std::string& document, THttpReply& reply)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is tested on the
    // open descriptor, so it belongs to the very file that is read.
    const int fd = open(document.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return 404;
    }
    // The whole file goes into memory, hence the cap; a file of exactly 104857600 bytes still
    // passes.
    if (st.st_size > kMaxServedFile) {
        ::close(fd);
        return 500;
    }
    StartPlainReply(reply, "application/octet-stream");
    std::string& body = reply.Body();
    body.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < body.size()) {
        const ssize_t n = read(fd, body.data() + got, body.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the size fstat gave.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < body.size())
        return 500; // the file shrank or failed: a short body is no 200
    reply.SetLength(static_cast<std::int64_t>(body.size()));
    return 0;
}

int BuildListingReply(const THttpServer& server, const std::string& folder, std::string_view urlPath, THttpReply& reply)
{
    StartPlainReply(reply, "text/html");
    if (!BuildDirectoryListing(folder, urlPath, server.DocDir(), reply.Body()))
        return 404;
    // The length is known only once the listing is built.
    reply.SetLength(static_cast<std::int64_t>(reply.Body().size()));
    return 0;
}

} // namespace ics
