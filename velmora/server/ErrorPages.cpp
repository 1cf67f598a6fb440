/*
 * Fills a reply with a complete HTML error page, or starts one from a script's status. The page
 * functions encode variable text and hand the body to Page, which sets status line, type and
 * length together.
 */
#include "velmora/server/ErrorPages.h"

#include <string>

#include "platform/ics/HtmlText.h"

namespace velmora {
namespace {

// Any version other than "HTTP/1.0", even an empty one, is answered as HTTP/1.1.
std::string_view EchoedVersion(std::string_view version)
{
    return version == "HTTP/1.0" ? std::string_view("HTTP/1.0") : std::string_view("HTTP/1.1");
}

void Page(ics::THttpReply& reply, std::string_view version, int code, std::string_view reason, std::string body)
{
    reply.Start(code, EchoedVersion(version), reason);
    reply.Add("Content-Type", "text/html");
    // The length must be taken before the body is moved away on the next line.
    reply.SetLength(static_cast<std::int64_t>(body.size()));
    reply.Body() = std::move(body);
}

// Inserts the message as it is, so callers with variable text encode it first.
std::string ServerErrorBody(std::string_view encodedMessage)
{
    return "<html><title>500 Server Error</title><body><h1>500 Server Error</h1>Exception thrown when processing "
           "request:\r\n<br />" +
           std::string(encodedMessage) + "<p></body></html>";
}

} // namespace

void NotFoundPage(ics::THttpReply& reply, std::string_view version, std::string_view urlPath)
{
    Page(reply, version, 404, "Not Found",
         "<html><title>404 Not Found</title><body><h1>404 Not Found</h1>The requested URL " + ics::HtmlEncode(urlPath) +
             " was not found on this server.<p></body></html>");
}

void ServerErrorPage(ics::THttpReply& reply, std::string_view version, std::string_view message)
{
    Page(reply, version, 500, "Server Error", ServerErrorBody(ics::HtmlEncode(message)));
}

void UnknownErrorPage(ics::THttpReply& reply, std::string_view version)
{
    Page(reply, version, 500, "Server Error", ServerErrorBody("External Asynchronous Exception - Unknown Exception"));
}

void UnavailablePage(ics::THttpReply& reply, std::string_view version)
{
    Page(reply, version, 503, "Service Unavailable",
         "<html><title>503 Service Unavailable</title><body><h1>503 Service Unavailable</h1>The server is "
         "stopping.<p></body></html>");
}

void StartScriptReply(ics::THttpReply& reply, std::string_view statusLine, int code)
{
    // An interim code such as 100 cannot stand as the final status, so it falls through.
    if (reply.StartWith(statusLine) && reply.Code() >= 200)
        return;
    // A code outside 200 to 599, such as 0, becomes 500.
    reply.Start(code >= 200 && code <= 599 ? code : 500);
}

} // namespace velmora
