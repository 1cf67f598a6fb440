// One request's road end to end: the window's server on 127.0.0.1, the real PHP engine, and a plain
// blocking client on its own thread while this thread turns the event loop.
#include <gtest/gtest.h>

#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/ics/tests/TestClient.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestSupport.h"
#include "velmora/server/Mainform.h"

// Gives freed memory back to the system under AddressSanitizer; absent in other builds.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using icstest::RunClient;
using icstest::TClient;
using icstest::TReply;

using nvtest::FreePort;
using nvtest::ReadFile;

// The marker that no reply may ever carry: it sits only in files outside the root and in script
// sources.
constexpr const char* Secret = "SECRET-4711";

// What a test varies from one Start to the next. The default document names are tried in the order
// of the list, so index.php wins where both files exist.
struct Settings {
    bool listing = false;
    const char* defaultDocs = "index.php;index.html";
};

// Gives each test its own folder tree: Root is what the server serves, Config holds the
// request-modification script and its log, and whatever else lies in Base is outside the root. The
// server runs on the test's own thread, so a test must do its socket work inside RunClient; a
// blocking read here would wait for a server that gets no turn.
class RequestRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcl::Application->Initialize(); // the first call creates the application; later ones do nothing
        vcl::Application->SetTitle("Velmora Web Server by Tamsel");
        Base = Temp.Path();
        Root = Base + "/www";
        Config = Base + "/config";
        fs::create_directories(Root);
        // The program's folder is found through XDG_CONFIG_HOME, which has to point into the
        // temporary tree before Start creates the form; otherwise a test would meet the script and
        // log of the user running it.
        fs::create_directories(Config + "/Velmora");
        ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
        FOldDir = fs::current_path();
        fs::current_path(Base);
        // Message boxes are recorded and answered with OK at once, so no test waits for a user.
        // The lambda holds this fixture's address, which is why TearDown has to put the former
        // sink back.
        FOldSink = vcl::SetMessageBoxSink([this](const vcl::TMessageBoxRequest& r) {
            Boxes.push_back(r);
            return vcl::IDOK;
        });
    }

    void TearDown() override
    {
        // The server stops first, while the sink that records its boxes is still in place.
        Stop();
        vcl::SetMessageBoxSink(FOldSink);
        // The working folder is process-wide, so the next test would inherit it. It is left here
        // because Temp, a member, is destroyed only after TearDown.
        fs::current_path(FOldDir);
    }

    // Writes a file below Root, making its folders as needed. The name must not begin with a
    // slash: joining an absolute path to Root would replace Root. The temporary stream closes at
    // the end of its statement, so the file is complete when this returns.
    void Put(const std::string& relative, const std::string& bytes) const
    {
        const fs::path p = fs::path(Root) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The same for files beside the root, which no request may reach.
    void PutOutside(const std::string& relative, const std::string& bytes) const
    {
        const fs::path p = fs::path(Base) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string ModScript() const { return Config + "/Velmora/Velmora_ReqMod.php"; }
    std::string ModLog() const { return Config + "/Velmora/Velmora_ReqMod_Log.txt"; }

    // Starts the window's server on a free port; a port taken in between is tried again.
    void Start(Settings s = {})
    {
        // Stopping first lets a test call Start again in a loop, each time with a new form and new
        // settings on the same folder tree.
        Stop();
        Form = std::make_unique<TfrmMain>(nullptr);
        Form->edBindAddr->SetText("127.0.0.1");
        Form->edRoot->SetText(ServedRoot.empty() ? Root : ServedRoot);
        Form->edDefaultFileName->SetText(s.defaultDocs);
        // One second of script time, so that an endless script ends within a test.
        Form->edPhpMaxTime->SetText("1");
        Form->cbAllowDirList->SetChecked(s.listing);
        Form->cbAllowDirListClick(nullptr);
        // An exception from StartServer only leads to another try with a new port. Running()
        // decides, and after the fifth failure the assertion below reports it.
        for (int attempt = 0; attempt < 5 && !Form->Running(); ++attempt) {
            Port = FreePort();
            Form->edPort->SetText(std::to_string(Port));
            try {
                Form->StartServer();
            } catch (const std::exception&) {
            }
        }
        // A fatal assertion in a helper leaves only the helper: the calling test goes on after a
        // failed Start.
        ASSERT_TRUE(Form->Running());
    }
    // Does nothing when there is no form, so Start, TearDown and a test can call it in whatever
    // state they are in.
    void Stop()
    {
        if (Form && Form->Running())
            Form->StopServer();
        Form.reset();
    }

    // Sends raw bytes on a fresh connection and reads the replies, one per entry of heads (true
    // for a HEAD request, whose reply has no body).
    std::vector<TReply> Exchange(const std::string& bytes, std::vector<bool> heads = {false})
    {
        // Filled on the client's thread and read here after RunClient has returned.
        std::vector<TReply> replies;
        EXPECT_TRUE(RunClient([&] {
            TClient c(Port);
            c.Send(bytes);
            // The replies come off one connection one after another. A HEAD reply announces a
            // length but sends no bytes, so without the flag the client would take the next reply
            // for its body.
            for (bool head : heads)
                replies.push_back(c.Read(head));
        }));
        return replies;
    }
    // at() throws if no reply was stored, so the test fails there instead of reading from an empty
    // vector.
    TReply Send(const std::string& bytes, bool head = false) { return Exchange(bytes, {head}).at(0); }
    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(Port) + "\r\n"; }
    // Asks the server to close afterwards, so each call stands alone on a connection of its own.
    // Lines passed in extra must end in CR LF.
    TReply Get(const std::string& target, const std::string& extra = "")
    {
        return Send("GET " + target + " HTTP/1.1\r\n" + Host() + extra + "Connection: close\r\n\r\n");
    }
    // Declares the body as a form and computes its length, so extra must not bring a Content-Type
    // or Content-Length of its own.
    TReply Post(const std::string& target, const std::string& body, const std::string& extra = "")
    {
        return Send("POST " + target + " HTTP/1.1\r\n" + Host() + extra +
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    // Declared first and therefore destroyed last, after the form and the recorded boxes.
    nvtest::TTempDir Temp{"velmora-road"};
    std::string Base, Root, Config;
    std::string ServedRoot; // the root folder the server is given, when not Root itself
    int Port = 0;
    std::unique_ptr<TfrmMain> Form;
    // The boxes shown so far, oldest first. Tests that count boxes clear this before the request
    // in question.
    std::vector<vcl::TMessageBoxRequest> Boxes;

private:
    fs::path FOldDir;
    vcl::TMessageBoxSink FOldSink;
};

// The script that prints its server variables, one "name=value" line each, in $_SERVER's order,
// without the scratchpad and the engine's own timing entries.
const char* const PrintServer =
    "<?php foreach ($_SERVER as $k => $v) if (is_string($v) && strncmp($k, '_VELMORA_', 9) && "
    "strncmp($k, 'REQUEST_TIME', 12)) echo $k, '=', $v, \"\\n\";";

// Reads back what PrintServer printed, keeping the order so that a test can compare it.
std::vector<std::pair<std::string, std::string>> Variables(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) {
        // Only the first '=' separates, so "QUERY_STRING=a=1&b=%20" gives the value "a=1&b=%20". A
        // line without one becomes a name with an empty value.
        const auto eq = line.find('=');
        out.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    return out;
}

// Splits at '|' and keeps empty fields in the middle: "POST||-" gives three. An empty last field
// is lost, as getline finds nothing after the final separator, so a script should print something
// non-empty last.
std::vector<std::string> Fields(const std::string& body)
{
    std::vector<std::string> out;
    std::istringstream in(body);
    for (std::string f; std::getline(in, f, '|');)
        out.push_back(f);
    return out;
}

// Returns the first variable of that name. The word for a missing one differs from an empty value,
// because tests tell a variable that is not set from one that is set to nothing.
std::string Value(const std::string& body, const std::string& name)
{
    for (const auto& [k, v] : Variables(body))
        if (k == name)
            return v;
    return "<absent>";
}

TEST_F(RequestRoad, MappingDefaultDocumentsAndFolders)
{
    Put("index.php", "<?php echo 'php:index';");
    Put("index.html", "html:index");
    Put("sub/index.php", "<?php echo 'php:sub';");
    Put("sub/page.html", "sub:page");
    Put("only/index.html", "html:only");
    Put("empty/note.txt", "note");
    Put("a..b/x.html", "dots folder");
    Put("x..y.html", "dots name");
    Put("X.PHP", "<?php echo 'upper';");
    Put("a.html", "plain a");
    // The rows fix some fine distinctions. A folder name with two dots in it is refused even
    // though the folder exists, while a file name may contain them. Repeated slashes and a
    // trailing %20 are forgiven. The 404 page quotes the target as it was sent: a raw '<' comes
    // back as &lt;, and %3C stays %3C.
    struct Row {
        const char* target;
        int listing; // -1: either setting
        int status;
        const char* body; // contained in the body
    } rows[] = {
        {"/", -1, 200, "php:index"},
        {"/only/", -1, 200, "html:only"},
        {"/sub/", -1, 200, "php:sub"},
        // Without its slash a folder is the server's, whatever default documents it holds.
        {"/sub", 0, 404, ""},
        {"/sub", 1, 200, "page.html"},
        {"/empty/", 0, 404, ""},
        {"/empty/", 1, 200, "note.txt"},
        {"/a..b/x.html", -1, 404, "The requested URL /a..b/x.html was not found on this server."},
        {"/x..y.html", -1, 200, "dots name"},
        {"/X.PHP", -1, 200, "upper"},
        {"//sub///page.html", -1, 200, "sub:page"},
        {"/a.html%20", -1, 200, "plain a"},
        {"/missing<b>.html", -1, 404, "The requested URL /missing&lt;b&gt;.html was not found"},
        {"/missing%3Cb%3E.html", -1, 404, "The requested URL /missing%3Cb%3E.html was not found"},
    };
    // Rows with -1 run in both rounds; the others run only in the round whose setting they name.
    for (int listing : {0, 1}) {
        Start({listing == 1});
        for (const Row& r : rows) {
            if (r.listing >= 0 && r.listing != listing)
                continue;
            SCOPED_TRACE(std::string(r.target) + (listing ? " listing on" : " listing off"));
            const TReply reply = Get(r.target);
            EXPECT_EQ(reply.Status, r.status);
            // An empty expected text is found in every reply, so those rows check the status
            // alone.
            EXPECT_NE(reply.Body.find(r.body), std::string::npos) << reply.Body;
        }
    }
    // Only index.html present: served as a static file.
    fs::remove(Root + "/index.php");
    // The server still runs from the last round, with listing on. The removed index.php is noticed
    // without a restart, and the next default document still comes before a listing.
    const TReply reply = Get("/");
    EXPECT_EQ(reply.Body, "html:index");
    EXPECT_EQ(reply.Header("Content-Type"), "text/html");
}

// Files, folders and things that are neither map the same whether a request is decided by one open
// of its file or, where a link is on the way, by the walk along its names.
TEST_F(RequestRoad, DocumentsMapAlikeThroughLinksAndWithout)
{
    Put("a.html", "plain a");
    Put("sub/x.html", "sub x");
    Put("index.html", "root index");
    // A named pipe is neither file nor folder. A plain blocking open of one for reading waits for
    // a writer, so the 404 expected below also shows that the server does not get stuck on it.
    ASSERT_EQ(::mkfifo((Root + "/pipe").c_str(), 0600), 0);
    // The link's text is relative and is resolved from the folder that holds the link, so it leads
    // to Root/sub.
    fs::create_directory_symlink("sub", Root + "/inlink");
    // A second way to the same root. Served through it, even a request for a plain file has a link
    // on its way.
    fs::create_directory_symlink(Root, Base + "/rootlink");
    const struct {
        const char* target;
        int status;
        const char* body;
    } rows[] = {
        {"/a.html", 200, "plain a"}, {"/sub/x.html", 200, "sub x"}, {"/inlink/x.html", 200, "sub x"},
        {"/sub", 200, "x.html"},     {"/inlink", 200, "x.html"},    {"/", 200, "root index"},
        {"/pipe", 404, "/pipe"},     {"/missing", 404, "/missing"}, {"/a.html/x", 404, "/a.html/x"},
        {"/sub/", 200, "x.html"},
    };
    // The same table must hold for both roots. It includes a path that goes on below a plain file,
    // /a.html/x, which has to end as an ordinary 404.
    for (const std::string& root : {Root, Base + "/rootlink"}) {
        ServedRoot = root;
        Start({true});
        for (const auto& r : rows) {
            SCOPED_TRACE(root + r.target);
            const TReply reply = Get(r.target);
            EXPECT_EQ(reply.Status, r.status);
            EXPECT_NE(reply.Body.find(r.body), std::string::npos) << reply.Body;
        }
    }
}

TEST_F(RequestRoad, DefaultDocumentListsWithBlanksAndQuotes)
{
    Put("my page.html", "quoted");
    Put("page.html", "second name");
    Put("b.php", "<?php echo 'b';");
    // Unquoted, the second list means the names "my" and "page.html"; the first does not exist, so
    // the second is served. In the third list the empty name between the semicolons is passed
    // over, as is the missing a.php.
    const std::pair<const char*, const char*> rows[] = {
        {"\"my page.html\"", "quoted"},
        {"my page.html", "second name"}, // unquoted, a blank separates two names
        {"a.php;;b.php", "b"},
    };
    for (const auto& [list, body] : rows) {
        Start({false, list});
        EXPECT_EQ(Get("/").Body, body) << list;
    }
}

TEST_F(RequestRoad, ContainmentAttemptsNeverLeaveTheRoot)
{
    PutOutside("secret.txt", Secret);
    PutOutside("www2/s.html", Secret);
    PutOutside("outside/index.html", Secret);
    Put("a.html", "inside");
    Put("sub/x.html", "inside");
    // The marker also sits in a script's source, so a reply that shows the source instead of the
    // output is caught by the same search.
    Put("code.php", std::string("<?php /* ") + Secret + " */ echo 'ran';");
    // Symbolic links are followed only while they stay inside the root.
    fs::create_directory_symlink(Base, Root + "/etclink");
    // Resolved from Root, this leads to the secret.txt in Base.
    fs::create_symlink("../secret.txt", Root + "/secret-link.txt");
    fs::create_directory_symlink("sub", Root + "/inlink");
    // The attempts come in groups: links that lead outside, dot segments plain and encoded,
    // backslashes, names in the wrong case, encoded NULs, and script names with something appended
    // that might make them pass for another type of file.
    const char* const targets[] = {
        "/etclink/secret.txt",
        "/etclink/www2/s.html",
        "/etclink/outside/",
        "/etclink/",
        "/etclink",
        "/secret-link.txt",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/.%2e/secret.txt",
        "/..%2fsecret.txt",
        "/..%2Fsecret.txt",
        "/sub/..%2f..%2fsecret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/%2e%2e/www2/s.html",
        "/../www2/s.html",
        "/%2e%2e/outside/",
        "/%2e%2e/outside",
        "/%2e%2e/",
        "/..\\secret.txt",
        "/%5c..%5csecret.txt",
        "/sub\\..\\..\\secret.txt",
        "/A.HTML",
        "/Sub/x.html",
        "/a.html%00",
        "/a.html%00.txt",
        "/code.php%00.html",
        "/code.php/",
        "/code.php.",
        "/CODE.php",
        "/code.PHP%20/",
    };
    // Both settings are tried because a folder target outside the root could otherwise answer with
    // a list of names instead of a file.
    for (bool listing : {false, true}) {
        Start({listing});
        for (const char* target : targets) {
            SCOPED_TRACE(std::string(target) + (listing ? " listing on" : " listing off"));
            const TReply reply = Get(target);
            // Either refusal will do; which of the two a malformed target gets is left open here.
            EXPECT_TRUE(reply.Status == 404 || reply.Status == 400) << reply.Status;
            EXPECT_EQ(reply.Body.find(Secret), std::string::npos);
            // Looks for script source in general, beside the marker.
            EXPECT_EQ(reply.Body.find("<?php"), std::string::npos);
        }
        // POST goes the same way.
        EXPECT_EQ(Post("/%2e%2e/secret.txt", "a=1").Status, 404);
        // The script itself is run, never shown.
        EXPECT_EQ(Get("/code.php").Body, "ran");
        // The encoded dot is decoded before the type is decided, so this runs as a script and is
        // not sent as a file.
        EXPECT_EQ(Get("/code%2ephp").Body, "ran");
        // A link that stays inside is followed; the listing shows what it serves, and no more.
        EXPECT_EQ(Get("/inlink/x.html").Body, "inside");
        // Root holds no default document in this test, so this is the folder's listing when
        // listing is on.
        const TReply index = Get("/");
        EXPECT_EQ(index.Body.find("etclink"), std::string::npos);
        EXPECT_EQ(index.Body.find("secret-link"), std::string::npos);
        // With listing off there is no list to look into. A link to a folder inside the root
        // appears like a folder, with a slash.
        if (listing) {
            EXPECT_NE(index.Body.find("inlink/"), std::string::npos);
        }
    }
}

TEST_F(RequestRoad, StaticReplies)
{
    // Random bytes show a block that is missing, repeated or out of place, which a uniform body
    // would hide. The odd 17 bytes make the last block a partial one, and the fixed seed makes
    // each run the same.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 gen(7);
    for (char& c : large)
        c = static_cast<char>(gen());
    Put("page.HTML", "<p>x</p>");
    Put("data.json", "{}");
    Put("clip.mpg", "m");
    Put("README", "read me");
    Put("empty.txt", "");
    Put("large.bin", large);
    // The table fixes the type lookup: the case of the extension does not matter, and a name
    // without a known extension is sent as application/octet-stream.
    struct Row {
        const char* file;
        const char* type;
        std::size_t length;
    } rows[] = {
        {"page.HTML", "text/html", 8},  {"data.json", "application/json", 2},
        {"clip.mpg", "audio/mpeg", 1},  {"README", "application/octet-stream", 7},
        {"empty.txt", "text/plain", 0}, {"large.bin", "application/octet-stream", large.size()},
    };
    // A fixed modification time, so that Last-Modified can be compared exactly.
    const timespec times[2] = {{1704114309, 0}, {1704114309, 0}};
    // This has to come after the files are written, since writing sets the time anew.
    for (const Row& r : rows)
        ASSERT_EQ(::utimensat(AT_FDCWD, (Root + "/" + r.file).c_str(), times, 0), 0);
    Start();
    const std::regex date("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        // HTTP/1.0 still gets an HTTP/1.1 status line; a Range is ignored.
        const std::string head = std::string("GET /") + r.file + " HTTP/1.0\r\nRange: bytes=0-0\r\n\r\n";
        // The raw bytes are fetched as well as the parsed reply, to see the status line exactly.
        // Reading until the close works because the server closes after a plain HTTP/1.0 request.
        std::string raw;
        ASSERT_TRUE(RunClient([&] {
            TClient c(Port);
            c.Send(head);
            raw = c.ReadUntilClose(5000);
        }));
        ASSERT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw.substr(0, 40);
        TReply reply = Send(head);
        // Exactly these eight lines in this order, so an added, missing or moved header fails the
        // test. This assertion also guards the indexing below.
        ASSERT_EQ(reply.Lines.size(), 8u);
        EXPECT_TRUE(reply.Lines[0].starts_with("Date: "));
        EXPECT_TRUE(std::regex_match(reply.Lines[0].substr(6), date)) << reply.Lines[0];
        EXPECT_EQ(reply.Lines[1], "Server: Velmora/1.15.0");
        EXPECT_EQ(reply.Lines[2], "Last-Modified: Mon, 01 Jan 2024 13:05:09 GMT");
        EXPECT_EQ(reply.Lines[3], "Accept-Ranges: bytes");
        EXPECT_EQ(reply.Lines[4], std::string("Content-Type: ") + r.type);
        EXPECT_EQ(reply.Lines[5], "Content-Length: " + std::to_string(r.length));
        EXPECT_EQ(reply.Lines[6], "Cache-Control: no-cache");
        EXPECT_EQ(reply.Lines[7], "Connection: close");
        // An empty file is a case of its own here: length 0 and no body.
        EXPECT_EQ(reply.Body, r.file == std::string("large.bin") ? large : ReadFile(Root + "/" + r.file));
    }
    // HEAD: the same header block without a body; the connection stays in step for the next request.
    const auto replies = Exchange(
        "HEAD /large.bin HTTP/1.1\r\n" + Host() + "\r\nGET /page.HTML HTTP/1.1\r\n" + Host() + "\r\n", {true, false});
    // The two requests went out together. Had the HEAD reply carried the file's bytes, the client
    // would have read them as the beginning of the second reply.
    EXPECT_EQ(replies[0].Status, 200);
    EXPECT_EQ(replies[0].Header("Content-Length"), std::to_string(large.size()));
    EXPECT_EQ(replies[1].Body, "<p>x</p>");
    // A body sent from its file keeps the connection in step as well.
    const auto kept = Exchange(
        "GET /large.bin HTTP/1.1\r\n" + Host() + "\r\nGET /page.HTML HTTP/1.1\r\n" + Host() + "\r\n", {false, false});
    // Compared inside EXPECT_TRUE so that a failure does not print three megabytes.
    EXPECT_TRUE(kept[0].Body == large);
    EXPECT_EQ(kept[1].Body, "<p>x</p>");
}

// The whole header block of a static reply, byte for byte: the browser is told to ask again
// every time, and the request-modification script's lines and the server's Connection line follow.
TEST_F(RequestRoad, StaticHeaderBlockBytes)
{
    Put("style.css", "p{}");
    const timespec times[2] = {{1704114309, 0}, {1704114309, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Root + "/style.css").c_str(), times, 0), 0);
    // The plain case has to come first: the script written for the second one stays on disk, and
    // the server would run it for later requests too.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"<?php $ExtraReplyHeaders = \"X-Mod: 1\\r\\n\"; $DebugLog = '0';", "X-Mod: 1\r\n"},
    };
    for (const auto& [script, extra] : cases) {
        SCOPED_TRACE(*script ? "with extra headers" : "plain");
        if (*script)
            std::ofstream(ModScript()) << script;
        Start();
        std::string raw;
        ASSERT_TRUE(RunClient([&] {
            TClient c(Port);
            c.Send("GET /style.css HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n");
            raw = c.ReadUntilClose(5000);
        }));
        // The four added characters are the blank line, which belongs to the header block; the
        // body begins right after it.
        const std::string block = raw.substr(0, raw.find("\r\n\r\n") + 4);
        // A date such as "Mon, 01 Jan 2024 13:05:09 GMT" has 29 characters. The clock cannot be
        // predicted, so the date is taken from the reply for the comparison, and its form is
        // checked separately afterwards.
        const std::string date = block.substr(block.find("Date: ") + 6, 29);
        EXPECT_EQ(block, "HTTP/1.1 200 OK\r\nDate: " + date +
                             "\r\nServer: Velmora/1.15.0\r\n"
                             "Last-Modified: Mon, 01 Jan 2024 13:05:09 GMT\r\n"
                             "Accept-Ranges: bytes\r\n"
                             "Content-Type: text/css\r\n"
                             "Content-Length: 3\r\n"
                             "Cache-Control: no-cache\r\n" +
                             extra + "Connection: close\r\n\r\n");
        EXPECT_TRUE(
            std::regex_match(date, std::regex("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT")))
            << date;
        EXPECT_EQ(raw.substr(block.size()), "p{}");
    }
}

