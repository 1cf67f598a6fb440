/*
 * Tests both directions of the exchange with the request-modification script, without running PHP.
 * RequestModVariables fills a variable list from a request and the server's settings, and
 * ReadRequestModResult turns a list standing for the script's final variables back into a result.
 * The scratchpad travels apart from that result: the caller passes it in and the read-back fills
 * it. The last test covers the log file, on disk in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/support/TestSupport.h"
#include "velmora/server/RequestMod.h"

using namespace velmora;
using namespace std::string_literals;

namespace {

PhpVariableList Vars(std::initializer_list<std::pair<std::string, std::string>> items)
{
    PhpVariableList v;
    for (const auto& [name, value] : items)
        v.Add(name, value);
    return v;
}

} // namespace

TEST(RequestMod, VariablesInOrder)
{
    RequestInfo r;
    r.URI = "/a.php?x=1";
    r.Params = "x=1";
    r.Version = "HTTP/1.0";
    r.HostName = "h<1>";
    static const std::vector<std::string> lines = {"Host: h<1>", "A: b"};
    r.HeaderLines = lines;
    r.PeerAddr = "127.0.0.1";
    r.PeerPort = 5;
    ServerInfo s{"0.0.0.0", "5723", "/srv/www/", "index.php", "Velmora/1.15.0", ""};
    Scratchpad pad;
    PhpVariableList v;
    RequestModVariables(v, r, s, true, "/srv/www/a.php", "index.php", "UID", pad, "log.txt");
    // 100 scratchpad entries at positions 0 to 99, then the 24 named ones; the loop below
    // therefore reads from position 100 on.
    ASSERT_EQ(v.Count(), 124u);
    EXPECT_EQ(v.Items(0).Name, "_VELMORA_SCRATCHPAD_0");
    const std::vector<std::pair<std::string, std::string>> named = {
        {"DebugLog", ""},
        {"DebugLogFileName", "log.txt"},
        {"RequestURI", "/a.php?x=1"},
        {"DocumentRoot", "/srv/www/"},
        {"GatewayInterface", "CGI/1.1"},
        {"RequestHeaders", "Host: h<1>\r\nA: b\r\n"},
        {"DefaultDoc", "index.php"},
        {"QueryString", "x=1"},
        {"RedirectStatus", "200"},
        {"RemoteAddr", "127.0.0.1"},
        {"RemotePort", "5"},
        {"RequestMethod", "POST"},
        {"ScriptFilename", "/srv/www/a.php"},
        {"ServerAddr", "127.0.0.1"},
        {"ServerName", "h<1>"},
        {"ServerPort", "5723"},
        {"ServerProtocol", "HTTP/1.0"},
        {"ServerSignature", "<address>Velmora/1.15.0 Port 5723</address>"},
        {"ServerSoftware", "Velmora/1.15.0"},
        {"UniqueID", "UID"},
        {"ExtraReplyHeaders", ""},
        {"PhpSelf", "/a.php"},
        {"ScriptName", "/srv/www/a.php"},
        {"ModuleSignature", ""}};
    for (std::size_t i = 0; i < named.size(); ++i)
        EXPECT_EQ(std::make_pair(v.Items(100 + i).Name, v.Items(100 + i).Value), named[i]) << i;
}

TEST(RequestMod, ReadBack)
{
    Scratchpad pad;
    auto vars = Vars({{"_VELMORA_SCRATCHPAD_5", "five"},
                      {"RequestURI", "/b.php?y=2"},
                      {"RequestHeaders", "Host: x\r\nCookie: c=1\r\n"},
                      {"UniqueID", "NEW"},
                      {"ModuleSignature", " PHP/8"},
                      {"ExtraReplyHeaders", "X-A: 1\r\nX-B: 2\r\n\r\n"},
                      {"DebugLog", "0"},
                      {"DebugLogFileName", ""}});
    // The last two arguments are fallbacks: the target to keep when the script gives no usable
    // one, and the log name that replaces an empty DebugLogFileName.
    const auto r = ReadRequestModResult(vars, pad, "/a.php", "dflt.txt");
    EXPECT_EQ(r.RequestURI, "/b.php?y=2");
    EXPECT_EQ(r.RequestHeaders, (std::vector<std::string>{"Host: x", "Cookie: c=1"}));
    EXPECT_EQ(pad[5], "five");
    EXPECT_EQ(r.UniqueID, "NEW");
    EXPECT_EQ(r.ModuleSignature, " PHP/8");
    // The blank line at the end of the script's value is gone, as it would end the reply's header
    // block early.
    EXPECT_EQ(r.ExtraReplyHeaders, "X-A: 1\r\nX-B: 2\r\n");
    EXPECT_FALSE(r.Log);
    EXPECT_EQ(r.LogFileName, "dflt.txt");
    EXPECT_TRUE(r.Refused.empty());
}

TEST(RequestMod, LogSwitchValues)
{
    // This is not PHP's own truth test: an empty value leaves logging on, and "00" switches it off
    // just as "0" does.
    const std::pair<const char*, bool> cases[] = {{"", true},    {"0", false},  {"1", true},
                                                  {"yes", true}, {"00", false}, {"2", true}};
    for (const auto& [text, log] : cases) {
        Scratchpad pad;
        EXPECT_EQ(ReadRequestModResult(Vars({{"DebugLog", text}}), pad, "/", "l").Log, log) << text;
    }
}

TEST(RequestMod, ResponseSplittingIsRefused)
{
    Scratchpad pad;
    const auto r = ReadRequestModResult(
        Vars({{"ExtraReplyHeaders", "X-Ok: 1\r\nX-Bad: a\rb\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n"
                                    "X-Nul: a\0b\r\nno colon\r\nconnection: keep-alive\nX-Evil: 1"s},
              {"ModuleSignature", "sig\r\nX-Evil: 1"},
              {"RequestURI", "http://other/x"}}),
        pad, "/orig", "l");
    EXPECT_EQ(r.ExtraReplyHeaders, "X-Ok: 1\r\n");
    EXPECT_EQ(r.ModuleSignature, "");
    EXPECT_EQ(r.RequestURI, "/orig");
    // Six of the header lines, the signature and the target. The last header line counts once,
    // because a bare LF does not separate lines.
    EXPECT_EQ(r.Refused.size(), 8u);
}

TEST(RequestMod, LogAppends)
{
    const nvtest::TTempDir dir("velmora-log");
    const std::string file = dir.File("Velmora_ReqMod_Log.txt");
    AppendRequestModLog(file, "first");
    AppendRequestModLog(file, "second");
    EXPECT_EQ(nvtest::ReadFile(file), "first\r\nsecond\r\n");
    // Missing folders are not created; the failure reaches the caller as an exception.
    EXPECT_THROW(AppendRequestModLog(dir.File("no/such/dir/log.txt"), "x"), std::runtime_error);
}
