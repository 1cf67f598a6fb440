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
// A script asked for while the PHP engine shuts down.
ErrorReply UnavailablePage(std::string_view version);

// "HTTP/1.0" or "HTTP/1.1", a blank and a three-digit code from 200 to 599, then nothing or a blank
// and a reason free of control bytes.
bool IsStatusLine(std::string_view line);
// "HTTP/1.1 <code> <reason>"; a code outside 200 to 599 cannot end a reply and becomes 500.
std::string StatusLine(int code);

// A header line that frames the reply (Content-Length, Transfer-Encoding) or says what happens to
// the connection: the server writes those itself.
bool IsFramingHeader(std::string_view line);

// Replaces out with the header block, the empty line, then the body unless the request is HEAD.
void AssembleReply(std::string& out, std::string_view header, std::string_view body, bool isHead);

} // namespace velmora
