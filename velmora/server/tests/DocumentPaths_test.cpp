/*
 * Checks the functions that turn a request path into a file below the root folder, or into an
 * empty string when the not-found page is due, and the one that decides which folders are left to
 * the server. The text helpers and the default document splitter are tested on plain strings. The
 * RootFolder fixture then builds a small tree on disk, with files outside the root that no request
 * may reach.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"
#include "velmora/server/DocumentPaths.h"

using namespace velmora;
namespace fs = std::filesystem;

TEST(DocumentPaths, TextHelpers)
{
    // An empty string still gets the separator, and a string that already ends in it is not given
    // a second one.
    EXPECT_EQ(EnsureTrailingChar("", '/'), "/");
    EXPECT_EQ(EnsureTrailingChar("/srv", '/'), "/srv/");
    EXPECT_EQ(EnsureTrailingChar("/srv/", '/'), "/srv/");
    // A run of any length becomes one slash, so three in a row do not leave two behind.
    EXPECT_EQ(CollapseDoubleSeparators("//a///b.html"), "/a/b.html");
    EXPECT_EQ(CollapseDoubleSeparators("a\\\\b"), "a\\\\b"); // a backslash is a name byte here
    // Trimming also removes control characters such as \x01, not only blanks and tabs.
    EXPECT_EQ(win::Trim(" \t/a.html \x01"), "/a.html");
}

// Semicolons and blanks both separate names, so a name with a blank needs quotes, and a doubled
// quote inside them stands for one quote. Empty entries are dropped: "a.php;;b.php" gives two
// names and " ; " gives none.
TEST(DocumentPaths, DefaultDocumentLists)
{
    struct Case {
        const char* list;
        std::vector<std::string> names;
    } cases[] = {
        {"index.php;index.html", {"index.php", "index.html"}},
        {"index.php; default.htm", {"index.php", "default.htm"}},
        {"my page.html", {"my", "page.html"}},
        {"\"my page.html\"", {"my page.html"}},
        {"\"say \"\"hi\"\".html\";x", {"say \"hi\".html", "x"}},
        {"a.php;;b.php", {"a.php", "b.php"}},
        {"a.php;", {"a.php"}},
        {"", {}},
        {" ; ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDefaultDocuments(c.list), c.names) << c.list;
}

class RootFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = Temp.Path();
        // The root ends in a slash, which Map relies on when it joins a request path to it.
        root = base + "/www/";
        fs::create_directories(root + "sub");
        fs::create_directories(root + "a..b");
        fs::create_directories(root + "empty");
        // This sibling folder shares the prefix "www" with the root, so a check that compared the
        // names without the closing slash would let it through.
        fs::create_directories(base + "/wwwsecret");
        Put(root + "index.html");
        Put(root + "index.php");
        Put(root + "sub/index.php");
        Put(root + "a..b/x.html");
        Put(root + "x..y.html");
        Put(root + "Case.html");
        Put(base + "/secret.txt");
        Put(base + "/wwwsecret/s.html");
        ::mkfifo((root + "pipe.html").c_str(), 0600);
    }
    static void Put(const std::string& p) { std::ofstream(p) << "x"; }
    std::string Map(const std::string& rel, const char* docs = "index.php;index.html")
    {
        // Both parts have a slash at the join, so the root's last one is cut off: "/www/" and
        // "/index.html" give "/www/index.html".
        return MapRequestToFile(root.substr(0, root.size() - 1) + rel, root, docs);
    }
    nvtest::TTempDir Temp{"velmora-root"};
    std::string base, root;
};

// Default documents are tried in list order, and missing ones are skipped. Two dots are accepted
// in a file name (x..y.html) but refused in a folder name, even though a..b/x.html exists. A named
// pipe is refused too; it is not a regular file, and opening it to read could block.
TEST_F(RootFolder, MappingTable)
{
    struct Case {
        const char* path;
        const char* expected; // relative to root, nullptr for the 404 page
        const char* docs;
    } cases[] = {
        {"/", "index.php", "index.php;index.html"},
        {"/", "index.html", "index.html;index.php"},
        {"/", "index.html", "missing.php;index.html"},
        {"/sub/", "sub/index.php", "index.php"},
        {"/empty/", nullptr, "index.php"},
        {"/a..b/x.html", nullptr, "index.php"},
        {"/x..y.html", "x..y.html", "index.php"},
        {"//sub///index.php", "sub/index.php", "index.php"},
        {"/index.html ", "index.html", "index.php"},
        {"/../secret.txt", nullptr, "index.php"},
        {"/sub/../../secret.txt", nullptr, "index.php"},
        {"/../wwwsecret/s.html", nullptr, "index.php"},
        {"/case.html", nullptr, "index.php"},
        {"/Case.html", "Case.html", "index.php"},
        {"/pipe.html", nullptr, "index.php"},
        {"/missing.html", nullptr, "index.php"},
        {"/sub", nullptr, "index.php"},
        {"/index.html\x01", "index.html", "index.php"}, // trailing control characters are trimmed
        {"/ind\x01"
         "ex.html",
         nullptr, "index.php"},
        {"/..\\..\\secret.txt", nullptr, "index.php"},
    };
    for (const auto& c : cases) {
        const std::string got = Map(c.path, c.docs);
        // A null expectation becomes the empty string, which is how the mapping reports that there
        // is no file to serve.
        EXPECT_EQ(got, c.expected ? root + c.expected : std::string()) << c.path;
    }
}

// This complements the mapping table: "/sub" and "/empty/" map to no file there, and here the
// server is told to handle them. A plain file, a missing folder and an empty path are not handed
// over.
TEST_F(RootFolder, FoldersLeftToTheServer)
{
    EXPECT_TRUE(LetServerHandleDirectory(root + "sub", "index.php"));    // no slash: always the server
    EXPECT_FALSE(LetServerHandleDirectory(root + "sub/", "index.php"));  // has its default document
    EXPECT_TRUE(LetServerHandleDirectory(root + "empty/", "index.php")); // listing or 404
    EXPECT_FALSE(LetServerHandleDirectory(root + "index.html", "index.php"));
    EXPECT_FALSE(LetServerHandleDirectory(root + "missing/", "index.php"));
    EXPECT_FALSE(LetServerHandleDirectory("", "index.php"));
}
