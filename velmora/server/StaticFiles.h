#pragma once
// Static files: the header block of a file's "200 OK" reply, and its body: the bytes of a small file,
// the open file of a large one.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/ics/HttpReply.h"

namespace velmora {

constexpr long long MaxStaticFileSize = 104857600; // 100 MiB
// Files up to this size are read for their reply; larger ones are sent from the file itself.
constexpr long long MaxReadStaticFileSize = 65536;

// The open file of a reply whose body is sent from the file; closed unless handed on.
class TStaticFileBody {
public:
    TStaticFileBody() = default;
    TStaticFileBody(const TStaticFileBody&) = delete;
    TStaticFileBody& operator=(const TStaticFileBody&) = delete;
    ~TStaticFileBody() { Reset(); }

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    std::int64_t Size() const { return FSize; }
    int Release(); // the descriptor, now the caller's
    void Reset(int fd = -1, std::int64_t size = 0);

private:
    int FFd = -1;
    std::int64_t FSize = 0;
};

// Replaces reply with the file's "200 OK", reusing its storage: a file up to MaxReadStaticFileSize
// is read into its body (fileBody closed), a larger one is left open in fileBody (body empty) and
// its Content-Length is its size. Raises std::runtime_error with
// "Failed to open file ", "Unable to seek file ", "Unable to read file (oversized file) " or, when
// the file ends before its size, "Unable to read file " followed by the path.
void ServeStaticFile(const std::string& file, std::string_view serverSoftware, std::string_view moduleSignature,
                     ics::THttpReply& reply, TStaticFileBody& fileBody);
// The same for a file already open in fileBody, st its status.
void ServeOpenStaticFile(const std::string& file, const struct stat& st, std::string_view serverSoftware,
                         std::string_view moduleSignature, ics::THttpReply& reply, TStaticFileBody& fileBody);

// The content type of an extension as the path gives it (with its dot, any case): the built-in
// table, then the system's mime.types, then application/octet-stream.
std::string_view ContentTypeFor(std::string_view ext);
// The text from the last '.' after the last '/', or "" when there is none.
std::string ExtractFileExt(std::string_view path);

} // namespace velmora
