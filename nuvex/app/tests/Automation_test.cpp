// The automation server inside the window, on a session bus of this test's own, called by client
// programs in processes of their own.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "nuvex/app/Automation.h"
#include "nuvex/app/Exchange.h"
#include "nuvex/app/NuvexXImpl.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/setupfrm.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/Fft.h"
#include "nuvex/engine/tests/support/CwGenerator.h"
#include "platform/com/ComServer.h"
#include "platform/com/tests/support/BusClientProcess.h"
#include "platform/com/tests/support/PrivateSessionBus.h"
#include "platform/vcl/tests/support/Input.h"

namespace nuvex::testing {
namespace {

using Answer = std::vector<std::string>;

// Handed to the client process's waits so that the window's event loop keeps turning while an
// answer or event is awaited. The server lives in this process, so a wait without it leaves a call
// that needs the window's thread unserved.
void Pump()
{
    vcl::Application->ProcessMessages();
}

// Drives one client process by text lines. An answer is a list whose first element is "ok" or
// "error"; the values, or the error's name and message, follow it.
class Client : public comtest::BusClientProcess {
public:
    Client() : BusClientProcess("Nuvex.NuvexX", "/NuvexX") {}
    Answer Run(const std::string& line) { return Command(line, Pump); }
    // A new object; with events, advised and listened to.
    std::string Create(bool events = false)
    {
        // A good answer is "ok" and the new object's path. Anything else gives an empty path,
        // which most tests check before they go on.
        const Answer a = Run("create");
        if (a.size() != 2 || a[0] != "ok")
            return {};
        // Events need both steps: the object is advised, and the client process listens to the
        // events interface. The two answers are not looked at here, so a failure shows only later
        // as an event that does not come.
        if (events) {
            Run("call " + a[1] + " local.Com.Object.Advise");
            Run("listen " + a[1] + " Nuvex.INuvexXEvents");
        }
        return a[1];
    }
    // Arguments carry their type before the value, as in "i:0", and are separated by blanks.
    // Without arguments no trailing blank is added to the line.
    Answer Call(const std::string& path, const std::string& method, const std::string& args = "")
    {
        return Run("call " + path + " Nuvex.INuvexX." + method + (args.empty() ? "" : " " + args));
    }
};

// Brings up the whole window and then the server, so each test starts with a running program, no
// clients and no recorded boxes.
class AutomationTest : public AppTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(comtest::PrivateSessionBus::OfProcess().Started());
        AppTest::SetUp();
        // The file has to be written between these two steps: the base class makes the working
        // folder and enters it, and the window's start comes after.
        if (!Settings().empty())
            WriteFile(Work() + "NUVEX.INI", Settings());
        StartWindow();
        // The start without a sound device raises a box of its own. It is dropped here because the
        // tests count boxes from zero.
        Boxes.clear();
        StartAutomationServer(TServerStart::Embedding);
    }
    void TearDown() override
    {
        // The server goes first, while the window it works on still exists; the base class then
        // destroys the forms.
        StopAutomationServer();
        AppTest::TearDown();
    }
    // There are two ways to close, the menu's Exit and the window's own close command. Both must
    // be open for true, so a false result does not tell which one is shut.
    bool CloseAllowed() { return RxForm->Exit->Enabled() && RxForm->SystemCloseEnabled(); }
    // The settings file the program starts with; none when empty.
    virtual std::string Settings() const { return {}; }
};

// Swedish heard at 700 Hz, with the receive font's script chosen in the font dialog of the setup
// dialog: Western shows the Swedish table's letters as they are meant, to the operator and to the
// logger alike; Cyrillic, the font's default, shows their bytes as Cyrillic letters. The script is
// saved with the font and read back.
struct ScriptCase {
    const char* Name;
    // Typed into the font dialog to pick the script there.
    const char* ScriptKeys;
    const char* Shown; // UTF-8
    int Charset;       // of the receive font, saved and read back
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the structure's raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SwedishTextTest : public AutomationTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    // Tunes the window for the 700 Hz tone which the test generates; if one is changed, the other
    // has to follow.
    std::string Settings() const override { return "[Nuvex]\r\nRxBin=130\r\nTxFreq=700\r\n"; }
};

