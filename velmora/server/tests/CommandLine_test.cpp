/*
 * Feeds argument lists to the main window's ProcessCommandLine and checks what follows: control
 * values, error texts, the three output flags, message boxes, terminal output, browser launches
 * and whether the server runs. Table rows go through Apply, which rebuilds the window first, so
 * one row's control values do not leak into the next. What does outlive a rebuild is a settings
 * file written by WriteIni, and several tests use that to choose the starting values. Message
 * boxes and launches are recorded in the fixture's Boxes and Launched lists, which have to be
 * cleared before a test counts new entries.
 */
#include "velmora/server/tests/WindowFixture.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using Args = std::vector<std::string>;

// Adds the argument handling to the window fixture. The three flags are members, so a test can
// still read them after Apply has returned or failed.
class CommandLineTest : public WindowTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, possibly with the server still running, so
        // it is stopped here while the window still exists.
        if (Form().Running())
            Form().StopServer();
        WindowTest::TearDown();
    }
    // Applies the arguments to a freshly built window.
    void Apply(const Args& args)
    {
        // Without the rebuild, a port set by one row would still be in the edit when the next row
        // is checked.
        Rebuild();
        Form().ProcessCommandLine(args, Help, Minimized, Tray);
    }
    // Returns the text of the error that Apply raises. The refused window stays available through
    // Form(), so a test can go on to check that it is hidden and stopped.
    std::string ErrorOf(const Args& args)
    {
        return MessageOf([&] { Apply(args); });
    }
    // Apply does not reset these between calls. The tests rely on ProcessCommandLine writing false
    // as well as true: a row without /Minimized that follows one with it must read false.
    bool Help = false, Minimized = false, Tray = false;
};

std::string Text(vcl::TEdit* e)
{
    return e->Text();
}
std::string Check(bool on)
{
    return on ? "checked" : "unchecked";
}

// This is a printf format whose single %s takes the root folder. A literal percent sign added to
// the text would have to be doubled.
const char* const HelpText = "Velmora Command Line Help:\n"
                             "\n"
                             "/? or /Help\n"
                             "        Show this help page.\n"
                             "/Minimized\n"
                             "        Start Velmora minimized.\n"
                             "/ShowTrayIcon=true\n"
                             "        Show tray icon (true or false).\n"
                             "/Bind=\"0.0.0.0\"\n"
                             "        HTTP server binding address.\n"
                             "/Port=1234\n"
                             "        Set Port number.\n"
                             "/AllowDirList=false\n"
                             "        Allow default dir listing (true or false).\n"
                             "/Root=\"%s\"\n"
                             "        Set document root folder.\n"
                             "/DefaultDoc=\"index.php;index.html\"\n"
                             "        Set default documents.\n"
                             "/PHPMaxSecs=10\n"
                             "        Set PHP maximum execution time in seconds.\n"
                             "/NoConfirm=true\n"
                             "        Suppress all confirmation dialogs (true or false).\n"
                             "/Start\n"
                             "        Start Velmora server.\n"
                             "/StartBrowser\n"
                             "        Browse to default URL (must also specify /Start).\n"
                             "\n"
                             "* Unspecified params default to previous settings.\n";

} // namespace

