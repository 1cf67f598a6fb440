#include "velmora/server/ErrorPages.h"

#include "platform/ics/HtmlText.h"
#include "platform/ics/HttpStatus.h"
#include "platform/win/Strings.h"
#include "velmora/server/DocumentPaths.h"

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
                    ics::HtmlEncode(urlPath) + " was not found on this server.<p></body></html>");
}

ErrorReply ServerErrorPage(std::string_view version, std::string_view message)
{
    return Page(version, "500 Server Error", ServerErrorBody(ics::HtmlEncode(message)));
}

ErrorReply UnknownErrorPage(std::string_view version)
{
    return Page(version, "500 Server Error", ServerErrorBody("External Asynchronous Exception - Unknown Exception"));
}

ErrorReply UnavailablePage(std::string_view version)
{
    return Page(version, "503 Service Unavailable",
                "<html><title>503 Service Unavailable</title><body><h1>503 Service Unavailable</h1>The server is "
                "stopping.<p></body></html>");
}

bool IsStatusLine(std::string_view line)
{
    if (line.size() < 12 || (line.substr(0, 9) != "HTTP/1.0 " && line.substr(0, 9) != "HTTP/1.1 "))
        return false;
    for (std::size_t i = 9; i < 12; ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    if (line[9] < '2' || line[9] > '5' || (line.size() > 12 && line[12] != ' '))
        return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return false;
    return true;
}

std::string StatusLine(int code)
{
    if (code < 200 || code > 599)
        code = 500;
    return "HTTP/1.1 " + std::to_string(code) + " " + std::string(ics::ReasonPhrase(code));
}

bool IsFramingHeader(std::string_view line)
{
    const std::string_view name = TrimmedView(line.substr(0, line.find(':')));
    return win::SameText(name, "Content-Length") || win::SameText(name, "Transfer-Encoding") ||
           win::SameText(name, "Connection");
}

void AssembleReply(std::string& out, std::string_view header, std::string_view body, bool isHead)
{
    out.assign(header).append("\r\n");
    if (!isHead)
        out.append(body);
}

} // namespace velmora