// Follows one choice of script all the way: font dialog, settings file, reading it back, then
// decoded audio as shown in the window and as returned to a client.
TEST_P(SwedishTextTest, ReadsInTheScriptChosenForTheReceiveFont)
{
    const ScriptCase& c = GetParam();
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty());
    dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent("Setup11"))->Click();
    ASSERT_NE(SetupForm, nullptr);
    SetupForm->SwedishCharsetButton->SetChecked(true);
    // Prepared before the click, because the click opens the dialog and the answer must already be
    // waiting for it.
    vcltest::AnswerNextFontDialog(c.ScriptKeys);
    SetupForm->RxFontButton->Click();
    SetupForm->SetupSave->Click();
    SetupForm->SetupOK->Click();
    ASSERT_EQ(Params.Charset, 3);
    const std::string saved = ReadFile(Work() + "NUVEX.INI");
    EXPECT_NE(saved.find("\r\n[RxFont]\r\nName=\"MS Sans Serif\"\r\nCharset=" + std::to_string(c.Charset) + "\r\n"),
              std::string::npos)
        << saved;
    // The font still has the charset from the dialog. Setting another one first makes sure that
    // the value checked below was read from the file.
    RxForm->RxMemo->Font()->SetCharset(vcl::DEFAULT_CHARSET);
    LoadSettings(*RxForm); // as the next start reads it
    EXPECT_EQ(RxForm->RxMemo->Font()->Charset(), c.Charset);

    CwSignal cw;
    cw.ToneHz = 700.0;
    // The three letters are single bytes, F6, E5 and E4. Western reads them as ö, å and ä,
    // Cyrillic as ц, е and д, so the same audio gives both expected texts.
    const std::vector<int16_t> audio = GenerateCw("test sm\xF6rg\xE5sbord \xE4r gott", cw);
    auto mic = AddFakeInput(win::FakeSamples(audio, 1), 2.0);
    RxForm->SelectInputDevice(0);
    // Waiting for four transform lengths beyond the end of the audio makes sure that the blocks
    // with the last letters have been delivered too.
    ASSERT_TRUE(
        PumpUntil([&] { return mic->FramesDelivered() >= audio.size() + 4 * FftLength; }, std::chrono::seconds(120)));
    // Delivered is not yet decoded: the text is read only after the pending buffers have been
    // worked off, or the wait has run out.
    PumpUntil([] { return Block.PendingBuffers.load() == 0; }, std::chrono::seconds(10));
    EXPECT_NE(vcltest::ShownText(RxForm->RxMemo).find(c.Shown), std::string::npos)
        << vcltest::ShownText(RxForm->RxMemo);
    // Position 0 asks for the whole text, which arrives in UTF-8 and is compared with the same
    // string as the window's.
    const Answer text = client.Call(o, "GetRxText", "i:0");
    ASSERT_EQ(text.size(), 2u);
    EXPECT_NE(text[1].find(c.Shown), std::string::npos) << text[1];
}

