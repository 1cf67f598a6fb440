// The server against a real client on 127.0.0.1, in the Qt event loop of the test program.
#include "platform/ics/HttpServer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ics/tests/TestClient.h"

using namespace ics;
using namespace icstest;

namespace {

// Callers pass extraHeaders as whole lines that already end in CRLF, for example "Connection:
// close\r\n", because they go to AddLines as they are. HEAD handlers call this too: the length
// still describes the body, and the tests expect the server to keep the bytes themselves back.
void Reply(THttpConnection& c, const std::string& body, const std::string& extraHeaders = "")
{
    THttpReply& reply = c.Reply();
    reply.Start(200);
    reply.AddLines(extraHeaders);
    // The announced length and the bytes in Body() must agree, since the client finds the end of
    // the reply by counting. With "get" as method and "/1" as path, the body "GET /1" announces 6.
    reply.SetLength(static_cast<std::int64_t>(body.size()));
    reply.Body() = body;
    c.SendStream();
}

// Turns a flag into the short text the tests compare and print. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new one; until it is added here
// it would show up as "?".
const char* FlagName(THttpGetFlag f)
{
    switch (f) {
    case hgSendDoc: return "SendDoc";
    case hgSendDirList: return "SendDirList";
    case hgWillSendMySelf: return "WillSendMySelf";
    case hg404: return "404";
    case hg403: return "403";
    case hgAcceptData: return "AcceptData";
    }
    return "?";
}

// The connection class of a program: buffers a POST body as Velmora's does.
class TBodyConnection : public THttpConnection {
public:
    // Collects the body over as many OnPostedData calls as it takes to arrive. It belongs to the
    // connection and not to the request, so it has to be emptied before a further request on the
    // same kept-alive connection.
    std::string Body;
};

// GoogleTest builds a fresh fixture for each test, so folder, server and events start anew. A test
// sets limits and handlers, calls Start(), runs its client inside RunClient and checks the results
// afterwards. Most handlers capture locals of the test by reference, so no request may be
// dispatched once the test body has returned.
class HttpServerTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The server and the timers posted to qApp need
    // the Qt application to exist first.
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override
    {
        // These four entries are the document folder the expectations rely on: "bbb" gives the
        // length 3 in the byte-exact replies, and the single byte in sub/x.txt gives the size 1 in
        // the listing.
        Root.Write("a.html", "<p>a</p>");
        Root.Write("b.html", "bbb");
        Root.MakeDir("sub");
        Root.Write("sub/x.txt", "x");
        Server.SetAddr("127.0.0.1");
        // Port 0 lets the system pick a free port, so parallel runs don't collide. The real number
        // is known only after listening has begun, which is why Start() asks for it.
        Server.SetPort("0");
        Server.SetDocDir(Root.Path() + "/");
    }

    // Tests call this in place of Server.Start(), because clients connect to Port and that stays 0
    // until it is filled in here. Calling it again after a stop picks up the new port.
    void Start()
    {
        Server.Start();
        Port = Server.BoundPort();
    }

    // Answers every GET, HEAD and POST itself, recording the events; POST bodies are buffered.
    void Echo()
    {
        // OnPostedData below casts the connection to TBodyConnection without a check, so the
        // server has to create connections of this class. Dropping this line would make that cast
        // undefined behaviour.
        Server.SetClientClass<TBodyConnection>();
        Server.OnBeforeProcessRequest = [this](THttpServer&, THttpConnection& c) {
            Events.push_back("before " + c.Method());
        };
        // Builds one handler for each of the three document events, differing in the name they
        // record. The inner lambda copies the pointer, which stays valid because the callers pass
        // string literals.
        auto document = [this](const char* name) {
            return [this, name](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
                // Records the flag before changing it, so the event shows what the server had
                // decided on entry: "get SendDoc" for an existing file, "post 404" for a POST.
                Events.push_back(std::string(name) + " " + FlagName(flags));
                // A POST with a body can't be answered yet: the flag asks for the data and the
                // reply follows from OnPostedData. A POST without a length, or with length 0,
                // falls through and is answered at once, so it leaves no "data" event.
                if (std::string(name) == "post" && c.RequestContentLength() > 0) {
                    flags = hgAcceptData;
                    return;
                }
                flags = hgWillSendMySelf;
                Reply(c, c.Method() + " " + c.Path());
            };
        };
        Server.OnGetDocument = document("get");
        Server.OnHeadDocument = document("head");
        Server.OnPostDocument = document("post");
        Server.OnPostedData = [this](THttpServer&, THttpConnection& client, int) {
            auto& c = static_cast<TBodyConnection&>(client);
            char buf[7]; // small, so that a body takes several receives
            int n;
            // Drains what has arrived so far and stops when Receive returns 0 or less. More of the
            // same body may come with a later event, so the end of this loop doesn't mean the end
            // of the body.
            while ((n = c.Receive(buf, sizeof buf)) > 0)
                c.Body.append(buf, static_cast<std::size_t>(n));
            // Records the running total and not the size of this piece. A 50-byte body of which 9
            // bytes came leaves "data 9".
            Events.push_back("data " + std::to_string(c.Body.size()));
            // Replies once the declared length is reached. PostedDataReceived() comes first to
            // tell the connection that the body is complete, then the reply goes out, and the
            // buffer is emptied last because the reply is built from it.
            if (static_cast<std::int64_t>(c.Body.size()) >= c.RequestContentLength()) {
                c.PostedDataReceived();
                Reply(c, "POST " + c.Path() + " " + c.Body);
                c.Body.clear();
            }
        };
    }

    // Sends one request on a connection of its own and returns the reply. Set headOnly for replies
    // that have no body, or the client would wait for bytes that Content-Length announces but that
    // never come. The check is an EXPECT because ASSERT can't be used in a function that returns a
    // value; after a failed run the reply may be empty.
    TReply Exchange(const std::string& request, bool headOnly = false)
    {
        TReply reply;
        EXPECT_TRUE(RunClient([&] {
            TClient c(Port);
            c.Send(request);
            reply = c.Read(headOnly);
        }));
        return reply;
    }

    // Declared before Server and therefore destroyed after it, so the folder outlives the server
    // that reads from it.
    TTempDir Root;
    THttpServer Server;
    int Port = 0;
    // Filled by the handlers while the event loop runs and read by the tests after RunClient has
    // returned. Tests that loop over cases clear it first, since it keeps growing.
    std::vector<std::string> Events;
};

