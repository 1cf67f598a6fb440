// The script runner against the real PHP engine.
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <functional>

#include "platform/phppack/tests/PhpFixture.h"

namespace phppack::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

class RunnerTest : public PhpFixture {};

// One request and the exact output it must give. An empty setup leaves the runner at its defaults.
struct RequestCase {
    const char* what;
    std::function<void(TpsvPHP&)> setup;
    const char* code;
    std::string expected;
};

TEST_F(RunnerTest, HandsTheRequestToTheScript)
{
    const RequestCase cases[] = {
        {"plain output", {}, "<?php echo 'hi', \"\\0\", 'there';", std::string("hi\0there", 8)},
        {"server variables in list order, binary values",
         [](TpsvPHP& p) {
             p.Variables().Add("T_B", "2");
             p.Variables().Add("T_A", std::string("x\0y", 3));
             p.Variables().Add("T_C", "");
         },
         "<?php foreach ($_SERVER as $k => $v) if (strncmp($k, 'T_', 2) == 0) echo $k, '=', bin2hex($v), ';';",
         "T_B=32;T_A=780079;T_C=;"},
        {"query string, undecoded in, decoded in $_GET", [](TpsvPHP& p) { p.QueryString = "a=1&b=x%20y&c[]=z"; },
         "<?php echo $_GET['a'], '|', $_GET['b'], '|', $_GET['c'][0];", "1|x y|z"},
        {"form POST with the default content type",
         [](TpsvPHP& p) {
             p.RequestType = prtPost;
             p.OnReadPost = [](TpsvPHP&, std::string& body) { body = "n=5&m=%26"; };
         },
         "<?php echo $_SERVER['REQUEST_METHOD'] ?? '-', '|', $_POST['n'], '|', $_POST['m'];", "-|5|&"},
        {"raw POST body through php://input",
         [](TpsvPHP& p) {
             p.RequestType = prtPost;
             p.ContentType = "text/plain";
             p.OnReadPost = [](TpsvPHP&, std::string& body) { body = std::string("raw\0body", 8); };
         },
         "<?php echo bin2hex(file_get_contents('php://input')), '|', count($_POST);", "72617700626f6479|0"},
        {"GET does not read a body",
         [](TpsvPHP& p) { p.OnReadPost = [](TpsvPHP&, std::string& body) { body = "n=5"; }; },
         "<?php echo strlen(file_get_contents('php://input')), '|', count($_POST);", "0|0"},
        {"cookies from every Cookie line",
         [](TpsvPHP& p) {
             p.Variables().Add("HTTP_COOKIE", "a=1; b=2");
             p.Variables().Add("HTTP_COOKIE", "c=3");
         },
         "<?php echo $_COOKIE['a'], $_COOKIE['b'], $_COOKIE['c'];", "123"},
        {"page scripts get no variables as globals",
         [this](TpsvPHP& p) {
             p.Variables().Add("T_X", "1");
             Engine.RegisterGlobals = true;
         },
         "<?php echo isset($T_X) ? 'global' : 'none', '|', $_SERVER['T_X'];", "none|1"},
        {"time limit handed over", [](TpsvPHP& p) { p.MaxExecutionTime = 7; },
         "<?php echo ini_get('max_execution_time');", "7"},
        {"zero is no limit", [](TpsvPHP& p) { p.MaxExecutionTime = 0; }, "<?php echo ini_get('max_execution_time');",
         "0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TpsvPHP php(Engine);
        if (c.setup)
            c.setup(php);
        php.FileName = Write("case" + std::to_string(n++) + ".php", c.code);
        EXPECT_EQ(php.Execute(), c.expected);
        EXPECT_EQ(php.RunResult(), TPHPRunResult::Completed) << php.ErrorMessage();
    }
}

TEST_F(RunnerTest, RunsInTheScriptFolderAndRestoresTheWorkingFolder)
{
    std::filesystem::create_directory(Folder / "sub");
    const auto before = std::filesystem::current_path();
    const std::string inSub = Write("sub/cwd.php", "<?php echo getcwd();");
    Php.FileName = inSub;
    EXPECT_EQ(Php.Execute(), std::filesystem::canonical(Folder / "sub").string());
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(Run("away.php", "<?php chdir('/'); echo getcwd();"), "/");
    EXPECT_EQ(std::filesystem::current_path(), before) << "a script's own folder change is undone too";
    Php.FileName = inSub;
    EXPECT_EQ(Php.Execute(), std::filesystem::canonical(Folder / "sub").string()) << "the next run is in its folder";
}

// Sets a file's modification time explicitly: two writes in the same second (or clock tick) would
// otherwise look alike to a time stamp check.
void SetModified(const std::string& path, std::chrono::seconds ago)
{
    const auto when = std::filesystem::file_time_type::clock::now() - ago;
    std::filesystem::last_write_time(path, when);
}

TEST_F(RunnerTest, KeepsCompiledScriptsButAnEditedScriptAlwaysRuns)
{
    const std::string page = Write("page.php", "<?php echo 'one';");
    SetModified(page, std::chrono::seconds(100)); // older than the cache's protection for fresh files
    Php.FileName = page;
    EXPECT_EQ(Php.Execute(), "one");
    EXPECT_EQ(Php.Execute(), "one");
    const std::string probe = "<?php echo function_exists('opcache_is_script_cached') ? "
                              "(opcache_is_script_cached('" +
                              page + "') ? 'cached' : 'not cached') : 'no cache';";
    const std::string cached = Run("probe.php", probe);
    // The sanitizer builds run the engine without its shared extensions, the cache among them.
    if (cached != "no cache") {
        EXPECT_EQ(cached, "cached");
        EXPECT_EQ(Run("ini.php", "<?php echo ini_get('opcache.validate_timestamps'), '|', "
                                 "ini_get('opcache.revalidate_freq');"),
                  "1|0");
    }
    Write("page.php", "<?php echo 'two';"); // same size: only the time stamp tells
    SetModified(page, std::chrono::seconds(50));
    Php.FileName = page;
    EXPECT_EQ(Php.Execute(), "two");
}

TEST_F(RunnerTest, EachRunHasTheRunnersTimeLimitWhateverTheLastScriptSet)
{
    struct Case {
        int limit;
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {3, "<?php echo ini_get('max_execution_time');", "3"},
        {3, "<?php set_time_limit(7); echo ini_get('max_execution_time');", "7"},
        {3, "<?php echo ini_get('max_execution_time');", "3"},
        {0, "<?php echo ini_get('max_execution_time');", "0"},
        {5, "<?php ini_set('max_execution_time', '9'); echo ini_get('max_execution_time');", "9"},
        {5, "<?php echo ini_get('max_execution_time');", "5"},
    };
    for (const Case& c : cases) {
        Php.MaxExecutionTime = c.limit;
        EXPECT_EQ(Run("limit.php", c.code), c.expected) << c.code << " with " << c.limit;
    }
}

// The reply expected from one script. mustHave lists lines that have to be present; further lines,
// such as those PHP adds itself, are allowed.
struct ReplyCase {
    const char* code;
    int status;
    const char* statusLine;
    std::vector<std::string> mustHave;
};

TEST_F(RunnerTest, ReportsStatusAndHeaderLines)
{
    const ReplyCase cases[] = {
        {"<?php echo 'x';", 200, "", {"Content-type: text/html; charset=UTF-8"}},
        {"<?php header('X-A: 1'); header('X-B: 2'); header('Content-Type: text/plain');",
         200,
         "",
         {"X-A: 1", "X-B: 2", "Content-type: text/plain;charset=UTF-8"}},
        {"<?php http_response_code(404);", 404, "", {}},
        {"<?php header('HTTP/1.1 410 Gone');", 410, "HTTP/1.1 410 Gone", {}},
        {"<?php header('Location: /elsewhere');", 302, "", {"Location: /elsewhere"}},
        {"<?php header('Set-Cookie: a=1'); header('Set-Cookie: b=2', false);",
         200,
         "",
         {"Set-Cookie: a=1", "Set-Cookie: b=2"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Run("reply" + std::to_string(n++) + ".php", c.code);
        EXPECT_EQ(Php.StatusCode(), c.status);
        EXPECT_EQ(Php.StatusLine(), c.statusLine);
        const std::vector<std::string> headers(Php.Headers().begin(), Php.Headers().end());
        for (const auto& h : c.mustHave)
            EXPECT_THAT(headers, Contains(h));
        for (const auto& h : headers)
            EXPECT_EQ(h.find_first_of("\r\n"), std::string::npos) << h;
    }
    // Header lines come in the order the script set them and start empty for each run.
    Run("order.php", "<?php header('X-First: 1'); header('X-Second: 2');");
    const std::vector<std::string> headers(Php.Headers().begin(), Php.Headers().end());
    const auto first = std::find(headers.begin(), headers.end(), "X-First: 1");
    const auto second = std::find(headers.begin(), headers.end(), "X-Second: 2");
    ASSERT_NE(second, headers.end());
    EXPECT_LT(first, second);
    EXPECT_THAT(headers, ::testing::Not(Contains("Set-Cookie: a=1")));
}

// Whether a run failed is decided by PHP's last error and not by the exit status, so exit(3) is
// Completed with status 3. Output and headers produced before the exit are kept, and exit with a
// text prints that text.
TEST_F(RunnerTest, ExitEndsTheScriptNormally)
{
    EXPECT_EQ(Run("exit.php", "<?php echo 'a'; exit(3); echo 'b';"), "a");
    EXPECT_EQ(Php.RunResult(), TPHPRunResult::Completed);
    EXPECT_EQ(Php.ExitStatus(), 3);
    EXPECT_EQ(Run("exit-text.php", "<?php header('X-Before: 1'); exit('bye');"), "bye");
    EXPECT_THAT(std::vector<std::string>(Php.Headers().begin(), Php.Headers().end()), Contains("X-Before: 1"));
}

// A script that must fail, and a part of the error text expected both in ErrorMessage and in the
// output.
struct FailureCase {
    const char* what;
    const char* code;
    const char* message;
};

TEST_F(RunnerTest, FailedScriptsGiveAnErrorAndTheNextScriptRuns)
{
    const FailureCase cases[] = {
        {"fatal error", "<?php echo 'start'; undefined_function();", "undefined_function"},
        {"parse error", "<?php echo (;", "syntax error"},
        {"uncaught exception", "<?php throw new RuntimeException('boom');", "boom"},
        {"memory limit", "<?php ini_set('memory_limit', '8M'); $a = str_repeat('x', 64 << 20);", "memory size"},
        {"user error", "<?php trigger_error('custom', E_USER_ERROR);", "custom"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = Run("fail" + std::to_string(n++) + ".php", c.code);
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Failed);
        EXPECT_THAT(Php.ErrorMessage(), HasSubstr(c.message));
        EXPECT_THAT(output, HasSubstr(c.message)); // display_errors is on without a php.ini
        EXPECT_EQ(Run("after" + std::to_string(n) + ".php", "<?php echo 'ok';"), "ok");
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Completed);
        EXPECT_EQ(Php.ErrorMessage(), "");
        EXPECT_EQ(Php.ExitStatus(), 0);
    }
}

// Output past the bound ends the script there, also one that ignores aborted connections.
TEST_F(RunnerTest, OutputPastTheLimitEndsTheScript)
{
    const std::pair<const char*, const char*> cases[] = {
        {"one large echo", "<?php echo str_repeat('x', 5000); file_put_contents(__DIR__ . '/ran-on', '1');"},
        {"many small echoes",
         "<?php for ($i = 0; $i < 5000; $i++) echo 'x'; file_put_contents(__DIR__ . '/ran-on', '1');"},
        {"ignoring aborts", "<?php ignore_user_abort(true); for ($i = 0; $i < 5000; $i++) echo 'x';"},
    };
    Php.MaxOutputSize = 1000;
    int n = 0;
    for (const auto& [what, code] : cases) {
        SCOPED_TRACE(what);
        const std::string output = Run("big" + std::to_string(n++) + ".php", code);
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::OutputTooLarge);
        EXPECT_LE(output.size(), 1000u);
        EXPECT_FALSE(std::filesystem::exists(Folder / "ran-on"));
        EXPECT_EQ(Run("small" + std::to_string(n) + ".php", "<?php echo str_repeat('y', 1000);"),
                  std::string(1000, 'y'));
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Completed);
    }
}