// Velmora's own replies, byte for byte: its 404, 500 and 503 pages, and a script's reply with the
// script's status and headers, the request-modification script's lines and the server's framing.
TEST_F(RequestRoad, EveryReplyKindKeepsItsBytes)
{
    // X-Powered-By names the engine's version, which would make the expected bytes depend on the
    // installed PHP. The script's own Connection header must not reach the reply, because the
    // server decides about the connection.
    Put("page.php", "<?php header_remove('X-Powered-By'); header('X-A: 1'); header('Connection: close'); echo 'hi';");
    Put("line.php", "<?php header_remove('X-Powered-By'); header('HTTP/1.0 410 Long Gone'); echo 'gone';");
    Put("none.php", "<?php header_remove('X-Powered-By'); http_response_code(204); echo 'dropped';");
    Put("code.php", "<?php header_remove('X-Powered-By'); http_response_code(299); echo 'x';");
    // The comma operator creates the file before truncate stretches it to 100 MiB plus one byte.
    // The added part is a hole and takes up no real disk space on common Linux file systems.
    ASSERT_EQ(::truncate((Put("big.txt", ""), Root + "/big.txt").c_str(), 104857601), 0);
    // Adds its lines only for targets that contain "mod", so one script serves both kinds of row.
    // Its last line has no CR LF, and the reply must still end that line properly.
    std::ofstream(ModScript()) << "<?php if (strpos($RequestURI, 'mod') !== false) $ExtraReplyHeaders = "
                                  "\"X-Mod: 1\\r\\nX-Two: 2\"; $DebugLog = '0';";
    Start();
    // Host() contains the port, so this can only be built once Start has chosen one.
    const std::string h = " HTTP/1.1\r\n" + Host() + "\r\n";
    // The connection argument is either empty or a whole header line with its CR LF; the blank
    // line is added after it.
    const auto page = [](const std::string& line, const std::string& connection, const std::string& body) {
        return line + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
               connection + "\r\n" + body;
    };
    const std::string html = "Content-type: text/html; charset=UTF-8\r\n";
    // Points worth noticing: the server's own pages answer HTTP/1.0 with an HTTP/1.0 status line,
    // a status line set by a script keeps its reason, a 204 loses both its output and its
    // Content-Length, and the unregistered code 299 gets the reason "Success".
    const struct {
        std::string Request, Expected;
    } cases[] = {
        {"GET /a%3Cb%3E.html" + h,
         page("HTTP/1.1 404 Not Found", "",
              "<html><title>404 Not Found</title><body><h1>404 Not Found</h1>The requested URL /a%3Cb%3E.html was "
              "not found on this server.<p></body></html>")},
        {"GET /<b>.html HTTP/1.0\r\n\r\n",
         page("HTTP/1.0 404 Not Found", "Connection: close\r\n",
              "<html><title>404 Not Found</title><body><h1>404 Not Found</h1>The requested URL /&lt;b&gt;.html was "
              "not found on this server.<p></body></html>")},
        {"GET /big.txt" + h, page("HTTP/1.1 500 Server Error", "",
                                  "<html><title>500 Server Error</title><body><h1>500 Server Error</h1>Exception "
                                  "thrown when processing request:\r\n<br />Unable to read file (oversized file) " +
                                      Root + "/big.txt<p></body></html>")},
        {"GET /page.php" + h, "HTTP/1.1 200 OK\r\nX-A: 1\r\n" + html + "Content-Length: 2\r\n\r\nhi"},
        {"HEAD /page.php" + h, "HTTP/1.1 200 OK\r\nX-A: 1\r\n" + html + "Content-Length: 2\r\n\r\n"},
        {"GET /page.php?mod" + h,
         "HTTP/1.1 200 OK\r\nX-A: 1\r\n" + html + "Content-Length: 2\r\nX-Mod: 1\r\nX-Two: 2\r\n\r\nhi"},
        {"GET /line.php HTTP/1.0\r\n\r\n",
         "HTTP/1.0 410 Long Gone\r\n" + html + "Content-Length: 4\r\nConnection: close\r\n\r\ngone"},
        {"GET /none.php" + h, "HTTP/1.1 204 No Content\r\n" + html + "\r\n"},
        {"GET /code.php" + h, "HTTP/1.1 299 Success\r\n" + html + "Content-Length: 1\r\n\r\nx"},
    };
    for (const auto& c : cases) {
        // The 204 is read like a HEAD reply, as it has no body either; otherwise the client would
        // wait for one.
        const bool head = c.Request.rfind("HEAD", 0) == 0 || c.Request.find("none.php") != std::string::npos;
        EXPECT_EQ(Send(c.Request, head).Raw, c.Expected) << c.Request;
    }
    // This cannot be undone within the test, so it comes after all the rows that need a running
    // engine.
    Form->phpEngine.PrepareForShutdown();
    EXPECT_EQ(Send("GET /page.php" + h).Raw,
              page("HTTP/1.1 503 Service Unavailable", "",
                   "<html><title>503 Service Unavailable</title><body><h1>503 Service Unavailable</h1>The server "
                   "is stopping.<p></body></html>"));
}