TEST_F(HttpServerTest, RaisesTheRequestEventsInOrderWithTheRequestItems)
{
    Echo();
    std::string seen;
    // Replaces just the GET handler that Echo() installed. The OnBeforeProcessRequest handler
    // stays, which is why "before GET" is still expected in front of "get".
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        Events.push_back("get");
        flags = hgWillSendMySelf;
        // RequestHeader() holds the header lines without the request line, so index 1 is the
        // second header, User-Agent, and the size is 2.
        seen = c.Method() + "|" + c.URI() + "|" + c.Path() + "|" + c.Params() + "|" + c.Version() + "|" + c.Document() +
               "|" + c.RequestHostName() + "|" + c.RequestHostPort() + "|" + c.GetPeerAddr() + "|" +
               std::to_string(c.RequestHeader().size()) + "|" + c.RequestHeader()[1];
        EXPECT_FALSE(c.GetPeerPort().empty());
        Reply(c, "ok");
    };
    Start();
    TReply r = Exchange("GET /sub/x%20y.html?a=1+2&b HTTP/1.1\r\nHost: example\r\nUser-Agent: t\r\n\r\n");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Events, (std::vector<std::string>{"before GET", "get"}));
    // Path keeps its %20 while Document is decoded to "x y.html" under the document folder. The
    // plus sign in the query is left alone, and a Host header without a port yields the server's
    // own port.
    EXPECT_EQ(seen, "GET|/sub/x%20y.html?a=1+2&b|/sub/x%20y.html|a=1+2&b|HTTP/1.1|" + Server.DocDir() +
                        "sub/x y.html|example|" + Server.Port() + "|127.0.0.1|2|User-Agent: t");
}

