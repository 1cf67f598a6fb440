// Requests on a kept-alive connection reuse the connection's buffers: in steady state the server's
// thread allocates nothing per request.
#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

#include "platform/ics/HttpServer.h"
#include "platform/ics/tests/TestClient.h"

namespace {
// The handler sets this flag, so only allocations on the thread that runs the handler are counted.
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
} // namespace

// Replaces the global operator new for the whole test program; the deletes below must match it by
// using free.
void* operator new(std::size_t n)
{
    if (tCounting)
        ++gAllocations;
    // malloc(0) may return null, which would look like running out of memory.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace icstest;

TEST(HotPath, KeptAliveRequestsDoNotAllocateOnTheServersThread)
{
    EnsureApplication();
    TTempDir root;
    ics::THttpServer server;
    server.SetAddr("127.0.0.1");
    server.SetPort("0");
    server.SetDocDir(root.Path());
    const int warmUp = 20, measured = 200;
    int served = 0;
    server.OnGetDocument = [&](ics::THttpServer&, ics::THttpConnection& c, ics::THttpGetFlag& flags) {
        flags = ics::hgWillSendMySelf;
        ics::THttpReply& reply = c.Reply();
        reply.Start(200);
        reply.SetLength(5);
        // Skips the leading slash and takes the five letters "hello" from the path.
        reply.Body().assign(c.Path(), 1, 5);
        c.SendStream();
        ++served;
        // With 20 and 200, counting starts at the end of the 21st call and stops at the end of the
        // 221st. This covers 200 full rounds of sending, reading and parsing, and is why the
        // client sends one request more than the sum.
        tCounting = served > warmUp && served <= warmUp + measured;
    };
    server.Start();
    int port = server.BoundPort();
    int good = 0;
    EXPECT_TRUE(RunClient([&] {
        TClient client(port);
        for (int i = 0; i < warmUp + measured + 1; ++i) {
            client.Send("GET /hello/a/long/path/name.html?n=" + std::to_string(i) +
                        " HTTP/1.1\r\nHost: localhost:5723\r\nUser-Agent: a client with a long name/1.0\r\n\r\n");
            good += client.Read().Body == "hello";
        }
    }));
    // Needed when requests were lost and the handler never reached the call that stops counting.
    tCounting = false;
    EXPECT_EQ(good, warmUp + measured + 1);
    // Fewer than 20 allocations in 200 requests: a rare one is tolerated, one per request is not.
    EXPECT_LT(gAllocations.load(), measured / 10) << "allocations in " << measured << " requests";
}

} // namespace
