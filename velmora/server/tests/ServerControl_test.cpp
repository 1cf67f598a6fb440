/*
 * Drives the main window's web server through method calls, clicks, a key press and the command
 * line, then checks the result from three sides: the window's controls, requests to the port on
 * loopback, and the kernel's socket table. A test usually picks a free port, types it in with
 * Prepared, starts the server and compares what the window shows with what the port does. Settings
 * have to be typed before the start, because the fields are disabled while the server runs. Failed
 * starts must leave the window in its stopped state.
 */
#include "velmora/server/tests/WindowFixture.h"

#include <fstream>
#include <sstream>

#include "platform/vcl/tests/support/Input.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class ServerTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the page is added under Root. A reply of "sum=5"
        // proves that PHP executed the page, since sending the source back would show "2 + 3".
        WindowTest::SetUp();
        WriteFile(Root + "/index.php", "<?php echo 'sum=', 2 + 3;\n");
    }
    void TearDown() override
    {
        // Several tests end with the server still running, and a failed ASSERT can leave any test
        // early, so the stop happens here, before the base fixture takes its own things down.
        if (Form().Running())
            Form().StopServer();
        WindowTest::TearDown();
    }
    // The window set to serve Root on a free port of 127.0.0.1.
    TfrmMain& Prepared(const std::string& port)
    {
        // Takes text rather than a number so that tests can type invalid ports such as "80a". The
        // binding address is left as the form has it, and nothing is started yet.
        Form().edPort->SetText(port);
        Form().edRoot->SetText(Root);
        return Form();
    }

    // What the stopped and the running window show.
    void ExpectState(bool running, const std::string& hint, const std::string& statusText)
    {
        TfrmMain& f = Form();
        EXPECT_EQ(f.Running(), running);
        // Both captions have S as their access key, so Alt+S works in either state.
        const char* caption = running ? "&Stop" : "&Start";
        EXPECT_EQ(f.btnStartStop->Caption(), caption);
        EXPECT_EQ(f.menuStartStop->Caption(), caption);
        EXPECT_EQ(f.popStartStop->Caption(), caption);
        // The settings are locked exactly while the server runs. The control's name is added to
        // the failure text because the loop would otherwise not tell which one was wrong.
        for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
                 f.gbServerBindings, f.gbPhpSettings, f.edBindAddr, f.edPort, f.cbAllowDirList, f.edRoot,
                 f.btnSelectRoot, f.edDefaultFileName, f.edPhpMaxTime})
            EXPECT_EQ(c->Enabled(), !running) << c->Name();
        EXPECT_EQ(f.tray->Hint(), hint);
        EXPECT_EQ(f.status->SimpleText(), statusText);
        EXPECT_EQ(f.phpEngine.Active(), running);
    }
};

const char* const NotRunning = "Velmora Web Server - Not running";

// The local address of the IPv4 socket listening on port, as the kernel reports it; "" for none.
std::string ListeningAddress(int port)
{
    // This table lists IPv4 sockets only; a listener on IPv6 alone would give "".
    std::ifstream in("/proc/net/tcp");
    std::string line;
    // The first line holds the column headings.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string slot, local, remote, state;
        words >> slot >> local >> remote >> state;
        const auto colon = local.find(':');
        // 0A is the listening state, so connections open on the same port are passed over. The
        // port is in hexadecimal: 1F90 is 8080.
        if (state != "0A" || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        const unsigned long a = std::stoul(local.substr(0, colon), nullptr, 16); // host byte order
        return std::to_string(a & 255) + "." + std::to_string((a >> 8) & 255) + "." + std::to_string((a >> 16) & 255) +
               "." + std::to_string(a >> 24);
    }
    return "";
}

} // namespace

TEST_F(ServerTest, StartAndStopSwitchTheWindowBetweenItsStates)
{
    const int port = FreePort();
    TfrmMain& f = Prepared(std::to_string(port));
    f.StartServer();
    ExpectState(true, "Velmora Web Server - Running (127.0.0.1:" + std::to_string(port) + ")",
                "Requests processed = 0");
    EXPECT_TRUE(CanConnect(port));
    f.StopServer();
    ExpectState(false, NotRunning, "");
    EXPECT_FALSE(CanConnect(port));
}