TEST_F(HttpServerTest, DispatchesByMethodAndAnswersOthersWith501)
{
    Echo();
    Start();
    // PUT and DELETE still raise OnBeforeProcessRequest, but none of the document events, before
    // the 501. The two POST rows differ in their length: without one the document event answers,
    // with 5 bytes the answer waits for "data 5".
    struct {
        std::string Request;
        int Status;
        std::vector<std::string> Events;
    } cases[] = {
        {"GET /a.html HTTP/1.1\r\n\r\n", 200, {"before GET", "get SendDoc"}},
        {"HEAD /a.html HTTP/1.1\r\n\r\n", 200, {"before HEAD", "head SendDoc"}},
        {"POST /f HTTP/1.1\r\n\r\n", 200, {"before POST", "post 404"}},
        {"POST /f HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde", 200, {"before POST", "post 404", "data 5"}},
        {"PUT /a.html HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 501, {"before PUT"}},
        {"DELETE /a.html HTTP/1.1\r\n\r\n", 501, {"before DELETE"}},
    };
    for (const auto& c : cases) {
        Events.clear();
        // rfind with position 0 is a prefix test. A HEAD reply announces the length of "HEAD
        // /a.html", 12, without sending those bytes, so the client must not wait for them.
        TReply r = Exchange(c.Request, c.Request.rfind("HEAD", 0) == 0);
        EXPECT_EQ(r.Status, c.Status) << c.Request;
        EXPECT_EQ(Events, c.Events) << c.Request;
    }
}

TEST_F(HttpServerTest, SetsTheFlagsOnEntryFromTheDocument)
{
    std::string flags;
    // Overrides the flag after noting it and answers 200 itself, so even the cases entered with
    // 403 or 404 return status 200. What the test checks is the recorded name.
    auto record = [&](THttpServer&, THttpConnection& c, THttpGetFlag& f) {
        flags = FlagName(f);
        f = hgWillSendMySelf;
        Reply(c, "");
    };
    Server.OnGetDocument = record;
    Server.OnPostDocument = record;
    Start();
    // SendDoc on entry doesn't promise that a document exists: /missing has it as well. A folder
    // gets SendDirList when listing is allowed and SendDoc when it isn't. Targets that climb out
    // of the folder get 403, also when the dots or slashes are percent-encoded and also for POST,
    // which otherwise enters with 404.
    struct {
        std::string Method, Target;
        bool Listing;
        std::string Flags;
    } cases[] = {
        {"GET", "/a.html", false, "SendDoc"},  {"GET", "/a.html", true, "SendDoc"},
        {"GET", "/sub", false, "SendDoc"},     {"GET", "/sub", true, "SendDirList"},
        {"GET", "/sub/", true, "SendDirList"}, {"GET", "/missing", true, "SendDoc"},
        {"GET", "/..%2f..%2f", true, "403"},   {"GET", "/%2e%2e/x", false, "403"},
        {"POST", "/a.html", false, "404"},     {"POST", "/../x", false, "403"},
    };
    for (const auto& c : cases) {
        // The options are changed while the server is running and are expected to count from the
        // next request on.
        Server.Options = c.Listing ? THttpOptions(hoAllowDirList) : THttpOptions(0);
        // Without this, a request that never reached the handler would be compared with the flag
        // left by the previous case and could pass.
        flags.clear();
        EXPECT_EQ(Exchange(c.Method + " " + c.Target + " HTTP/1.1\r\n\r\n").Status, 200);
        EXPECT_EQ(flags, c.Flags) << c.Method << " " << c.Target << " listing " << c.Listing;
    }
}

TEST_F(HttpServerTest, AnswersFoldersFilesAndErrorsItselfWhenTheHandlerLeavesTheFlags)
{
    ASSERT_EQ(mkfifo((Root.Path() + "/pipe").c_str(), 0600), 0);
    // No handler is installed, so the server acts on the flags it set itself. A folder without
    // listing enters as SendDoc, as the previous test shows, and still ends as 404 here.
    Start();
    struct {
        std::string Target;
        bool Listing;
        int Status;
        std::string BodyPart;
    } cases[] = {
        {"/b.html", false, 200, "bbb"},
        {"/sub", false, 404, "404 Not Found"},
        {"/sub/", false, 404, "404 Not Found"},
        {"/sub", true, 200, "x.txt"},
        {"/missing", true, 404, "404 Not Found"},
        {"/pipe", false, 404, "404 Not Found"}, // never opened as a file: a reader would block
        {"/..%2f", true, 403, "403 Forbidden"},
    };
    for (const auto& c : cases) {
        Server.Options = c.Listing ? THttpOptions(hoAllowDirList) : THttpOptions(0);
        TReply r = Exchange("GET " + c.Target + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(r.Status, c.Status) << c.Target;
        // Looks for a telling part of the body because this test is about the choice of reply. The
        // exact bytes are compared in the next test.
        EXPECT_NE(r.Body.find(c.BodyPart), std::string::npos) << c.Target << ": " << r.Body;
    }
}

// Every kind of reply the server writes, byte for byte: its own file, listing and status pages,
// and the framing it gives a program's replies.
TEST_F(HttpServerTest, EveryReplyKindKeepsItsBytes)
{
    // The listing prints the modification time, so it has to be fixed. The first entry is the
    // access time, the second the modification time; 1704114309 falls at 13:05:09 UTC, and the
    // listing is expected to show 13:05 without the seconds.
    const timespec times[2] = {{1704114309, 0}, {1704114309, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (Root.Path() + "/sub/x.txt").c_str(), times, 0), 0);
    Server.Options = hoAllowDirList;
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        const std::string& path = c.Path();
        // Paths under /p/ are answered by the program. For the others the handler returns with the
        // flags untouched, which leaves the file, listing or error page to the server.
        if (path.rfind("/p/", 0) != 0)
            return; // left to the server
        // Set before the throw below, so that case shows that an exception still yields the 500
        // page after the handler has claimed the reply for itself.
        flags = hgWillSendMySelf;
        if (path == "/p/throw")
            throw std::runtime_error("boom");
        THttpReply& reply = c.Reply();
        if (path == "/p/file") {
            reply.Start(200);
            reply.SetLength(3);
            // The descriptor is opened here and handed to SendFileStream; the handler doesn't
            // close it. The length 3 is given twice, for the header and for the sending, and
            // matches the "bbb" in b.html.
            c.SendFileStream(open((Root.Path() + "/b.html").c_str(), O_RDONLY | O_CLOEXEC), 3);
            return;
        }
        if (path == "/p/204") {
            // Gives a 204 nine bytes of body and a length of 9 on purpose. The expected bytes
            // contain neither, just the status line, X-Kept and the blank line.
            reply.Start(204, "HTTP/1.1", "X");
            reply.SetLength(9);
            reply.Add("X-Kept", "1");
            reply.Body() = "leftovers";
        } else if (path == "/p/close") {
            reply.Start(200);
            // Added before the length, yet expected after Content-Length in the output. The server
            // takes the program's wish to close and writes the Connection line itself at the end
            // of the header block.
            reply.AddLine("Connection: close");
            reply.SetLength(2);
            reply.Body() = "ok";
        } else {
            reply.Start(201);
            reply.Add("X-A", "1");
            reply.SetLength(2);
            reply.Body() = "ok";
        }
        c.SendStream();
    };
    // Copies the handler as it is at this moment, so the line has to follow the assignment of
    // OnGetDocument.
    Server.OnHeadDocument = Server.OnGetDocument;
    Start();
    // Builds the expected status page with its length computed from the body, final newline
    // included. The connection argument is empty or a whole line with its CRLF, because it is
    // pasted directly in front of the blank line.
    const auto page = [](const std::string& status, const std::string& connection) {
        const std::string body =
            "<html><head><title>" + status + "</title></head><body><h1>" + status + "</h1></body></html>\n";
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n" + connection + "\r\n" + body;
    };
    const std::string listing = "<html><head><title>Index of /sub/</title></head><body><h1>Index of /sub/</h1>"
                                "<table>\n<tr><td><a href=\"/sub/..\">..</a></td><td></td><td></td></tr>\n"
                                "<tr><td><a href=\"/sub/x.txt\">x.txt</a></td><td>1</td><td>2024-01-01 13:05</td>"
                                "</tr>\n</table></body></html>\n";
    // The status line says HTTP/1.1 even to a 1.0 client. A 1.1 connection that stays open carries
    // no Connection line, while a 1.0 client is told keep-alive or close. After 404 and 501 the
    // connection goes on; after a malformed request or a throwing handler it is closed.
    const struct {
        std::string Request, Expected;
    } cases[] = {
        {"GET /b.html HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 3\r\n\r\nbbb"},
        {"GET /b.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 3\r\n"
         "Connection: keep-alive\r\n\r\nbbb"},
        {"HEAD /b.html HTTP/1.1\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"},
        {"GET /sub HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                          std::to_string(listing.size()) + "\r\n\r\n" + listing},
        {"GET /missing HTTP/1.1\r\n\r\n", page("404 Not Found", "")},
        {"GET /..%2f HTTP/1.0\r\n\r\n", page("403 Forbidden", "Connection: close\r\n")},
        {"PUT / HTTP/1.1\r\n\r\n", page("501 Not Implemented", "")},
        {"GARBAGE\r\n\r\n", page("400 Bad Request", "Connection: close\r\n")},
        {"GET /p/throw HTTP/1.1\r\n\r\n", page("500 Internal Server Error", "Connection: close\r\n")},
        {"GET /p/plain HTTP/1.1\r\n\r\n", "HTTP/1.1 201 Created\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nok"},
        {"GET /p/plain HTTP/1.0\r\n\r\n",
         "HTTP/1.1 201 Created\r\nX-A: 1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
        {"HEAD /p/plain HTTP/1.1\r\n\r\n", "HTTP/1.1 201 Created\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n"},
        {"GET /p/close HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
        {"GET /p/204 HTTP/1.1\r\n\r\n", "HTTP/1.1 204 X\r\nX-Kept: 1\r\n\r\n"},
        {"GET /p/file HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nbbb"},
    };
    for (const auto& c : cases) {
        // A HEAD reply and a 204 both end with the header block, so the client must stop there.
        // Raw is compared in full, so the order of the headers counts too.
        const bool head = c.Request.rfind("HEAD", 0) == 0 || c.Request.find("/p/204") != std::string::npos;
        EXPECT_EQ(Exchange(c.Request, head).Raw, c.Expected) << c.Request;
    }
}

TEST_F(HttpServerTest, TheListingEscapesNamesAndLinksThemEncoded)
{
    // A name that would act as markup if it were copied into the page as it is. It contains no
    // slash, so the file system accepts it.
    Root.Write("sub/<img src=x onerror=alert(1)>.txt", "");
    Root.Write("sub/a&b\"c d.txt", "");
    Root.MakeDir("sub/inner");
    Server.Options = hoAllowDirList;
    Start();
    TReply r = Exchange("GET /sub HTTP/1.1\r\n\r\n");
    ASSERT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body.find("<img"), std::string::npos);
    EXPECT_NE(r.Body.find("&lt;img src=x onerror=alert(1)&gt;.txt"), std::string::npos);
    EXPECT_NE(r.Body.find("a&amp;b&quot;c d.txt"), std::string::npos);
    // The same name is written in two ways: as text with &amp; and &quot;, and in the link with
    // %26, %22 and %20. Mixing the two up would either break the page or link to a file that
    // doesn't exist.
    EXPECT_NE(r.Body.find("href=\"/sub/a%26b%22c%20d.txt\""), std::string::npos);
    // Folder links end in a slash, so relative links in the listing behind them resolve inside
    // that folder.
    EXPECT_NE(r.Body.find("href=\"/sub/inner/\""), std::string::npos);
    EXPECT_LT(r.Body.find("inner/"), r.Body.find("x.txt")); // folders first
}

TEST_F(HttpServerTest, MalformedRequestsGetTheirStatusAndAClose)
{
    Echo();
    // Lowered so that short requests cross them: the 2000-letter target exceeds 1024 and gives
    // 414, the 5000-letter header exceeds 4096 and gives 431.
    Server.Limits.MaxRequestLine = 1024;
    Server.Limits.MaxHeadSize = 4096;
    Start();
    // The statuses have to follow from the head alone. The 413 case announces 1073741824 bytes and
    // sends 3, so a server that waited for the body would never answer. Two differing lengths are
    // refused because the end of the body would be ambiguous, and encoded zero bytes or line
    // breaks are refused in the target.
    struct {
        std::string Request;
        int Status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 411},
        {"POST / HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\nabc", 413},
        {"GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nX-A: " + std::string(5000, 'b') + "\r\n\r\n", 431},
        {"GET / HTTP/3.0\r\n\r\n", 505},
        {"GET /a%00.html HTTP/1.1\r\n\r\n", 400},
        {"GET /a%0d%0aX: y HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        Events.clear();
        TReply reply;
        bool closed = false;
        // The clock covers both the reply and the close. It is a steady clock, so a change of the
        // system time can't disturb the limit checked below.
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(RunClient([&] {
            TClient client(Port);
            client.Send(c.Request);
            reply = client.Read();
            closed = client.ClosedWithin(3000);
        }));
        EXPECT_EQ(reply.Status, c.Status) << c.Request.substr(0, 60);
        EXPECT_EQ(reply.Header("Connection"), "close") << c.Request.substr(0, 60);
        EXPECT_TRUE(closed) << c.Request.substr(0, 60);
        // A malformed request reaches no handler at all, not even OnBeforeProcessRequest, so
        // programs never see its items.
        EXPECT_TRUE(Events.empty()) << c.Request.substr(0, 60);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    }
}

TEST_F(HttpServerTest, TheConnectionHeaderTellsWhatTheServerDoes)
{
    // Read by the handler through the reference, and set before the request of each case is sent.
    // The value "unframed" is a marker for the handler and not a header line.
    std::string replyHeaders;
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        flags = hgWillSendMySelf;
        if (replyHeaders == "unframed") {
            c.Reply().Start(200); // and no length
            c.Reply().Body() = "body";
            c.SendStream();
            return;
        }
        Reply(c, "ok", replyHeaders);
    };
    Start();
    // Expected is the value of the Connection header, empty when the line must be missing. A close
    // from either side wins over keep-alive from the other. A reply without a length has to close,
    // because the end of the connection is then the only mark for the end of the body.
    struct {
        std::string Version, RequestConnection, ReplyHeaders, Expected;
        bool Open;
    } cases[] = {
        {"HTTP/1.1", "", "", "", true},
        {"HTTP/1.1", "close", "", "close", false},
        {"HTTP/1.1", "", "Connection: close\r\n", "close", false},
        {"HTTP/1.1", "", "Connection: keep-alive\r\n", "", true},
        {"HTTP/1.1", "close", "Connection: keep-alive\r\n", "close", false},
        {"HTTP/1.1", "", "unframed", "close", false},
        {"HTTP/1.0", "", "", "close", false},
        {"HTTP/1.0", "keep-alive", "", "keep-alive", true},
        {"HTTP/1.0", "keep-alive", "Connection: close\r\n", "close", false},
    };
    for (const auto& c : cases) {
        replyHeaders = c.ReplyHeaders;
        std::string request = "GET /a.html " + c.Version + "\r\n" +
                              (c.RequestConnection.empty() ? "" : "Connection: " + c.RequestConnection + "\r\n") +
                              "\r\n";
        TReply first, second;
        bool closed = false;
        EXPECT_TRUE(RunClient([&] {
            TClient client(Port);
            client.Send(request);
            // The unframed reply has no length to read by, so the client stops after the header
            // block and then watches for the close.
            first = client.Read(replyHeaders == "unframed");
            // A connection that should stay open is proved by a second request answered on it; one
            // that should close is proved by waiting for its end.
            if (c.Open) {
                client.Send(request);
                second = client.Read();
            } else {
                closed = client.ClosedWithin(3000);
            }
        }));
        std::string label = c.Version + " [" + c.RequestConnection + "] [" + c.ReplyHeaders + "]";
        EXPECT_EQ(first.Status, 200) << label;
        EXPECT_EQ(first.Header("Connection"), c.Expected) << label;
        // Counts the lines because a header lookup would not reveal a second one, such as the
        // program's own Connection line next to the server's.
        int connectionLines = 0;
        for (const auto& line : first.Lines)
            connectionLines += line.rfind("Connection:", 0) == 0;
        EXPECT_EQ(connectionLines, c.Expected.empty() ? 0 : 1) << label;
        if (c.Open)
            EXPECT_EQ(second.Status, 200) << label;
        else
            EXPECT_TRUE(closed) << label;
    }
}

// Clients that each send their next request as soon as they have their reply, to a server busier
// than they are: every request waits for the others once, never twice. The server notes the order
// in which it answers; the clients send in the order the replies went out.
TEST_F(HttpServerTest, WaitingRequestsAreTakenInTurn)
{
    // 16 clients with 30 turns each make 480 requests in total. Each client has at most one
    // request outstanding.
    constexpr int kClients = 16, kRounds = 30;
    std::vector<int> served;
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        flags = hgWillSendMySelf;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (std::chrono::steady_clock::now() < until) {} // the server is the slower side
        // Skips the slash, so "/5" notes client 5. The size after adding is the reply's place in
        // the server's order, starting at 1, and goes back as the body for the client side to sort
        // by.
        served.push_back(std::atoi(c.Path().c_str() + 1));
        Reply(c, std::to_string(served.size()));
    };
    Start();
    EXPECT_TRUE(RunClient([&] {
        std::vector<std::unique_ptr<TClient>> clients;
        const auto ask = [&](int i) { clients[i]->Send("GET /" + std::to_string(i) + " HTTP/1.1\r\n\r\n"); };
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<TClient>(Port));
            ask(i);
        }
        // sent starts at 16 because each client has already asked once. It reaches 480 before
        // answered does, so the last 16 replies trigger no new request and the loop ends with none
        // outstanding.
        for (int sent = kClients, answered = 0; answered < kClients * kRounds;) {
            std::vector<pollfd> fds;
            for (const auto& c : clients)
                fds.push_back({c->Fd(), POLLIN, 0});
            // A stall of five seconds or an error ends the client early, so a server that stops
            // answering shows up as a failed count below and not as a test that hangs.
            if (poll(fds.data(), fds.size(), 5000) <= 0)
                return;
            std::vector<std::pair<long, int>> replies; // (the reply's place in the server's order, client)
            for (int i = 0; i < kClients; ++i)
                if (fds[i].revents & POLLIN)
                    replies.emplace_back(std::atol(clients[i]->Read().Body.c_str()), i);
            // poll reports replies by client index, not by time. Sorting by the place in the body
            // restores the order in which the server answered, and the next requests go out in
            // that order.
            std::sort(replies.begin(), replies.end());
            // A client takes a moment to send its next request, less than the server takes for one.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (const auto& reply : replies) {
                ++answered;
                if (sent < kClients * kRounds) {
                    ask(reply.second);
                    ++sent;
                }
            }
        }
    }));
    ASSERT_EQ(served.size(), static_cast<std::size_t>(kClients * kRounds));
    // Between two turns of one client every other client has one turn: a gap of kClients.
    std::vector<long> last(kClients, -1);
    int waitedTwice = 0;
    for (std::size_t k = 0; k < served.size(); ++k) {
        long& previous = last[served[k]];
        // Counts gaps above 16 + 8 = 24. A client served at places 3 and 19 has a gap of 16 and is
        // fine; at 3 and 35 the gap is 32, so the others had two rounds and it counts. The first
        // turn has no predecessor, which the -1 marks.
        waitedTwice += previous >= 0 && static_cast<long>(k) - previous > kClients + kClients / 2;
        previous = static_cast<long>(k);
    }
    // 480 / 100 allows 4 such turns, since the scheduling of a loaded machine can delay a client
    // now and then.
    EXPECT_LE(waitedTwice, kClients * kRounds / 100) << "turns that came after two rounds of the others";
}

