#pragma once
// One reply as it is built: the status line from a code, the header lines, the length that frames
// the body, and the body. The connection frames and sends it without reading it back; it adds only
// the line that says what becomes of the connection.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace ics {

// A header line that frames the reply (Content-Length, Transfer-Encoding) or says what becomes of
// the connection (Connection): the server writes those itself.
bool IsFramingHeader(std::string_view line);

// Appends the fixed-length HTTP date, "Mon, 01 Jan 2024 13:05:09 GMT", whatever the locale.
void AppendHttpDate(std::string& out, std::time_t utc);

class THttpReply {
public:
    // Starts a new reply, reusing the storage: "<version> <code> <reason>", the reason the
    // registered phrase of code unless one is given. A code outside 100 to 599 becomes 500.
    void Start(int code, std::string_view version = "HTTP/1.1", std::string_view reason = {});
    // Starts with a status line given whole: "HTTP/1.0" or "HTTP/1.1", a blank, a code from 100 to
    // 599, then nothing or a blank and a reason free of control bytes. False, and nothing started,
    // for anything else.
    bool StartWith(std::string_view statusLine);
    void Add(std::string_view name, std::string_view value, std::string_view valueEnd = {});
    void AddDate(std::string_view name, std::time_t utc);
    // A header line given whole. Lines with CR, LF or NUL are dropped, and so are framing lines;
    // a Connection line that asks for "close" closes the connection after this reply.
    void AddLine(std::string_view line);
    // Every non-empty line of a block of lines separated by CR LF, as AddLine.
    void AddLines(std::string_view block);
    // Content-Length: length, unless the status carries no body.
    void SetLength(std::int64_t length);
    std::string& Body() { return FBody; }

    int Code() const { return FCode; } // 0 before Start
    bool CarriesBody() const { return FCode >= 200 && FCode != 204 && FCode != 304; }
    // The client can tell where the reply ends without the connection closing.
    bool Framed() const { return FLengthSet || !CarriesBody(); }
    bool AsksToClose() const { return FClose; }
    const std::string& Head() const { return FHead; } // the status line and header lines so far

    // Ends the header block: "Connection: <connection>" unless that is empty, then the empty line.
    void EndHead(std::string_view connection);
    // Exchanges the header block and the body with head and body, so that a connection takes them
    // over; the reply is empty afterwards and keeps the storage it was given.
    void TakeInto(std::string& head, std::string& body);
    void Clear();

private:
    std::string FHead, FBody;
    int FCode = 0;
    bool FLengthSet = false;
    bool FClose = false;
};

} // namespace ics