// The limit counts wall-clock time: a script that sleeps or waits is ended as one that computes.
// A script's own limit restarts the count, and 0 lifts it.
TEST_F(RunnerTest, TimeLimitCountsWallClockTime)
{
    struct Case {
        const char* what;
        int limit;
        const char* code;
        TPHPRunResult result;
        const char* message; // in the error, or the output when the script completes
    };
    const Case cases[] = {
        {"busy", 1, "<?php while (true) { }", TPHPRunResult::TimedOut, "Maximum execution time of 1 second exceeded"},
        {"sleeping", 1, "<?php sleep(30);", TPHPRunResult::TimedOut, "Maximum execution time of 1 second exceeded"},
        {"waiting in short sleeps", 2, "<?php while (true) usleep(1000);", TPHPRunResult::TimedOut,
         "Maximum execution time of 2 seconds exceeded"},
        {"waiting for a socket", 1,
         "<?php $s = stream_socket_server('tcp://127.0.0.1:0'); $r = [$s]; $w = $e = null; stream_select($r, $w, $e, "
         "30);",
         TPHPRunResult::TimedOut, "Maximum execution time of 1 second exceeded"},
        {"its own limit", 0, "<?php set_time_limit(1); sleep(30);", TPHPRunResult::TimedOut,
         "Maximum execution time of 1 second exceeded"},
        {"its own limit of 0", 1, "<?php set_time_limit(0); usleep(1500000); echo 'woke';", TPHPRunResult::Completed,
         "woke"},
        {"a shutdown function", 1, "<?php register_shutdown_function(function () { sleep(30); });",
         TPHPRunResult::Completed, nullptr},
    };
    for (int round = 0; round < 2; ++round) { // a second time-out must not end the process either
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Php.MaxExecutionTime = c.limit;
            const auto start = std::chrono::steady_clock::now();
            const std::string output = Run("limit.php", c.code);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(Php.RunResult(), c.result) << Php.ErrorMessage();
            if (c.result == TPHPRunResult::TimedOut) {
                EXPECT_THAT(Php.ErrorMessage(), HasSubstr(c.message));
            } else if (c.message) {
                EXPECT_EQ(output, c.message);
            }
            EXPECT_LT(took, std::chrono::seconds(10));
        }
    }
    Php.MaxExecutionTime = 2;
    for (int run = 0; run < 3; ++run) { // each run counts anew
        EXPECT_EQ(Run("after.php", "<?php usleep(800000); echo 'ok';"), "ok");
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::Completed);
    }
}