// Every refused reply leaves one line in the log, with the local time in front, and so does each
// line PHP itself logs.
TEST_F(RequestRoad, RefusedRepliesAndPhpsOwnLinesAreLoggedWithTheTime)
{
    // One byte more than 100 MiB, as a file mostly made of a hole, which the server refuses to
    // read.
    ASSERT_EQ(::truncate((Put("big.txt", ""), Root + "/big.txt").c_str(), 104857601), 0);
    Put("warn.php", "<?php error_log('noted by the script'); echo 'ok';");
    Start();
    // The limits are lowered on the running server, so that a client that stalls is refused after
    // 300 ms and not after the usual time.
    Form->httpServer.Limits.HeadTimeoutMs = 300;
    Form->httpServer.Limits.BodyTimeoutMs = 300;
    // 1073741824 bytes a second. No client that pauses can keep this up, so the POST that stops
    // after 3 of its 10 bytes is bound to be refused.
    Form->httpServer.Limits.MinBodyRate = 1 << 30;
    // The log goes to standard error. Capturing begins only now, so what was written during the
    // start does not count.
    testing::internal::CaptureStderr();
    // Each row has to produce exactly one line. The rows run one after another, each waiting for
    // its reply, so line i belongs to row i.
    const struct {
        std::string request;
        int status;
        std::string logged; // the end of the line after the time
    } cases[] = {
        {"GET /a.html HTTP/1.1\r\nX-Slow: ", 408,
         ": no whole request head within 300 ms; answered with 408 Request Timeout"},
        {"POST /warn.php HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 408,
         ": the body of POST /warn.php (10 bytes) came slower than 1073741824 bytes a second; answered with 408 "
         "Request Timeout"},
        {"POST /warn.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411,
         ": a body framed by a transfer coding, not by a length; answered with 411 Length Required"},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414,
         ": a request line longer than 8192 bytes; answered with 414 URI Too Long"},
        {"GET /big.txt HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n", 500,
         "/big.txt: Unable to read file (oversized file) " + Root + "/big.txt; answered with 500"},
        {"GET /warn.php HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n", 200, " noted by the script"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.request).Status, c.status) << c.logged;
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // A successful request adds no line of its own: the last row's single line is the one its
    // script logs. The assertion also keeps the indexing below within the table.
    ASSERT_EQ(lines.size(), std::size(cases)) << log;
    // After the time comes the client's address where the request was refused before its target
    // was served, the target for the 500, and for the script's line either a PHP prefix or the
    // message itself.
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (127\.0\.0\.1:\d+|/big\.txt|PHP|noted).*)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], stamp)) << lines[i];
        EXPECT_TRUE(lines[i].ends_with(cases[i].logged)) << lines[i];
    }
}

