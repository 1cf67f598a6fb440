/*
 * Runs request heads through the scanner and the parser, then targets through splitting and
 * mapping to a document. ParseWhole joins the first two steps as a connection would: the scanner
 * finds where the head begins and ends, and the parser sees just that slice. The scanner tests
 * call it directly to check limits and piecewise arrival, and the target tests need no head at
 * all. Most tests are tables, so a new rule usually means a new row.
 */
#include "platform/ics/HttpRequestParser.h"
#include "platform/win/Paths.h"

#include <gtest/gtest.h>

using namespace ics;

namespace {

// Scans and parses a whole request head as one piece; the status (0 when accepted).
int ParseWhole(const std::string& bytes, THttpRequestHead& head, const THttpLimits& limits = {})
{
    THttpHeadScanner scanner;
    auto r = scanner.Scan(bytes, limits);
    // The scanner refuses by size and the parser by content; both end in the same kind of status
    // for the caller.
    if (r == THttpHeadScanner::TResult::Error)
        return scanner.Status();
    // -1 is no HTTP status, so an unfinished head cannot pass for an accepted or a refused one.
    if (r == THttpHeadScanner::TResult::NeedMore)
        return -1;
    // The slice leaves out blank lines before the request line and anything after the head.
    return ParseRequestHead(
        std::string_view(bytes).substr(scanner.HeadBegin(), scanner.HeadEnd() - scanner.HeadBegin()), limits, head);
}

// Name becomes part of the test's name, so it must be unique and made of letters and digits only.
// Status is what ParseWhole returns, 0 for an accepted head.
struct TFramingCase {
    const char* Name;
    std::string Head;
    int Status;
};

// A head whose end or body length could be read in two ways must be refused: on a kept-alive
// connection the bytes after it would be taken for the next request.
class RequestFraming : public ::testing::TestWithParam<TFramingCase> {};

TEST_P(RequestFraming, AnswersWithTheExpectedStatus)
{
    THttpRequestHead head;
    EXPECT_EQ(ParseWhole(GetParam().Head, head), GetParam().Status);
}

// Ends the last line and adds the empty line that closes the head, so rows leave out their final
// line end.
const std::string kEnd = "\r\n\r\n";

// Malformed heads give 400, while well-formed ones the server does not serve get their own status:
// 505 for another major version, 411 for chunked alone, 413 for a length that is too large. A
// length beyond 64 bits is still all digits, so it is 413 and not 400. Equal repeated lengths
// pass, differing ones do not. The explicit length 17 keeps the NUL in the request line. The
// escape row splits its literal because "\x1bb" would be read as one hexadecimal number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestFraming,
    ::testing::Values(
        TFramingCase{"Plain11", "GET / HTTP/1.1\r\nHost: a" + kEnd, 0},
        TFramingCase{"LowerCaseMethodAndVersion", "get /x http/1.0" + kEnd, 0},
        TFramingCase{"NoVersionIsHttp10", "GET /x" + kEnd, 0},
        TFramingCase{"BareLineFeeds", "GET / HTTP/1.1\nHost: a\n\n", 0},
        TFramingCase{"BlankLinesBeforeRequestLine", "\r\n\r\nGET / HTTP/1.1" + kEnd, 0},
        TFramingCase{"DoubleBlank", "GET  / HTTP/1.1" + kEnd, 400},
        TFramingCase{"FourWords", "GET / HTTP/1.1 x" + kEnd, 400},
        TFramingCase{"AbsoluteForm", "GET http://a/ HTTP/1.1" + kEnd, 0},
        TFramingCase{"AbsoluteFormHttps", "GET HTTPS://a:1/x?q HTTP/1.1" + kEnd, 0},
        TFramingCase{"AbsoluteFormOtherScheme", "GET ftp://a/ HTTP/1.1" + kEnd, 400},
        TFramingCase{"AbsoluteFormWithoutHost", "GET http:///x HTTP/1.1" + kEnd, 400},
        TFramingCase{"AbsoluteFormWithUser", "GET http://u:p@a/ HTTP/1.1" + kEnd, 400},
        TFramingCase{"RelativeTarget", "GET a/b HTTP/1.1" + kEnd, 400},
        TFramingCase{"MethodNotAToken", "G@T / HTTP/1.1" + kEnd, 400},
        TFramingCase{"NulInRequestLine", std::string("GET /a\0b HTTP/1.1", 17) + kEnd, 400},
        TFramingCase{"BareCrInRequestLine", "GET /a\rb HTTP/1.1" + kEnd, 400},
        TFramingCase{"NotHttp", "GET / FOO/1.1" + kEnd, 400}, TFramingCase{"Http20", "GET / HTTP/2.0" + kEnd, 505},
        TFramingCase{"Http12", "GET / HTTP/1.2" + kEnd, 0}, TFramingCase{"Http19", "GET / HTTP/1.9" + kEnd, 0},
        TFramingCase{"Http2", "GET / HTTP/2" + kEnd, 505}, TFramingCase{"Http01", "GET / HTTP/0.9" + kEnd, 505},
        TFramingCase{"LengthNotNumeric", "POST / HTTP/1.1\r\nContent-Length: abc" + kEnd, 400},
        TFramingCase{"LengthNegative", "POST / HTTP/1.1\r\nContent-Length: -1" + kEnd, 400},
        TFramingCase{"LengthSigned", "POST / HTTP/1.1\r\nContent-Length: +5" + kEnd, 400},
        TFramingCase{"LengthEmpty", "POST / HTTP/1.1\r\nContent-Length:" + kEnd, 400},
        TFramingCase{"LengthList", "POST / HTTP/1.1\r\nContent-Length: 5, 5" + kEnd, 400},
        TFramingCase{"LengthsConflict", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6" + kEnd, 400},
        TFramingCase{"LengthsAgree", "POST / HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5" + kEnd, 0},
        TFramingCase{"LengthOneGigabyte", "POST / HTTP/1.1\r\nContent-Length: 1073741824" + kEnd, 413},
        TFramingCase{"LengthBeyondInt64", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999" + kEnd, 413},
        TFramingCase{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked" + kEnd, 411},
        TFramingCase{"ChunkedAndLength", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3" + kEnd,
                     400},
        TFramingCase{"OtherCoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip" + kEnd, 400},
        TFramingCase{"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b" + kEnd, 400},
        TFramingCase{"BlankBeforeColon", "GET / HTTP/1.1\r\nHost : a" + kEnd, 400},
        TFramingCase{"FoldedLine", "GET / HTTP/1.1\r\nX-A: a\r\n b" + kEnd, 400},
        TFramingCase{"LineWithoutColon", "GET / HTTP/1.1\r\nnonsense" + kEnd, 400},
        TFramingCase{"EmptyName", "GET / HTTP/1.1\r\n: a" + kEnd, 400},
        TFramingCase{"NulInValue", std::string("GET / HTTP/1.1\r\nX-A: a\0b", 25) + kEnd, 400},
        TFramingCase{"BareCrInValue", "GET / HTTP/1.1\r\nX-A: a\rb" + kEnd, 400},
        TFramingCase{"EscapeInValue",
                     "GET / HTTP/1.1\r\nX-A: a\x1b"
                     "b" +
                         kEnd,
                     400}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RequestHead, DerivesTheItemsOfARequest)
{
    THttpRequestHead head;
    // The odd spellings are deliberate input: a lower-case method, extra blanks around a value, a
    // repeated Cookie and a length with leading zeros.
    ASSERT_EQ(ParseWhole("post /f.php?a=1&b HTTP/1.1\r\nHost: localhost:5723\r\nContent-Type:  text/plain \r\n"
                         "Cookie: a=1\r\nCookie: b=2\r\nContent-Length: 007" +
                             kEnd,
                         head),
              0);
    EXPECT_EQ(head.Method, "POST");
    EXPECT_EQ(head.URI, "/f.php?a=1&b");
    EXPECT_EQ(head.Version, "HTTP/1.1");
    // Leading zeros do not make the number octal or invalid: 007 is 7.
    EXPECT_EQ(head.ContentLength, 7);
    // The derived item is trimmed, while the stored line checked below keeps its blanks.
    EXPECT_EQ(head.ContentType, "text/plain");
    EXPECT_EQ(head.HostName, "localhost");
    EXPECT_EQ(head.HostPort, "5723");
    // Host, Content-Type, two Cookie lines and Content-Length: repeated headers stay separate
    // lines.
    ASSERT_EQ(head.LineCount, 5u);
    EXPECT_EQ(head.Lines[1], "Content-Type:  text/plain "); // as received
    EXPECT_EQ(head.Lines[3], "Cookie: b=2");
}

// An absolute-form target is taken as its path and query; its host is the request's, whatever a
// Host header says, and the header lines carry it. A later HTTP/1 minor version is served as 1.1.
TEST(RequestHead, AbsoluteFormAndLaterMinorVersions)
{
    struct {
        std::string Head, URI, Version, Name, Port;
        std::vector<std::string> Lines;
    } cases[] = {
        {"GET http://127.0.0.1:5723/index.html?a=1 HTTP/1.1\r\nHost: other\r\nX-A: 1",
         "/index.html?a=1",
         "HTTP/1.1",
         "127.0.0.1",
         "5723",
         {"Host: 127.0.0.1:5723", "X-A: 1"}},
        {"GET http://example HTTP/1.1", "/", "HTTP/1.1", "example", "", {"Host: example"}},
        {"GET http://[::1]:80?q HTTP/1.0\r\nhost: x", "/?q", "HTTP/1.0", "[::1]", "80", {"Host: [::1]:80"}},
        {"GET /a HTTP/1.2\r\nHost: h", "/a", "HTTP/1.1", "h", "", {"Host: h"}},
        {"GET /a HTTP/01.10", "/a", "HTTP/1.1", "", "", {}},
        {"GET /a HTTP/1.00", "/a", "HTTP/1.0", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Head);
        THttpRequestHead head;
        ASSERT_EQ(ParseWhole(c.Head + kEnd, head), 0);
        EXPECT_EQ(head.URI, c.URI);
        EXPECT_EQ(head.Version, c.Version);
        // The last two rows have neither a Host line nor a host in the target, so an empty Name
        // stands for no host.
        EXPECT_EQ(head.HasHost, !c.Name.empty());
        EXPECT_EQ(head.HostName, c.Name);
        EXPECT_EQ(head.HostPort, c.Port);
        // Only the first LineCount entries belong to this request, so the comparison stops there.
        EXPECT_EQ(std::vector<std::string>(head.Lines.begin(), head.Lines.begin() + head.LineCount), c.Lines);
    }
}

// The Host line an absolute-form target brings counts against the header-line limit, as a line
// the client sent does: a head already at the limit has no room for it.
TEST(RequestHead, AnAbsoluteFormHostKeepsTheHeadWithinItsLineLimit)
{
    THttpLimits limits;
    // With a limit of 2, one sent line plus the added Host just fits. Two sent lines plus Host
    // make three and give 431, unless one of the two is the Host line being replaced.
    limits.MaxHeaderLines = 2;
    struct {
        std::string Head;
        int Status;
    } cases[] = {
        {"GET http://a/ HTTP/1.1\r\nX-A: 1", 0},
        {"GET http://a/ HTTP/1.1\r\nX-A: 1\r\nX-B: 2", 431},
        {"GET http://a/ HTTP/1.1\r\nHost: b\r\nX-B: 2", 0}, // the target's host takes the Host line's place
    };
    for (const auto& c : cases) {
        THttpRequestHead head;
        EXPECT_EQ(ParseWhole(c.Head + kEnd, head, limits), c.Status) << c.Head;
        // Holds for the refused row as well: the count must not pass the limit even when parsing
        // fails.
        EXPECT_LE(head.LineCount, limits.MaxHeaderLines) << c.Head;
    }
}

TEST(RequestHead, ReusedForTheNextRequestForgetsTheLast)
{
    // One object serves both requests, as on a kept-alive connection. The second request has no
    // header lines, so whatever is still set afterwards was left over from the first.
    THttpRequestHead head;
    ASSERT_EQ(ParseWhole("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nExpect: 100-continue" + kEnd, head), 0);
    // Shows the flag was really set, without which the last check would prove nothing.
    EXPECT_TRUE(head.ExpectContinue);
    ASSERT_EQ(ParseWhole("GET / HTTP/1.0" + kEnd, head), 0);
    EXPECT_EQ(head.LineCount, 0u);
    EXPECT_EQ(head.ContentLength, 0);
    EXPECT_FALSE(head.HasHost);
    EXPECT_FALSE(head.ExpectContinue);
}

TEST(RequestHead, SplitsHostValues)
{
    // The colons inside the brackets of an IPv6 address do not start a port, and the brackets stay
    // part of the name. A colon with nothing after it is accepted as an empty port.
    struct {
        std::string Host, Name, Port;
    } cases[] = {{"localhost:5723", "localhost", "5723"},
                 {"example", "example", ""},
                 {"[::1]:8080", "[::1]", "8080"},
                 {"[::1]", "[::1]", ""},
                 {"a:", "a", ""}};
    for (const auto& c : cases) {
        THttpRequestHead head;
        ASSERT_EQ(ParseWhole("GET / HTTP/1.1\r\nHost: " + c.Host + kEnd, head), 0) << c.Host;
        EXPECT_EQ(head.HostName, c.Name) << c.Host;
        EXPECT_EQ(head.HostPort, c.Port) << c.Host;
    }
}

TEST(RequestHead, KeepAliveFollowsVersionAndConnectionHeader)
{
    // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless told to keep
    // it. The header is a list: letter case and unknown words do not matter, and close wins over
    // keep-alive.
    struct {
        std::string Version, Connection;
        bool Keep;
    } cases[] = {{"HTTP/1.1", "", true},
                 {"HTTP/1.1", "close", false},
                 {"HTTP/1.1", "Keep-Alive", true},
                 {"HTTP/1.1", "keep-alive, Close", false},
                 {"HTTP/1.0", "", false},
                 {"HTTP/1.0", "keep-alive", true},
                 {"HTTP/1.0", "upgrade, KEEP-ALIVE", true}};
    for (const auto& c : cases) {
        THttpRequestHead head;
        // An empty Connection leaves the header out altogether instead of sending it without a
        // value.
        std::string conn = c.Connection.empty() ? "" : "\r\nConnection: " + c.Connection;
        ASSERT_EQ(ParseWhole("GET / " + c.Version + conn + kEnd, head), 0);
        EXPECT_EQ(head.KeepAlive, c.Keep) << c.Version << " " << c.Connection;
    }
}

TEST(HeadScanner, RefusesOversizedHeadsBeforeTheyEnd)
{
    // The limits are small enough for short rows, and each row is meant to break one of them. The
    // first target makes 45 bytes against 32; the third row's request line has only 14, so it is
    // the 200 bytes of header that pass 128; the fourth sends five header lines against four.
    THttpLimits limits;
    limits.MaxRequestLine = 32;
    limits.MaxHeadSize = 128;
    limits.MaxHeaderLines = 4;
    struct {
        std::string Bytes;
        int Status;
    } cases[] = {
        {"GET /" + std::string(40, 'a'), 414}, // no line end yet
        {"GET /" + std::string(40, 'a') + " HTTP/1.1\r\n", 414},
        {"GET / HTTP/1.1\r\nX-A: " + std::string(200, 'b'), 431}, // no line end yet
        {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n", 431},
        {std::string(20, '\n') + "GET / HTTP/1.1\r\n\r\n", 400}, // endless blank lines
    };
    for (const auto& c : cases) {
        THttpHeadScanner scanner;
        // Asking for more here instead of failing would let a client that never ends its line grow
        // the buffer without bound.
        EXPECT_EQ(scanner.Scan(c.Bytes, limits), THttpHeadScanner::TResult::Error) << c.Bytes.substr(0, 30);
        EXPECT_EQ(scanner.Status(), c.Status) << c.Bytes.substr(0, 30);
    }
}

TEST(HeadScanner, FindsTheSameHeadWhenBytesArriveOneByOne)
{
    const std::string bytes = "\r\nGET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
    THttpHeadScanner whole;
    ASSERT_EQ(whole.Scan(bytes, {}), THttpHeadScanner::TResult::Complete);
    THttpHeadScanner piecewise;
    std::size_t n = 0;
    THttpHeadScanner::TResult r = THttpHeadScanner::TResult::NeedMore;
    // Each call passes everything received so far, one byte longer than before, to the same
    // scanner; the positions it reports therefore count from the first byte. The bound on n ends
    // the loop if the head is never found.
    while (r == THttpHeadScanner::TResult::NeedMore && n < bytes.size())
        r = piecewise.Scan(std::string_view(bytes).substr(0, ++n), {});
    ASSERT_EQ(r, THttpHeadScanner::TResult::Complete);
    EXPECT_EQ(piecewise.HeadBegin(), 2u);
    EXPECT_EQ(piecewise.HeadEnd(), whole.HeadEnd());
    EXPECT_EQ(bytes.substr(whole.HeadEnd(), 6), "GET /b"); // the next request is left alone
}

TEST(Target, SplitsPathAndQueryOfOriginFormOnly)
{
    // Only the first question mark splits, later ones belong to the query, and nothing is decoded
    // at this stage. A blank, a control character or DEL makes the target invalid, as does a
    // missing leading slash.
    struct {
        std::string Uri;
        bool Ok;
        std::string Path, Params;
    } cases[] = {{"/a/b.php?x=1&y=%20?z", true, "/a/b.php", "x=1&y=%20?z"},
                 {"/", true, "/", ""},
                 {"/a?", true, "/a", ""},
                 {"a/b", false, "", ""},
                 {"http://host/a", false, "", ""},
                 {"", false, "", ""},
                 {"/a b", false, "", ""},
                 {"/a\tb", false, "", ""},
                 {"/a\x7f", false, "", ""}};
    for (const auto& c : cases) {
        // The old text must be gone after a successful split, so a target without a query has to
        // empty params.
        std::string path = "old", params = "old";
        ASSERT_EQ(SplitTarget(c.Uri, path, params), c.Ok) << c.Uri;
        // Nothing is promised about the two strings after a refusal.
        if (c.Ok) {
            EXPECT_EQ(path, c.Path);
            EXPECT_EQ(params, c.Params);
        }
    }
}

TEST(Target, MapsToADocumentUnderTheFolderOrRefuses)
{
    // The folder ends in a slash, which the inside test needs to tell /srv/www/ from /srv/www2/.
    const std::string root = "/srv/www/";
    // Ok and Inside are separate answers: mapping can succeed and still lead out of the folder.
    // Escapes are decoded before the dots are resolved, so "/..%2f..%2fetc/passwd" climbs from
    // /srv/www to /srv, then to the root, and gives /etc/passwd. Climbing past the root stays at
    // the root. Broken escapes and decoded control characters are refused outright.
    struct {
        std::string UrlPath;
        bool Ok;
        std::string Document;
        bool Inside;
    } cases[] = {
        {"/a/b.html", true, "/srv/www/a/b.html", true},
        {"//a///b.html", true, "/srv/www/a/b.html", true},
        {"/a%20b.html", true, "/srv/www/a b.html", true},
        {"/a+b.html", true, "/srv/www/a+b.html", true}, // a plus is a plus in a path
        {"/a.html%20", true, "/srv/www/a.html ", true},
        {"/sub/", true, "/srv/www/sub/", true},
        {"/sub/.", true, "/srv/www/sub/", true},
        {"/sub/..", true, "/srv/www/", true},
        {"/", true, "/srv/www/", true},
        {"/a..b/x..y.html", true, "/srv/www/a..b/x..y.html", true},
        {"/a%5cb", true, "/srv/www/a\\b", true}, // a backslash is a name byte here
        {"/..%2f..%2fetc/passwd", true, "/etc/passwd", false},
        {"/%2e%2e/%2E%2E/%2e%2e/etc", true, "/etc", false},
        {"/../www2/x", true, "/srv/www2/x", false},
        {"/..", true, "/srv/", false},
        {"/a%00b", false, "", false},
        {"/a%0ab", false, "", false},
        {"/a%7f", false, "", false},
        {"/a%zz", false, "", false},
        {"/a%4", false, "", false},
        {"/a%", false, "", false},
    };
    for (const auto& c : cases) {
        std::string document, scratch;
        ASSERT_EQ(MapDocument(root, c.UrlPath, document, scratch), c.Ok) << c.UrlPath;
        // A refused path has no document to compare.
        if (!c.Ok)
            continue;
        EXPECT_EQ(document, c.Document) << c.UrlPath;
        // The folder itself, from "/" or "/sub/..", counts as inside.
        EXPECT_EQ(win::IsInsideFolder(root, document), c.Inside) << c.UrlPath;
    }
}

} // namespace
