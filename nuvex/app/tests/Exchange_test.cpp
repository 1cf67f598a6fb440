// The exchange with other programs on a session bus of this test's own: words picked in the receive
// window, the export INI file, the clipboard, the broadcasts out and the logger's commands in.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "nuvex/app/Exchange.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "platform/com/Broadcast.h"
#include "platform/com/tests/support/BusClientProcess.h"
#include "platform/com/tests/support/PrivateSessionBus.h"
#include "platform/vcl/Clipboard.h"
#include "platform/win/VirtualKeys.h"

namespace nuvex::testing {
namespace {

// The tests pick words in the receive memo or call ExportField, then check the INI file, the
// clipboard, the popup menu and the signals that go out on the session bus. In the other
// direction, separate processes send signals and the tests look at what the window does with them.
// Signals and menus arrive through the message loop, so a test has to keep it running while it
// waits; this helper does one pass and is handed to the bus client for that purpose. Params, Boxes
// and the sequence counter are global state that the window's code and the tests share.
void Pump()
{
    vcl::Application->ProcessMessages();
}

TEST(ContestWordTest, OneTableDecidesCallOrNumber)
{
    const struct {
        const char* word;
        const char* key;
    } cases[] = {
        {"599", NumberKey},   {"5NN", CallKey},    {"001", NumberKey}, {"AB", NumberKey},   {"QQ1ABC", CallKey},
        {"QQ1XY/4", CallKey}, {"Q1A", CallKey},    {"QA1", NumberKey}, {"ABCD", NumberKey}, {"qq1abc", CallKey},
        {"Q1-A", NumberKey},  {"QQ12", NumberKey}, {"QQ1A", CallKey},  {"Q12", NumberKey},  {"", NumberKey},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ContestKey(c.word), c.key) << c.word;
}

TEST(ContestWordTest, CleanWordAndTheTitleCaption)
{
    // Blanks inside the word go too, not only those around it.
    EXPECT_EQ(CleanWord("  qq 1abc \r\n\t"), "qq1abc");
    // The literal is split because a hex escape takes in every hex digit after it, and "A" is one.
    EXPECT_EQ(CleanWord("\xC4\xE9"
                        "A"),
              "\xC4\xE9"
              "A")
        << "8-bit letters stay";
    // In a menu caption a single & marks the shortcut letter, so it is doubled to be shown. A lone
    // dash would turn the item into a separator line, which the & in front prevents; two dashes
    // have no such meaning.
    EXPECT_EQ(TitleCaption("R&R"), "R&&R");
    EXPECT_EQ(TitleCaption("-"), "&-");
    EXPECT_EQ(TitleCaption("--"), "--");
}

TEST(ContestWordTest, SequenceCountersStepAndWrap)
{
    // The two counters differ in bit 0x100, which stepping keeps, so their values never meet. Each
    // step adds 0x200: the third keyer value is 0x400, and after 64 values the counter is back at
    // its start.
    uint32_t keyer = 0, event = 0x100;
    std::vector<uint32_t> keyerSeen, eventSeen;
    for (int i = 0; i < 65; ++i) {
        keyerSeen.push_back(keyer | 0x83);
        eventSeen.push_back(event | 0x83);
        keyer = NextSequence(keyer);
        event = NextSequence(event);
    }
    EXPECT_EQ(keyerSeen[0], 0x0083u);
    EXPECT_EQ(keyerSeen[2], 0x0483u) << "the third export";
    EXPECT_EQ(keyerSeen[63], 0x7E83u);
    EXPECT_EQ(keyerSeen[64], 0x0083u) << "the 65th wraps";
    EXPECT_EQ(eventSeen[0], 0x0183u);
    EXPECT_EQ(eventSeen[1], 0x0383u);
    EXPECT_EQ(eventSeen[63], 0x7F83u);
    EXPECT_EQ(eventSeen[64], 0x0183u);
}

class ExchangeTest : public AppTest {
protected:
    void SetUp() override
    {
        // The bus has to run before the window starts. If this fails, the test body is not run.
        ASSERT_TRUE(comtest::PrivateSessionBus::OfProcess().Started());
        AppTest::SetUp();
        StartWindow();
        // Boxes shown during the start do not count towards a test's result.
        Boxes.clear();
        Params.DisplayHold = 0;
        Memo().SetText("CQ DE  qq 1abc K\r\nR&R 5NN -\r\n");
    }
    plusmemo::TPlusMemo& Memo() { return *RxForm->RxMemo; }
    // Selects the first occurrence. The text must be in the memo: a miss gives npos, which becomes
    // -1 in the cast.
    void Select(const std::string& text)
    {
        Memo().SetSelStart(static_cast<int>(Memo().Text().find(text)));
        Memo().SetSelLength(static_cast<int>(text.size()));
    }
    void Release() { RxForm->RxMemoMouseUp(vcl::mbLeft, 0, 10, 10); }
    std::string Ini() { return ReadFile(Work() + "loginput.ini"); }
    // The name must be that of an existing menu item, as the result of the cast is used unchecked.
    void Choose(const char* item) { dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent(item))->Click(); }
};

TEST_F(ExchangeTest, ContestModeExportsTheCleanedSelectionInUpperCase)
{
    Params.ContestMode = 1;
    Select("  qq 1abc ");
    Release();
    EXPECT_EQ(Ini(), "[QSO]\r\nCall=\"QQ1ABC\"\r\n");
    EXPECT_EQ(Memo().GetSelLength(), 0);
    EXPECT_EQ(Params.DisplayHold.load(), 1);
    EXPECT_FALSE(RxForm->PopupMenu1->IsOpen());
    // The second export adds its key to the section and leaves the first one in place.
    Select("5NN -");
    Release();
    EXPECT_EQ(Ini(), "[QSO]\r\nCall=\"QQ1ABC\"\r\nNumberRcvd=\"5NN-\"\r\n") << "a character besides letters and digits";
}

TEST_F(ExchangeTest, ContestModeSendsNumbersToTheirKeyAndIgnoresEmptyPicks)
{
    Params.ContestMode = 1;
    Params.ExportIniFile = "log/contest.ini";
    Params.ExportIniSection = "Contest";
    // The test creates the folder itself, because an export into a missing folder fails.
    std::filesystem::create_directory(Work() + "log");
    Memo().SetText("599 001\r\n");
    Select("599");
    Release();
    // A blank cleans down to nothing, so the file must keep just the number.
    Select(" ");
    Release();
    EXPECT_EQ(ReadFile(Work() + "log/contest.ini"), "[Contest]\r\nNumberRcvd=\"599\"\r\n");
    // Params outlives the test, so the names are put back. The checks above are EXPECTs, which do
    // not return early, so this is reached even when one fails.
    Params.ExportIniFile = "loginput.ini";
    Params.ExportIniSection = "QSO";
}

TEST_F(ExchangeTest, APickOpensThePopupAndItsItemsHandTheWordOver)
{
    Select("R&R");
    Release();
    ASSERT_TRUE(PumpUntil([] { return RxForm->PopupMenu1->IsOpen(); }));
    EXPECT_EQ(RxForm->Title1->Caption(), "R&&R");
    EXPECT_EQ(Memo().GetSelLength(), 0);
    RxForm->PopupMenu1->CloseMenu();
    // The menu is already closed, so the window must have kept the picked word for its items to
    // use.
    Choose("Name1");
    EXPECT_EQ(Params.DisplayHold.load(), 1);
    Choose("QTH1");
    EXPECT_EQ(Ini(), "[QSO]\r\nName=\"R&R\"\r\nQTH=\"R&R\"\r\n");
    Choose("Copy1");
    EXPECT_EQ(Params.DisplayHold.load(), 0);
    // The doubled & belongs to the caption only; the word itself is handed over as picked.
    EXPECT_EQ(vcl::Clipboard()->AsText(), "R&R");
}

TEST_F(ExchangeTest, AClickPicksTheWordAtTheCaretOnlyWhenAskedTo)
{
    // Nothing is selected here: the caret merely stands inside the word.
    Memo().SetSelStart(static_cast<int>(Memo().Text().find("5NN")) + 1);
    Release();
    EXPECT_FALSE(RxForm->PopupMenu1->IsOpen()) << "CatchWordByOneClick is off";
    Params.CatchWordByOneClick = 1;
    Release();
    ASSERT_TRUE(PumpUntil([] { return RxForm->PopupMenu1->IsOpen(); }));
    EXPECT_EQ(RxForm->Title1->Caption(), "5NN");
    RxForm->PopupMenu1->CloseMenu();
    Memo().SetSelStart(static_cast<int>(Memo().Text().find('-')));
    Release();
    ASSERT_TRUE(PumpUntil([] { return RxForm->PopupMenu1->IsOpen(); }));
    EXPECT_EQ(RxForm->Title1->Caption(), "&-");
    EXPECT_FALSE(RxForm->Title1->IsLine()) << "a picked dash is no separator";
    RxForm->PopupMenu1->CloseMenu();
    Choose("Remarks1");
    EXPECT_EQ(Ini(), "[QSO]\r\nNote=\"-\"\r\n");
}

TEST_F(ExchangeTest, TheClipboardGetsTheTransferredWordThroughItsCodePage)
{
    Params.CopyTransferredData = 1;
    // The font's character set decides the code page in which the memo's bytes are read: 0xF6 is a
    // letter in 1252.
    RxForm->RxMemo->Font()->SetCharset(vcl::ANSI_CHARSET);
    RxForm->ExportField("Name", "J\xF6rg", 128);
    EXPECT_EQ(vcl::Clipboard()->AsText(win::CP_1252), "J\xF6rg");
    EXPECT_EQ(Ini(), "[QSO]\r\nName=\"J\xF6rg\"\r\n");
}

TEST_F(ExchangeTest, AnUnwritableExportFileIsReportedAndNoNoticeGoesOut)
{
    Params.ExportIniFile = "no-such-folder/loginput.ini";
    RxForm->ExportField("Call", "QQ1ABC", 4);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, "File Error");
    EXPECT_EQ(KeyerSequence, 0u) << "the notice of a word the file does not hold";
    Params.ExportIniFile = "loginput.ini";
}