// A request line in absolute form is served from its path, with the host in it as the request's
// host; a later HTTP/1 minor version is answered as 1.1; another major version gets 505.
TEST_F(RequestRoad, AbsoluteFormTargetsAndHttpVersions)
{
    Put("vars.php", PrintServer);
    Put("a.html", "static a");
    Start();
    const std::string self = "127.0.0.1:" + std::to_string(Port);
    // The Host header contradicts the target on purpose: the host in an absolute target has to
    // win, in both SERVER_NAME and HTTP_HOST.
    const TReply absolute = Send("GET http://" + self +
                                 "/vars.php?x=1 HTTP/1.1\r\nHost: other:1\r\n"
                                 "Connection: close\r\n\r\n");
    EXPECT_EQ(absolute.Status, 200);
    EXPECT_EQ(Value(absolute.Body, "REQUEST_URI"), "/vars.php?x=1");
    EXPECT_EQ(Value(absolute.Body, "QUERY_STRING"), "x=1");
    EXPECT_EQ(Value(absolute.Body, "SERVER_NAME"), "127.0.0.1");
    EXPECT_EQ(Value(absolute.Body, "HTTP_HOST"), self);
    // The scheme is recognised in capitals too, and an HTTP/1.0 request needs no Host header.
    EXPECT_EQ(Send("GET HTTP://" + self + "/a.html HTTP/1.0\r\n\r\n").Body, "static a");

    // The script must see the version the server answers with, not the one the client claimed.
    const TReply later = Send("GET /vars.php HTTP/1.2\r\n" + Host() + "Connection: close\r\n\r\n");
    EXPECT_EQ(later.Raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << later.Raw;
    EXPECT_EQ(Value(later.Body, "SERVER_PROTOCOL"), "HTTP/1.1");
    // Kept open, as any HTTP/1.1 request: a second request follows on the same connection.
    const auto both = Exchange("GET /a.html HTTP/1.3\r\n" + Host() + "\r\nGET /a.html HTTP/1.1\r\n" + Host() +
                                   "Connection: close\r\n\r\n",
                               {false, false});
    EXPECT_EQ(both.at(0).Body, "static a");
    EXPECT_EQ(both.at(1).Body, "static a");
    // A version without a minor number and one older than 1.0 are refused in the same way.
    for (const char* version : {"HTTP/2.0", "HTTP/3", "HTTP/0.9"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(Send(std::string("GET /a.html ") + version + "\r\n" + Host() + "\r\n").Status, 505);
    }
}

// A script that looks at CONTENT_TYPE before it reads a JSON body, as scripts do behind any CGI
// server, takes the right branch; a form upload gets both; a request without a body neither.
TEST_F(RequestRoad, ContentTypeAndLengthOfARequestBody)
{
    // Prints the decoded member, the length and the header's variable. For the seven bytes of
    // {"a":1} this gives "1|7|application/json", and "no JSON" in front would show that
    // CONTENT_TYPE was missing.
    Put("json.php", "<?php if (($_SERVER['CONTENT_TYPE'] ?? '') === 'application/json') "
                    "echo json_decode(file_get_contents('php://input'))->a; else echo 'no JSON';"
                    "echo '|', $_SERVER['CONTENT_LENGTH'] ?? '<absent>', '|', $_SERVER['HTTP_CONTENT_TYPE'] ?? '-';");
    Put("vars.php", PrintServer);
    Start();
    const std::string json = "{\"a\":1}";
    EXPECT_EQ(Send("POST /json.php HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\nContent-Length: " +
                   std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json)
                  .Body,
              "1|7|application/json");
    // The delimiter lines are the boundary with two dashes in front, and the last one has two more
    // behind. CONTENT_LENGTH counts all of this, not just the file's bytes.
    const std::string multipart = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
                                  "Content-Type: text/plain\r\n\r\nfile bytes\r\n--XyZ--\r\n";
    const TReply upload =
        Send("POST /vars.php HTTP/1.1\r\n" + Host() +
             "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " + std::to_string(multipart.size()) +
             "\r\nConnection: close\r\n\r\n" + multipart);
    EXPECT_EQ(Value(upload.Body, "CONTENT_TYPE"), "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(Value(upload.Body, "CONTENT_LENGTH"), std::to_string(multipart.size()));
    EXPECT_EQ(Value(upload.Body, "HTTP_CONTENT_LENGTH"), std::to_string(multipart.size()));
    // Post sends a Content-Type and "Content-Length: 0" with its empty body, and both variables
    // must still be absent: what counts is whether there is a body, not whether there are headers.
    for (const TReply& none : {Get("/vars.php"), Post("/vars.php", "")}) {
        EXPECT_EQ(Value(none.Body, "CONTENT_TYPE"), "<absent>");
        EXPECT_EQ(Value(none.Body, "CONTENT_LENGTH"), "<absent>");
    }
}

TEST_F(RequestRoad, CgiVariablesOfAPageScript)
{
    Put("sub/vars.php", PrintServer);
    Put("index.php", PrintServer);
    Start();
    const std::string port = std::to_string(Port);
    // The odd host shows which variables are escaped: HTTP_HOST keeps it raw, SERVER_NAME and
    // SERVER_SIGNATURE carry it as HTML. The Proxy header must not appear as HTTP_PROXY, since
    // many programs take a variable of that name for their own proxy setting.
    const TReply reply = Send("GET /sub/vars.php?a=1&b=%20 HTTP/1.1\r\nHost: lo<c>\"al:" + port +
                              "\r\nUser-Agent:  x \r\nAccept-Language: de\r\nProxy: http://evil/\r\nCookie: k=v\r\n"
                              "Connection: close\r\n\r\n");
    ASSERT_EQ(reply.Status, 200);
    auto vars = Variables(reply.Body);
    // The client's port and the request's id differ from run to run. They are checked for their
    // form, then put into the expected list as received, so that the list can be compared as a
    // whole, order included.
    const std::string remotePort = Value(reply.Body, "REMOTE_PORT");
    EXPECT_TRUE(std::regex_match(remotePort, std::regex("[1-9][0-9]*"))) << remotePort;
    const std::string uid = Value(reply.Body, "UNIQUE_ID");
    EXPECT_TRUE(std::regex_match(uid, std::regex("[A-Za-z0-9+/]{24}"))) << uid;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DOCUMENT_ROOT", Root},
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"HTTP_HOST", "lo<c>\"al:" + port},
        {"HTTP_USER_AGENT", "x"},
        {"HTTP_ACCEPT_LANGUAGE", "de"},
        {"HTTP_COOKIE", "k=v"},
        {"HTTP_CONNECTION", "close"},
        {"QUERY_STRING", "a=1&b=%20"},
        {"REDIRECT_STATUS", "200"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"REMOTE_PORT", remotePort},
        {"REQUEST_METHOD", "GET"},
        {"REQUEST_URI", "/sub/vars.php?a=1&b=%20"},
        {"SCRIPT_FILENAME", Root + "/sub/vars.php"},
        {"SERVER_ADDR", "127.0.0.1"},
        {"SERVER_NAME", "lo&lt;c&gt;&quot;al"},
        {"SERVER_PORT", port},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"SERVER_SIGNATURE", "<address>Velmora/1.15.0 Server at lo&lt;c&gt;&quot;al Port " + port + "</address>"},
        {"SERVER_SOFTWARE", "Velmora/1.15.0"},
        {"UNIQUE_ID", uid},
        {"SCRIPT_NAME", "/sub/vars.php"},
        {"PHP_SELF", "/sub/vars.php"},
    };
    // The engine may add entries of its own after ours (argv, argc).
    ASSERT_GE(vars.size(), expected.size()) << reply.Body;
    // The assertion before this matters: on a shorter list resize would append empty pairs instead
    // of cutting.
    vars.resize(expected.size());
    EXPECT_EQ(vars, expected);

    // The root's default document; HTTP/1.0 without a Host header.
    const TReply bare = Send("GET / HTTP/1.0\r\n\r\n");
    // A request for "/" names the default document here, as if the client had asked for /index.php
    // itself.
    EXPECT_EQ(Value(bare.Body, "SCRIPT_NAME"), "/index.php");
    EXPECT_EQ(Value(bare.Body, "PHP_SELF"), "/index.php");
    EXPECT_EQ(Value(bare.Body, "SERVER_NAME"), "");
    EXPECT_EQ(Value(bare.Body, "SERVER_PROTOCOL"), "HTTP/1.0");
    // Without a Host header the name is empty, which leaves two blanks between "at" and "Port".
    EXPECT_EQ(Value(bare.Body, "SERVER_SIGNATURE"), "<address>Velmora/1.15.0 Server at  Port " + port + "</address>");
    EXPECT_EQ(Value(bare.Body, "HTTP_PROXY"), "<absent>");
    // Each request gets an id of its own.
    EXPECT_NE(Value(bare.Body, "UNIQUE_ID"), uid);
    EXPECT_EQ(Value(bare.Body, "UNIQUE_ID").size(), 24u);
}