TEST_F(ServerTest, AddressAndPortAsTyped)
{
    const int port = FreePort();
    // A leading zero, as in "08080", stays in the field, while the tray hint shows the plain
    // number. The space before the address is kept in the hint and in Addr, yet the server must
    // still be reachable.
    TfrmMain& f = Prepared("0" + std::to_string(port));
    f.edBindAddr->SetText(" 127.0.0.1");
    f.StartServer();
    EXPECT_EQ(f.tray->Hint(), "Velmora Web Server - Running ( 127.0.0.1:" + std::to_string(port) + ")");
    EXPECT_EQ(f.edPort->Text(), "0" + std::to_string(port));
    EXPECT_EQ(f.httpServer.Addr(), " 127.0.0.1");
    EXPECT_EQ(f.httpServer.DocDir(), Root + "/");
    EXPECT_TRUE(CanConnect(port));
}

// A blank binding address never opens the server to the network.
TEST_F(ServerTest, ABlankAddressListensOnLoopbackAndSaysSo)
{
    struct Row {
        const char* typed;
        const char* bound;
        bool noted; // the status bar names the address
    } rows[] = {
        {"", "127.0.0.1", true},          {"   ", "127.0.0.1", true},    {"127.0.0.1", "127.0.0.1", false},
        {"localhost", "127.0.0.1", true}, {"0.0.0.0", "0.0.0.0", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("'") + r.typed + "'");
        const std::string port = std::to_string(FreePort());
        TfrmMain& f = Prepared(port);
        f.edBindAddr->SetText(r.typed);
        f.StartServer();
        EXPECT_EQ(ListeningAddress(std::stoi(port)), r.bound);
        EXPECT_EQ(f.status->SimpleText(),
                  std::string("Requests processed = 0") +
                      (r.noted ? std::string(" (listening on ") + r.bound + ":" + port + ")" : std::string()));
        // True for the empty text only; the row of spaces skips this check.
        if (!*r.typed) {
            EXPECT_EQ(f.tray->Hint(), "Velmora Web Server - Running (127.0.0.1:" + port + ")");
        }
        f.StopServer();
    }
    // The same from the command line.
    const std::string port = std::to_string(FreePort());
    bool help = false, minimized = false, tray = false;
    // /Start starts the server within this call. The three flags are passed because the call takes
    // them; their values are not checked.
    Form().ProcessCommandLine({"/Bind=", "/Port=" + port, "/Root=" + Root, "/Start"}, help, minimized, tray);
    EXPECT_EQ(ListeningAddress(std::stoi(port)), "127.0.0.1");
    EXPECT_NE(Form().status->SimpleText().find("127.0.0.1:" + port), std::string::npos);
}

// PHP reads php.ini once per process: a stop and start after a change says a restart is needed.
TEST_F(ServerTest, APhpIniChangeAsksForARestart)
{
    // Alone in its process (as ctest runs it) the module starts here, with this test's php.ini.
    const bool fresh = phppack::TPHPEngine::BridgePath().empty();
    const std::string ini = Config + "/Velmora/php.ini";
    const std::string notice = " - php.ini has changed: restart Velmora to apply it";
    // The port is a placeholder that the loop replaces before each start.
    TfrmMain& f = Prepared("1"); // makes the program's folder
    WriteFile(ini, "precision=5\n");
    WriteFile(Root + "/p.php", "<?php echo ini_get('precision');");
    // The first pass leaves php.ini alone and expects no notice. The second writes 11, but PHP
    // must still answer 5, the value it read at its first start, and the notice must appear.
    for (const char* change : {"", "precision=11\n"}) {
        SCOPED_TRACE(*change ? "after a change" : "unchanged");
        if (*change)
            WriteFile(ini, change);
        const int port = FreePort();
        f.edPort->SetText(std::to_string(port));
        f.StartServer();
        // If PHP was already loaded, it read some other php.ini, so neither the precision nor the
        // exact status text can be foretold.
        if (fresh) {
            EXPECT_EQ(BodyOf(HttpGet(port, "/p.php")), "5");
            EXPECT_EQ(f.status->SimpleText(), std::string("Requests processed = 1") + (*change ? notice : ""));
        }
        if (*change) {
            EXPECT_TRUE(f.status->SimpleText().ends_with(notice)) << f.status->SimpleText();
            // At the window's default size the notice is read whole: in the bar, or where the bar
            // cuts it, in the hint over it.
            ASSERT_TRUE(ShowActive());
            const std::string shown = f.status->ShownSimpleText();
            const bool whole = shown == f.status->SimpleText();
            // \x85 is the ellipsis in Windows-1252, which ends a text the bar has cut.
            EXPECT_TRUE(whole || shown.back() == '\x85') << shown;
            EXPECT_EQ(vcltest::HintShownOver(f.status, f.status->Width() / 2, 8, whole ? 800 : 3000),
                      whole ? std::string() : f.status->SimpleText());
        }
        f.StopServer();
    }
}