INSTANTIATE_TEST_SUITE_P(Scripts, SwedishTextTest,
                         ::testing::Values(ScriptCase{"Western", "w", "sm\u00f6rg\u00e5sbord \u00e4r gott", 0},
                                           ScriptCase{"Cyrillic", "c", "sm\u0446rg\u0435sbord \u0434r gott", 204}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Other programs' calls and window messages that come while a block of input is processed wait
// for the block's end, as the operator's keys do: handled inside the block's pumping, a logger's
// command could run a file save, a decode or a dialog in the block's middle.
TEST_F(AutomationTest, CallsAndWindowMessagesComingDuringABlockWaitForItsEnd)
{
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty());
    for (int i = 0; i < 30; ++i)
        ReplayHistory.PutBlock(std::array<int16_t, FftLength>{}.data());
    // A steady tone at normal speed keeps new blocks coming for the rest of the test.
    auto mic = AddFakeInput(win::FakeTone(1000.0, 8000.0), 1.0);
    RxForm->SelectInputDevice(0);
    // Start from an idle point: nothing pending, and the count of free buffers on display has
    // moved from 99.
    ASSERT_TRUE(
        PumpUntil([] { return Block.PendingBuffers.load() == 0 && ShownFreeBuffers != 99; }, std::chrono::seconds(10)));
    RxForm->RxMemo->AppendText("text the logger clears");
    const auto waves = [this] { return std::filesystem::exists(Work() + "Waves"); };
    // Both arrive while nothing turns the event loop; the bus's thread hands them on at once.
    ASSERT_EQ(client.Command("send " + o + " Nuvex.INuvexX.ClearRxText"), Answer{"ok"});
    ASSERT_EQ(client.Command("signal /WindowMessage local.WindowMessage.ZLQ_CW u:113 i:1"), Answer{"ok"});
    // Sleeping instead of pumping is essential. Both requests reach this process but stay
    // unhandled, since any turn of the event loop here would serve them before the block begins.
    usleep(300'000);
    // At least one filled buffer must be there, or the direct call below would have no block to
    // process.
    while (Block.PendingBuffers.load() < 1)
        usleep(1000);
    // Called directly, so the only event handling that can happen before the next check is what
    // the block's own processing does.
    RxForm->OnInputBufferReady();
    EXPECT_NE(RxForm->RxMemo->Text().find("text the logger clears"), std::string::npos) << "cleared inside the block";
    EXPECT_FALSE(waves()) << "saved inside the block";
    // Now the loop turns, and one condition asks for both effects: the text cleared and the folder
    // made.
    EXPECT_TRUE(PumpUntil([&] { return RxForm->RxMemo->Text().empty() && waves(); }, std::chrono::seconds(10)))
        << "the call and the message were not handled after the block";
}

// Positions and length count the memo's single-byte characters, not the UTF-8 bytes of the answer:
// 4 for "CQ" with blank and letter, 2 for the line break, 9 for "DE QQ1ABC", together 15. The
// letter C4 alone takes two bytes in the answer.
TEST_F(AutomationTest, TheReceiveTextReadsTheSameFromEveryPosition)
{
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty());
    RxForm->RxMemo->Font()->SetCharset(vcl::RUSSIAN_CHARSET);
    RxForm->RxMemo->SetText("CQ \xC4\r\nDE QQ1ABC");
    EXPECT_EQ(client.Call(o, "GetRxLength"), (Answer{"ok", "15"}));
    const struct {
        int start;
        const char* text;
    } cases[] = {{-5, "CQ \xD0\x94\r\nDE QQ1ABC"},
                 {0, "CQ \xD0\x94\r\nDE QQ1ABC"},
                 {4, "\r\nDE QQ1ABC"},
                 {14, "C"},
                 {15, ""},
                 {16, ""},
                 {1000, ""}};
    // A negative start reads from the beginning, and a start at or past the length gives an empty
    // text, not an error. Start 4 falls just behind the two-byte letter and begins with the line
    // break.
    for (const auto& c : cases)
        EXPECT_EQ(client.Call(o, "GetRxText", "i:" + std::to_string(c.start)), (Answer{"ok", c.text})) << c.start;
    EXPECT_EQ(client.Call(o, "ClearRxText"), (Answer{"ok"}));
    EXPECT_EQ(client.Call(o, "GetRxLength"), (Answer{"ok", "0"}));
    EXPECT_EQ(client.Call(o, "GetRxText", "i:0"), (Answer{"ok", ""}));
}

// The card number seen by clients is one higher than the stored one, so that 0 can mean the
// default device, stored as -1. Stored 3 is reported as 4, and a client's 10 is stored as 9.
TEST_F(AutomationTest, InterfaceOptionsKeepTheirRanges)
{
    Client client;
    const std::string o = client.Create();
    Params.SoundCardNumber = 3;
    Params.ExCanal = 0;
    EXPECT_EQ(client.Call(o, "GetInterfaceOptions"), (Answer{"ok", "0", "4"}));
    const struct {
        int channel, card;
        const char* error;
        int exCanal, soundCard;
    } cases[] = {
        {-1, 11, nullptr, 0, 3}, // both outside: nothing changes
        {-1, 0, nullptr, 0, -1}, // the default device
        {7, 10, nullptr, 7, 9},
        {-5, -1, nullptr, 7, 9},
        {256, 1, "Nuvex.NuvexX.Exception", 256, 0}, // refused by the exchange library, kept
        {0, 2, nullptr, 0, 1},
    };
    // The cases build on one another: a value outside its range keeps what the case before left.
    // So -5 and -1 still show channel 7 and card 9. Card 10 is taken and 11 is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + "," + std::to_string(c.card));
        Boxes.clear();
        const Answer a =
            client.Call(o, "SetInterfaceOptions", "i:" + std::to_string(c.channel) + " i:" + std::to_string(c.card));
        EXPECT_EQ(a[0], c.error ? "error" : "ok");
        // A refusal is reported twice, as the error answer to the client and as a box for the
        // operator. The channel stays stored and the card number sent with it is applied as well.
        if (c.error) {
            EXPECT_EQ(a[1], c.error);
            EXPECT_EQ(a[2], "PELMOREX.DLL initialization error!");
            ASSERT_FALSE(Boxes.empty());
            EXPECT_EQ(Boxes[0].Caption, "Error");
            EXPECT_TRUE(Boxes[0].Flags & vcl::MB_NONMODAL) << "the reply never waits behind a box";
        }
        EXPECT_EQ(Params.ExCanal, c.exCanal);
        EXPECT_EQ(Params.SoundCardNumber, c.soundCard);
    }
    EXPECT_EQ(client.Call(o, "GetInterfaceOptions"), (Answer{"ok", "0", "2"}));
    for (const auto& b : Boxes)
        EXPECT_TRUE(b.Flags & vcl::MB_NONMODAL) << b.Text;
}