TEST_F(RequestRoad, FormsCookiesAndScriptReplies)
{
    // Prints method, query field, form field, body length and two cookies, and adds one letter to
    // runs.txt on each run, so the length of that file is the number of runs.
    Put("form.php", "<?php echo $_SERVER['REQUEST_METHOD'], '|', $_GET['g'] ?? '-', '|', $_POST['p'] ?? '-', '|', "
                    "strlen(file_get_contents('php://input')), '|', $_COOKIE['a'] ?? '-', $_COOKIE['b'] ?? '-';"
                    "file_put_contents(__DIR__ . '/runs.txt', 'r', FILE_APPEND);");
    Put("redirect.php", "<?php header('Location: /elsewhere.php', true, 302); echo 'moved';");
    Put("status.php", "<?php http_response_code(404); echo 'custom';");
    Put("line.php", "<?php header('HTTP/1.1 410 Long Gone'); echo 'gone';");
    // The script claims a wrong length and a transfer coding it does not use. The server has to
    // replace both with the real length, 12, and still pass on X-Own.
    Put("length.php", "<?php header('Content-Length: 1'); header('Transfer-Encoding: chunked'); "
                      "header('X-Own: yes'); echo 'twelve bytes';");
    Put("exit.php", "<?php echo 'before'; exit(3); echo 'after';");
    Put("method.php", "<?php echo $_SERVER['REQUEST_METHOD'];");
    Start();
    const auto get = [this](const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n";
    };
    // In the form row the body p=x%26y&z has nine bytes. It is split at '&' before it is decoded,
    // so p is "x&y" and the stray z is a field of its own. The cookies a=1 and b=2 are printed
    // without a separator as "12".
    struct Row {
        const char* what;
        std::string request;
        std::string statusLine;
        std::string body;
    } rows[] = {
        {"GET form", get("/form.php?g=%41b"), "HTTP/1.1 200 OK", "GET|Ab|-|0|--"},
        {"POST form with cookies",
         "POST /form.php?g=q HTTP/1.1\r\n" + Host() +
             "Cookie: a=1; b=2\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n"
             "Connection: close\r\n\r\np=x%26y&z",
         "HTTP/1.1 200 OK", "POST|q|x&y|9|12"},
        {"POST with Content-Length 0",
         "POST /form.php HTTP/1.1\r\n" + Host() + "Content-Length: 0\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK",
         "POST|-|-|0|--"},
        {"POST without Content-Length", "POST /form.php HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "POST|-|-|0|--"},
        {"a redirect", get("/redirect.php"), "HTTP/1.1 302 Found", "moved"},
        {"a status code", get("/status.php"), "HTTP/1.1 404 Not Found", "custom"},
        {"a status line", get("/line.php"), "HTTP/1.1 410 Long Gone", "gone"},
        {"its own length", get("/length.php"), "HTTP/1.1 200 OK", "twelve bytes"},
        {"exit()", get("/exit.php"), "HTTP/1.1 200 OK", "before"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string raw;
        ASSERT_TRUE(RunClient([&] {
            TClient c(Port);
            c.Send(r.request);
            raw = c.ReadUntilClose(5000);
        }));
        // One well-formed status line and exactly one Content-Length, which frames the body.
        ASSERT_TRUE(raw.starts_with(r.statusLine + "\r\n")) << raw;
        // The head keeps the CR LF of its last line, so the search for the length with its line
        // end also succeeds when that header is the last one.
        const auto headEnd = raw.find("\r\n\r\n");
        const std::string head = raw.substr(0, headEnd + 2);
        // The first and the last occurrence are the same only if the header appears once; two
        // lengths could make a client and a proxy frame the body differently.
        EXPECT_EQ(head.find("Content-Length: "), head.rfind("Content-Length: ")) << head;
        EXPECT_NE(head.find("Content-Length: " + std::to_string(r.body.size()) + "\r\n"), std::string::npos) << head;
        EXPECT_EQ(raw.substr(headEnd + 4), r.body);
    }
    const TReply redirect = Get("/redirect.php");
    EXPECT_EQ(redirect.Header("Location"), "/elsewhere.php");
    EXPECT_EQ(Get("/length.php").Header("X-Own"), "yes");

    // A body in pieces: the script runs once, with all of it.
    fs::remove(Root + "/runs.txt");
    // The rows above have already run form.php, which is why runs.txt was removed: counting starts
    // again from nothing.
    TReply pieces;
    // The pieces have 4, 2 and 5 bytes, together the announced 11. The request names no
    // Content-Type, and the body is still expected to arrive as form fields.
    ASSERT_TRUE(RunClient([&] {
        TClient c(Port);
        c.Send("POST /form.php HTTP/1.1\r\n" + Host() + "Content-Length: 11\r\n\r\np=ab");
        // The pauses let the server see each piece on its own; sent together, the pieces could
        // arrive in a single read and the test would prove nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        c.Send("cd");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        c.Send("ef&q=");
        pieces = c.Read();
        // The connection goes on with a GET after the POST.
        c.Send("GET /method.php HTTP/1.1\r\n" + Host() + "\r\n");
        const TReply next = c.Read();
        EXPECT_EQ(next.Body, "GET");
    }));
    EXPECT_EQ(pieces.Body, "POST|-|abcdef|11|--");
    // One letter: the script was not started for each piece.
    EXPECT_EQ(ReadFile(Root + "/runs.txt"), "r");

    // HEAD runs the script as GET does and carries the length of the body left out.
    const TReply head = Send("HEAD /method.php HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n", true);
    EXPECT_EQ(head.Status, 200);
    // Three is the length of "GET", so the script sees a HEAD request under that method.
    EXPECT_EQ(head.Header("Content-Length"), "3");
}

// The CPU time the process has used: what PHP's time limit counts, unlike the clock on the wall,
// which a busy machine stretches.
std::chrono::duration<double> ProcessCpuTime()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

TEST_F(RequestRoad, FailingScriptsDoNotStopTheServer)
{
    Put("fatal.php", "<?php echo 'start'; no_such_function();");
    Put("parse.php", "<?php echo 'x' 'y';");
    Put("spin.php", "<?php while (true) { $i = ($i ?? 0) + 1; }");
    Put("ok.php", "<?php echo 'fine';");
    Start();
    // An error while running, one while parsing, and a loop without end.
    for (const char* target : {"/fatal.php", "/parse.php", "/spin.php"}) {
        SCOPED_TRACE(target);
        // The engine runs inside this process, so the process's own CPU time includes the
        // script's.
        const auto started = ProcessCpuTime();
        const TReply reply = Get(target);
        // Whatever the engine says about the failure, the reply is framed, and the endless script
        // ends at its time limit of one second.
        EXPECT_GE(reply.Status, 200);
        // The status is left open because it is the engine that decides how to report a failure.
        // The length still has to match the bytes received.
        EXPECT_EQ(std::to_string(reply.Body.size()), reply.Header("Content-Length"));
        // Well above the limit of one second, since the server and the client thread use CPU time
        // as well.
        EXPECT_LT(ProcessCpuTime() - started, std::chrono::seconds(8));
        // Asked after each failure, so the message shows which script damaged the engine.
        EXPECT_EQ(Get("/ok.php").Body, "fine");
    }
    // A script asked for while the engine shuts down is not run: the server is unavailable.
    Form->phpEngine.PrepareForShutdown();
    const TReply refused = Get("/ok.php");
    EXPECT_EQ(refused.Status, 503);
    EXPECT_EQ(refused.Body.find("fine"), std::string::npos);
}

TEST_F(RequestRoad, RequestModificationScript)
{
    Put("vars.php", PrintServer);
    Put("a.html", "static a");
    // The target without its query selects one behaviour. Most requests then also get two header
    // lines, a signature, a scratchpad entry and a fixed id. The echo comes last and so logs the
    // target after rewriting.
    std::ofstream(ModScript()) << R"(<?php
switch (strtok($RequestURI, '?')) {
case '/old.php': $RequestURI = '/vars.php?q=2'; break;
case '/outside': $RequestURI = 'http://elsewhere/vars.php'; break;
case '/split.html': $ExtraReplyHeaders = "X-Fine: 1\r\nContent-Length: 0\r\nX-Bad: a\nInjected: 1\r\n"; break;
case '/badlog.html': $DebugLogFileName = $DocumentRoot . '/no/such/dir/log.txt'; break;
case '/quiet.html': $DebugLog = '0'; break;
}
if ($RequestURI != '/quiet.html') { $ExtraReplyHeaders .= "X-One: 1\r\nX-Two: 2"; }
$ModuleSignature = ' mod/1';
$_VELMORA_SCRATCHPAD_5 = 'five';
$UniqueID = 'replaced-unique-id';
echo 'seen ', $RequestMethod, ' ', $RequestURI;
)";
    Start();
    // The target rewritten, with its query; scratchpad, signature and UNIQUE_ID reach the page.
    const TReply page = Get("/old.php?q=1");
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(Value(page.Body, "QUERY_STRING"), "q=2");
    EXPECT_EQ(Value(page.Body, "REQUEST_URI"), "/vars.php?q=2");
    EXPECT_EQ(Value(page.Body, "SCRIPT_NAME"), "/vars.php");
    EXPECT_EQ(Value(page.Body, "SERVER_SOFTWARE"), "Velmora/1.15.0 mod/1");
    EXPECT_EQ(Value(page.Body, "UNIQUE_ID"), "replaced-unique-id");
    EXPECT_EQ(page.Header("X-One"), "1");
    EXPECT_EQ(page.Header("X-Two"), "2");
    // Written while the server runs. Entry 5 was set by the script and entry 6 was not, so the
    // second half is empty and not missing.
    Put("pad.php", "<?php echo $_SERVER['_VELMORA_SCRATCHPAD_5'], '|', $_SERVER['_VELMORA_SCRATCHPAD_6'];");
    EXPECT_EQ(Get("/pad.php").Body, "five|");

    // A static reply carries the signature and the extra headers; a 404 carries neither extra.
    const TReply file = Get("/a.html");
    EXPECT_EQ(file.Header("Server"), "Velmora/1.15.0 mod/1");
    EXPECT_EQ(file.Header("X-Two"), "2");
    // The script has run for this request as well, but the server's own error page does not take
    // up its header lines.
    const TReply missing = Get("/missing.html");
    EXPECT_EQ(missing.Status, 404);
    EXPECT_EQ(missing.Header("X-One"), "");

    // The log: every run's output and CR LF, in the program's folder.
    const std::string log = ReadFile(ModLog());
    // Position 0: the first line in the log belongs to the first request, under its rewritten
    // target.
    EXPECT_EQ(log.find("seen GET /vars.php?q=2\r\n"), 0u) << log;
    // The 404 is logged too, since the script runs before it is known whether the file exists.
    EXPECT_NE(log.find("seen GET /a.html\r\nseen GET /missing.html\r\n"), std::string::npos) << log;
    EXPECT_TRUE(Boxes.empty());

    // DebugLog 0: nothing logged.
    Get("/quiet.html");
    // The whole file is compared, so even an empty line for the quiet request would be noticed.
    EXPECT_EQ(ReadFile(ModLog()), log);
    // Another method still runs the script (as "GET") before the server's 501.
    EXPECT_EQ(Send("PUT /a.html HTTP/1.1\r\n" + Host() + "Connection: close\r\nContent-Length: 0\r\n\r\n").Status, 501);
    // The script was told the method is GET although the client sent PUT.
    EXPECT_EQ(ReadFile(ModLog()), log + "seen GET /a.html\r\n");

    // A log that cannot be written, a target that is not origin-form, lines that would split the
    // reply: reported without a modal box, and the request is still answered.
    struct Failure {
        // The target /outside is rewritten to a full URL, which is refused. The request then keeps
        // its own target, for which there is no file, hence the 404. In the last row the bare LF
        // makes X-Bad and Injected one line, which is refused whole.
        const char* target;
        int status;
        const char* body;
        const char* reported;
    } failures[] = {
        {"/badlog.html", 200, "answered", "/no/such/dir/log.txt"},
        {"/outside", 404, nullptr, "http://elsewhere/vars.php"},
        {"/split.html", 200, "split page", "Content-Length: 0"},
    };
    Put("badlog.html", "answered");
    Put("split.html", "split page");
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.target);
        // Each row counts only its own box.
        Boxes.clear();
        const TReply reply = Get(f.target);
        EXPECT_EQ(reply.Status, f.status);
        if (f.body) {
            EXPECT_EQ(reply.Body, f.body);
        }
        EXPECT_EQ(reply.Header("Injected"), "");
        EXPECT_EQ(reply.Header("X-Bad"), "");
        // Fatal, because the lines below read the first box.
        ASSERT_EQ(Boxes.size(), 1u);
        // A modal box would hold up the server until somebody pressed OK.
        EXPECT_TRUE(Boxes[0].Flags & vcl::MB_NONMODAL);
        EXPECT_TRUE(Boxes[0].Text.starts_with(
            "The following error has occurred while processing Velmora Request Mod.\nException message:\n"));
        EXPECT_NE(Boxes[0].Text.find(f.reported), std::string::npos) << Boxes[0].Text;
        // A box left open would take up the next row's failure as a count instead of letting a new
        // box appear.
        Boxes[0].Box->Close(); // the user's OK
    }

    // Refusing some lines does not cost the others: the well-formed ones before and after them are
    // still sent.
    const TReply split = Get("/split.html");
    EXPECT_EQ(split.Header("X-Fine"), "1");
    EXPECT_EQ(split.Header("X-Two"), "2");

    // Without the script the request is unchanged and the signature gone.
    fs::remove(ModScript());
    // The script is looked for on each request, so removing it works without a restart.
    const TReply plain = Get("/a.html");
    EXPECT_EQ(plain.Header("Server"), "Velmora/1.15.0");
    EXPECT_EQ(plain.Header("X-One"), "");
}

