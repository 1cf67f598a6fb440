#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/pelmorex/Pelmorex.h"

namespace {

// A channel number of this test process's own, so parallel runs do not share a ring.
// A channel of this process's own, above the ones the program's tests write to (1, 3, 7, 42), so
// that tests running side by side never write into each other's rings.
int TestChannel()
{
    return 100 + static_cast<int>(::getpid() % 150);
}

std::string ReadAll(int channel, std::uint64_t& pos)
{
    unsigned char buf[256];
    std::string s;
    std::size_t n;
    // Each call advances pos by up to 256 bytes; 0 means it has caught up.
    while ((n = _PelmorReadRxBuffer(channel, &pos, buf, sizeof buf)) > 0)
        s.append(reinterpret_cast<char*>(buf), n);
    return s;
}

} // namespace

TEST(Pelmorex, CharactersReachAReader)
{
    const int ch = TestChannel();
    ASSERT_NE(_PelmorExchangeInit(ch), 0);
    std::uint64_t pos = 0;
    ReadAll(ch, pos); // skip what an earlier run left
    for (unsigned char c : std::string("CQ DE \xC0"))
        EXPECT_EQ(_PelmorPutSymToRxBuffer(c), 1);
    EXPECT_EQ(ReadAll(ch, pos), "CQ DE \xC0");
    EXPECT_EQ(ReadAll(ch, pos), "");
    _PelmorExchangeDone();
}

TEST(Pelmorex, RefusesBadChannelsAndWritesWithoutOne)
{
    EXPECT_EQ(_PelmorExchangeInit(0), 0);
    EXPECT_EQ(_PelmorExchangeInit(256), 0);
    // Ensures no channel is open, whatever ran before.
    _PelmorExchangeDone();
    EXPECT_EQ(_PelmorPutSymToRxBuffer('x'), 0);
}

TEST(Pelmorex, SlowReaderSkipsOverwrittenBytes)
{
    const int ch = TestChannel();
    ASSERT_NE(_PelmorExchangeInit(ch), 0);
    std::uint64_t pos = 0;
    ReadAll(ch, pos);
    for (int i = 0; i < 70000; ++i)
        _PelmorPutSymToRxBuffer(static_cast<unsigned char>('a' + i % 26));
    const std::string got = ReadAll(ch, pos);
    // Of 70000 bytes the first 4464 were overwritten, leaving one full ring that ends with the
    // last byte written, 'h'.
    EXPECT_EQ(got.size(), 65536u);
    EXPECT_EQ(got.back(), static_cast<char>('a' + 69999 % 26));
    _PelmorExchangeDone();
}
