/*
 * Checks how a static file becomes an HTTP reply: the content type chosen from the extension, the
 * date format, the header block, and the size and open-failure rules. The first tests call the
 * small helpers directly. The rest write files into a temporary folder and pass them through
 * Serve, which returns the header together with the body or an open file. A file travels one of
 * two ways, read into the body or left open for sending, and the tests pin the size where this
 * changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <unistd.h>

#include "tests/support/TestSupport.h"
#include "velmora/server/StaticFiles.h"

using namespace velmora;

TEST(StaticFiles, ContentTypes)
{
    // Letter case and surrounding blanks must not matter, while an empty, lone-dot or unknown
    // extension falls back to application/octet-stream.
    struct Case {
        const char* ext;
        const char* type;
    } cases[] = {
        {".html", "text/html"},
        {".HTML", "text/html"},
        {".mpg", "audio/mpeg"},
        {".mp4", "audio/mp4"},
        {".ico", "image/vnd.microsoft.icon"},
        {".wav", "audio/vnd.wave"},
        {"", "application/octet-stream"},
        {".", "application/octet-stream"},
        {".nosuchext", "application/octet-stream"},
        {" .css ", "text/css"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentTypeFor(c.ext), c.type) << c.ext;
}

TEST(StaticFiles, ExtensionIsAfterLastDotOfName)
{
    EXPECT_EQ(ExtractFileExt("/a/archive.tar.gz"), ".gz");
    // A dot in a folder name must not count, so the search has to stop at the last slash.
    EXPECT_EQ(ExtractFileExt("/a.b/README"), "");
    // Case is kept here; ContentTypeFor does the folding.
    EXPECT_EQ(ExtractFileExt("/x/index.PHP"), ".PHP");
}

TEST(StaticFiles, HttpDateIsFixedForm)
{
    std::string out = "Date: ";
    // The date is appended, so the prefix already in the string must survive. 1704114309 is 47109
    // seconds into 1 January 2024, which gives 13:05:09.
    ics::AppendHttpDate(out, 1704114309);
    EXPECT_EQ(out, "Date: Mon, 01 Jan 2024 13:05:09 GMT");
    out.clear();
    ics::AppendHttpDate(out, 0);
    EXPECT_EQ(out, "Thu, 01 Jan 1970 00:00:00 GMT");
}

struct StaticReply {
    std::string Header, Body;
    // Shared ownership keeps an open file alive for as long as any copy of the reply exists.
    std::shared_ptr<TStaticFileBody> File = std::make_shared<TStaticFileBody>();
    // The body's length, whichever way it goes out.
    std::int64_t Length() const { return File->IsOpen() ? File->Size() : static_cast<std::int64_t>(Body.size()); }
};

StaticReply Serve(const std::string& file, std::string_view signature = "")
{
    ics::THttpReply reply;
    // The reply starts with a wrong status and leftover body, so a test passes only if
    // ServeStaticFile replaces both.
    reply.Start(404);
    reply.Body() = "stale body";
    StaticReply r;
    ServeStaticFile(file, "Velmora/1.15.0", signature, reply, *r.File);
    r.Header = reply.Head();
    r.Body = reply.Body();
    return r;
}

class StaticFileDir : public ::testing::Test {
protected:
    void SetUp() override { dir = Temp.Path(); }
    std::string Make(const std::string& name, const std::string& bytes)
    {
        const std::string p = dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    nvtest::TTempDir Temp{"velmora-static"};
    std::string dir;
};

TEST_F(StaticFileDir, HeaderLinesInOrder)
{
    // The explicit length keeps the embedded zero byte, which would otherwise end the string after
    // "a".
    const std::string body("a\0b\r\n", 5);
    const auto r = Serve(Make("index.HTML", body), " (sig)");
    EXPECT_EQ(r.Body, body);
    const std::regex header("HTTP/1\\.1 200 OK\r\n"
                            "Date: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT\r\n"
                            "Server: Velmora/1\\.15\\.0 \\(sig\\)\r\n"
                            "Last-Modified: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT\r\n"
                            "Accept-Ranges: bytes\r\n"
                            "Content-Type: text/html\r\n"
                            "Content-Length: 5\r\n"
                            "Cache-Control: no-cache\r\n");
    // regex_match must cover the whole header, so an extra, missing or reordered line fails the
    // test.
    EXPECT_TRUE(std::regex_match(r.Header, header)) << r.Header;
}

TEST_F(StaticFileDir, EmptyFile)
{
    const auto r = Serve(Make("empty.txt", ""));
    EXPECT_TRUE(r.Body.empty());
    EXPECT_NE(r.Header.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_NE(r.Header.find("Content-Type: text/plain\r\n"), std::string::npos);
}

TEST_F(StaticFileDir, SizeLimitIsInclusive)
{
    const std::string atLimit = Make("limit.bin", "");
    // Resizing sets the length without writing that many bytes from the test.
    std::filesystem::resize_file(atLimit, MaxStaticFileSize);
    EXPECT_EQ(Serve(atLimit).Length(), MaxStaticFileSize);
    const std::string over = Make("over.bin", "");
    std::filesystem::resize_file(over, MaxStaticFileSize + 1);
    try {
        Serve(over);
        FAIL() << "oversized file served";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to read file (oversized file) " + over);
    }
}

TEST_F(StaticFileDir, SmallFilesAreReadAndLargeOnesLeftOpenForTheReply)
{
    // The sizes straddle the boundary: exactly the limit is still read into the body, one byte
    // more is left open.
    for (const long long size : {MaxReadStaticFileSize, MaxReadStaticFileSize + 1, 3 * MaxReadStaticFileSize}) {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7);
        const auto r = Serve(Make("f.bin", bytes));
        EXPECT_NE(r.Header.find("Content-Length: " + std::to_string(size) + "\r\n"), std::string::npos) << size;
        if (size <= MaxReadStaticFileSize) {
            EXPECT_FALSE(r.File->IsOpen()) << size;
            EXPECT_TRUE(r.Body == bytes) << size;
            continue;
        }
        // Stops the test here on failure, because the reads below need a valid descriptor.
        ASSERT_TRUE(r.File->IsOpen()) << size;
        EXPECT_TRUE(r.Body.empty()) << size;
        EXPECT_EQ(r.File->Size(), size);
        std::string onDisk(bytes.size(), '\0');
        // Reads from offset 0 whatever the descriptor's current position is.
        EXPECT_EQ(::pread(r.File->Fd(), onDisk.data(), onDisk.size(), 0), size);
        EXPECT_TRUE(onDisk == bytes) << size;
    }
}

TEST_F(StaticFileDir, OpenFailures)
{
    const std::string fifo = dir + "/pipe";
    ::mkfifo(fifo.c_str(), 0600);
    // A missing file, a pipe and a folder must all give the same message. An ordinary blocking
    // open of a pipe without a writer would hang instead of failing.
    for (const std::string& p : {dir + "/missing.html", fifo, dir}) {
        try {
            Serve(p);
            FAIL() << p;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to open file " + p);
        }
    }
}