// Switch names match in any letter case and after either a slash or a dash, while values keep
// their case: /BIND=My.Host gives My.Host. Blanks around an argument are dropped, and the last of
// a repeated switch wins, so 8081 followed by 8082 leaves 8082.
TEST_F(CommandLineTest, SwitchesSetTheControls)
{
    struct Case {
        Args args;
        // The reader takes the window as a parameter because Apply builds a new one for each row;
        // a control pointer stored in the table would belong to an old window.
        std::function<std::string(TfrmMain&)> read;
        std::string expected;
    } cases[] = {
        {{"/Bind=10.1.2.3"}, [](TfrmMain& f) { return Text(f.edBindAddr); }, "10.1.2.3"},
        {{"/BIND=My.Host"}, [](TfrmMain& f) { return Text(f.edBindAddr); }, "My.Host"},
        {{"/bind="}, [](TfrmMain& f) { return Text(f.edBindAddr); }, ""},
        {{"/port=8080"}, [](TfrmMain& f) { return Text(f.edPort); }, "8080"},
        {{"/PORT=8081", "/Port=8082"}, [](TfrmMain& f) { return Text(f.edPort); }, "8082"},
        {{"  /Port=8083\t"}, [](TfrmMain& f) { return Text(f.edPort); }, "8083"},
        {{"-port=8084"}, [](TfrmMain& f) { return Text(f.edPort); }, "8084"},
        {{"/Root=" + Root}, [](TfrmMain& f) { return Text(f.edRoot); }, Root},
        {{"/DefaultDoc=Main.PHP;x y.htm"}, [](TfrmMain& f) { return Text(f.edDefaultFileName); }, "Main.PHP;x y.htm"},
        {{"/defaultdoc="}, [](TfrmMain& f) { return Text(f.edDefaultFileName); }, ""},
        {{"/PHPMaxSecs=0"}, [](TfrmMain& f) { return Text(f.edPhpMaxTime); }, "0"},
        {{"/NoConfirm=TRUE"}, [](TfrmMain& f) { return Check(f.menuSuppressConfirm->Checked()); }, "checked"},
        {{"/NoConfirm=true", "/noconfirm=False"},
         [](TfrmMain& f) { return Check(f.menuSuppressConfirm->Checked()); },
         "unchecked"},
        {{"/AllowDirList=True"}, [](TfrmMain& f) { return Check(f.cbAllowDirList->Checked()); }, "checked"},
        // The check box's own handler sets the server's option at once.
        {{"/allowdirlist=true"},
         [](TfrmMain& f) { return Check((f.httpServer.Options & ics::hoAllowDirList) != 0); },
         "checked"},
        {{"/ShowTrayIcon=false"}, [](TfrmMain& f) { return Check(f.menuShowTrayIcon->Checked()); }, "unchecked"},
        // The help switch does not stop the others.
        {{"/?", "/Port=8085"}, [](TfrmMain& f) { return Text(f.edPort); }, "8085"},
    };
    for (const auto& c : cases) {
        ASSERT_NO_THROW(Apply(c.args)) << c.args[0];
        EXPECT_EQ(c.read(Form()), c.expected) << c.args[0];
        // No row passes /Start, so setting values alone must not start the server.
        EXPECT_FALSE(Form().Running());
    }
}

// The message quotes the argument after trimming but otherwise as typed, while the suggested
// values use the standard spelling: /allowdirlist=1 is quoted as it is and answered with
// '/AllowDirList=true'. When a good argument comes first, the message still names the bad one, as
// with /Port=8080 and /Help=1.
TEST_F(CommandLineTest, BadArgumentsAreRefusedWithTheirMessage)
{
    struct Case {
        Args args;
        std::string message;
    } cases[] = {
        {{"/Foo"}, "Error parsing parameter - /Foo"},
        {{" /Foo "}, "Error parsing parameter - /Foo"},
        {{"Port=80"}, "Error parsing parameter - Port=80"},
        {{"/Minimizedx"}, "Error parsing parameter - /Minimizedx"},
        {{"/Start=1"}, "Error parsing parameter - /Start=1"},
        {{"/Port=8080", "/Help=1"}, "Error parsing parameter - /Help=1"},
        {{"/NoConfirm=yes"},
         "Error parsing parameter - /NoConfirm=yes\nPossible values are '/NoConfirm=true' and '/NoConfirm=false'"},
        {{"/allowdirlist=1"},
         "Error parsing parameter - /allowdirlist=1\nPossible values are '/AllowDirList=true' "
         "and '/AllowDirList=false'"},
        {{"/ShowTrayIcon="},
         "Error parsing parameter - /ShowTrayIcon=\nPossible values are '/ShowTrayIcon=true' "
         "and '/ShowTrayIcon=false'"},
        {{"/Port=abc"}, "Port must be an integer value."},
        {{"/Port="}, "Port must be an integer value."},
        {{"/Root=" + Root + "/none"}, "Folder '" + Root + "/none' does not exist."},
        {{"/PHPMaxSecs=-5"}, "PHP max time must not be negative."},
        {{"/DefaultDoc=x", "/Port=0"}, "Port must be between 1 and 65535"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.args), c.message) << c.args[0];
        // The command line neither shows the window nor focuses an edit for its faults.
        EXPECT_FALSE(Form().Visible()) << c.args[0];
        // This covers /Start=1 too: a switch that takes no value is refused when given one, not
        // read as a plain /Start.
        EXPECT_FALSE(Form().Running());
    }
}