// A client that loops on a channel the exchange library refuses: every call gets its error, and
// one box counts the refusals while it is open; once it is closed the next refusal opens one.
TEST_F(AutomationTest, RepeatedChannelRefusalsShareOneBox)
{
    Client client;
    const std::string o = client.Create();
    // Card -1 is out of range and changes nothing, so each call is about the channel alone. Every
    // one of the 20 must still get its own error.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(client.Call(o, "SetInterfaceOptions", "i:256 i:-1").at(1), "Nuvex.NuvexX.Exception") << i;
    std::printf("boxes opened by 20 refused channels: %zu\n", Boxes.size());
    ASSERT_EQ(Boxes.size(), 1u);
    ASSERT_NE(Boxes[0].Box, nullptr);
    // The first refusal opens the box and the other 19 are counted in it. The count is read from
    // the open box, because the recorded request is a copy made when the box was raised. Byte 85
    // is the ellipsis in the Western code page.
    EXPECT_EQ(Boxes[0].Box->Text(), "PELMOREX.DLL initialization error!\n\n\x85 and 19 more");
    Boxes[0].Box->Close();
    EXPECT_EQ(client.Call(o, "SetInterfaceOptions", "i:256 i:-1").at(1), "Nuvex.NuvexX.Exception");
    ASSERT_EQ(Boxes.size(), 2u);
    // A new box starts without a count: the earlier 20 refusals are not carried over.
    EXPECT_EQ(Boxes[1].Text, "PELMOREX.DLL initialization error!");
    EXPECT_TRUE(Boxes[1].Flags & vcl::MB_NONMODAL);
}