// A POST whose body arrives slowly keeps its own request while other connections are served.
TEST_F(RequestRoad, SlowPostKeepsItsOwnRequestState)
{
    // Six fields. SERVER_SOFTWARE comes last because it is never empty, and Fields would lose an
    // empty last one.
    Put("echo.php", "<?php echo $_SERVER['REQUEST_METHOD'], '|', file_get_contents('php://input'), '|', "
                    "$_POST['v'] ?? '-', '|', $_SERVER['UNIQUE_ID'], '|', $_SERVER['_VELMORA_SCRATCHPAD_3'], '|', "
                    "$_SERVER['SERVER_SOFTWARE'];");
    // Everything the script sets ends in the letter of the client that asked, so state that leaks
    // from one request into the other shows as the wrong letter.
    const std::string mod = R"(<?php
$w = $_GET['who'] ?? '?';
$UniqueID = 'uid-' . $w;
$_VELMORA_SCRATCHPAD_3 = 'pad-' . $w;
$ExtraReplyHeaders = 'X-For: ' . $w;
$ModuleSignature = ' sig-' . $w;
$DebugLog = '0';
)";
    // Sixteen bytes, so the cuts below fall after 0, 8 and 15.
    const std::string body = "v=slow-body-of-A";
    const std::string headA =
        "POST /echo.php?who=A HTTP/1.1\r\n" + std::string("Host: x\r\n") +
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n";
    // What B does while A's body is on its way.
    struct Other {
        // An empty method marks the static file, whose reply has no fields to compare.
        const char* what;
        std::string request;
        std::string method, post;
    } others[] = {
        {"a GET", "GET /echo.php?who=B HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "-"},
        {"a complete POST",
         "POST /echo.php?who=B HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 5\r\n\r\nv=bbb",
         "POST", "bbb"},
        {"a static file", "GET /a.html?who=B HTTP/1.1\r\nHost: x\r\n\r\n", "", ""},
    };
    Put("a.html", "static");
    // Where A's body is cut: nothing sent yet, half of it, all but the last byte.
    const std::size_t cuts[] = {0, body.size() / 2, body.size() - 1};
    // The round without the script must come first, since the file stays in place once it is
    // written.
    for (bool withScript : {false, true}) {
        if (withScript)
            std::ofstream(ModScript()) << mod;
        Start();
        for (const Other& o : others)
            for (std::size_t cut : cuts) {
                SCOPED_TRACE(std::string(o.what) + " after " + std::to_string(cut) + " bytes" +
                             (withScript ? " with the script" : ""));
                TReply a, b;
                // The order is the point of the test: A's head and the first part of its body
                // arrive, B is served completely, and only then does A send the rest. If A held up
                // the server, the read of B's reply would not succeed.
                ASSERT_TRUE(RunClient([&] {
                    TClient ca(Port), cb(Port);
                    ca.Send(headA + body.substr(0, cut));
                    // Gives the server time to take in A's head and create its state before B
                    // arrives.
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));
                    cb.Send(o.request);
                    b = cb.Read();
                    ca.Send(body.substr(cut));
                    a = ca.Read();
                }));
                const std::vector<std::string> fa = Fields(a.Body);
                // Checked before the fields are read by index.
                ASSERT_EQ(fa.size(), 6u) << a.Body;
                EXPECT_EQ(fa[0], "POST");
                EXPECT_EQ(fa[1], body);
                EXPECT_EQ(fa[2], "slow-body-of-A");
                if (o.method.empty()) {
                    EXPECT_EQ(b.Body, "static");
                } else {
                    const std::vector<std::string> fb = Fields(b.Body);
                    ASSERT_EQ(fb.size(), 6u) << b.Body;
                    EXPECT_EQ(fb[0], o.method);
                    EXPECT_EQ(fb[2], o.post);
                    // The ids have to differ even without the script, where the server makes them.
                    EXPECT_NE(fa[3], fb[3]);
                    if (withScript) {
                        EXPECT_EQ(fb[3], "uid-B");
                        EXPECT_EQ(fb[4], "pad-B");
                        EXPECT_EQ(fb[5], "Velmora/1.15.0 sig-B");
                    }
                }
                // By now the script has run for B too. A must still carry what the script set for
                // A, in its variables and in its reply headers.
                if (withScript) {
                    EXPECT_EQ(fa[3], "uid-A");
                    EXPECT_EQ(fa[4], "pad-A");
                    EXPECT_EQ(fa[5], "Velmora/1.15.0 sig-A");
                    EXPECT_EQ(a.Header("X-For"), "A");
                    EXPECT_EQ(b.Header("X-For"), "B");
                }
            }
    }
}

