/*
 * Pins down the variables handed to PHP scripts, in order and value, along with the scratchpad,
 * unique ids, Base64 and the generated error and script replies. SampleRequest and SampleServer
 * supply awkward but fixed input, and tests that need another case change their own copy. Many
 * expectations compare whole strings or positions, so adding or moving a variable or altering a
 * page's text means changing them here too.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "velmora/server/CgiVariables.h"
#include "velmora/server/ErrorPages.h"

using namespace velmora;

namespace {

// Holds the hard cases for header handling: markup and a quote in the host, a repeated Cookie, a
// line without a colon, one with an empty name, blanks before a colon, and Proxy in two spellings.
RequestInfo SampleRequest()
{
    RequestInfo r;
    r.Method = "GET";
    r.URI = "/sub/x.php?a=1&b=%20";
    r.Path = "/sub/x.php";
    r.Params = "a=1&b=%20";
    r.Version = "HTTP/1.1";
    r.Document = "/srv/www//sub/x.php";
    r.HostName = "local<host>\"";
    static const std::vector<std::string> lines = {"Host: local<host>\":5723",
                                                   "User-Agent:  x ",
                                                   "Accept-Language: de",
                                                   "Cookie: a=1",
                                                   "Cookie: b=2",
                                                   "NoColon",
                                                   ": empty",
                                                   "Proxy: http://evil",
                                                   "X-Trailing \t: v",
                                                   "proxy : http://evil"};
    r.HeaderLines = lines;
    r.PeerAddr = "127.0.0.1";
    r.PeerPort = 40001;
    return r;
}

ServerInfo SampleServer()
{
    // The module signature starts with a blank because it is appended directly to the software
    // name, giving "Velmora/1.15.0 mod/2".
    return {"0.0.0.0", "5723", "/srv/www/", "index.php", "Velmora/1.15.0", " mod/2"};
}

} // namespace

TEST(CgiVariables, OrderAndValues)
{
    Scratchpad pad;
    pad[7] = "abc";
    PhpVariableList vars;
    // Must be gone afterwards: the setup replaces the list, and a leftover would upset both the
    // count and the first item.
    vars.Add("stale", "from an earlier request");
    SetupCgiVariables(vars, SampleRequest(), SampleServer(), false, "/srv/www/sub/x.php", "ID24", pad);
    using Pair = std::pair<std::string, std::string>;
    auto item = [&](std::size_t i) { return Pair(vars.Items(i).Name, vars.Items(i).Value); };
    // Header names turn to upper case with '-' as '_', and values lose their outer blanks. Both
    // cookies stay separate items, "NoColon" yields nothing and ": empty" yields the bare "HTTP_".
    // Neither Proxy line appears, since many programs take HTTP_PROXY for their outgoing proxy
    // setting. The host is escaped in SERVER_NAME and the signature but stays raw in HTTP_HOST.
    const std::vector<Pair> expectedHead = {
        {"DOCUMENT_ROOT", "/srv/www/"},
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"HTTP_HOST", "local<host>\":5723"},
        {"HTTP_USER_AGENT", "x"},
        {"HTTP_ACCEPT_LANGUAGE", "de"},
        {"HTTP_COOKIE", "a=1"},
        {"HTTP_COOKIE", "b=2"},
        {"HTTP_", "empty"},
        {"HTTP_X_TRAILING", "v"},
        {"QUERY_STRING", "a=1&b=%20"},
        {"REDIRECT_STATUS", "200"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"REMOTE_PORT", "40001"},
        {"REQUEST_METHOD", "GET"},
        {"REQUEST_URI", "/sub/x.php?a=1&b=%20"},
        {"SCRIPT_FILENAME", "/srv/www/sub/x.php"},
        {"SERVER_ADDR", "127.0.0.1"},
        {"SERVER_NAME", "local&lt;host&gt;&quot;"},
        {"SERVER_PORT", "5723"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"SERVER_SIGNATURE", "<address>Velmora/1.15.0 mod/2 Server at local&lt;host&gt;&quot; Port 5723</address>"},
        {"SERVER_SOFTWARE", "Velmora/1.15.0 mod/2"},
        {"UNIQUE_ID", "ID24"},
        {"SCRIPT_NAME", "/sub/x.php"},
        {"PHP_SELF", "/sub/x.php"},
    };
    // 25 items and 100 scratchpad slots make 125. This is an ASSERT because the indexed reads
    // below rely on the count.
    ASSERT_EQ(vars.Count(), expectedHead.size() + 100);
    for (std::size_t i = 0; i < expectedHead.size(); ++i)
        EXPECT_EQ(item(i), expectedHead[i]) << i;
    EXPECT_EQ(item(expectedHead.size()).first, "_VELMORA_SCRATCHPAD_0");
    EXPECT_EQ(item(expectedHead.size() + 7), Pair("_VELMORA_SCRATCHPAD_7", "abc"));
    EXPECT_EQ(item(vars.Count() - 1).first, "_VELMORA_SCRATCHPAD_99");
}

// Without a document DOCUMENT_ROOT is left out altogether, while a missing host still gives
// SERVER_NAME, only empty. That is why the signature has two blanks after "at".
TEST(CgiVariables, PostWithoutHostOrDocument)
{
    RequestInfo r = SampleRequest();
    r.HostName = {};
    r.HeaderLines = {};
    r.Document = {};
    ServerInfo s = SampleServer();
    s.Addr = "192.168.1.5";
    s.ModuleSignature = {};
    PhpVariableList vars;
    SetupCgiVariables(vars, r, s, true, "/srv/www/sub/x.php", "ID", Scratchpad{});
    // The marker tells a variable that is missing from one that is present but empty.
    auto value = [&](const std::string& n) {
        for (const auto& v : vars)
            if (v.Name == n)
                return v.Value;
        return std::string("<absent>");
    };
    EXPECT_EQ(value("DOCUMENT_ROOT"), "<absent>");
    EXPECT_EQ(value("REQUEST_METHOD"), "POST");
    EXPECT_EQ(value("SERVER_ADDR"), "192.168.1.5");
    EXPECT_EQ(value("SERVER_NAME"), "");
    EXPECT_EQ(value("SERVER_SIGNATURE"), "<address>Velmora/1.15.0 Server at  Port 5723</address>");
}

// A body's length and type lead the list; without a body (a GET, an empty POST) neither is there.
TEST(CgiVariables, ContentLengthAndTypeOfABody)
{
    // Both items need a POST with a length above zero, and an empty type drops only CONTENT_TYPE.
    // The GET case has a length and a type and must still produce neither.
    struct {
        bool post;
        std::int64_t length;
        const char* type;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {true, 7, "application/json", {{"CONTENT_LENGTH", "7"}, {"CONTENT_TYPE", "application/json"}}},
        {true, 104857600, "", {{"CONTENT_LENGTH", "104857600"}}},
        {true, 0, "application/json", {}},
        {false, 7, "text/plain", {}},
    };
    for (const auto& c : cases) {
        RequestInfo r = SampleRequest();
        r.ContentLength = c.length;
        r.ContentType = c.type;
        PhpVariableList vars;
        SetupCgiVariables(vars, r, SampleServer(), c.post, "/srv/www/sub/x.php", "ID", Scratchpad{});
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(std::make_pair(vars.Items(i).Name, vars.Items(i).Value), c.expected[i]) << c.length;
        // DOCUMENT_ROOT directly after the expected items shows that they lead the list with
        // nothing in between.
        EXPECT_EQ(vars.Items(c.expected.size()).Name, "DOCUMENT_ROOT") << c.length;
        std::size_t contentItems = 0;
        // rfind with position 0 matches only at the start of the name, and each match adds 1. This
        // catches a content item placed further down the list.
        for (const auto& v : vars)
            contentItems += v.Name.rfind("CONTENT_", 0) == 0;
        EXPECT_EQ(contentItems, c.expected.size()) << c.length;
    }
}

// The root works with or without its final slash. A script outside it is reached by climbing: up
// from /srv/www to /srv, then down to other/x.php.
TEST(CgiVariables, ScriptUrlPath)
{
    EXPECT_EQ(ScriptUrlPath("/srv/www/index.php", "/srv/www/"), "/index.php");
    EXPECT_EQ(ScriptUrlPath("/srv/www/sub/x.php", "/srv/www"), "/sub/x.php");
    EXPECT_EQ(ScriptUrlPath("/srv/other/x.php", "/srv/www/"), "/../other/x.php");
}

TEST(CgiVariables, ScratchpadRoundTrip)
{
    Scratchpad pad;
    pad[3] = "three";
    PhpVariableList vars;
    // Added ahead of the slots that PassScratchpad appends, so slot 5 occurs twice. Reading must
    // ignore case and take the first, not the empty one that follows.
    vars.Add("_velmora_scratchpad_5", "first wins");
    PassScratchpad(vars, pad);
    // Plays the part of a script that changes a slot during its run.
    for (auto& v : vars)
        if (v.Name == "_VELMORA_SCRATCHPAD_99")
            v.Value = "last";
    Scratchpad back;
    ReadScratchpad(vars, back);
    EXPECT_EQ(back[3], "three");
    EXPECT_EQ(back[5], "first wins");
    EXPECT_EQ(back[99], "last");
}

TEST(CgiVariables, UniqueIdsAreBase64AndDiffer)
{
    // 24 characters without '=' stand for exactly 18 bytes, as Base64 turns 3 bytes into 4
    // characters.
    const std::regex b64("[A-Za-z0-9+/]{24}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = MakeUniqueId(i + 1);
        EXPECT_TRUE(std::regex_match(id, b64)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// One byte left over gives two '=', two give one, and a multiple of three gives none.
TEST(CgiVariables, Base64Vectors)
{
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    // The length 3 keeps the final NUL in the input. The bits split into 63, 63, 56 and 0, which
    // are '/', '/', '4' and 'A'.
    EXPECT_EQ(Base64Encode(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(ErrorPages, BytesExact)
{
    ics::THttpReply nf;
    NotFoundPage(nf, "HTTP/1.0", "/a<b>.html");
    EXPECT_EQ(nf.Body(), "<html><title>404 Not Found</title><body><h1>404 Not Found</h1>The requested URL "
                         "/a&lt;b&gt;.html was not found on this server.<p></body></html>");
    // The length is that of the escaped body, and Head ends after its last header line, without
    // the blank line that closes the block.
    EXPECT_EQ(nf.Head(), "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                             std::to_string(nf.Body().size()) + "\r\n");
    ics::THttpReply se;
    ServerErrorPage(se, "HTTP/9.9", "Failed to open file /x&y");
    EXPECT_EQ(se.Body(), "<html><title>500 Server Error</title><body><h1>500 Server Error</h1>Exception thrown when "
                         "processing request:\r\n<br />Failed to open file /x&amp;y<p></body></html>");
    // 27 is the length of the status line with its CR LF.
    EXPECT_EQ(se.Head().substr(0, 27), "HTTP/1.1 500 Server Error\r\n"); // only 1.0 and 1.1 are echoed
    ics::THttpReply unknown;
    UnknownErrorPage(unknown, "HTTP/1.1");
    EXPECT_NE(unknown.Body().find("External Asynchronous Exception - Unknown Exception"), std::string::npos);
}

TEST(ErrorPages, ScriptStatusLines)
{
    // A script's own line is kept only with version 1.0 or 1.1, a three-digit code from 200 to 599
    // and no stray CR; the reason may be missing. All others fall back to the numeric code, here
    // 302.
    const std::pair<const char*, bool> lines[] = {
        {"HTTP/1.1 404 Gone", true}, {"HTTP/1.0 200 OK", true},
        {"HTTP/1.1 204", true},      {"", false},
        {"HTTP/2 200 OK", false},    {"HTTP/1.1 99 Low", false},
        {"HTTP/1.1 101 Up", false},  {"HTTP/1.1 600 Big", false},
        {"HTTP/1.1 2000 X", false},  {"HTTP/1.1 200 a\rb", false},
        {"HTTP/1.1 20x OK", false},
    };
    // One reply serves all the cases, so each start must also discard what the case before left in
    // it.
    ics::THttpReply reply;
    for (const auto& [line, ok] : lines) {
        StartScriptReply(reply, line, 302);
        EXPECT_EQ(reply.Head(), ok ? std::string(line) + "\r\n" : "HTTP/1.1 302 Found\r\n") << line;
    }
    // 299 has no standard reason and gets the general word for its class. Codes that cannot be a
    // final status become 500.
    const std::pair<int, const char*> codes[] = {
        {299, "HTTP/1.1 299 Success\r\n"},
        {100, "HTTP/1.1 500 Internal Server Error\r\n"}, // cannot end a reply
        {0, "HTTP/1.1 500 Internal Server Error\r\n"},
    };
    for (const auto& [code, head] : codes) {
        StartScriptReply(reply, "", code);
        EXPECT_EQ(reply.Head(), head) << code;
    }
}