TEST_F(AutomationTest, FrequenciesShowAndHideSetupAndSave)
{
    Client client;
    const std::string o = client.Create();
    // Set by hand so that the answer does not rest on the start-up values, which give the same
    // 1001 in the start-up test further down.
    Params.SamplingFreq = 11025.0;
    Params.NcoStep = 2976;
    Params.TxBin = 186;
    EXPECT_EQ(client.Call(o, "GetFreqs"), (Answer{"ok", "1001", "1001"}));
    EXPECT_EQ(client.Call(o, "HideShow", "i:0"), (Answer{"ok"}));
    EXPECT_EQ(RxForm->WindowState(), vcl::wsMinimized);
    // Any number but 0 is meant to show the window; -3 stands for the odd ones.
    EXPECT_EQ(client.Call(o, "HideShow", "i:-3"), (Answer{"ok"}));
    EXPECT_EQ(RxForm->WindowState(), vcl::wsNormal);
    // Pages 1..6 open that page; any other number keeps the page the dialog had.
    const struct {
        int page, shown;
    } pages[] = {{3, 2}, {0, 2}, {7, 2}, {1, 0}, {6, 5}};
    // The page index is one less than the client's number, so 3 opens index 2. The order matters:
    // 0 and 7 expect index 2 only because page 3 was opened just before.
    for (const auto& p : pages) {
        // Cleared in each turn, so that the 1650 found afterwards was set by this call and not by
        // the one before.
        Params.DisplayHold = 0;
        EXPECT_EQ(client.Call(o, "ShowSetup", "i:" + std::to_string(p.page)), (Answer{"ok"})) << p.page;
        ASSERT_NE(SetupForm, nullptr);
        EXPECT_TRUE(SetupForm->Visible());
        EXPECT_EQ(SetupForm->FormStyle(), vcl::fsStayOnTop);
        EXPECT_EQ(SetupForm->PageControl1->ActivePageIndex(), p.shown) << p.page;
        EXPECT_EQ(Params.DisplayHold.load(), 1650);
    }
    SetupForm->Hide();
    // A value that is easy to find again in the saved file.
    Params.ExCanal = 42;
    EXPECT_EQ(client.Call(o, "SaveSetup"), (Answer{"ok"}));
    EXPECT_NE(ReadFile(Work() + "NUVEX.INI").find("42"), std::string::npos);
    WriteFile(Work() + "NUVEX.INI", "");
    // Without write permission on the folder no file can be created or renamed in it, although the
    // existing file could still be written. The expected error thus rests on a save that needs to
    // do the former.
    std::filesystem::permissions(Work(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const Answer failed = client.Call(o, "SaveSetup");
    // Given back before anything is checked, so that the folder can be removed at the end whatever
    // the result.
    std::filesystem::permissions(Work(), std::filesystem::perms::owner_all);
    // For root the permission bits do not apply and the save goes through, so the error is
    // expected from ordinary users only.
    if (::geteuid() != 0) {
        EXPECT_EQ(failed[0], "error") << "a failed save is no success";
    }
    EXPECT_TRUE(Boxes.empty());
}

// The first number rises by 512 with each event sent, counted over all clients together: 387 and
// 899 for the first word, 1411 and 1923 for the second. The number after it is the field's code, 4
// for the call and 128 for the name.
TEST_F(AutomationTest, EventsGoToEachAttachedClientWithTheirSequence)
{
    Client first, second;
    const std::string a = first.Create(true), b = second.Create(true);
    ASSERT_EQ(ComClientCount.load(), 2);
    Params.ContestMode = 1;
    RxForm->RxMemo->Font()->SetCharset(vcl::ANSI_CHARSET);
    RxForm->RxMemo->SetText("qq1abc 599");
    RxForm->RxMemo->SetSelStart(0);
    RxForm->RxMemo->SetSelLength(6);
    // The six selected characters go out in capitals when the button is released. The handler is
    // called directly, so the click's place in the text plays no part.
    RxForm->RxMemoMouseUp(vcl::mbLeft, 0, 1, 1);
    EXPECT_EQ(first.NextEvent(Pump), (Answer{"event", a, "OnCommandEx", "387", "4", "QQ1ABC"}));
    EXPECT_EQ(second.NextEvent(Pump), (Answer{"event", b, "OnCommandEx", "899", "4", "QQ1ABC"}));
    // The single byte F6 is turned into UTF-8 according to the memo's charset, which is why that
    // was set to Western above.
    RxForm->ExportField("Name", "J\xF6rg", 128);
    EXPECT_EQ(first.NextEvent(Pump), (Answer{"event", a, "OnCommandEx", "1411", "128", "J\xC3\xB6rg"}));
    EXPECT_EQ(second.NextEvent(Pump), (Answer{"event", b, "OnCommandEx", "1923", "128", "J\xC3\xB6rg"}));
    Params.ContestMode = 0;
}

// Each created object counts as a client here, though all of them belong to one process. The table
// for events has eight places; the count and the closing lock go on beyond it.
TEST_F(AutomationTest, EightClientsTakeTheTableTheNinthIsCountedWithoutEvents)
{
    Client client;
    std::vector<std::string> objects;
    for (int i = 0; i < 9; ++i)
        objects.push_back(client.Create(true));
    EXPECT_EQ(ComClientCount.load(), 9);
    EXPECT_FALSE(CloseAllowed());
    RxForm->ExportField("Call", "QQ1ABC", 4);
    std::set<std::string> reached;
    for (int i = 0; i < 8; ++i)
        reached.insert(client.NextEvent(Pump).at(1));
    // Eight events with eight different paths: no object was told twice in place of another.
    EXPECT_EQ(reached.size(), 8u);
    EXPECT_FALSE(reached.count(objects[8])) << "the ninth has no slot";
    // A further event would have to come within this time; silence shows that the ninth object got
    // none.
    EXPECT_TRUE(client.NextEvent(Pump, std::chrono::milliseconds(300)).empty());
    // A slot freed by BeforeDisconnect goes to the next object.
    EXPECT_EQ(client.Call(objects[2], "BeforeDisconnect"), (Answer{"ok"}));
    const std::string tenth = client.Create(true);
    RxForm->ExportField("Call", "QQ1ABC", 4);
    reached.clear();
    for (int i = 0; i < 8; ++i)
        reached.insert(client.NextEvent(Pump).at(1));
    EXPECT_TRUE(reached.count(tenth));
    EXPECT_FALSE(reached.count(objects[2]));
    // BeforeDisconnect frees the place in the table but does not lower the count, so nine objects
    // and the new one make ten.
    EXPECT_EQ(ComClientCount.load(), 10);
}

// Closing is locked as long as one object is held. A client may end the hold by releasing each
// object or by its process ending.
TEST_F(AutomationTest, CloseComesBackAfterTheLastReleaseOrTheClientsEnd)
{
    {
        Client client;
        const std::string a = client.Create(), b = client.Create();
        EXPECT_FALSE(CloseAllowed());
        client.Run("call " + a + " local.Com.Object.Release");
        EXPECT_FALSE(CloseAllowed());
        client.Run("call " + b + " local.Com.Object.Release");
        EXPECT_TRUE(CloseAllowed());
    }
    Client crashing;
    crashing.Create(true);
    EXPECT_FALSE(CloseAllowed());
    crashing.Kill();
    // A killed process releases nothing itself. Its end has to be noticed through the bus, so the
    // loop is turned until the count is back at zero.
    ASSERT_TRUE(PumpUntil([] { return ComClientCount.load() == 0; }));
    EXPECT_TRUE(CloseAllowed());
    // Compared with an empty table: the dead client's place for events must be cleared as well as
    // the count.
    EXPECT_TRUE(ComClients == decltype(ComClients){});
}

TEST_F(AutomationTest, ASecondProgramWithoutTheNameSaysSoInTheStatusBar)
{
    // The fixture's server holds the name; it has to let go before the other process can take it.
    StopAutomationServer();
    Client other; // holds the name, as a first Nuvex does
    ASSERT_EQ(other.Run("own Nuvex.NuvexX"), (Answer{"ok"}));
    Boxes.clear();
    StartAutomationServer(TServerStart::Embedding);
    // The message appears in the last of the eleven panels, index 10.
    auto* panels = RxForm->StatusBar1->Panels();
    ASSERT_EQ(panels->Count(), 11);
    EXPECT_EQ(panels->Items(10)->Text(), "No automation: in use");
    EXPECT_TRUE(Boxes.empty()) << "no box";
    EXPECT_TRUE(CloseAllowed());
}

// Both ways to close, the window's own and the menu's, ask the same question, and a No must leave
// no trace of a shutdown that has begun.
TEST_F(AutomationTest, ClosingWithClientsAsksFirstAndNoKeepsEverythingRunning)
{
    Client client;
    client.Create();
    // Replaces the fixture's sink, which would answer OK. The base class removes it at the end.
    vcl::SetMessageBoxSink([this](const vcl::TMessageBoxRequest& r) {
        Boxes.push_back(r);
        return vcl::IDNO;
    });
    RxForm->Close();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, "COM Server Warning");
    // The second button is the default, so a careless Enter means No.
    EXPECT_EQ(Boxes[0].Flags, vcl::MB_YESNO | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2 | vcl::MB_TASKMODAL);
    EXPECT_NE(Boxes[0].Text.find("\r\n\r\nAre you sure you want to close this application?"), std::string::npos);
    EXPECT_EQ(ShuttingDown.load(), 0);
    EXPECT_TRUE(RxForm->Visible());
    EXPECT_TRUE(RxForm->Timer1->Enabled()) << "No leaves the program working";
    RxForm->ExitClick(RxForm);
    EXPECT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(ShuttingDown.load(), 0);
    EXPECT_FALSE(vcl::Application->Terminated());
}

// A program started for a client whose start-up raises a box ("No sound input device") that
// nobody answers: the client's calls are refused at once and say why, and are served after.
class AutomationStartTest : public AppTest {
protected:
    // Leaves the window to the test, since the server has to be running before the start-up raises
    // its box.
    void SetUp() override
    {
        ASSERT_TRUE(comtest::PrivateSessionBus::OfProcess().Started());
        AppTest::SetUp();
    }
    void TearDown() override
    {
        StopAutomationServer();
        AppTest::TearDown();
    }
};

// Takes the steps of StartWindow one by one, with the server and a client's object put in before
// the window is shown.
TEST_F(AutomationStartTest, ACallWhileAStartUpBoxWaitsForTheOperatorIsRefusedAtOnce)
{
    CreateWindow({"nuvex", "/Automation"});
    --MainFormPending;
    StartAutomationServer(TServerStart::Embedding);
    Client client;
    const std::string o = client.Create();
    ASSERT_FALSE(o.empty());
    Answer duringBox;
    std::chrono::steady_clock::duration waited{};
    // The box counts as open until this function returns, so a call made from inside it arrives
    // exactly while the operator's answer is missing.
    vcl::SetMessageBoxSink([&](const vcl::TMessageBoxRequest& r) {
        Boxes.push_back(r);
        if (r.Text == "No sound input device") {
            const auto start = std::chrono::steady_clock::now();
            duringBox = client.Call(o, "GetFreqs");
            waited = std::chrono::steady_clock::now() - start;
        }
        return vcl::IDOK;
    });
    RxForm->Show();
    RxForm->FormActivate(RxForm);
    ASSERT_TRUE(PumpUntil([] { return !RxForm->Timer2->Enabled(); }, std::chrono::seconds(15)));
    std::printf("a call while a start-up box is open: answered after %.2f s\n",
                std::chrono::duration<double>(waited).count());
    // Must come before the time is judged: if the box never came up, the waiting time would still
    // be zero and pass.
    ASSERT_FALSE(duringBox.empty()) << "no answer while the box was open";
    EXPECT_EQ(duringBox[0], "error");
    EXPECT_EQ(duringBox.at(1), com::WaitingForOperatorError);
    EXPECT_NE(duringBox.at(2).find("waiting for its operator"), std::string::npos) << duringBox.at(2);
    EXPECT_LT(waited, std::chrono::seconds(2));
    // The same object goes on working; the refusal cost the client one call, not its connection.
    EXPECT_EQ(client.Call(o, "GetFreqs"), (Answer{"ok", "1001", "1001"})) << "once the box is answered";
}

} // namespace
} // namespace nuvex::testing