TEST_F(RunnerTest, MissingScriptRaises)
{
    Php.FileName = (Folder / "none.php").string();
    try {
        Php.Execute();
        FAIL() << "no exception";
    } catch (const EPHPError& e) {
        EXPECT_EQ(e.Message(), "File " + Php.FileName + " does not exists");
    }
    Php.FileName = Folder.string(); // a folder is no script either
    EXPECT_THROW(Php.Execute(), EPHPError);
    const std::string real = Write("real.php", "<?php echo 'ran';");
    Php.FileName = real + std::string("\0.txt", 5); // PHP would see only the part before the NUL
    EXPECT_THROW(Php.Execute(), EPHPError);
}

class ReadBackTest : public PhpFixture {
protected:
    void SetUp() override
    {
        PhpFixture::SetUp();
        Engine.RegisterGlobals = true;
        Php.ReadBack = rbGlobals;
        Php.Variables().Add("A", "in");
        Php.Variables().Add("B", "keep");
        Php.Variables().Add("C", "x");
    }
    std::vector<std::string> Values() const
    {
        std::vector<std::string> v;
        for (const auto& item : const_cast<TpsvPHP&>(Php).Variables())
            v.push_back(item.Value);
        return v;
    }
};

// A script and the values A, B and C must have after it, in list order.
struct ReadBackCase {
    const char* code;
    std::vector<std::string> values;
};

