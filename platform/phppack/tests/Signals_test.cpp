// The program's own signal handlers keep working around script runs: PHP installs its deferring
// handlers for SIGTERM and friends at every request and must hand the signals on.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/phppack/tests/PhpFixture.h"

namespace phppack::test {
namespace {

// Counted up inside a signal handler, which may interrupt any thread that does not block SIGTERM,
// hence the atomic. It is not reset between tests, so each check compares with a value taken
// beforehand.
std::atomic<int> terms = 0;

void OnTerm(int)
{
    ++terms;
}

void InstallTermHandler()
{
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &sa, nullptr), 0);
}

void ExpectTermReachesTheProgram(PhpFixture& f, const std::string& name)
{
    const int before = terms;
    EXPECT_EQ(f.Run(name, "<?php echo 'ran';"), "ran");
    raise(SIGTERM); // between runs
    EXPECT_EQ(terms, before + 1);
}

class HandlerBeforeStart : public PhpFixture {
    void BeforeStart() override { InstallTermHandler(); }
};

TEST_F(HandlerBeforeStart, SigtermReachesTheProgramsHandler)
{
    ExpectTermReachesTheProgram(*this, "a.php");
    ExpectTermReachesTheProgram(*this, "b.php");
}

class HandlerAfterStart : public PhpFixture {};

TEST_F(HandlerAfterStart, SigtermReachesTheProgramsHandler)
{
    EXPECT_EQ(Run("first.php", "<?php echo 'ran';"), "ran");
    InstallTermHandler();
    ExpectTermReachesTheProgram(*this, "a.php");
    ExpectTermReachesTheProgram(*this, "b.php");
}

TEST_F(HandlerAfterStart, SigtermDuringARunReachesTheProgramsHandlerAndTheScriptGoesOn)
{
    InstallTermHandler();
    const int before = terms;
    // The signal is sent after 0.1 seconds, while the script loops for 0.4. kill addresses the
    // whole process; raise would signal only the sender thread.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGTERM);
    });
    // Getting "done" shows that the signal did not cut the loop short.
    EXPECT_EQ(Run("busy.php", "<?php $end = microtime(true) + 0.4; while (microtime(true) < $end) { } echo 'done';"),
              "done");
    // Joined before the count is read, so the signal has been sent by then.
    sender.join();
    EXPECT_EQ(terms, before + 1);
}

} // namespace
} // namespace phppack::test