TEST_F(HttpServerTest, ABodyNobodyTakesEndsTheConnectionAfterTheReply)
{
    Start(); // no handlers: a POST gets the server's 404 without its body being read
    TReply reply;
    bool closed = false;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        // The whole body is sent before the client reads anything, and the reply must still get
        // through. The close afterwards is needed because the unread bytes would otherwise be
        // taken for the next request.
        c.Send("POST /form HTTP/1.1\r\nContent-Length: 300000\r\n\r\n" + std::string(300000, 'b'));
        reply = c.Read();
        closed = c.ClosedWithin(3000);
    }));
    EXPECT_EQ(reply.Status, 404);
    EXPECT_NE(reply.Body.find("404 Not Found"), std::string::npos);
    EXPECT_EQ(reply.Header("Connection"), "close");
    EXPECT_TRUE(closed);
}

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    Echo();
    Start();
    std::vector<TReply> replies;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        // All four requests go out in one send, and nothing separates the 11 body bytes of the
        // POST from the HEAD behind them. Receive must stop at the declared length, or the handler
        // would swallow the start of request 3.
        c.Send("GET /1 HTTP/1.1\r\n\r\n"
               "POST /2 HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world"
               "HEAD /3 HTTP/1.1\r\n\r\n"
               "GET /4 HTTP/1.1\r\n\r\n");
        replies.push_back(c.Read());
        replies.push_back(c.Read());
        // Read as a head only: its Content-Length is 7, for "HEAD /3", but no bytes follow.
        // Waiting for them would eat the first seven bytes of reply 4.
        replies.push_back(c.Read(true));
        replies.push_back(c.Read());
    }));
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].Body, "GET /1");
    EXPECT_EQ(replies[1].Body, "POST /2 hello world"); // the body stops at its length
    EXPECT_EQ(replies[2].Status, 200);
    EXPECT_EQ(replies[2].Header("Content-Length"), "7"); // of the body a GET would get
    EXPECT_EQ(replies[3].Body, "GET /4");
}

