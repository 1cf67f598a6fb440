/*
 * Checks a registry whose roots are kept as text files below the folder named by XDG_CONFIG_HOME.
 * Most tests work through the Reg calls alone, creating keys, passing their handles to further
 * calls and closing them again; others write the store or the table of file types by hand first.
 * The fixture points both at a new temporary folder, so that one test's keys do not show up in the
 * next.
 */
#include "platform/win/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace win {
namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
protected:
    // The store is found through the environment variable, so it has to be set before a test makes
    // its first registry call. The table file does not exist yet; the test that needs it writes
    // it.
    void SetUp() override
    {
        dir = Temp.Path();
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        SetMimeTypesFile(dir + "/mime.types");
    }

    // The caller has to close the returned handle. A failure is recorded but does not stop the
    // test.
    HKEY Create(HKEY root, const char* path)
    {
        HKEY k = 0;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
        return k;
    }
    void WriteFile(const std::string& name, const std::string& text)
    {
        fs::create_directories(fs::path(name).parent_path());
        std::ofstream(name, std::ios::binary) << text;
    }
    // Gives the same marker for every failure, including a value too long for the buffer. The
    // stored size counts the closing zero, so one is taken off: three bytes give a text of two. An
    // empty value has no zero to take off, and without the test its size would wrap around.
    static std::string QueryString(HKEY k, const char* name)
    {
        char buf[256] = {};
        DWORD size = sizeof buf, type = 0;
        if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
            return "<missing>";
        return std::string(buf, size ? size - 1 : 0);
    }

    nvtest::TTempDir Temp{"registry-test"};
    std::string dir;
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTripThroughTheStoreFile)
{
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The data holds zero bytes, line ends and a space, and one name holds a space, a backslash
    // and a percent sign. None of these may upset a store made of text lines. The last value has
    // no data at all.
    const std::vector<Case> cases = {
        {"Text", REG_SZ, {'a', 'b', 0}},
        {"Count", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"Blob", REG_BINARY, {0x00, 0xFF, 0x0A, 0x0D, ' '}},
        {"", REG_SZ, {'d', 0}}, // the key's default value
        {"@odd name\\with%", REG_BINARY, {}},
    };
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Test");
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueEx(k, c.name, 0, c.type, c.data.data(), DWORD(c.data.size())), ERROR_SUCCESS) << c.name;
    RegCloseKey(k);
    ASSERT_TRUE(fs::exists(dir + "/registry/HKEY_CURRENT_USER.reg"));

    // The key is opened in another spelling than the one it was created with, as names match in
    // any case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\TEST", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (const auto& c : cases) {
        BYTE buf[64];
        DWORD size = sizeof buf, type = 0;
        ASSERT_EQ(RegQueryValueEx(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.data) << c.name;
    }
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    // The default value with the empty name is counted like the others.
    EXPECT_EQ(values, cases.size());
    RegCloseKey(k);
    for (const auto& entry : fs::directory_iterator(dir + "/registry"))
        EXPECT_EQ(entry.path().extension(), ".reg") << "temporary file left behind: " << entry.path();
}