// The README's front controller: every path that is no file of the site runs index.php, which
// finds the route asked for in REDIRECT_URL.
TEST_F(RequestRoad, FrontControllerSeesTheRouteAsRedirectUrl)
{
    // The path is decoded before the file is looked for, as the file has its real name on disk. An
    // existing file, such as style.css, keeps its target; everything else becomes index.php with
    // the query kept.
    std::ofstream(ModScript()) << R"(<?php
$path = rawurldecode(strtok($RequestURI, '?'));
if (!is_file($DocumentRoot . '/' . $path)) {
    $q = strpos($RequestURI, '?');
    $RequestURI = '/index.php' . ($q === false ? '' : substr($RequestURI, $q));
}
$DebugLog = '0';
)";
    // The front controller of the README.
    Put("index.php", std::string(PrintServer) +
                         " echo 'post=', $_POST['p'] ?? '-', \"\\n\";"
                         " $route = $_SERVER['REDIRECT_URL'] ?? strtok($_SERVER['REQUEST_URI'], '?');"
                         " echo 'route=', $route, \"\\n\";");
    Put("style.css", "css");
    Start();
    // REDIRECT_URL holds the original path, decoded and without its query: /a%20b/ arrives as "/a
    // b/". It is set only when the target was rewritten, so the script falls back on REQUEST_URI
    // when index.php was asked for by name.
    struct Row {
        const char* target;
        const char* redirectUrl;
        const char* requestUri;
        const char* route;
    } rows[] = {
        {"/blog/post/5?x=1", "/blog/post/5", "/index.php?x=1", "/blog/post/5"},
        {"/", "/", "/index.php", "/"},
        {"/a%20b/", "/a b/", "/index.php", "/a b/"},
        {"/index.php?y=2", "<absent>", "/index.php?y=2", "/index.php"}, // asked for by name: no redirect
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.target);
        const TReply reply = Get(r.target);
        EXPECT_EQ(Value(reply.Body, "REDIRECT_URL"), r.redirectUrl);
        EXPECT_EQ(Value(reply.Body, "REQUEST_URI"), r.requestUri);
        EXPECT_EQ(Value(reply.Body, "SCRIPT_NAME"), "/index.php");
        EXPECT_EQ(Value(reply.Body, "route"), r.route);
    }
    EXPECT_EQ(Value(Get("/blog/post/5?x=1").Body, "QUERY_STRING"), "x=1");
    EXPECT_EQ(Get("/style.css").Body, "css");
    // Rewriting changes the target alone; the method and the form fields still reach the script.
    const TReply posted = Post("/form/send", "p=yes");
    EXPECT_EQ(Value(posted.Body, "REDIRECT_URL"), "/form/send");
    EXPECT_EQ(Value(posted.Body, "REQUEST_METHOD"), "POST");
    EXPECT_EQ(Value(posted.Body, "post"), "yes");
}

// Resident memory of the process, after freed memory has gone back to the system.
std::size_t ResidentBytes()
{
    // The function is a weak symbol, null in a build without the sanitizer, so the address has to
    // be tested before the call. In an ordinary build malloc_trim does the work.
    if (__sanitizer_purge_allocator)
        __sanitizer_purge_allocator();
    ::malloc_trim(0);
    // The first two numbers are the total and the resident size, both in pages, hence the
    // multiplication by the page size.
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(RequestRoad, ScriptOutputIsBoundedAndLargeBuffersAreGivenBack)
{
    // The output is the requested number of MiB and the three letters of "end", which show that
    // the script reached its last statement.
    Put("big.php", "<?php $chunk = str_repeat('x', 1 << 20); for ($i = 0; $i < (int)$_GET['mb']; $i++) echo $chunk; "
                   "echo 'end';");
    Start();
    constexpr std::size_t MiB = 1 << 20;
    // 24 MiB is 25165824 bytes, the number in the messages expected below. It lies between the 20
    // MiB that must pass and the 64 MiB that must not.
    Form->php.MaxOutputSize = 24 * MiB;
    // Also a warm-up: what the engine allocates for its first script is in place before memory is
    // measured.
    EXPECT_EQ(Get("/big.php?mb=1").Body.size(), MiB + 3);
    const std::size_t before = ResidentBytes();
    {
        // The client keeps no copy of the large body: the client thread's freed blocks would stay
        // in that thread's own malloc arena, which malloc_trim does not shrink, and count here as
        // memory the server kept.
        TReply whole;
        EXPECT_TRUE(RunClient([&] {
            TClient c(Port);
            c.Send("GET /big.php?mb=20 HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n");
            // Keeps the last three bytes, enough to see the end, and counts the rest.
            whole = c.ReadDroppingBody(3);
        }));
        EXPECT_EQ(whole.Status, 200);
        EXPECT_EQ(whole.BodyLength, 20 * MiB + 3);
        EXPECT_EQ(whole.Body, "end");
    }
    const std::size_t afterLarge = ResidentBytes();
    // A kept buffer of 20 MiB would exceed the 8 MiB allowed. The difference in the message is
    // worked out only on failure, when the later figure is the larger, so the unsigned subtraction
    // cannot wrap.
    EXPECT_LT(afterLarge, before + 8 * MiB) << "kept " << (afterLarge - before) / MiB << " MiB";

    testing::internal::CaptureStderr();
    const TReply cut = Get("/big.php?mb=64");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cut.Status, 500);
    // The client gets a short error page, and none of the output collected so far.
    EXPECT_LT(cut.Body.size(), 1024u);
    EXPECT_NE(cut.Body.find("passed the limit of 25165824 bytes"), std::string::npos) << cut.Body;
    EXPECT_NE(log.find("big.php: the script's output passed the limit of 25165824 bytes; answered with 500"),
              std::string::npos)
        << log;
    const std::size_t afterCut = ResidentBytes();
    // Measured against the same starting point, so memory kept by either of the two large runs
    // would count.
    EXPECT_LT(afterCut, before + 8 * MiB) << "kept " << (afterCut - before) / MiB << " MiB";
    // The engine goes on serving.
    EXPECT_EQ(Get("/big.php?mb=0").Body, "end");
}

