#pragma once
// The server's own 404 and 500 replies and the assembly of a reply.
#include <string>
#include <string_view>

namespace velmora {

struct ErrorReply {
    std::string Header; // ends with CR LF, no empty line
    std::string Body;
};

// The status line echoes the request's version when it is HTTP/1.0 or HTTP/1.1, else HTTP/1.1.
ErrorReply NotFoundPage(std::string_view version, std::string_view urlPath);
ErrorReply ServerErrorPage(std::string_view version, std::string_view message);
// For something thrown that is no exception object.
ErrorReply UnknownErrorPage(std::string_view version);

// Header block, the empty line, then the body unless the request is HEAD.
std::string AssembleReply(std::string_view header, std::string_view body, bool isHead);

} // namespace velmora