// Every rebuild loads the port "abc" again, so each row begins with an invalid port. A row with a
// good /Root is still refused for the port, which shows that one such setting brings on the check
// of the other values too. /Bind, the true/false switches, /Minimized and a lone /StartBrowser do
// not ask for it.
TEST_F(CommandLineTest, ValidationOnlyWhenASettingOrTheStartIsGiven)
{
    // A port restored from the settings file is checked only when the command line asks.
    WriteIni("[Velmora]\r\nedPort.Text=\"abc\"\r\n");
    struct Case {
        Args args;
        bool refused;
    } cases[] = {
        {{}, false},
        {{"/Bind=anything at all"}, false},
        {{"/NoConfirm=true", "/Minimized", "/ShowTrayIcon=true", "/AllowDirList=false", "/StartBrowser"}, false},
        {{"/Root=" + Root}, true},
        {{"/DefaultDoc=a.php"}, true},
        {{"/PHPMaxSecs=3"}, true},
        {{"/Start"}, true},
    };
    for (const auto& c : cases) {
        // The first row has no arguments, so args[0] must not be read for its label.
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        if (c.refused)
            EXPECT_EQ(ErrorOf(c.args), "Port must be an integer value.") << what;
        else
            EXPECT_NO_THROW(Apply(c.args)) << what;
    }
}