TEST_F(HttpServerTest, ABodyInPiecesReachesTheHandlerWhole)
{
    Echo();
    Start();
    TReply continued, reply;
    std::string body(100000, 'q');
    // A different last byte makes a lost or repeated end visible, which a body of equal letters
    // would hide.
    body[99999] = 'z';
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        // Sends just the head and then reads the interim reply, as a client does that wants a
        // go-ahead before a large body. The server has to send its 100 before any body byte
        // arrives.
        c.Send("POST /p HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 100000\r\n\r\n");
        continued = c.Read();
        // Makes four pieces, three of 30000 bytes and one of 10000, as substr stops at the end of
        // the string. The pause lets them arrive as separate events.
        for (std::size_t i = 0; i < body.size(); i += 30000) {
            c.Send(body.substr(i, 30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        reply = c.Read();
    }));
    EXPECT_EQ(continued.Status, 100);
    EXPECT_EQ(reply.Body, "POST /p " + body);
}

TEST_F(HttpServerTest, AClientGoneDuringTheBodyGetsNoReplyAndIsFreed)
{
    Echo();
    Start();
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        // Delivers 9 of the 50 bytes. The pause gives the server time to take them in before the
        // client goes away at the end of the lambda.
        c.Send("POST /p HTTP/1.1\r\nContent-Length: 50\r\n\r\nonly part");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }));
    // The server learns of the closed connection through the event loop, so the loop has to run a
    // little longer before the connection count can be checked.
    SpinFor(100);
    EXPECT_EQ(Server.ClientCount(), 0);
    EXPECT_EQ(Events, (std::vector<std::string>{"before POST", "post 404", "data 9"}));
}

TEST_F(HttpServerTest, IdleConnectionsDoNotKeepAnotherClientOut)
{
    Echo();
    Start();
    TReply reply;
    EXPECT_TRUE(RunClient([&] {
        // Holds all 200 connections open until the lambda ends. Half of them have sent nothing and
        // half an unfinished request line, so both kinds of waiting are covered while client 201
        // asks for its page.
        std::vector<std::unique_ptr<TClient>> idle;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(std::make_unique<TClient>(Port));
            if (i % 2)
                idle.back()->Send("GET /slow"); // half a request line, never finished
        }
        TClient c(Port);
        c.Send("GET /a.html HTTP/1.1\r\n\r\n");
        reply = c.Read();
    }));
    EXPECT_EQ(reply.Body, "GET /a.html");
}

TEST_F(HttpServerTest, AtTheConnectionLimitTheLongestIdleGivesWay)
{
    Echo();
    Server.Limits.MaxConnections = 3;
    Start();
    TReply reply;
    bool firstClosed = false, lastOpen = false;
    EXPECT_TRUE(RunClient([&] {
        std::vector<std::unique_ptr<TClient>> idle;
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<TClient>(Port));
            // The pauses give the connections clearly different ages, so it is certain that the
            // first one has been idle longest.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        TClient c(Port);
        c.Send("GET /a.html HTTP/1.1\r\n\r\n");
        reply = c.Read();
        firstClosed = idle[0]->ClosedWithin(2000);
        // Waits 200 ms for a close that must not come. One new client may cost one old connection,
        // and the youngest is not the one to go.
        lastOpen = !idle[2]->ClosedWithin(200);
    }));
    EXPECT_EQ(reply.Body, "GET /a.html");
    EXPECT_TRUE(firstClosed);
    EXPECT_TRUE(lastOpen);
}