// dbus-monitor, another process, reads the export file the moment each notice arrives.
TEST_F(ExchangeTest, TheNoticeArrivesWithItsParametersAfterTheFileIsComplete)
{
    // The script writes its process number, then waits for notices. After each signal's header it
    // reads the two argument lines and appends them to seen.txt with the export file's content at
    // that moment, line ends removed. A notice sent too early would show up as an incomplete file.
    WriteFile(Work() + "monitor.sh",
              "echo $$ > monitor.pid\n"
              "dbus-monitor --session \"type='signal',interface='local.WindowMessage',member='Ruvelt_Message'\" |\n"
              "while read -r line; do case \"$line\" in *member=Ruvelt_Message*)\n"
              "  read -r w; read -r l; echo \"$w $l $(tr -d '\\r\\n' < loginput.ini)\" >> seen.txt;; esac; done\n");
    const std::string pidFile = Work() + "monitor.pid";
    // setsid makes the shell the leader of its own process group, so the kill with a negative
    // number below also ends dbus-monitor and the reading loop.
    ASSERT_EQ(std::system(("cd " + Work() + " && setsid bash monitor.sh >/dev/null 2>&1 &").c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(pidFile); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the monitor's match is in place
    auto seenLines = [this] {
        const std::string seen = ReadFile(Work() + "seen.txt");
        return std::count(seen.begin(), seen.end(), '\n');
    };
    RxForm->ExportField("Call", "QQ1ABC", 4);
    // The first notice has to be recorded before the next export, or its line could already
    // contain the second key.
    ASSERT_TRUE(PumpUntil([&] { return seenLines() == 1; }, 5000));
    RxForm->ExportField("NumberRcvd", "599", 0x100000);
    ASSERT_TRUE(PumpUntil([&] { return seenLines() == 2; }, 5000));
    ::kill(-std::stoi(ReadFile(pidFile)), SIGTERM);
    // 131 is 0x83 and 643 is 0x283, one sequence step of 0x200 apart. The second number is
    // ExportField's last argument, unchanged.
    EXPECT_EQ(ReadFile(Work() + "seen.txt"), "uint32 131 int32 4 [QSO]Call=\"QQ1ABC\"\n"
                                             "uint32 643 int32 1048576 [QSO]Call=\"QQ1ABC\"NumberRcvd=\"599\"\n");
}

// Another program's commands arrive as ZLQ_CW signals from dbus-send.
TEST_F(ExchangeTest, LoggerCommandsActOnlyAboveTheKeyCodes)
{
    // The history is filled with silent blocks so that a save command has something to write.
    std::array<int16_t, 2048> block{};
    for (int i = 0; i < 30; ++i)
        ReplayHistory.PutBlock(block.data());
    Params.SquelchEnabled = 0;
    auto send = [](unsigned wParam, int lParam) {
        const std::string cmd = "dbus-send --session --type=signal /WindowMessage local.WindowMessage.ZLQ_CW uint32:" +
                                std::to_string(wParam) + " int32:" + std::to_string(lParam);
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The condition is never true, so this simply runs the message loop for 150 ms while the
        // signal arrives and is handled.
        PumpUntil([] { return false; }, 150);
    };
    auto savedFiles = [this] {
        int n = 0;
        if (std::filesystem::exists(Work() + "Waves"))
            for (const auto& e : std::filesystem::recursive_directory_iterator(Work() + "Waves"))
                n += e.is_regular_file();
        return n;
    };
    send(113, 0);
    send(36, 2);
    send(102, 2);
    send(0x1FF, 2);
    EXPECT_EQ(savedFiles(), 0);
    // The very command that saves a file further down must have no effect while a decode is marked
    // as busy.
    DecodeBusy = 1;
    send(0x171, 2);
    send(115, 2);
    DecodeBusy = 0;
    EXPECT_EQ(savedFiles(), 0) << "nothing is saved over a decode";
    // 0x171 and 113 share their low byte, and the command is recognised although higher bits are
    // set.
    send(0x171, 2); // low byte 113
    EXPECT_EQ(savedFiles(), 1);
    Block.SpectrumPeak.fill(0.0);
    // With a single peak in an otherwise empty spectrum, bin 300 is the only place the command can
    // tune to.
    Block.SpectrumPeak[300] = 1e6;
    send(116, 0);
    EXPECT_EQ(Params.RxBin, 300);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(ExchangeTest, KeyCodesGoOutAndTheirEchoIsNoCommand)
{
    comtest::BusClientProcess monitor("-", "/");
    ASSERT_EQ(monitor.Command("listen /WindowMessage local.WindowMessage", Pump)[0], "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const struct {
        win::WORD key;
        vcl::TShiftState shift;
        const char* code;
    } keys[] = {{win::WORD(win::VK_F1 + 3), vcl::ssAlt, "28"},
                {win::VK_ESCAPE, 0, "0"},
                {'P', vcl::ssCtrl, "102"},
                {win::VK_SCROLL, 0, "112"},
                {win::WORD(win::VK_F1 + 4), vcl::ssCtrl | vcl::ssShift, "17"}};
    Params.DisplayHold = 0;
    for (const auto& k : keys) {
        // A VCL key handler takes the key by reference and may change it, so it gets a copy.
        win::WORD key = k.key;
        RxForm->FormKeyDown(key, k.shift);
        const auto e = monitor.NextEvent(Pump);
        // This is an ASSERT because the lines below index into the event: field 2 is the signal's
        // name, 3 and 4 are its two parameters.
        ASSERT_EQ(e.size(), 5u) << k.code;
        EXPECT_EQ(e[2], "ZLQ_CW");
        EXPECT_EQ(e[3], k.code);
        EXPECT_EQ(e[4], "0");
    }
    // The window also receives its own broadcasts. They need time to come back before their lack
    // of effect means anything.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(Boxes.empty()) << "the echoes did nothing";
}

TEST_F(ExchangeTest, MenuModeHoldsTheDisplay)
{
    RxForm->PopupMenu1->Popup(20, 20);
    ASSERT_TRUE(PumpUntil([] { return RxForm->PopupMenu1->IsOpen(); }));
    // Menu mode holds the display with 22, unlike the 1 left behind by a transferred word.
    EXPECT_EQ(Params.DisplayHold.load(), 22);
    RxForm->PopupMenu1->CloseMenu();
    Pump();
    EXPECT_EQ(Params.DisplayHold.load(), 0);
    // SendMessage returns after the message has been handled, so no pumping is needed before the
    // check.
    vcl::SendMessage(RxForm->Handle(), win::WM_INITMENU, 0, 0);
    EXPECT_EQ(Params.DisplayHold.load(), 22);
    vcl::SendMessage(RxForm->Handle(), win::WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(Params.DisplayHold.load(), 0);
}

} // namespace
} // namespace nuvex::testing