TEST_F(CommandLineTest, HelpSwitchShowsTheHelpBox)
{
    // snprintf cuts the text at the buffer size, so help text that outgrew 4096 bytes would show
    // up as a mismatch and not as an overrun.
    char expected[4096];
    // Home plus a slash is the root folder of a window that has no settings file, and the help
    // page shows that folder.
    std::snprintf(expected, sizeof expected, HelpText, (Home + "/").c_str());
    for (const char* sw : {"/?", "/Help", "/hElP", "-help"}) {
        // Boxes keeps growing during the test; without this the count of one would fail on the
        // second switch.
        Boxes.clear();
        Apply({sw});
        EXPECT_TRUE(Help) << sw;
        // This has to be an ASSERT, because the next lines read Boxes[0].
        ASSERT_EQ(Boxes.size(), 1u) << sw;
        EXPECT_EQ(Boxes[0].Text, expected);
        EXPECT_EQ(Boxes[0].Flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
    }
    Boxes.clear();
    Apply({});
    // The previous call left Help true, so this proves that it is written on a run without the
    // switch.
    EXPECT_FALSE(Help);
    EXPECT_TRUE(Boxes.empty());
    // The Help menu shows the same box.
    Form().CommandLine1Click(nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, expected);
}

// Standard output pointed at a terminal (the slave side of a pseudo-terminal) or a pipe while the
// arguments are applied; returns what reached it.
std::string StandardOutputOf(bool terminal, const std::function<void()>& run)
{
    // reader is the end the test drains afterwards, and writer is the end that takes the place of
    // standard output.
    int reader = -1, writer = -1;
    if (terminal) {
        // EXPECT is used because the fatal ASSERT macros cannot appear in a function that returns
        // a value.
        EXPECT_EQ(::openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
        // cfmakeraw changes only some of the flags, so the terminal's current settings are fetched
        // into this first.
        termios raw{};
        ::tcgetattr(writer, &raw);
        ::cfmakeraw(&raw); // line feeds stay line feeds
        ::tcsetattr(writer, TCSANOW, &raw);
    } else {
        // pipe puts the read end in the first element and the write end in the second.
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        reader = fds[0];
        writer = fds[1];
    }
    // Text still buffered from earlier output would otherwise be flushed into the redirected
    // descriptor and be counted as the window's.
    std::fflush(stdout);
    // Keeps the real standard output open under another number, so that it can be put back after
    // the run.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(writer, STDOUT_FILENO);
    // Nothing reads the other end until this returns, so the output has to fit in the buffer of
    // the pipe or terminal. The help page is small enough for that.
    run();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(writer);
    ::fcntl(reader, F_SETFL, O_NONBLOCK);
    // With the writer closed and the reader non-blocking, the loop takes what is buffered and then
    // stops: read gives 0 at the end of a pipe, or -1 when there is nothing more to get. An empty
    // result therefore does not hang.
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(reader);
    return out;
}

TEST_F(CommandLineTest, HelpSwitchAlsoPrintsToATerminal)
{
    char expected[4096];
    std::snprintf(expected, sizeof expected, HelpText, (Home + "/").c_str());
    for (const char* sw : {"/?", "/Help"}) {
        SCOPED_TRACE(sw);
        // Cleared before the terminal run only. The pipe run further down adds a second box, so
        // the count of one has to be checked between the two runs.
        Boxes.clear();
        EXPECT_EQ(StandardOutputOf(true, [&] { Apply({sw}); }), expected);
        ASSERT_EQ(Boxes.size(), 1u); // and the box as well
        EXPECT_EQ(Boxes[0].Text, expected);
        EXPECT_EQ(StandardOutputOf(false, [&] { Apply({sw}); }), "") << "a pipe or file gets nothing";
    }
    // The Help menu shows the box alone.
    EXPECT_EQ(StandardOutputOf(true, [&] { Form().CommandLine1Click(nullptr); }), "");
}

// With no settings file the tray item starts checked, so Tray is true unless a switch or a saved
// value turns it off.
TEST_F(CommandLineTest, MinimizedAndTrayFlags)
{
    struct Case {
        Args args;
        bool minimized, tray;
    } cases[] = {
        {{}, false, true},
        {{"/Minimized"}, true, true},
        {{"/MINIMIZED", "/ShowTrayIcon=false"}, true, false},
        {{"/ShowTrayIcon=false", "/ShowTrayIcon=true"}, false, true},
    };
    for (const auto& c : cases) {
        Apply(c.args);
        EXPECT_EQ(Minimized, c.minimized);
        EXPECT_EQ(Tray, c.tray);
    }
    // A saved "off" applies too.
    WriteIni("[Velmora]\r\nmenuShowTrayIcon.Checked=\"0\"\r\n");
    // Apply rebuilds the window, and that is when the file just written is read.
    Apply({});
    EXPECT_FALSE(Tray);
}

// The browser opens only when the server was started as well, and the order of the two switches
// does not matter. /StartBrowser alone does nothing, although the port and root given with it are
// valid.
TEST_F(CommandLineTest, StartAndBrowser)
{
    struct Case {
        Args extra;
        bool running;
        bool browsed;
    } cases[] = {
        {{"/Start"}, true, false},
        {{"/Start", "/StartBrowser"}, true, true},
        {{"/StartBrowser", "/start"}, true, true},
        {{"/Bind=0.0.0.0", "/Start", "/StartBrowser"}, true, true},
        {{"/StartBrowser"}, false, false},
    };
    for (const auto& c : cases) {
        // A new free port for each row means that a successful connection comes from the server
        // started in that row.
        const std::string port = std::to_string(FreePort());
        Launched.clear();
        Args args = {"/Port=" + port, "/Root=" + Root};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Apply(args);
        EXPECT_EQ(Form().Running(), c.running) << c.extra.back();
        // Tries a real connection, so Running() is not simply taken at its word. In the last row
        // nothing may be listening.
        EXPECT_EQ(CanConnect(std::stoi(port)), c.running);
        // Stops the test before Launched[0] is read from an empty list.
        ASSERT_EQ(Launched.size(), c.browsed ? 1u : 0u) << c.extra.back();
        if (c.browsed) {
            // The browser goes to the local address whatever the binding.
            EXPECT_EQ(Launched[0].Verb, "open");
            EXPECT_EQ(Launched[0].File, "http://127.0.0.1:" + port);
            EXPECT_EQ(Launched[0].Parameters, "");
            EXPECT_EQ(Launched[0].Directory, "");
            EXPECT_EQ(Launched[0].ShowCmd, vcl::SW_SHOWNORMAL);
        }
        // Stopped here so that the next row's rebuild does not meet a running server.
        if (Form().Running())
            Form().StopServer();
    }
}

TEST_F(CommandLineTest, StartOnAPortInUseFailsStopped)
{
    // Holds the port until the end of the test, so the window's own attempt to listen on it must
    // fail.
    TPortHolder taken(true);
    const std::string message =
        ErrorOf({"/Port=" + std::to_string(taken.Port()), "/Root=" + Root, "/Start", "/StartBrowser"});
    // rfind with position 0 tests only the beginning. The details after it are not compared, but
    // they are printed if the test fails.
    EXPECT_EQ(message.rfind("Unable to start server.\n\nError details:\n", 0), 0u) << message;
    EXPECT_FALSE(Form().Running());
    // The button and the status line must be back in their stopped state, so that the user can try
    // again from the window.
    EXPECT_EQ(Form().btnStartStop->Caption(), "&Start");
    EXPECT_EQ(Form().status->SimpleText(), "");
    // /StartBrowser was given too, but a failed start must not open a page that nothing serves.
    EXPECT_TRUE(Launched.empty());
}
