// The reply builder: status lines, header lines, the framing it leaves to the server.
#include "platform/ics/HttpReply.h"

#include <gtest/gtest.h>

using namespace ics;

TEST(HttpReply, StatusLinesFromTheCodeOrGivenWhole)
{
    THttpReply r;
    r.Start(404);
    EXPECT_EQ(r.Head(), "HTTP/1.1 404 Not Found\r\n");
    r.Start(500, "HTTP/1.0", "Server Error");
    EXPECT_EQ(r.Head(), "HTTP/1.0 500 Server Error\r\n");
    // 700 is no valid status code, so the reply becomes a 500 instead of carrying it.
    r.Start(700);
    EXPECT_EQ(r.Head(), "HTTP/1.1 500 Internal Server Error\r\n");
    // Code 0 marks a line that must be refused. Accepted lines start with HTTP/1.0 or HTTP/1.1 and
    // have a three-digit code from 100 to 599; the reason may be missing, but a bare CR in it is
    // refused.
    const std::pair<const char*, int> lines[] = {
        {"HTTP/1.1 204", 204},    {"HTTP/1.0 410 Long Gone", 410},
        {"HTTP/1.1 101 Up", 101}, {"HTTP/2 200 OK", 0},
        {"HTTP/1.1 99 Low", 0},   {"HTTP/1.1 600 Big", 0},
        {"HTTP/1.1 2000 X", 0},   {"HTTP/1.1 200 a\rb", 0},
        {"HTTP/1.1 20x OK", 0},   {"", 0},
    };
    for (const auto& [line, code] : lines) {
        // Without this, a refused line would be checked against the head of the row before.
        r.Clear();
        EXPECT_EQ(r.StartWith(line), code != 0) << line;
        EXPECT_EQ(r.Code(), code) << line;
        EXPECT_EQ(r.Head(), code ? std::string(line) + "\r\n" : "") << line;
    }
}

TEST(HttpReply, HeaderLinesAndTheFramingLeftToTheServer)
{
    THttpReply r;
    r.Start(200);
    r.Add("Server", "Velmora/1.15.0", " (sig)");
    r.AddDate("Date", 1704114309);
    // Blank lines are skipped, so the block ends in exactly one CR LF however it was given.
    r.AddLines("X-A: 1\r\n\r\nX-B: 2\r\n\r\n\n");
    // None of the next five lines may reach the head. The first three would compete with the
    // server's own framing, and a blank in front does not hide the name; the other two carry a
    // line break or a NUL.
    r.AddLine("Content-Length: 1");
    r.AddLine(" Transfer-Encoding: chunked");
    r.AddLine("Connection: keep-alive");
    r.AddLine("X-Split: a\r\nInjected: 1");
    // The explicit length 10 keeps the NUL and the "b" after it in the string.
    r.AddLine(std::string("X-Nul: a\0b", 10));
    // The dropped Content-Length does not count as framing; only SetLength below does.
    EXPECT_FALSE(r.Framed());
    r.SetLength(12);
    EXPECT_EQ(r.Head(), "HTTP/1.1 200 OK\r\nServer: Velmora/1.15.0 (sig)\r\nDate: Mon, 01 Jan 2024 13:05:09 GMT\r\n"
                        "X-A: 1\r\nX-B: 2\r\nContent-Length: 12\r\n");
    EXPECT_TRUE(r.Framed());
    EXPECT_FALSE(r.AsksToClose());
    // A Connection line is not copied, but its wish to close is remembered, in any letter case.
    r.AddLine("connection: Close");
    EXPECT_TRUE(r.AsksToClose());
    r.Start(200);
    EXPECT_FALSE(r.AsksToClose()); // a new reply starts afresh
}

TEST(HttpReply, StatusesWithoutABodyCarryNoLength)
{
    // These replies end with their head, so they count as framed at once and SetLength(9) must add
    // nothing.
    for (const int code : {100, 199, 204, 304}) {
        THttpReply r;
        r.Start(code);
        r.SetLength(9);
        EXPECT_FALSE(r.CarriesBody()) << code;
        EXPECT_TRUE(r.Framed()) << code;
        EXPECT_EQ(r.Head().find("Content-Length"), std::string::npos) << code;
    }
    // 205 is treated like any other status with a body, so it still needs its length set.
    for (const int code : {200, 205, 299, 404, 500}) {
        THttpReply r;
        r.Start(code);
        EXPECT_TRUE(r.CarriesBody()) << code;
        EXPECT_FALSE(r.Framed()) << code;
    }
}

TEST(HttpReply, IsFramingHeader)
{
    // The name is compared without regard to case or blanks around it, and a line without a colon
    // is caught too.
    for (const char* line : {"Content-Length: 1", "transfer-encoding: x", " Connection : close", "Connection"})
        EXPECT_TRUE(IsFramingHeader(line)) << line;
    // Only the whole name matches, not a name that merely contains it.
    for (const char* line : {"Content-Type: text/html", "X-Connection: 1", "Content-Length-X: 1"})
        EXPECT_FALSE(IsFramingHeader(line)) << line;
}
