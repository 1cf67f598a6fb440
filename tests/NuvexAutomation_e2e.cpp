// The whole program as an automation server: registered with /RegServer, started by the bus
// through that registration when a client creates an object, called by clients in processes of
// their own, and ending after its last object only when the bus started it. A private session
// bus and a private sound server of this test's own; the program on the offscreen platform.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/tests/support/BusClientProcess.h"
#include "platform/com/tests/support/PrivateSessionBus.h"
#include "platform/win/tests/support/PulseServer.h"

namespace {

using Answer = std::vector<std::string>;
using namespace std::chrono_literals;

// An absolute path, set in main: World::SetUp changes the working folder, after which a relative
// path from the command line would no longer lead to the program.
std::string Program;
std::string Root;
// --no-sound-server: the program finds no sound server, and its start-up says so in a box.
bool WithoutSound = false;

// A file that cannot be opened reads as "", so a missing file shows up as a text mismatch. Binary
// mode keeps the \r\n of the settings files.
std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SetUp points XDG_DATA_HOME at Root + "/data", and a session bus looks for activation files in
// dbus-1/services below that folder.
std::string ServiceFile()
{
    return Root + "/data/dbus-1/services/Nuvex.NuvexX.service";
}

// Runs the program with arguments in a folder (the test's working folder when empty) to its end;
// its exit status, -1 when it had to be killed.
int RunToEnd(const std::vector<std::string>& args, const std::string& folder = "",
             std::chrono::milliseconds limit = 20s)
{
    // The child leaves through _exit when a step fails, so it never runs the test program's own
    // exit handlers or flushes its copied buffers. The parent sees 126 for a folder that cannot be
    // entered and 127 for a program that cannot be executed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv{Program.data()};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(Program.c_str(), argv.data());
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the limit can be checked
    // every 20 ms. On timeout the second, blocking waitpid collects the killed child, which would
    // otherwise stay behind as a zombie.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    // A program that dies of a signal by itself also gives -1, so a crash can never pass for exit
    // status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Talks to the bus daemon itself, not to the program. NameHasOwner does not activate a service, so
// asking whether the server runs never starts it.
class Bus : public comtest::BusClientProcess {
public:
    Bus() : BusClientProcess("org.freedesktop.DBus", "/") {}
    bool ServerRuns()
    {
        return Command("call /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner s:Nuvex.NuvexX") ==
               Answer{"ok", "true"};
    }
    bool WaitServer(bool runs, std::chrono::milliseconds limit = 15s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (ServerRuns() != runs && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        // Asks once more after the loop, so the result is the state at the end of the wait,
        // whichever state was awaited.
        return ServerRuns() == runs;
    }
};

class Client : public comtest::BusClientProcess {
public:
    Client() : BusClientProcess("Nuvex.NuvexX", "/NuvexX") {}
    std::string Create()
    {
        // The answer is "ok" and the new object's path; anything else becomes "". The 30 s leave
        // room for the bus to start the program first.
        const Answer a = Command("create", nullptr, 30s);
        return a.size() == 2 && a[0] == "ok" ? a[1] : std::string();
    }
    Answer Call(const std::string& path, const std::string& method, const std::string& args = "")
    {
        // Arguments are words with a type prefix, separated by spaces: Call(o, "GetRxText", "i:0")
        // sends "call <o> Nuvex.INuvexX.GetRxText i:0", and "s:x" passes a string instead.
        return Command("call " + path + " Nuvex.INuvexX." + method + (args.empty() ? "" : " " + args), nullptr, 30s);
    }
    Answer Release(const std::string& path) { return Command("call " + path + " local.Com.Object.Release"); }
};

// Everything the program reads from its environment: folders, the bus, the sound server.
class World : public ::testing::Environment {
public:
    // The order matters: child processes inherit the environment and working folder as they are
    // when started, so folders, variables and settings must be in place before the sound server,
    // and the bus comes last.
    void SetUp() override
    {
        char pattern[] = "/tmp/nuvex-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Root = pattern;
        std::filesystem::create_directories(Root + "/work");
        ::setenv("HOME", Root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_EQ(::chdir((Root + "/work").c_str()), 0);
        // The tests rely on these values: GetFreqs answers 1001 as its second number because of
        // TxFreq here, and a different number shows that other settings were read.
        std::ofstream(Root + "/work/NUVEX.INI", std::ios::binary)
            << "[Nuvex]\r\nRxBin=186\r\nTxFreq=1001\r\nSoundCardNumber=0\r\n";
        // Both variables lead to places that SetUp does not create, so the program cannot fall
        // back on a sound server of the user's session.
        if (WithoutSound) {
            ::setenv("PULSE_SERVER", ("unix:" + Root + "/no-sound-server").c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", (Root + "/no-sound-runtime").c_str(), 1);
        } else {
            try {
                sound = std::make_unique<wintest::PulseServer>();
            } catch (const std::exception& e) {
                FAIL() << "needs a private PulseAudio server: " << e.what();
            }
        }
        // Started after the folders and the sound server: the programs it starts inherit them.
        ASSERT_TRUE(comtest::PrivateSessionBus::OfProcess().Started());
    }
    void TearDown() override
    {
        // Released by hand because gtest deletes the environment object only later, after the
        // folder that HOME points to is gone.
        sound.reset();
        std::filesystem::remove_all(Root);
    }

private:
    std::unique_ptr<wintest::PulseServer> sound;
};

TEST(NuvexAutomation, RegServerAndUnregServerWriteAndRemoveTheActivationFileAndEnd)
{
    ASSERT_EQ(RunToEnd({"/RegServer"}), 0);
    // The whole file is compared, byte for byte. Program is absolute but may contain symbolic
    // links, hence canonical; /D carries the folder in which the registration ran, here the test's
    // working folder.
    EXPECT_EQ(ReadFile(ServiceFile()),
              "[D-BUS Service]\nName=Nuvex.NuvexX\nExec=" + std::filesystem::canonical(Program).string() +
                  " /Automation /D" + Root + "/work\n");
    // The switches are accepted with "-" as well as "/", and in upper, lower or mixed case.
    ASSERT_EQ(RunToEnd({"-UNREGSERVER"}), 0);
    EXPECT_FALSE(std::filesystem::exists(ServiceFile()));
    ASSERT_EQ(RunToEnd({"/regserver"}), 0);
    EXPECT_TRUE(std::filesystem::exists(ServiceFile()));
    Bus bus;
    EXPECT_FALSE(bus.ServerRuns()) << "registering starts no server";
}

TEST(NuvexAutomation, ACreateStartsTheProgramWhoseMethodsAnswerTheirEdgeCases)
{
    ASSERT_EQ(RunToEnd({"/RegServer"}), 0);
    Bus bus;
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty()) << "the bus starts the program through the activation file";
    EXPECT_TRUE(bus.ServerRuns());

    const Answer length = client.Call(o, "GetRxLength");
    ASSERT_EQ(length.size(), 2u);
    const int n = std::stoi(length[1]);
    EXPECT_GT(n, 0) << "the start-up text";
    const Answer whole = client.Call(o, "GetRxText", "i:0");
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(static_cast<int>(whole[1].size()), n) << "ASCII: one byte per character";
    // A negative start counts as 0. A start of n - 2 gives the last two characters, while n and n
    // + 1 give an empty text with "ok", not an error. With n = 40, 38 is the last start tried here
    // that still returns text.
    EXPECT_EQ(client.Call(o, "GetRxText", "i:-5"), whole);
    EXPECT_EQ(client.Call(o, "GetRxText", "i:" + std::to_string(n - 2)), (Answer{"ok", whole[1].substr(n - 2)}));
    EXPECT_EQ(client.Call(o, "GetRxText", "i:" + std::to_string(n)), (Answer{"ok", ""}));
    EXPECT_EQ(client.Call(o, "GetRxText", "i:" + std::to_string(n + 1)), (Answer{"ok", ""}));
    EXPECT_EQ(client.Call(o, "ClearRxText"), (Answer{"ok"}));
    EXPECT_EQ(client.Call(o, "GetRxLength"), (Answer{"ok", "0"}));

    EXPECT_EQ(client.Call(o, "GetFreqs"), (Answer{"ok", "1001", "1001"}));
    EXPECT_EQ(client.Call(o, "GetInterfaceOptions"), (Answer{"ok", "1", "1"}));
    // -1 leaves the first option as it was, and 11 is answered with "ok" but does not change the
    // second, which stays 1. The call with 0 below then shows that an accepted value does take
    // effect.
    EXPECT_EQ(client.Call(o, "SetInterfaceOptions", "i:-1 i:11"), (Answer{"ok"}));
    EXPECT_EQ(client.Call(o, "GetInterfaceOptions"), (Answer{"ok", "1", "1"}));
    EXPECT_EQ(client.Call(o, "SetInterfaceOptions", "i:-1 i:0"), (Answer{"ok"}));
    EXPECT_EQ(client.Call(o, "GetInterfaceOptions"), (Answer{"ok", "1", "0"}));
    for (const char* page : {"i:0", "i:7", "i:2"})
        EXPECT_EQ(client.Call(o, "ShowSetup", page), (Answer{"ok"})) << page;
    EXPECT_EQ(client.Call(o, "HideShow", "i:0"), (Answer{"ok"}));
    EXPECT_EQ(client.Call(o, "HideShow", "i:1"), (Answer{"ok"}));
    EXPECT_EQ(client.Call(o, "GetRxText", "s:x")[1], "org.freedesktop.DBus.Error.InvalidArgs");

    // An object takes five sinks; the sixth Advise is refused. None of the five is withdrawn
    // before Release, so the wait at the end also shows that sinks left behind do not keep the
    // program running.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client.Command("call " + o + " local.Com.Object.Advise")[0], "ok");
    EXPECT_EQ(client.Command("call " + o + " local.Com.Object.Advise"),
              (Answer{"error", "local.Com.Error.AdviseLimit", "The object takes no more sinks"}));

    EXPECT_EQ(client.Release(o), (Answer{"ok"}));
    EXPECT_TRUE(bus.WaitServer(false)) << "started by the bus, it ends with its last object";
}

// The bus starts its servers in its own folder (here the test's, whose settings file has the
// transmit marker at 1001 Hz); the server it starts works in the folder of the registration.
TEST(NuvexAutomation, TheProgramTheBusStartsWorksInTheFolderItWasRegisteredFrom)
{
    // The space in the name checks that the folder survives the trip through the activation file's
    // command line.
    const std::string radio = Root + "/radio shack";
    std::filesystem::create_directories(radio);
    const std::string settings = "[Nuvex]\r\nRxBin=186\r\nTxFreq=1200\r\nSoundCardNumber=0\r\n";
    std::ofstream(radio + "/NUVEX.INI", std::ios::binary) << settings;
    const std::string ours = ReadFile(Root + "/work/NUVEX.INI");
    ASSERT_EQ(RunToEnd({"/RegServer"}, radio), 0);
    Bus bus;
    {
        Client client;
        const std::string o = client.Create();
        ASSERT_FALSE(o.empty());
        // Only the second number follows TxFreq: 1200 here against 1001 in the test's own folder.
        // The first stays 1001, as both files have the same RxBin.
        EXPECT_EQ(client.Call(o, "GetFreqs"), (Answer{"ok", "1001", "1200"})) << "the registered folder's settings";
        EXPECT_EQ(client.Call(o, "SaveSetup"), (Answer{"ok"}));
        const std::string saved = ReadFile(radio + "/NUVEX.INI");
        EXPECT_NE(saved, settings) << "saved in the registered folder";
        EXPECT_NE(saved.find("TxFreq=1200\r\n"), std::string::npos);
        // The settings written above have no FilterWidth, so finding it proves that the program
        // wrote the file anew.
        EXPECT_NE(saved.find("FilterWidth="), std::string::npos);
        EXPECT_EQ(ReadFile(Root + "/work/NUVEX.INI"), ours);
        EXPECT_EQ(client.Release(o), (Answer{"ok"}));
    }
    // The first server must be gone before the folder is removed: a Create that reached a running
    // server would not use the registration again.
    ASSERT_TRUE(bus.WaitServer(false));

    // A registered folder that is gone: the server works where the bus started it.
    std::filesystem::remove_all(radio);
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty());
    EXPECT_EQ(client.Call(o, "GetFreqs"), (Answer{"ok", "1001", "1001"}));
    EXPECT_EQ(client.Release(o), (Answer{"ok"}));
    EXPECT_TRUE(bus.WaitServer(false));
    EXPECT_FALSE(std::filesystem::exists(radio));
}

TEST(NuvexAutomation, AKilledClientReleasesItsObjectsAndTheProgramStartedForItEnds)
{
    ASSERT_EQ(RunToEnd({"/RegServer"}), 0);
    Bus bus;
    Client keeper;
    auto crashing = std::make_unique<Client>();
    // The first Create starts the program and the second is served by the same one, so it holds
    // two objects for two client processes.
    const std::string kept = keeper.Create(), lost = crashing->Create();
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(lost.empty());
    crashing->Kill();
    // A killed client sends no Release. The pause gives the program time to notice the loss and,
    // if it miscounted its objects, to end wrongly before the check.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(bus.ServerRuns()) << "one object is left";
    EXPECT_EQ(keeper.Call(kept, "GetRxLength")[0], "ok");
    keeper.Kill();
    EXPECT_TRUE(bus.WaitServer(false));
}

TEST(NuvexAutomation, AHugeWindowMessageIsDroppedAndTheProgramKeepsServing)
{
    ASSERT_EQ(RunToEnd({"/RegServer"}), 0);
    Bus bus;
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty());
    ASSERT_EQ(client.Call(o, "GetRxLength")[0], "ok") << "started up: it listens to window messages";
    // Text where two integers belong, more than a connection buffers unread.
    ASSERT_EQ(client.Command("signal /WindowMessage local.WindowMessage.ZLQ_CW a:70000000 i:5", nullptr, 60s),
              (Answer{"ok"}));
    // Answers after the signal show that the program still serves, and the unchanged frequencies
    // that the malformed message set nothing.
    EXPECT_EQ(client.Call(o, "GetFreqs"), (Answer{"ok", "1001", "1001"}));
    const Answer introspection = client.Command("call /NuvexX org.freedesktop.DBus.Introspectable.Introspect");
    ASSERT_FALSE(introspection.empty());
    EXPECT_EQ(introspection[0], "ok");
    EXPECT_EQ(client.Release(o), (Answer{"ok"}));
    EXPECT_TRUE(bus.WaitServer(false));
}

TEST(NuvexAutomation, AProgramTheUserStartedKeepsRunningAfterItsLastObject)
{
    // Started directly rather than through RunToEnd, which would wait for its end, and without the
    // /Automation switch that the activation file passes.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(Program.c_str(), Program.c_str(), nullptr);
        ::_exit(127);
    }
    Bus bus;
    ASSERT_TRUE(bus.WaitServer(true));
    {
        Client client;
        const std::string o = client.Create();
        ASSERT_FALSE(o.empty());
        EXPECT_EQ(client.Call(o, "GetRxLength")[0], "ok");
        EXPECT_EQ(client.Release(o), (Answer{"ok"}));
    }
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(bus.ServerRuns());
    // 0 means that the child has not ended, so the pid is still its own when SIGTERM follows. The
    // program must answer that signal with a regular exit of status 0, not die of it.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "still running";
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(ServiceFile())) << "a plain start registers";
}

