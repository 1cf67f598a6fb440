// Engine start-up, refusal while shutting down, and start after stop, on the real engine.
#include <chrono>
#include <future>
#include <thread>

#include "platform/phppack/tests/PhpFixture.h"
#include "tests/support/TestSupport.h"

namespace phppack::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class EngineTest : public PhpFixture {};

// PrepareForShutdown alone must already refuse runs, and ShutdownAfterRunningScripts then makes
// the engine inactive. Both states give "" and Refused, so a caller sees no difference between
// them.
TEST_F(EngineTest, StopRefusesRunsAndTheNextStartRunsAgain)
{
    const std::string script = Write("hello.php", "<?php echo 'hello';");
    Php.FileName = script;
    // The second round stops an engine that has itself been restarted, so a restart that works
    // only once fails here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Engine.Active());
        EXPECT_EQ(Php.Execute(), "hello");

        Engine.PrepareForShutdown();
        EXPECT_EQ(Php.Execute(), "");
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Refused);
        Engine.ShutdownAfterRunningScripts();
        EXPECT_FALSE(Engine.Active());
        EXPECT_EQ(Php.Execute(), "");
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Refused);

        Engine.StartUp();
        EXPECT_TRUE(Engine.Active());
        EXPECT_FALSE(Engine.ShuttingDown());
        EXPECT_EQ(Php.Execute(), "hello");
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Completed);
    }
}

TEST_F(EngineTest, RefusalComesBeforeTheMissingFileCheck)
{
    Engine.PrepareForShutdown();
    // An active engine would raise EPHPError for this path; the refusal has to win and return ""
    // instead.
    Php.FileName = (Folder / "missing.php").string();
    EXPECT_EQ(Php.Execute(), "");
    EXPECT_EQ(Php.RunResult(), TPHPRunResult::Refused);
}

TEST_F(EngineTest, ShutdownWaitsForTheRunningScript)
{
    const std::string started = (Folder / "started").string();
    Php.FileName = Write("slow.php", "<?php touch('" + started + "'); usleep(700000); echo 'done';");
    auto run = std::async(std::launch::async, [this] { return Php.Execute(); });
    while (!std::filesystem::exists(started))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    Engine.PrepareForShutdown();
    TpsvPHP other(Engine);
    other.FileName = Php.FileName;
    EXPECT_EQ(other.Execute(), "");
    EXPECT_EQ(other.RunResult(), TPHPRunResult::Refused);

    Engine.ShutdownAfterRunningScripts();
    EXPECT_EQ(run.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(run.get(), "done");
    EXPECT_FALSE(Engine.Active());
}

TEST_F(EngineTest, NamesTheEngineItRuns)
{
    EXPECT_EQ(TPHPEngine::EngineLibraryName(), "libphp" + TPHPEngine::RequiredEngineVersion() + ".so");
    // The added dot keeps a longer number from matching: a required 8.1 would otherwise accept
    // 8.10.
    EXPECT_THAT(TPHPEngine::EngineVersion(), StartsWith(TPHPEngine::RequiredEngineVersion() + "."));
    // PHP_VERSION is printed by the engine that executes the script, which ties the reported
    // version to the running one.
    EXPECT_EQ(Run("version.php", "<?php echo PHP_VERSION;"), TPHPEngine::EngineVersion());
}

// Without the fixture: the bridge must not have been loaded yet in this process.
TEST(EngineStartUp, MissingBridgeIsTheEnginesOwnFailure)
{
    if (!TPHPEngine::BridgePath().empty())
        GTEST_SKIP() << "the bridge is loaded already in this process";
    const nvtest::TTempDir temp("phppack");
    const std::string& folder = temp.Path();
    TPHPEngine engine;
    engine.DLLFolder = folder;
    try {
        engine.StartUp();
        ADD_FAILURE() << "no exception";
    } catch (const EPHPError& e) {
        EXPECT_THAT(e.Message(), HasSubstr(folder + "/libphppack_bridge.so"));
    }
    EXPECT_FALSE(engine.Active());

    engine.DLLFolder.clear(); // the default lookup finds the bridge beside the build's programs
    engine.StartUp();
    EXPECT_TRUE(engine.Active());
}

} // namespace
} // namespace phppack::test