TEST_F(ReadBackTest, ReadsTheScriptsGlobalsBack)
{
    const ReadBackCase cases[] = {
        {"<?php $A = $A . '-out';", {"in-out", "keep", "x"}},
        {"<?php $A = 42; $B = true; $C = null;", {"42", "1", ""}},
        {"<?php unset($C); $D = 'new';", {"in", "keep", "x"}},
        {"<?php function f() { $GLOBALS['B'] = 'from function'; } f();", {"in", "from function", "x"}},
        {"<?php $A = 'before exit'; exit;", {"before exit", "keep", "x"}},
        {"<?php $A = 'lost'; nope();", {"in", "keep", "x"}}, // a failed run reads nothing back
        {"<?php $A = [1]; $B = new class { function __toString() { return 'obj'; } };", {"Array", "obj", "x"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Php.Variables().Items(0).Value = "in";
        Php.Variables().Items(1).Value = "keep";
        Php.Variables().Items(2).Value = "x";
        Run("rb" + std::to_string(n++) + ".php", c.code);
        EXPECT_EQ(Values(), c.values);
    }
}

TEST_F(ReadBackTest, VariablesAreGlobalsOnlyWhileTheEngineRegistersThem)
{
    EXPECT_EQ(Run("on.php", "<?php echo $A, '|', $_SERVER['A'];"), "in|in");
    Engine.RegisterGlobals = false;
    // With registration off, A is unset in the script although the list holds it. Reading back
    // still works: B was assigned and comes back, while A and C are absent and keep their values.
    EXPECT_EQ(Run("off.php", "<?php echo isset($A) ? 'set' : 'unset'; $B = 'written';"), "unset");
    EXPECT_EQ(Values(), (std::vector<std::string>{"in", "written", "x"}));
}

TEST_F(ReadBackTest, PageScriptsLeaveTheVariablesAlone)
{
    // RegisterGlobals is still on from SetUp, so rbNone alone must keep the assignment to $A away
    // from the list.
    Php.ReadBack = rbNone;
    Run("page.php", "<?php $A = 'changed';");
    EXPECT_EQ(Values(), (std::vector<std::string>{"in", "keep", "x"}));
}

class ModuleSetupTest : public PhpFixture {
    bool SetsUpTheModule() const override { return true; }
    void BeforeStart() override
    {
        Write("php.ini", "display_errors=0\nhard_timeout=5\nmax_input_time=60\nopcache.enable=0\n");
        Engine.DisplayName = "Test Bench Server";
    }
};

TEST_F(ModuleSetupTest, ReadsPhpIniFromIniPathButKeepsTheHardTimeoutOff)
{
    // The second 0 proves that this php.ini was read, since display_errors is on without one; only
    // then does the first 0 show that hard_timeout=5 was overruled.
    EXPECT_EQ(Run("ini.php", "<?php echo ini_get('hard_timeout'), '|', ini_get('display_errors');"), "0|0");
    // Without displayed errors PHP answers a fatal error with 500 itself.
    EXPECT_EQ(Run("fatal.php", "<?php nope();"), "");
    EXPECT_EQ(Php.RunResult(), TPHPRunResult::Failed);
    EXPECT_EQ(Php.StatusCode(), 500);
}

// An input time from php.ini would arm PHP's CPU-time timer beside the wall-clock one; two timers
// at once would end the process at the second. The body is read before the run: no input time.
TEST_F(ModuleSetupTest, AnInputTimeInPhpIniLeavesTheTimeLimitAlone)
{
    EXPECT_EQ(Run("input.php", "<?php echo ini_get('max_input_time');"), "-1");
    Php.MaxExecutionTime = 1;
    for (const char* code : {"<?php while (true) { }", "<?php set_time_limit(1); while (true) { }"}) {
        SCOPED_TRACE(code);
        Run("busy.php", code);
        EXPECT_EQ(Php.RunResult(), TPHPRunResult::TimedOut) << Php.ErrorMessage();
    }
    EXPECT_EQ(Run("after.php", "<?php echo 'alive';"), "alive");
}

TEST_F(ModuleSetupTest, PhpIniCanTurnTheScriptCacheOff)
{
    EXPECT_EQ(Run("cache.php", "<?php echo function_exists('opcache_get_status') && opcache_get_status() !== false "
                               "? 'on' : 'off';"),
              "off");
}

TEST_F(ModuleSetupTest, NamesTheModule)
{
    // The display name changes only the text phpinfo shows. PHP_SAPI stays "embed", so scripts
    // that test it are not affected by DisplayName.
    EXPECT_EQ(Run("name.php", "<?php echo PHP_SAPI;"), "embed");
    EXPECT_THAT(Run("info.php", "<?php phpinfo(INFO_GENERAL);"), HasSubstr("Test Bench Server"));
}

} // namespace
} // namespace phppack::test
