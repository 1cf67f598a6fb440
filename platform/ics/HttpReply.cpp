/*
 * Assembles a reply's header block as text in FHead, next to its body in FBody. The order of calls
 * matters, since each one appends: Start or StartWith first, then the header lines and SetLength,
 * then EndHead, and TakeInto to hand both strings over. The status code decides whether a length
 * is written at all, and FClose remembers a program's wish to close, whose Connection line is
 * itself not kept.
 */
#include "platform/ics/HttpReply.h"

#include <cstdio>

#include "platform/ics/HttpRequestParser.h"
#include "platform/ics/HttpStatus.h"
#include "platform/win/Strings.h"

namespace ics {

namespace {

// The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would end
// before it.
bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Without a colon the whole line is the name. Trimming lets "Connection : close" be recognised
// too.
std::string_view HeaderName(std::string_view line)
{
    return win::TrimmedView(line.substr(0, line.find(':')));
}

} // namespace

bool IsFramingHeader(std::string_view line)
{
    const std::string_view name = HeaderName(line);
    return win::SameText(name, "Content-Length") || win::SameText(name, "Transfer-Encoding") ||
           win::SameText(name, "Connection");
}

void AppendHttpDate(std::string& out, std::time_t utc)
{
    // Own tables, because the day and month names of strftime follow the locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    gmtime_r(&utc, &t);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday], t.tm_mday,
                                months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    out.append(buf, static_cast<std::size_t>(n));
}

// version and reason must not point into this reply, as Clear empties its strings before they are
// read.
void THttpReply::Start(int code, std::string_view version, std::string_view reason)
{
    if (code < 100 || code > 599)
        code = 500;
    Clear();
    FCode = code;
    FHead.append(version).push_back(' ');
    win::AppendDecimal(FHead, code);
    FHead.append(" ").append(reason.empty() ? ReasonPhrase(code) : reason).append("\r\n");
}

// The line is checked in full before Clear, so a refused one leaves the current reply as it was.
// The shortest accepted form has 12 characters, such as "HTTP/1.1 200".
bool THttpReply::StartWith(std::string_view line)
{
    if (line.size() < 12 || (line.substr(0, 9) != "HTTP/1.0 " && line.substr(0, 9) != "HTTP/1.1 "))
        return false;
    int code = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        code = code * 10 + (line[i] - '0');
    }
    if (code < 100 || code > 599 || (line.size() > 12 && line[12] != ' '))
        return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return false;
    Clear();
    FCode = code;
    FHead.append(line).append("\r\n");
    return true;
}

// Writes the line as given, without the filtering of AddLine, so the caller must pass parts free
// of line breaks. valueEnd lets a value come in two pieces without joining them first.
void THttpReply::Add(std::string_view name, std::string_view value, std::string_view valueEnd)
{
    FHead.append(name).append(": ").append(value).append(valueEnd).append("\r\n");
}

void THttpReply::AddDate(std::string_view name, std::time_t utc)
{
    FHead.append(name).append(": ");
    AppendHttpDate(FHead, utc);
    FHead.append("\r\n");
}

// "Connection: close" sets FClose and is dropped; "Connection: keep-alive" is dropped without
// effect.
void THttpReply::AddLine(std::string_view line)
{
    if (HasLineBreakOrNul(line))
        return;
    if (IsFramingHeader(line)) {
        const std::size_t colon = line.find(':');
        if (win::SameText(HeaderName(line), "Connection") && colon != std::string_view::npos &&
            HasToken(line.substr(colon + 1), "close"))
            FClose = true;
        return;
    }
    FHead.append(line).append("\r\n");
}

// A last line without CR LF counts too. A lone LF does not split: it stays inside its line, which
// AddLine then drops.
void THttpReply::AddLines(std::string_view block)
{
    while (!block.empty()) {
        const std::size_t eol = block.find("\r\n");
        const std::string_view line = block.substr(0, eol);
        if (!line.empty())
            AddLine(line);
        block.remove_prefix(eol == std::string_view::npos ? block.size() : eol + 2);
    }
}

// Needs the code from Start: before it FCode is 0, CarriesBody is false and nothing is written.
// Call it once per reply, since each call appends a line.
void THttpReply::SetLength(std::int64_t length)
{
    if (!CarriesBody())
        return;
    FHead.append("Content-Length: ");
    win::AppendDecimal(FHead, static_cast<long long>(length));
    FHead.append("\r\n");
    FLengthSet = true;
}

void THttpReply::EndHead(std::string_view connection)
{
    if (!connection.empty())
        FHead.append("Connection: ").append(connection).append("\r\n");
    FHead.append("\r\n");
}

// Clear then empties the strings received in exchange, which still hold the caller's old text.
void THttpReply::TakeInto(std::string& head, std::string& body)
{
    head.swap(FHead);
    body.swap(FBody);
    Clear();
}

void THttpReply::Clear()
{
    FHead.clear();
    FBody.clear();
    FCode = 0;
    FLengthSet = false;
    FClose = false;
}

} // namespace ics