// A logging program starts the decoder on a machine without sound: the start-up box waits for
// an operator who is not there, and the client's calls are refused with the reason meanwhile.
TEST(NuvexAutomationWithoutSound, TheFirstCallIsAnsweredWhileTheStartUpBoxWaits)
{
    if (!WithoutSound)
        GTEST_SKIP() << "runs with --no-sound-server";
    ASSERT_EQ(RunToEnd({"/RegServer"}), 0);
    Bus bus;
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty()) << "the bus starts the program through the activation file";
    const auto start = std::chrono::steady_clock::now();
    const Answer first = client.Call(o, "GetFreqs");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("first GetFreqs behind the start-up box: answered after %.2f s\n", waited);
    // Well below the 30 s that Call allows, so an answer that came only as the call ran out of
    // time would fail here.
    EXPECT_LT(waited, 10.0);
    ASSERT_GE(first.size(), 2u) << "no answer";
    // The first call may be answered with the frequencies or refused; the second one below must be
    // refused.
    if (first[0] == "error")
        EXPECT_EQ(first[1], "local.Com.Error.WaitingForOperator");
    else
        EXPECT_EQ(first, (Answer{"ok", "1001", "1001"}));
    // The box is still up: the next call does not wait either.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Call(o, "GetFreqs").at(1), "local.Com.Error.WaitingForOperator");
    EXPECT_LT(std::chrono::steady_clock::now() - again, 10s);
    EXPECT_EQ(client.Release(o), (Answer{"ok"}));
    EXPECT_TRUE(bus.WaitServer(false)) << "started by the bus, it ends with its last object, box or not";
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so the program's path is argv[1]
    // and the switch counts only as argv[2].
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <nuvex program> [--no-sound-server]\n", argv[0]);
        return 2;
    }
    Program = std::filesystem::absolute(argv[1]).string();
    WithoutSound = argc > 2 && std::string(argv[2]) == "--no-sound-server";
    ::testing::AddGlobalTestEnvironment(new World);
    return RUN_ALL_TESTS();
}
