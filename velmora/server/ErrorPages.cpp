#include "velmora/server/ErrorPages.h"

#include "velmora/server/HtmlText.h"

namespace velmora {
namespace {

std::string_view EchoedVersion(std::string_view version)
{
    return version == "HTTP/1.0" ? std::string_view("HTTP/1.0") : std::string_view("HTTP/1.1");
}

ErrorReply Page(std::string_view version, std::string_view status, std::string body)
{
    ErrorReply r;
    r.Body = std::move(body);
    r.Header = std::string(EchoedVersion(version)) + " " + std::string(status) +
               "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(r.Body.size()) + "\r\n";
    return r;
}

std::string ServerErrorBody(std::string_view encodedMessage)
{
    return "<html><title>500 Server Error</title><body><h1>500 Server Error</h1>Exception thrown when processing "
           "request:\r\n<br />" +
           std::string(encodedMessage) + "<p></body></html>";
}

} // namespace

ErrorReply NotFoundPage(std::string_view version, std::string_view urlPath)
{
    return Page(version, "404 Not Found",
                "<html><title>404 Not Found</title><body><h1>404 Not Found</h1>The requested URL " +
                    HtmlEncode(urlPath) + " was not found on this server.<p></body></html>");
}

ErrorReply ServerErrorPage(std::string_view version, std::string_view message)
{
    return Page(version, "500 Server Error", ServerErrorBody(HtmlEncode(message)));
}

ErrorReply UnknownErrorPage(std::string_view version)
{
    return Page(version, "500 Server Error",
                ServerErrorBody("External Asynchronous Exception - Unknown Exception"));
}

std::string AssembleReply(std::string_view header, std::string_view body, bool isHead)
{
    std::string out;
    out.reserve(header.size() + 2 + (isHead ? 0 : body.size()));
    out.append(header).append("\r\n");
    if (!isHead)
        out.append(body);
    return out;
}

} // namespace velmora