// At the limit a trickling body gives way before a connection too new to have sent its head, which
// a flood of reconnecting uploaders would otherwise push out before it could ask for anything.
TEST_F(HttpServerTest, AtTheConnectionLimitANewConnectionOutlastsTricklingBodies)
{
    Echo();
    Server.Limits.MaxConnections = 3;
    Server.Limits.NewConnectionGraceMs = 20000; // "new" for the whole test, however slow the machine
    Start();
    TReply reply, newcomer;
    bool tricklerClosed = false, secondTricklerOpen = false;
    EXPECT_TRUE(RunClient([&] {
        std::vector<std::unique_ptr<TClient>> tricklers;
        // Two unfinished uploads and the quiet connection fill the three places, so the client c
        // below forces a choice among them.
        for (int i = 0; i < 2; ++i) {
            tricklers.push_back(std::make_unique<TClient>(Port));
            tricklers.back()->Send("POST /up HTTP/1.1\r\nContent-Length: 1000\r\n\r\nb");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        TClient quiet(Port); // connected, its head not yet sent
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Gives the second upload more recent progress than the first, so the first is the one
        // expected to give way.
        tricklers[1]->Send("b"); // still arriving
        TClient c(Port);
        c.Send("GET /a.html HTTP/1.1\r\n\r\n");
        reply = c.Read();
        tricklerClosed = tricklers[0]->ClosedWithin(2000);
        secondTricklerOpen = !tricklers[1]->ClosedWithin(100);
        // The late request proves that the quiet connection was kept in working order and not
        // merely left unclosed.
        quiet.Send("GET /b.html HTTP/1.1\r\n\r\n");
        newcomer = quiet.Read();
    }));
    EXPECT_EQ(reply.Body, "GET /a.html");
    EXPECT_TRUE(tricklerClosed);
    EXPECT_TRUE(secondTricklerOpen);
    EXPECT_EQ(newcomer.Body, "GET /b.html");
}

TEST_F(HttpServerTest, WhenEveryConnectionIsBusyANewOneGets503)
{
    // Atomic because the handler raises it in the event loop while the client code polls it from
    // its own thread.
    std::atomic<int> busy{0};
    Server.OnGetDocument = [&](THttpServer&, THttpConnection&, THttpGetFlag& flags) {
        flags = hgWillSendMySelf; // and never answers
        ++busy;
    };
    Server.Limits.MaxConnections = 2;
    Start();
    TReply reply;
    EXPECT_TRUE(RunClient([&] {
        TClient a(Port), b(Port);
        a.Send("GET /hang HTTP/1.1\r\n\r\n");
        b.Send("GET /hang HTTP/1.1\r\n\r\n");
        // Waits up to 1000 times 5 ms until both requests are in the handler. Before that the two
        // connections would still count as waiting for a request, and one of them could be dropped
        // in favour of the newcomer.
        for (int i = 0; i < 1000 && busy < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        TClient c(Port);
        // The third client sends nothing: the refusal comes on connecting, with a length of 0 and
        // a close.
        reply = c.Read();
    }));
    EXPECT_EQ(reply.Raw, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpServerTest, IdleAndSlowClientsAreTimedOut)
{
    Echo();
    Server.Limits.IdleTimeoutMs = 200;
    Server.Limits.HeadTimeoutMs = 300;
    Start();
    bool idleClosed = false, slowClosed = false;
    std::string slowReply;
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunClient([&] {
        TClient idle(Port), slow(Port);
        // Sends 25 characters with 20 ms between them, about 500 ms in total. No gap comes near
        // the idle limit of 200 ms, so it is the 300 ms for the whole head that runs out. The last
        // header is left unfinished, so the head never completes.
        std::thread trickle([&] {
            for (char ch : std::string("GET /a.html HTTP/1.1\r\nX: ")) {
                slow.Send(std::string(1, ch));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        idleClosed = idle.ClosedWithin(3000);
        // The thread uses slow, which lives in this lambda, so it must have ended before the reply
        // is read and the client is destroyed.
        trickle.join();
        slowReply = slow.ReadUntilClose(3000, &slowClosed);
    }));
    EXPECT_TRUE(idleClosed);
    EXPECT_TRUE(slowClosed);
    // A client that had begun a request is told 408 before the close. For the one that sent
    // nothing the test asks just for the close.
    EXPECT_EQ(slowReply.rfind("HTTP/1.1 408 ", 0), 0u) << slowReply;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(HttpServerTest, StartRaisesTheSocketsMessage)
{
    Start();
    THttpServer second;
    second.SetAddr("127.0.0.1");
    second.SetPort(std::to_string(Port));
    second.SetDocDir(Root.Path());
    // The port is already held by the fixture's server. FAIL catches the case where Start returns
    // as if all were well, and the message has to carry the system's reason so that a user can act
    // on it.
    try {
        second.Start();
        FAIL() << "a port in use was taken";
    } catch (const ESocketException& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.Listening());
    // Trailing letters, an empty text, a number above 65535 and a negative one: each has to be
    // refused as a port and not quietly cut down to something usable.
    for (std::string bad : {"80a", "", "70000", "-1"}) {
        second.SetPort(bad);
        EXPECT_THROW(second.Start(), ESocketException) << bad;
    }
    // Puts a valid port back, so the bad address alone can be the cause of the last exception. 256
    // is beyond the 255 an address part can hold.
    second.SetPort("0");
    second.SetAddr("256.1.1.1");
    EXPECT_THROW(second.Start(), ESocketException);
}

TEST_F(HttpServerTest, StopClosesEveryConnectionAndNoEventFollows)
{
    Echo();
    Start();
    bool closed = false;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        // The blank line is missing, so the head is incomplete and no event may have been raised
        // by the time the server stops.
        c.Send("GET /a.html HTTP/1.1\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Posts the call to the thread of qApp, where the server lives. Calling Stop() directly
        // here would run it in the client's thread while the event loop is using the same server.
        QTimer::singleShot(0, qApp, [&] { Server.Stop(); });
        closed = c.ClosedWithin(3000);
        // Completes the head after the stop. If any trace of the connection were left in the
        // server, this would raise the event that the check on Events looks for.
        c.Send("\r\n");
    }));
    SpinFor(50);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Events.empty());
    EXPECT_FALSE(Server.Listening());
    EXPECT_FALSE(TClient(Port).Connected());
    // With port 0 the restarted server may get another number, so the fixture's Start() is used to
    // refresh Port. The handlers are still in place, as the echoed answer shows.
    Start(); // and it starts again
    EXPECT_EQ(Exchange("GET /b.html HTTP/1.1\r\n\r\n").Body, "GET /b.html");
}

TEST_F(HttpServerTest, StopInsideAHandlerEndsTheRequestSafely)
{
    // Stops the server from inside its own call and leaves the flags as they were, so on return
    // they still ask for the document to be sent. The server must notice the stop before acting on
    // them.
    Server.OnGetDocument = [&](THttpServer& s, THttpConnection&, THttpGetFlag&) {
        Events.push_back("get");
        s.Stop();
    };
    Start();
    bool closed = false;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        c.Send("GET /a.html HTTP/1.1\r\n\r\nGET /b.html HTTP/1.1\r\n\r\n");
        closed = c.ClosedWithin(3000);
    }));
    EXPECT_TRUE(closed);
    // One event, although two requests arrived together: the second was already received but must
    // not be dispatched after the stop.
    EXPECT_EQ(Events, std::vector<std::string>{"get"});
}

TEST_F(HttpServerTest, AHandlerThatThrowsGets500AndTheServerGoesOn)
{
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        // Throws before the flag is touched, unlike the /p/throw case, which claims the reply
        // first. Both have to end in a 500.
        if (c.Path() == "/boom")
            throw std::runtime_error("boom");
        flags = hgWillSendMySelf;
        Reply(c, "fine");
    };
    Start();
    EXPECT_EQ(Exchange("GET /boom HTTP/1.1\r\n\r\n").Status, 500);
    EXPECT_EQ(Exchange("GET /ok HTTP/1.1\r\n\r\n").Body, "fine");
}

TEST_F(HttpServerTest, ARewrittenTargetIsParsedAgainBeforeDispatch)
{
    std::string rewrite;
    bool accepted = false;
    std::string seen;
    // SetURI reports whether it took the new target. It is called before the document event, so
    // the items that event sees must already belong to the new target.
    Server.OnBeforeProcessRequest = [&](THttpServer&, THttpConnection& c) { accepted = c.SetURI(rewrite); };
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        seen = c.URI() + "|" + c.Path() + "|" + c.Params() + "|" + c.Document();
        flags = hgWillSendMySelf;
        Reply(c, "");
    };
    Start();
    // An accepted target changes URI, path, query and document together. A refused one, such as a
    // full URL, an encoded zero byte or a line break, leaves the four as the client sent them, and
    // the request goes on with /a.html.
    struct {
        std::string Rewrite;
        bool Accepted;
        std::string Seen;
    } cases[] = {
        {"/b.html?q=1", true, "/b.html?q=1|/b.html|q=1|" + Server.DocDir() + "b.html"},
        {"/sub/", true, "/sub/|/sub/||" + Server.DocDir() + "sub/"},
        {"http://elsewhere/x", false, "/a.html?o=1|/a.html|o=1|" + Server.DocDir() + "a.html"},
        {"/x%00y", false, "/a.html?o=1|/a.html|o=1|" + Server.DocDir() + "a.html"},
        {"/x\r\nInjected: 1", false, "/a.html?o=1|/a.html|o=1|" + Server.DocDir() + "a.html"},
    };
    for (const auto& c : cases) {
        rewrite = c.Rewrite;
        EXPECT_EQ(Exchange("GET /a.html?o=1 HTTP/1.1\r\n\r\n").Status, 200);
        EXPECT_EQ(accepted, c.Accepted) << c.Rewrite;
        EXPECT_EQ(seen, c.Seen) << c.Rewrite;
    }
}

