// The body buffer: small bodies in memory, large ones in a temporary file that leaves no name behind.
#include "platform/ics/BodyBuffer.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

#include "platform/ics/tests/TestClient.h"

namespace {

using ics::TBodyBuffer;

std::string Bytes(std::size_t n, unsigned seed)
{
    // The sequence of mt19937 is fixed by the standard, so a size that fails gives the same bytes
    // on the next run.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

TEST(BodyBuffer, KeepsSmallBodiesInMemoryAndLargeOnesInAnUnnamedFile)
{
    icstest::TTempDir tmp;
    const char* oldTmp = std::getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    // The folder is new to this test, so a name left behind by the buffer shows up in the
    // emptiness check below.
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    // The limit is inclusive: a body of exactly SpillSize bytes stays in memory, one byte more
    // moves it to the file.
    struct {
        std::size_t Size;
        bool InFile;
    } cases[] = {
        {0, false},
        {1, false},
        {TBodyBuffer::SpillSize, false},
        {TBodyBuffer::SpillSize + 1, true},
        {3 * TBodyBuffer::SpillSize + 5, true},
    };
    TBodyBuffer buffer; // one buffer for all: it is reused from body to body
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        const std::string body = Bytes(c.Size, static_cast<unsigned>(c.Size));
        // Size 0 appends nothing at all, and the last piece is cut to what is left.
        for (std::size_t at = 0; at < body.size(); at += 7777)
            buffer.Append(body.data() + at, std::min<std::size_t>(7777, body.size() - at));
        EXPECT_EQ(buffer.Size(), static_cast<std::int64_t>(c.Size));
        EXPECT_EQ(buffer.InFile(), c.InFile);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
        // The old text must be replaced, not appended to, even by an empty body.
        std::string out = "old";
        buffer.TakeInto(out);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two large bodies.
        EXPECT_TRUE(out == body);
        EXPECT_EQ(buffer.Size(), 0);
        EXPECT_FALSE(buffer.InFile());
    }
    buffer.Append("abc", 3);
    buffer.Clear();
    std::string out;
    buffer.TakeInto(out);
    EXPECT_EQ(out, "");
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // folder.
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(BodyBuffer, AFolderThatCannotHoldTheFileIsAnError)
{
    setenv("TMPDIR", "/nonexistent-folder-for-bodies", 1);
    TBodyBuffer buffer;
    // One byte less would stay in memory and never touch the folder.
    const std::string big(TBodyBuffer::SpillSize + 1, 'x');
    EXPECT_THROW(buffer.Append(big.data(), big.size()), std::runtime_error);
    unsetenv("TMPDIR");
}

} // namespace