// The most memory the process has held since the peak was last reset (by ResetPeakResident).
std::size_t PeakResidentBytes()
{
    // The value is given in kB after the label and some blanks; stoull skips the blanks and stops
    // at the unit. If the line is not found the result is 0.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

void ResetPeakResident()
{
    // Linux resets the peak to the current resident size when 5 is written here.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A script that prints a gigabyte is ended at the default limit of 256 MiB, and on the way the
// process holds no more than that limit and a little.
TEST_F(RequestRoad, AGigabyteOfOutputHoldsNoMoreThanTheLimit)
{
    Put("huge.php", "<?php $chunk = str_repeat('x', 1 << 20); for ($i = 0; $i < 1024; $i++) echo $chunk;");
    Start();
    constexpr std::size_t MiB = 1 << 20;
    // The test depends on the default value, so a change to it is reported here and not as a
    // puzzling memory figure.
    ASSERT_EQ(Form->php.MaxOutputSize, 256 * MiB);
    EXPECT_EQ(Get("/huge.php?warm-up").Status, 500); // the engine's own memory is in place afterwards
    const std::size_t before = ResidentBytes();
    // The reset comes after ResidentBytes has given freed memory back; the peak then starts from
    // the same level as the figure it is compared with.
    ResetPeakResident();
    testing::internal::CaptureStderr();
    const TReply cut = Get("/huge.php");
    // The text is not needed, but the capture has to be ended.
    testing::internal::GetCapturedStderr();
    const std::size_t peak = PeakResidentBytes();
    EXPECT_EQ(cut.Status, 500);
    // The 24 MiB on top leave room for the chunk the script repeats and for buffers on the way.
    // Two copies of the output at once would need about 512 MiB.
    EXPECT_LT(peak - before, 256 * MiB + 24 * MiB) << "held " << (peak - before) / MiB << " MiB more";
    EXPECT_LT(ResidentBytes(), before + 8 * MiB) << "kept " << (ResidentBytes() - before) / MiB << " MiB";
}

// A request-modification script that fails for every request shows one box, which counts the
// failures that come while it is open; the log has every one.
TEST_F(RequestRoad, RepeatedModScriptFailuresShareOneBox)
{
    std::ofstream(ModScript()) << "<?php echo 'x'; $DebugLogFileName = '/no/such/dir/log.txt';";
    Put("a.html", "answered");
    Start();
    // The first failure opens the box and the other 999 are counted in it.
    constexpr int Requests = 1000;
    std::vector<int> statuses;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunClient(
        [&] {
            // One connection serves all the requests, each sent after the reply to the one before
            // it.
            TClient c(Port);
            const std::string request = "GET /a.html HTTP/1.1\r\n" + Host() + "\r\n";
            for (int i = 0; i < Requests; ++i) {
                c.Send(request);
                statuses.push_back(c.Read().Status);
            }
        },
        120000));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), Requests);
    ASSERT_EQ(Boxes.size(), 1u);
    // Refers into Boxes, which may move its elements when it grows. It is therefore not used after
    // the last request of this test.
    const auto& box = Boxes[0].Box;
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->Showing());
    // The box keeps the text of the first failure and has the count added behind it.
    EXPECT_TRUE(box->Text().starts_with(Boxes[0].Text)) << box->Text();
    EXPECT_TRUE(box->Text().ends_with("/no/such/dir/log.txt\". No such file or directory\n\n\x85 and 999 more"))
        << box->Text();
    // The log is the complete record: it has a line for each failure, including those the box only
    // counts.
    std::size_t logged = 0;
    for (std::size_t at = log.find("Velmora Request Mod: "); at != std::string::npos;
         at = log.find("Velmora Request Mod: ", at + 1))
        ++logged;
    EXPECT_EQ(logged, static_cast<std::size_t>(Requests));
    // Once it is closed, the next failure opens a box of its own.
    box->Close();
    EXPECT_EQ(Get("/a.html").Status, 200);
    ASSERT_EQ(Boxes.size(), 2u);
    // The text is exactly what was asked for, with no count carried over from the closed box.
    EXPECT_EQ(Boxes[1].Box->Text(), Boxes[1].Text);
}

TEST_F(RequestRoad, IdleConnectionsDoNotBlockOthers)
{
    Put("a.html", "served");
    Start();
    const std::string request = "GET /a.html HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n";
    std::chrono::steady_clock::duration took{};
    std::string body;
    ASSERT_TRUE(RunClient([&] {
        // Keeps the connections open until the client is finished; destroying one of these would
        // close it.
        std::vector<std::unique_ptr<TClient>> idle;
        // Half of the connections stay silent and half send the beginning of a head, two different
        // ways to be waiting.
        for (int i = 0; i < 200; ++i) {
            idle.push_back(std::make_unique<TClient>(Port));
            EXPECT_TRUE(idle.back()->Connected());
            if (i % 2)
                idle.back()->Send("GET /a.html HTTP/1.1\r\nHo"); // a head that never ends
        }
        // Lets the server take in the idle connections, so that they are really in the way when
        // the clock starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto started = std::chrono::steady_clock::now();
        TClient c(Port);
        c.Send(request);
        body = c.Read().Body;
        took = std::chrono::steady_clock::now() - started;
    }));
    EXPECT_EQ(body, "served");
    // Far more than a local request needs, but too short to wait for idle clients one after
    // another.
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(RequestRoad, HugeBodyIsRefusedUnread)
{
    Put("form.php", "<?php file_put_contents(__DIR__ . '/runs.txt', 'r', FILE_APPEND); echo 'ran';");
    Start();
    std::string raw;
    bool closed = false;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunClient([&] {
        TClient c(Port);
        // Announces 1 GiB but sends four bytes, so the refusal can rest only on the header.
        c.Send("POST /form.php HTTP/1.1\r\n" + Host() + "Content-Length: 1073741824\r\n\r\nsome");
        raw = c.ReadUntilClose(5000, &closed);
    }));
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 413 ")) << raw;
    EXPECT_TRUE(closed);
    // Shorter than the five seconds the client is willing to read, so a reply that came only when
    // the client gave up would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // The script would have left this file behind, had it run.
    EXPECT_FALSE(fs::exists(Root + "/runs.txt"));
}

TEST_F(RequestRoad, PipelinedRequestsAreAnsweredInOrder)
{
    Put("a.html", "first");
    Put("n.php", "<?php echo 'script ', $_GET['n'];");
    Put("c.html", "third");
    Start();
    const std::string h = " HTTP/1.1\r\n" + Host() + "\r\n";
    // A folder without default documents, asked for below without its slash.
    fs::create_directories(Root + "/folder");
    const auto replies =
        Exchange("GET /a.html" + h + "GET /n.php?n=2" + h + "HEAD /c.html" + h + "POST /n.php?n=4 HTTP/1.1\r\n" +
                     Host() + "Content-Length: 3\r\n\r\nx=1GET /missing.html" + h + "GET /folder" + h +
                     "DELETE /a.html" + h + "GET /c.html" + h,
                 {false, false, true, false, false, false, false, false});
    // All eight requests go out in one piece. The POST's body x=1 is followed directly by the next
    // GET, so only its Content-Length of 3 shows where that request begins.
    ASSERT_EQ(replies.size(), 8u);
    EXPECT_EQ(replies[0].Body, "first");
    EXPECT_EQ(replies[1].Body, "script 2");
    // The length of "third", whose bytes a HEAD reply leaves out.
    EXPECT_EQ(replies[2].Header("Content-Length"), "5");
    EXPECT_EQ(replies[3].Body, "script 4");
    EXPECT_EQ(replies[4].Status, 404);
    EXPECT_EQ(replies[5].Status, 404); // the server's own answer for a folder without its slash
    EXPECT_EQ(replies[6].Status, 501);
    EXPECT_EQ(replies[7].Body, "third");
    // Only the replies of the request road are counted.
    EXPECT_EQ(Form->status->SimpleText(), "Requests processed = 6");
}

TEST_F(RequestRoad, ScriptRepliesWithoutABodyKeepTheConnectionInStep)
{
    // Prints output even for statuses that allow no body. Were it sent, the client would read it
    // as the beginning of the next reply.
    Put("status.php", "<?php http_response_code((int)$_GET['s']); echo 'output that must not be sent';");
    Put("after.html", "next reply");
    Start();
    const std::string h = " HTTP/1.1\r\n" + Host() + "\r\n";
    for (const char* status : {"204", "304"}) {
        SCOPED_TRACE(status);
        // The flag true has the client read the first reply without a body, although the request
        // is a GET.
        const auto replies =
            Exchange("GET /status.php?s=" + std::string(status) + h + "GET /after.html" + h, {true, false});
        EXPECT_EQ(replies[0].Status, std::atoi(status));
        // Header returns an empty string for a missing header, so this means that no length was
        // sent.
        EXPECT_EQ(replies[0].Header("Content-Length"), "");
        EXPECT_EQ(replies[1].Status, 200);
        EXPECT_EQ(replies[1].Body, "next reply");
    }
}

TEST_F(RequestRoad, LargeBodiesWaitOutsideMemory)
{
    Put("sum.php", "<?php $b = file_get_contents('php://input'); echo strlen($b), ' ', md5($b);");
    Start();
    // Several large uploads under way at once: what has arrived waits in temporary files.
    constexpr int uploads = 8;
    // 24 MiB arrive for each upload, half of the 48 MiB announced, so the requests stay unfinished
    // and their scripts do not run yet.
    constexpr std::size_t sent = 24u << 20;
    // Signed, because the process may also have shrunk between the two measurements.
    long grown = 0;
    ASSERT_TRUE(RunClient(
        [&] {
            std::vector<std::unique_ptr<TClient>> clients;
            // Allocated before the first measurement, so the client's own copy is not taken for
            // growth of the server.
            const std::string part(sent, 'u');
            const auto before = static_cast<long>(ResidentBytes());
            for (int i = 0; i < uploads; ++i) {
                clients.push_back(std::make_unique<TClient>(Port));
                clients.back()->Send("POST /sum.php HTTP/1.1\r\n" + Host() +
                                     "Content-Length: " + std::to_string(2 * sent) + "\r\n\r\n");
                clients.back()->Send(part);
            }
            // Leaves the server time to read what is still on its way in the socket buffers.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            grown = static_cast<long>(ResidentBytes()) - before;
        },
        60000));
    // Together the uploads bring 192 MiB, so the limit is 96 MiB: well below what holding them in
    // memory would take, with room for buffers.
    EXPECT_LT(grown, static_cast<long>(uploads * sent / 2)) << grown;
    // A large body still reaches its script whole.
    std::string body(5u << 20, '\0');
    // Letters only, so the body contains no '&' or '=' that would split it into many form fields.
    std::mt19937 gen(3);
    for (char& c : body)
        c = static_cast<char>('a' + gen() % 26);
    const TReply reply = Post("/sum.php", body);
    EXPECT_EQ(reply.Body.substr(0, reply.Body.find(' ')), std::to_string(body.size()));
    // The digits of the length, a blank, and the 32 hexadecimal digits of an MD5 sum: 7 + 33 = 40
    // characters for a body of 5242880 bytes.
    EXPECT_EQ(reply.Body.size(), std::to_string(body.size()).size() + 33);
}

} // namespace
} // namespace velmora::test