TEST_F(HttpServerTest, ALaterReplyKeepsThePipelineInOrder)
{
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        flags = hgWillSendMySelf;
        if (c.Path() == "/later") {
            // Keeps a reference to the connection beyond the handler, which works because the
            // client stays connected and waits for this reply. A program whose client may leave in
            // the meantime can't rely on the reference still being valid.
            QTimer::singleShot(100, qApp, [&c] { Reply(c, "later"); });
            return;
        }
        Reply(c, "now");
    };
    Start();
    std::string first, second;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        // Both requests arrive at once and the second could be answered immediately. It has to be
        // held back for the 100 ms, because a client matches pipelined replies to requests by
        // their order alone.
        c.Send("GET /later HTTP/1.1\r\n\r\nGET /now HTTP/1.1\r\n\r\n");
        first = c.Read().Body;
        second = c.Read().Body;
    }));
    EXPECT_EQ(first, "later");
    EXPECT_EQ(second, "now");
}

TEST_F(HttpServerTest, AHeadReplyNeverCarriesABody)
{
    Server.OnHeadDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        flags = hgWillSendMySelf;
        Reply(c, "a body that must not be sent");
    };
    Server.OnGetDocument = Server.OnHeadDocument;
    Start();
    TReply head, get;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        c.Send("HEAD /a.html HTTP/1.1\r\n\r\nGET /a.html HTTP/1.1\r\n\r\n");
        head = c.Read(true);
        get = c.Read();
    }));
    // The text has 28 characters, and the HEAD reply announces them without sending them. The GET
    // behind it on the same connection would start in the middle of that text if they had slipped
    // through.
    EXPECT_EQ(head.Header("Content-Length"), "28");
    EXPECT_EQ(get.Status, 200); // the framing held: the next reply starts where the head ended
    EXPECT_EQ(get.Body, "a body that must not be sent");
}

// A body sent from a file to a client that reads slowly: the file is changed while most of it is
// still on its way. The client gets the file's own bytes up to some point and then the end of the
// connection, never a reply that looks complete.
TEST_F(HttpServerTest, AFileBodyThatChangesOnTheWayEndsTheConnectionShort)
{
    // 16 << 20 is 16777216 bytes. The size must stay well above the socket buffers, or the whole
    // file would already be sent before it is changed.
    constexpr std::size_t kSize = 16 << 20; // far more than the sockets hold
    std::string bytes(kSize, '\0');
    // The letters repeat with a period of 23, which shares no factor with block sizes that are
    // powers of two. A block of 4096 bytes sent at the wrong place is shifted by two letters and
    // shows up in the comparison. Capital letters do not occur.
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    const std::string path = Root.Path() + "/big.bin";
    struct Case {
        const char* what;
        // Runs in the client code after the request has been sent and before the reply is read. An
        // ASSERT in it leaves just that lambda.
        std::function<void()> change;
        bool complete;
    };
    const Case cases[] = {
        {"left alone", [] {}, true},
        {"shrunk", [&] { ASSERT_EQ(truncate(path.c_str(), kSize / 2), 0); }, false},
        {"written near its end",
         [&] {
             const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             // Overwrites four bytes in place, so the file keeps its size and a check of the
             // length alone would not notice. The spot is 8 bytes before the end, far behind what
             // has been sent by then.
             ASSERT_EQ(pwrite(fd, "XXXX", 4, kSize - 8), 4);
             close(fd);
         },
         false},
    };
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        flags = hgWillSendMySelf;
        c.Reply().Start(200);
        c.Reply().SetLength(static_cast<std::int64_t>(kSize));
        c.SendFileStream(open(path.c_str(), O_RDONLY | O_CLOEXEC), static_cast<std::int64_t>(kSize));
    };
    Start();
    for (const Case& k : cases) {
        // Written anew for each case, because the previous one may have shortened or altered the
        // file.
        Root.Write("big.bin", bytes);
        std::string got;
        bool closed = false;
        EXPECT_TRUE(RunClient([&] {
            TClient c(Port, 4096);
            c.Send("GET /big.bin HTTP/1.1\r\nConnection: close\r\n\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the server waits on a full socket
            k.change();
            got = c.ReadUntilClose(20000, &closed);
        }));
        EXPECT_TRUE(closed) << k.what;
        const std::size_t headEnd = got.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos) << k.what;
        const std::string body = got.substr(headEnd + 4);
        if (k.complete) {
            // Compares with == inside EXPECT_TRUE, so a failure prints the size and not two texts
            // of 16 MB.
            EXPECT_TRUE(body == bytes) << k.what << ": " << body.size() << " bytes";
        } else {
            // The header promised kSize bytes, so a shorter body followed by the close tells the
            // client that the reply is incomplete. The line below adds that what did arrive
            // matches the original file.
            EXPECT_LT(body.size(), kSize) << k.what;
            EXPECT_TRUE(body == bytes.substr(0, body.size())) << k.what << ": changed bytes were sent";
        }
    }
}

TEST_F(HttpServerTest, RepliesWithoutABodyEndAfterTheirHeaderBlock)
{
    // The program's reply carries bytes and a length; the statuses that have no body drop both,
    // and the next reply on the kept-alive connection starts where the header block ended.
    Server.OnGetDocument = [&](THttpServer&, THttpConnection& c, THttpGetFlag& flags) {
        flags = hgWillSendMySelf;
        THttpReply& reply = c.Reply();
        // The status comes from the path: "/204" gives 204. The follow-up request "/200" runs
        // through the same handler, and there the nine bytes and their length are kept.
        reply.Start(std::atoi(c.Path().c_str() + 1), "HTTP/1.1", "X");
        reply.SetLength(9);
        reply.Add("X-Kept", "1");
        reply.Body() = "leftovers";
        c.SendStream();
    };
    Start();
    for (const char* status : {"204", "304", "100", "199"}) {
        TReply first, next;
        EXPECT_TRUE(RunClient([&] {
            TClient c(Port);
            // Both requests share one connection. If the nine bytes of the first reply were sent
            // after all, the client would read "leftovers" where it expects the next status line.
            c.Send(std::string("GET /") + status + " HTTP/1.1\r\n\r\nGET /200 HTTP/1.1\r\n\r\n");
            first = c.Read(true);
            next = c.Read();
        }));
        EXPECT_EQ(first.Status, std::atoi(status));
        EXPECT_EQ(first.Header("Content-Length"), "") << status;
        EXPECT_EQ(first.Header("X-Kept"), "1") << status;
        EXPECT_EQ(first.Header("Connection"), "") << status; // still kept alive
        EXPECT_EQ(next.Status, 200) << status;
        EXPECT_EQ(next.Body, "leftovers") << status;
    }
}

