/*
 * Checks path functions by what they return: first the textual ones, then the ones that look at
 * symbolic links on disk. The link tests share a fixture that builds a fresh tree with a www
 * folder, an outside folder, and links that stay in the first or lead to the second. Case tables
 * hold names relative to the root, which are simply appended to it, so the root has to keep its
 * trailing slash.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "tests/support/TestSupport.h"

using namespace win;
namespace fs = std::filesystem;

TEST(Paths, FullPathNameResolvesDotsAndKeepsATrailingSlash)
{
    // A final dot or double dot names a folder, so the result ends in a slash: /a/b/.. becomes
    // /a/. Double dots above the top are dropped and runs of slashes shrink to one.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/./b/../c.html", "/a/c.html"},
        {"/a/b/", "/a/b/"},
        {"/../../etc/passwd", "/etc/passwd"},
        {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},
        {"/", "/"},
        {"//a///b", "/a/b"},
        {"/a/b//", "/a/b/"},
        {"/..", "/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FullPathName(in), out) << in;
    // The expected text adds the slash itself, so GetCurrentDir has to return a name without one
    // at its end.
    EXPECT_EQ(FullPathName("x/../y"), GetCurrentDir() + "/y");
    EXPECT_EQ(FullPathName("."), GetCurrentDir() + "/");
}

TEST(Paths, TheFolderItselfIsInsideButASiblingWithTheSamePrefixIsNot)
{
    // The folder is given with its slash, so a bare prefix comparison would miss this case.
    EXPECT_TRUE(IsInsideFolder("/srv/www/", "/srv/www"));
    EXPECT_TRUE(IsInsideFolder("/srv/www/", "/srv/www/"));
    EXPECT_TRUE(IsInsideFolder("/srv/www/", "/srv/www/a/b"));
    EXPECT_FALSE(IsInsideFolder("/srv/www/", "/srv/wwwx/a"));
    EXPECT_FALSE(IsInsideFolder("/srv/www/", "/srv/"));
}

class LinkFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base = Temp.Path();
        Root = Base + "/www/";
        fs::create_directories(Root + "sub");
        fs::create_directories(Base + "/outside");
        std::ofstream(Root + "sub/in.txt") << "in";
        std::ofstream(Base + "/outside/out.txt") << "out";
        fs::create_directory_symlink(Base + "/outside", Root + "outlink");
        fs::create_directory_symlink("sub", Root + "sublink");
        fs::create_symlink("../outside/out.txt", Root + "out.txt");
        fs::create_symlink("sub/in.txt", Root + "in.txt");
        // The root itself reached through a link: what counts is where it really is.
        fs::create_directory_symlink(Root, Base + "/rootlink");
    }
    nvtest::TTempDir Temp{"paths-test"};
    std::string Base, Root;
};

TEST_F(LinkFolder, LinksAreFollowedOnlyWhileTheyStayInside)
{
    for (const std::string& root : {Root, Base + "/rootlink/"}) {
        SCOPED_TRACE(root);
        const std::pair<std::string, bool> cases[] = {
            {"sub/in.txt", true},
            {"in.txt", true},
            {"sublink/in.txt", true},
            {"sublink/", true},
            {"outlink", false},
            {"outlink/out.txt", false},
            {"out.txt", false},
            {"missing.txt", true},
            {"outlink/missing.txt", true},
            {"", true},
            {"sublink/../out.txt", false},
        };
        // FullPathName works first, so sublink/../out.txt reaches the check as out.txt, a link
        // that leads out. A name that does not exist gives true, even behind outlink, so true is
        // no proof that the file is there.
        for (const auto& [relative, inside] : cases)
            EXPECT_EQ(LinksStayInside(root, FullPathName(root + relative)), inside) << relative;
    }
    // A link inside that leads in, then one that leads out.
    fs::create_directory_symlink("../outlink", Root + "sub/back");
    // The walk goes from sublink to sub, from back to outlink, and from there to the outside
    // folder. Looking only at the first link would give true.
    EXPECT_FALSE(LinksStayInside(Root, Root + "sublink/back/out.txt"));
}

TEST_F(LinkFolder, FirstExistingFileSkipsFoldersMissingAndEmptyNames)
{
    const std::string names[] = {"", "missing.html", "sub", "in.txt", "out.txt"};
    EXPECT_EQ(FirstExistingFile(Root, names), Root + "in.txt");
    // The first three names are empty, missing and a folder, so nothing qualifies and the result
    // is the empty string.
    EXPECT_EQ(FirstExistingFile(Root, std::span(names, 3)), "");
    EXPECT_TRUE(IsFolder(Root + "sublink"));
    EXPECT_FALSE(IsRegularFile(Root + "sublink"));
    // IsRegularFile follows a link wherever it leads; IsRegularFileInside below refuses this same
    // name.
    EXPECT_TRUE(IsRegularFile(Root + "out.txt"));
    const std::pair<const char*, bool> files[] = {
        {"sub/in.txt", true}, {"in.txt", true},       {"sublink/in.txt", true}, {"out.txt", false},
        {"sub", false},       {"sublink", false},     {"missing.txt", false},   {"outlink/out.txt", false},
        {"in.txt/", false},   {"sub/in.txt/", false},
    };
    for (const auto& [relative, regular] : files)
        EXPECT_EQ(IsRegularFileInside(Root, Root + relative), regular) << relative;
}

TEST_F(LinkFolder, OpensOnlyWhereNoNameIsALink)
{
    // Zero stands for success, and a folder opens as well as a file. A link in the middle of the
    // path is refused like one at its end.
    const std::pair<std::string, int> cases[] = {
        {Root + "sub/in.txt", 0},
        {Root + "sub", 0},
        {Root + "in.txt", ELOOP},
        {Root + "sublink/in.txt", ELOOP},
        {Base + "/rootlink/sub/in.txt", ELOOP},
        {Root + "missing.txt", ENOENT},
        {Root + "sub/in.txt/x", ENOTDIR},
    };
    for (const auto& [path, error] : cases) {
        // Cleared so that a failure which sets no error cannot show the value of an earlier case.
        errno = 0;
        const int fd = OpenWithoutLinks(path);
        EXPECT_EQ(fd >= 0, error == 0) << path;
        EXPECT_EQ(fd >= 0 ? 0 : errno, error) << path;
        if (fd >= 0)
            close(fd);
    }
}

TEST_F(LinkFolder, KindInsideFollowsOnlyLinksThatStayInside)
{
    ASSERT_EQ(mkfifo((Root + "pipe").c_str(), 0600), 0);
    // A link that leads out is reported as Missing, just like an absent name, so a caller cannot
    // tell the two apart. The pipe is neither file nor folder.
    const std::pair<const char*, TPathKind> cases[] = {
        {"sub/in.txt", TPathKind::File},     {"in.txt", TPathKind::File},
        {"sublink/in.txt", TPathKind::File}, {"sub", TPathKind::Folder},
        {"sublink", TPathKind::Folder},      {"out.txt", TPathKind::Missing},
        {"outlink", TPathKind::Missing},     {"outlink/out.txt", TPathKind::Missing},
        {"missing.txt", TPathKind::Missing}, {"pipe", TPathKind::Other},
    };
    for (const auto& [relative, kind] : cases)
        EXPECT_EQ(KindInside(Root, Root + relative), kind) << relative;
}