TEST_F(ServerTest, PortInUseLeavesTheWindowStopped)
{
    // Must stay in scope during StartServer, since it keeps the port occupied.
    TPortHolder taken(true);
    TfrmMain& f = Prepared(std::to_string(taken.Port()));
    const std::string message = MessageOf([&] { f.StartServer(); });
    EXPECT_EQ(message.rfind("Unable to start server.\n\nError details:\n", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Unable to start server.\n\nError details:\n").size())
        << "the socket's own message follows";
    ExpectState(false, NotRunning, "");
}

TEST_F(ServerTest, AFailedValidationTouchesNothing)
{
    TfrmMain& f = Prepared("80a");
    // A marker text: if it is still there afterwards, the failed start did not write to the status
    // bar.
    f.status->SetSimpleText("before");
    EXPECT_EQ(MessageOf([&] { f.StartServer(); }), "Port must be an integer value.");
    ExpectState(false, NotRunning, "before");
    EXPECT_TRUE(PumpUntil([&] { return f.edPort->Focused(); }));
}

TEST_F(ServerTest, StartStopStartAgainServesPhpEachTime)
{
    TfrmMain& f = Prepared(std::to_string(FreePort()));
    // The second run shows that PHP can be activated again in the same process after a stop.
    for (int run = 1; run <= 2; ++run) {
        const int port = FreePort();
        f.edPort->SetText(std::to_string(port));
        f.StartServer();
        ASSERT_TRUE(f.phpEngine.Active()) << "run " << run;
        const std::string reply = HttpGet(port, "/index.php");
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_EQ(BodyOf(reply), "sum=5") << "run " << run;
        EXPECT_EQ(f.status->SimpleText(), "Requests processed = 1") << "counting restarts with each start";
        f.StopServer();
        EXPECT_FALSE(f.phpEngine.Active());
        EXPECT_FALSE(CanConnect(port));
    }
}

TEST_F(ServerTest, ButtonAndBothMenuItemsToggle)
{
    const int port = FreePort();
    TfrmMain& f = Prepared(std::to_string(port));
    ASSERT_TRUE(ShowActive());
    f.btnStartStop->Click();
    EXPECT_TRUE(f.Running());
    f.menuStartStop->Click();
    EXPECT_FALSE(f.Running());
    // The tray menu works with the window hidden.
    f.Hide();
    f.popStartStop->Click();
    EXPECT_TRUE(f.Running());
    // Starting from the tray must not bring the window back.
    EXPECT_FALSE(f.Visible());
    f.popStartStop->Click();
    EXPECT_FALSE(f.Running());
    EXPECT_TRUE(Boxes.empty());
}

// Stop (Alt+S) pressed while a script sleeps waits for that script only, which its time limit ends.
TEST_F(ServerTest, StopPressedDuringASleepingScriptStopsWhenTheLimitEndsIt)
{
    // The script creates the file "running" before it sleeps, which tells the other thread that
    // the script has begun.
    WriteFile(Root + "/sleep.php", "<?php touch(__DIR__ . '/running'); sleep(30);");
    const int port = FreePort();
    TfrmMain& f = Prepared(std::to_string(port));
    f.edPhpMaxTime->SetText("1");
    ASSERT_TRUE(ShowActive());
    f.StartServer();
    const auto pressStop = vcltest::QueuedKeyPress(f, 's', vcl::ssAlt);
    // Waits up to 1000 times 10 ms, about ten seconds, and then presses the key regardless. No
    // ASSERT may stand between here and the join: returning with the thread unjoined would
    // terminate the process.
    std::thread user([this, &pressStop] {
        for (int i = 0; i < 1000 && !std::filesystem::exists(Root + "/running"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pressStop(); // while the window's thread is inside the script
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = HttpGet(port, "/sleep.php");
    user.join();
    EXPECT_EQ(reply.rfind("HTTP/1.0 500", 0), 0u) << reply;
    EXPECT_NE(reply.find("Maximum execution time of 1 second exceeded"), std::string::npos) << reply;
    // The key press was queued while the script held the window's thread, so the stop may take
    // effect only once messages are pumped again.
    EXPECT_TRUE(PumpUntil([&f] { return !f.Running(); }, 5000));
    // Eight seconds is well above the limit of one second and well below the sleep of 30, so it
    // tells a script that was cut short from one that slept to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_FALSE(CanConnect(port));
}

TEST_F(ServerTest, AFailedStartFromTheButtonIsShownInTheErrorBox)
{
    // Zero is an integer but out of range, so it gets past the check that "80a" fails and meets
    // the next one.
    TfrmMain& f = Prepared("0");
    ASSERT_TRUE(ShowActive());
    f.btnStartStop->Click();
    ASSERT_EQ(Boxes.size(), 1u);
    // The box adds the full stop the message lacks.
    EXPECT_EQ(Boxes[0].Text, "Port must be between 1 and 65535.");
    EXPECT_EQ(Boxes[0].Caption, "Velmora Web Server by Tamsel");
    EXPECT_EQ(Boxes[0].Flags, vcl::MB_OK | vcl::MB_ICONERROR);
    EXPECT_FALSE(f.Running());
    EXPECT_TRUE(PumpUntil([&] { return f.edPort->Focused(); }));
}

TEST_F(ServerTest, ClosingWhileRunningAsksUnlessSuppressed)
{
    // In the last row the prepared answer is No and the window closes all the same, which shows
    // that suppression skips the question.
    struct Case {
        bool suppress;
        int answer;
        bool asked;
        bool closes;
    } cases[] = {
        {false, vcl::IDNO, true, false},
        {false, vcl::IDYES, true, true},
        {true, vcl::IDNO, false, true},
    };
    for (const auto& c : cases) {
        Rebuild();
        // With the file gone, finding it after Close proves that this close saved the settings.
        std::filesystem::remove(IniPath());
        Boxes.clear();
        Answer = c.answer;
        const int port = FreePort();
        TfrmMain& f = Prepared(std::to_string(port));
        f.menuSuppressConfirm->SetChecked(c.suppress);
        f.StartServer();
        f.Hide();
        f.Close();
        ASSERT_EQ(Boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(Boxes[0].Text, "Server is running.\nAre you sure to terminate the server?");
            EXPECT_EQ(Boxes[0].Flags, vcl::MB_YESNO | vcl::MB_ICONWARNING);
        }
        EXPECT_EQ(f.Running(), !c.closes);
        EXPECT_EQ(CanConnect(port), !c.closes);
        EXPECT_EQ(std::filesystem::exists(IniPath()), c.closes);
        // Asking restores the window first; a close that goes ahead hides it.
        EXPECT_EQ(f.Visible(), !c.closes);
        // Answering No leaves the server running, so it is stopped before the next row rebuilds
        // the window.
        if (f.Running())
            f.StopServer();
    }
}

TEST_F(ServerTest, ClosingWithoutConfirmationStopsAndSaves)
{
    const int port = FreePort();
    TfrmMain& f = Prepared(std::to_string(port));
    f.StartServer();
    f.CloseWithoutConfirmation();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(f.Running());
    EXPECT_FALSE(CanConnect(port));
    // The closing quote and line end are part of the search, so a longer number beginning with the
    // same digits cannot match.
    EXPECT_NE(ReadFile(IniPath()).find("edPort.Text=\"" + std::to_string(port) + "\"\r\n"), std::string::npos);
    // The next close asks again.
    f.StartServer();
    Answer = vcl::IDNO;
    f.Close();
    // No box had appeared before, so this one comes from the second close: the earlier call
    // skipped the question for itself only.
    EXPECT_EQ(Boxes.size(), 1u);
}