TEST_F(HttpServerTest, SlowBodiesNeitherLockOthersOutNorLastLongerThanTheirBytesEarn)
{
    // A full table of clients trickling their bodies, reconnecting whenever they are dropped, while
    // another client keeps asking for a page: it must keep getting it, and quickly.
    Echo();
    Server.Limits.BodyTimeoutMs = 1500;
    Server.Limits.BodySilentMs = 100;
    Start();
    const std::string head = "POST /upload HTTP/1.1\r\nContent-Length: 100000\r\n\r\n";
    const auto started = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    // Filled by the thread of the normal client and read after that thread has been joined, so it
    // needs no lock.
    std::vector<std::pair<int, long long>> served; // status, milliseconds
    std::string firstSlowReply;
    long long firstSlowClosedMs = -1;
    EXPECT_TRUE(RunClient(
        [&] {
            // Shared between the two client threads: attacking tells the normal client that the
            // table is full, and stop ends its loop.
            std::atomic<bool> stop{false}, attacking{false};
            std::thread normal([&] {
                while (!attacking)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                while (!stop) {
                    auto t0 = std::chrono::steady_clock::now();
                    TClient c(Port);
                    c.Send("GET /a.html HTTP/1.1\r\nConnection: close\r\n\r\n");
                    int status = c.Read().Status;
                    served.emplace_back(status, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - t0)
                                                    .count());
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            TClient first(Port); // watched: its reply and when it ends
            first.Send(head);
            std::vector<std::unique_ptr<TClient>> slow;
            // Starts at 1 because the watched client already holds one place; together they make
            // exactly MaxConnections.
            for (int i = 1; i < Server.Limits.MaxConnections; ++i) {
                slow.push_back(std::make_unique<TClient>(Port));
                slow.back()->Send(head);
            }
            // Once the table is full (not while the burst of connects still waits to be accepted).
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            attacking = true;
            while (elapsedMs() < 4500) {
                // -1 means that the watched client is still open. ReadUntilClose with 0 looks
                // without waiting, so whatever arrives is collected over the rounds; a close is
                // noticed with a delay of up to one 300 ms round.
                if (firstSlowClosedMs < 0) {
                    bool closed = false;
                    firstSlowReply += first.ReadUntilClose(0, &closed);
                    if (closed)
                        firstSlowClosedMs = elapsedMs();
                    else
                        first.Send("x");
                }
                // Sends one byte per round on each slow connection. A dropped client is replaced
                // and sends its head again at once, which keeps the table under pressure for the
                // whole 4500 ms.
                for (auto& c : slow) {
                    if (c->ClosedWithin(0)) {
                        c = std::make_unique<TClient>(Port); // dropped: come back at once
                        c->Send(head);
                    }
                    c->Send("x");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            // The normal client uses variables of this lambda and of the test, so it must be
            // stopped and joined before they go out of scope.
            stop = true;
            normal.join();
        },
        30000));
    // Guards against an empty success: with too few requests the loop below would prove little. At
    // a 100 ms pause there is time for far more than 10.
    ASSERT_GT(served.size(), 10u);
    for (auto [status, ms] : served) {
        EXPECT_EQ(status, 200) << "after " << ms << " ms";
        EXPECT_LT(ms, 1000) << "status " << status;
    }
    // The first slow client was either dropped for a newcomer or timed out with its total time.
    EXPECT_GE(firstSlowClosedMs, 0) << firstSlowReply;
    EXPECT_LT(firstSlowClosedMs, 3500) << firstSlowReply;
    // A client dropped to make room gets no reply, while one whose time ran out gets a 408. Which
    // of the two happens depends on timing, so both are accepted.
    EXPECT_TRUE(firstSlowReply.empty() || firstSlowReply.rfind("HTTP/1.1 408 ", 0) == 0) << firstSlowReply;
}

TEST_F(HttpServerTest, ABodyThatKeepsTheMinimumRateIsNotCutOff)
{
    Echo();
    // The last piece goes out after five pauses, at least 500 ms in, so the body takes longer than
    // the 300 ms allowed. It can succeed only if the arriving bytes extend the time.
    Server.Limits.BodyTimeoutMs = 300;
    Server.Limits.MinBodyRate = 1000;
    Start();
    TReply reply;
    EXPECT_TRUE(RunClient([&] {
        TClient c(Port);
        c.Send("POST /p HTTP/1.1\r\nContent-Length: 600\r\n\r\n");
        for (int i = 0; i < 6; ++i) { // 100 bytes every 100 ms: well above 1000 bytes a second
            c.Send(std::string(100, 'b'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        reply = c.Read();
    }));
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "POST /p " + std::string(600, 'b'));
}

TEST_F(HttpServerTest, SymbolicLinksAreFollowedOnlyWhileTheyStayInsideTheDocumentFolder)
{
    // A second folder beside the document folder, holding the text that must not appear in any
    // reply.
    TTempDir outside;
    outside.Write("hostname", "outside secret");
    std::filesystem::create_directory_symlink(outside.Path(), Root.Path() + "/etclink");
    std::filesystem::create_symlink(outside.Path() + "/hostname", Root.Path() + "/host.txt");
    // A relative target is resolved from the folder that holds the link, so this one leads to
    // Root/sub and stays inside. The two links above use full paths that lead out.
    std::filesystem::create_directory_symlink("sub", Root.Path() + "/sublink");
    Start();
    struct {
        std::string Target;
        bool Listing;
        int Status;
    } cases[] = {
        {"/etclink/hostname", false, 403}, {"/etclink/hostname", true, 403}, {"/etclink", true, 403},
        {"/etclink/", true, 403},          {"/host.txt", false, 403},        {"/sublink/x.txt", false, 200},
        {"/sublink", true, 200},
    };
    for (const auto& c : cases) {
        Server.Options = c.Listing ? THttpOptions(hoAllowDirList) : THttpOptions(0);
        TReply r = Exchange("GET " + c.Target + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(r.Status, c.Status) << c.Target;
        // Checked apart from the status, so a refusal whose page contained the file's text would
        // fail as well.
        EXPECT_EQ(r.Body.find("outside secret"), std::string::npos) << c.Target;
    }
    Server.Options = hoAllowDirList;
    TReply listing = Exchange("GET / HTTP/1.1\r\n\r\n");
    // The listing follows the same rule as the requests: the inner link appears as a folder with a
    // slash, while the names of the two that lead out are left out altogether.
    EXPECT_NE(listing.Body.find("sublink/"), std::string::npos);
    EXPECT_EQ(listing.Body.find("etclink"), std::string::npos);
    EXPECT_EQ(listing.Body.find("host.txt"), std::string::npos);
}

TEST_F(HttpServerTest, AFileThatReadsShorterThanItsSizeIsNoReply200)
{
    // Attribute files of the kernel's sysfs report a size of a page and read much shorter.
    const std::string folder = "/sys/devices/virtual/net/lo/";
    struct stat st {};
    // The test means something only where the reported size is larger than what a read returns. On
    // systems without such a file it is skipped and not failed.
    if (stat((folder + "address").c_str(), &st) != 0 || st.st_size <= 18)
        GTEST_SKIP() << "no sysfs attribute file to read";
    Server.SetDocDir(folder);
    Start();
    // The size can't be trusted as Content-Length here: a 200 would promise bytes that never come
    // and leave the client waiting. The short read has to be noticed before the header block goes
    // out.
    EXPECT_EQ(Exchange("GET /address HTTP/1.1\r\n\r\n").Status, 500);
}

} // namespace
