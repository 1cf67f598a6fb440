#pragma once
// Static files: the whole file in memory and the header block of its "200 OK" reply.
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

constexpr long long MaxStaticFileSize = 104857600; // 100 MiB

// Replaces header (lines ending in CR LF, no empty line) and body, reusing their storage. Raises
// std::runtime_error with "Failed to open file ", "Unable to seek file ",
// "Unable to read file (oversized file) " or, when the file ends before its size,
// "Unable to read file " followed by the path.
void ServeStaticFile(const std::string& file, std::string_view serverSoftware, std::string_view moduleSignature,
                     std::string& header, std::string& body);

// The content type of an extension as the path gives it (with its dot, any case): the built-in
// table, then the system's mime.types, then application/octet-stream.
std::string_view ContentTypeFor(std::string_view ext);
// The text from the last '.' after the last '/', or "" when there is none.
std::string ExtractFileExt(std::string_view path);
// Appends "Mon, 01 Jan 2024 13:05:09 GMT", whatever the locale.
void AppendHttpDate(std::string& out, std::time_t utc);

} // namespace velmora