TEST_F(RegistryTest, OpeningAMissingKeyFailsWithoutCreatingIt)
{
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "\\software\\qz7rtv\\nuvex", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // Even the store file must not appear, as a failed open writes nothing.
    EXPECT_FALSE(fs::exists(dir + "/registry/HKEY_LOCAL_MACHINE.reg"));

    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\qz7rtv\\Nuvex"));
    // A leading backslash in the path is ignored. The one create call above also made the missing
    // parent keys.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "\\software\\qz7rtv\\nuvex", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "DefaultDir"), "<missing>");
    RegCloseKey(k);
    // Roots are separate stores.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\qz7rtv", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QueryReportsTheSizeAndRefusesASmallBuffer)
{
    HKEY k = Create(HKEY_CURRENT_USER, "A");
    const BYTE data[] = "0123456789";
    RegSetValueEx(k, "V", 0, REG_SZ, data, sizeof data);
    DWORD size = 0, type = 0;
    // Without a buffer the call only reports the size, here 11: ten digits and the closing zero.
    EXPECT_EQ(RegQueryValueEx(k, "V", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof data);
    BYTE small[4];
    // The size goes in as the room available and comes back as the room needed, so it is set anew
    // before the call. After the refusal it is 11 again, and a caller can get a buffer of that
    // size and repeat the call.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(k, "V", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof data);
    EXPECT_EQ(RegQueryValueEx(k, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

TEST_F(RegistryTest, KeysDeleteAndEnumerate)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Root\\beta\\leaf"));
    RegCloseKey(Create(HKEY_CURRENT_USER, "Root\\Alpha"));
    HKEY root = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Root", 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // The call replaces n with the length of the name, so it has to be reset to the full
        // buffer in each round. The length leaves out the closing zero.
        DWORD n = sizeof name;
        if (RegEnumKeyEx(root, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, n);
    }
    // The order is not that of creation, since beta was made first. Names keep the spelling they
    // were created with, and leaf is not listed because only direct sub-keys are.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));

    EXPECT_EQ(RegDeleteKey(root, "Beta"), ERROR_ACCESS_DENIED); // has a sub-key
    HKEY beta = 0;
    // Opened before the delete on purpose: the handle outlives its key, and the query below has to
    // report the key as deleted, not the handle as invalid.
    ASSERT_EQ(RegOpenKeyEx(root, "beta", 0, KEY_READ, &beta), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(root, "BETA"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(beta, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(root, "alpha"), ERROR_SUCCESS);
    // Starts at a wrong count, so a call that wrote nothing would fail the check.
    DWORD keys = 9;
    RegQueryInfoKey(root, &keys, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(keys, 0u);
    RegCloseKey(beta);
    RegCloseKey(root);
    EXPECT_EQ(RegCloseKey(root), ERROR_INVALID_HANDLE);
}

// Opening and creating check their arguments alike, and a refused call leaves no key behind.
TEST_F(RegistryTest, OpenAndCreateRefuseBadArguments)
{
    // Only the number of the handle is kept, to serve as a parent that is no longer open.
    const HKEY closed = Create(HKEY_CURRENT_USER, "Closed");
    RegCloseKey(closed);
    const std::string longName(256, 'x'); // one byte over the longest key name
    struct Case {
        const char* name;
        HKEY parent;
        const char* path;
        bool result; // a place for the handle is given
        LONG expected;
    };
    const Case cases[] = {
        {"NoPlaceForTheHandle", HKEY_CURRENT_USER, "K", false, ERROR_INVALID_PARAMETER},
        {"ClosedParent", closed, "K", true, ERROR_INVALID_HANDLE},
        {"UnknownParent", 0x7777, "K", true, ERROR_INVALID_HANDLE},
        {"NameTooLong", HKEY_CURRENT_USER, longName.c_str(), true, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        HKEY k = 0;
        HKEY* out = c.result ? &k : nullptr;
        EXPECT_EQ(RegOpenKeyEx(c.parent, c.path, 0, KEY_READ, out), c.expected) << c.name;
        EXPECT_EQ(RegCreateKeyEx(c.parent, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, out, nullptr), c.expected)
            << c.name;
        // A refused call must not hand out a handle.
        EXPECT_EQ(k, HKEY{0}) << c.name;
    }
    HKEY k = 0;
    // The first row asked for a key of this name without a place for the handle. Had the create
    // call made the key before it checked its arguments, the key would be found here.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ReadOnlyHandleRefusesWrites)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "K"));
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", 0, KEY_READ, &k), ERROR_SUCCESS);
    const BYTE b = 1;
    EXPECT_EQ(RegSetValueEx(k, "v", 0, REG_BINARY, &b, 1), ERROR_ACCESS_DENIED);
    // The value was never stored, yet the answer is a denial and not a missing value, so the
    // rights of the handle are checked before the name is looked up.
    EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
}

TEST_F(RegistryTest, MalformedStoreReadsAsFarAsItIsValid)
{
    const std::string file = dir + "/registry/HKEY_CURRENT_USER.reg";
    // A K line starts a key, and the V lines after it give its values as type, name and
    // hexadecimal data. The three bytes here are the text ok and its closing zero.
    const std::string good = "K Good\nV 1 Name 6F6B00\n";
    const std::vector<std::string> junk = {
        "",
        "V 1 Orphan 00\n",            // a value before any key
        "K \n",                       // an empty path
        "K Bad%G1\n",                 // a broken escape
        "K Bad%4\n",                  // a cut escape
        "V x Name 00\n",              // a type that is no number
        "V 1 Name 0\n",               // an odd number of digits
        "V 1 Name ZZ\n",              // no hexadecimal
        "V 99999999999 Name 00\n",    // a type too long
        std::string("K A\0B\n", 6),   // a zero byte in a name
        "V 1\n",                      // fields missing
        std::string(300, 'K') + "\n", // a line of no kind
    };
    for (const auto& j : junk) {
        // The bad line stands both before and after the good ones. In front it must not stop the
        // reading; behind, those that use Name again must not replace the value already read.
        WriteFile(file, "NVREG1\n" + j + good + j);
        HKEY k = 0;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Good", 0, KEY_READ, &k), ERROR_SUCCESS) << j;
        EXPECT_EQ(QueryString(k, "Name"), "ok") << j;
        RegCloseKey(k);
    }
    // Not a store of ours at all: empty, and a write replaces it with a valid one.
    WriteFile(file, "\x7f"
                    "ELF garbage");
    HKEY k = 0;
    // The loop above could open this key a moment ago, so the changed file has to be read again
    // and not answered from memory.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Good", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    k = Create(HKEY_CURRENT_USER, "New");
    EXPECT_EQ(RegSetValueEx(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "v"), "x");
    RegCloseKey(k);
}

TEST_F(RegistryTest, ClassesRootShowsTheExtensionTableBelowTheStore)
{
    // Each line gives a type and then its extensions, without the dot that the key names carry.
    WriteFile(dir + "/mime.types", "# comment\ntext/html html htm\napplication/x-thing thing\n");
    HKEY k = 0;
    // The store has no such key; it is made up from the table, where the extension is found in any
    // case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".HTM", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "Content Type"), "text/html");
    RegCloseKey(k);
    // A key of the store's own wins over the table.
    k = Create(HKEY_CLASSES_ROOT, ".thing");
    RegSetValueEx(k, "Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>("a/b"), 4);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".thing", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "Content Type"), "a/b");
    RegCloseKey(k);
    // An extension that is in neither the store nor the table is a missing key like any other.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".none", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace win
