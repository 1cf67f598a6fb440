// End to end through real sound: keyed CW played into a private PulseAudio sink, captured from its
// monitor by the running main window, decoded into the receive window and the text capture.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <vector>

#include "nuvex/app/Automation.h"
#include "nuvex/app/NuvexXImpl.h"
#include "nuvex/app/SoundIn.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"
#include "platform/com/tests/support/BusClientProcess.h"
#include "platform/com/tests/support/PrivateSessionBus.h"
#include "platform/win/tests/support/PulseServer.h"

namespace nuvex::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        for (char& c : w)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(w);
    }
    return words;
}

// The last `count` words, upper case, one blank between them: the decoder may take noise before
// the signal and the first word while its timing settles for text.
std::string LastWords(const std::string& text, std::size_t count)
{
    const auto words = Words(text);
    std::string out;
    for (std::size_t i = words.size() > count ? words.size() - count : 0; i < words.size(); ++i)
        out += (out.empty() ? "" : " ") + words[i];
    return out;
}

class RealAudioTest : public AppTest {
protected:
    // A private sound server whose devices the window sees; empty (the test failed) when none starts.
    std::unique_ptr<wintest::PulseServer> StartServer()
    {
        std::unique_ptr<wintest::PulseServer> server;
        try {
            server = std::make_unique<wintest::PulseServer>();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "needs a private PulseAudio server: " << e.what();
        }
        win::HideSystemWaveDevices(false);
        return server;
    }
};

// Decoded text after the first word (upper case) and its character error rate against `sent`.
double DecodedErrorRate(const std::string& sent, const std::string& decoded)
{
    const std::size_t compared = Words(sent).size() - 1;
    const double cer = CharacterErrorRate(LastWords(sent, compared), LastWords(decoded, compared));
    std::printf("decoded: [%s]\ncharacter error rate after the first word: %.3f\n", decoded.c_str(), cer);
    return cer;
}

TEST_F(RealAudioTest, PlayedCwIsDecodedIntoTheReceiveWindowAndTheCapture)
{
    const auto server = StartServer();
    ASSERT_TRUE(server);
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nPutTimeMarks=1\r\nUseUTC=1\r\n");
    StartWindow({"nuvex", "/Ccapture.txt"});
    ASSERT_NE(WaveInHandle, nullptr) << (Boxes.empty() ? "" : Boxes[0].Text);
    // The capture runs before anything is played.
    ASSERT_TRUE(PumpUntil([] { return ShownFreeBuffers != 99; }, 10s)) << "no buffer came from the capture";
    LastTimeMarkTick = win::GetTickCount() - 61000;
    const std::string before = RxForm->RxMemo->Text();

    const std::string sent = "CQ CQ DE QZ7RT QZ7RT PSE K TEST 73";
    CwSignal signal;
    signal.Wpm = 20.0;
    signal.Noise = true;
    signal.SnrDb = 10.0;
    signal.TailSeconds = 2.0;
    wintest::ChildProcess player = server->Play(GenerateCw(sent, signal), 11025, 1);
    ASSERT_TRUE(PumpUntil([&] { return !player.Running(); }, 60s)) << "pacat did not finish";
    EXPECT_EQ(player.Wait(1s), 0);
    PumpUntil([] { return false; }, 1500ms);

    const std::string decoded = RxForm->RxMemo->Text().substr(before.size());
    EXPECT_LE(DecodedErrorRate(sent, decoded), 0.1) << decoded;
    const std::size_t compared = Words(sent).size() - 1;
    const std::string expected = LastWords(sent, compared);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;

    RxForm->Close();
    const std::string captured = ReadFile(Work() + "capture.txt");
    EXPECT_NE(captured.find("\r\n<*** "), std::string::npos) << captured;
    EXPECT_NE(captured.find(" ***>\r\n<"), std::string::npos) << captured;
    std::string plain = captured;
    for (auto at = plain.find("\r\n<"); at != std::string::npos; at = plain.find("\r\n<")) {
        const auto end = plain.find('>', at);
        plain.erase(at, end - at + 1);
    }
    EXPECT_EQ(plain.find("*"), std::string::npos);
    EXPECT_LE(CharacterErrorRate(expected, LastWords(plain, compared)), 0.1) << plain;
}

// A client with a hundred connections that made 50,000 objects and never released them goes
// while CW is decoded: its objects go without holding the window, and the text stays whole.
TEST_F(RealAudioTest, AClientsManyObjectsGoWhileDecodingWithoutHarm)
{
    ASSERT_TRUE(comtest::PrivateSessionBus::OfProcess().Started());
    const auto server = StartServer();
    ASSERT_TRUE(server);
    StartWindow();
    StartAutomationServer(TServerStart::Embedding);
    struct Stop {
        ~Stop() { StopAutomationServer(); }
    } stop;
    constexpr int Objects = 50'000;
    auto client = std::make_unique<comtest::BusClientProcess>("Nuvex.NuvexX", "/NuvexX");
    const auto pump = [] { vcl::Application->ProcessMessages(); };
    ASSERT_EQ(client->Command("createmany " + std::to_string(Objects) + " 100", pump, 240s),
              (std::vector<std::string>{"ok", std::to_string(Objects)}));
    ASSERT_EQ(ComClientCount.load(), Objects);
    ASSERT_TRUE(PumpUntil([] { return ShownFreeBuffers != 99; }, 10s)) << "no buffer came from the capture";
    const std::string before = RxForm->RxMemo->Text();

    const std::string sent = "CQ CQ DE QZ7RT QZ7RT PSE K TEST 73";
    CwSignal signal;
    signal.Wpm = 20.0;
    signal.TailSeconds = 2.0;
    wintest::ChildProcess player = server->Play(GenerateCw(sent, signal), 11025, 1);
    PumpUntil([] { return false; }, 4s); // into the second word
    client->Kill();
    std::chrono::steady_clock::duration longest{};
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (ComClientCount.load() > 0 && std::chrono::steady_clock::now() < until) {
        const auto start = std::chrono::steady_clock::now();
        pump();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_EQ(ComClientCount.load(), 0);
    const double seconds = std::chrono::duration<double>(longest).count();
    std::printf("longest event-loop turn while %d objects went: %.3f s\n", Objects, seconds);
    EXPECT_LT(seconds, 0.25);
    EXPECT_TRUE(RxForm->Exit->Enabled()) << "the last object gives the close back";
    ASSERT_TRUE(PumpUntil([&] { return !player.Running(); }, 60s)) << "pacat did not finish";
    PumpUntil([] { return false; }, 1500ms);
    const std::string decoded = RxForm->RxMemo->Text().substr(before.size());
    EXPECT_LE(DecodedErrorRate(sent, decoded), 0.1) << decoded;
}

// The sound server goes away (or is not there at the start): the status bar says so, no box comes
// per retry, and the input resumes by itself once the server is back.
TEST_F(RealAudioTest, TheInputFollowsTheSoundServerAwayAndBack)
{
    for (bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "no server at the start" : "server lost while listening");
        const auto server = StartServer();
        ASSERT_TRUE(server);
        const auto panel = [] { return RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(); };
        const auto flowing = [] {
            const int32_t index = ProcessIndex;
            return PumpUntil([&] { return WaveInHandle != nullptr && ProcessIndex != index; }, 10s);
        };
        if (atStart)
            server->Kill();
        StartWindow();
        if (!atStart) {
            ASSERT_TRUE(flowing()) << "no buffer came from the capture";
            server->Kill();
        }
        EXPECT_TRUE(PumpUntil([&] { return panel() == "No sound input: trying again every 3 s"; }, 15s)) << panel();
        const std::size_t boxes = Boxes.size();
        PumpUntil([] { return false; }, 7s); // two retries
        EXPECT_EQ(Boxes.size(), boxes) << "a box per retry";
        EXPECT_LE(Boxes.size(), atStart ? 1u : 0u);
        server->Restart();
        EXPECT_TRUE(flowing()) << "the input did not resume";
        EXPECT_EQ(panel(), "");
        vcl::Application->DestroyForms();
        ResetProgramState();
        Boxes.clear();
    }
}

} // namespace
} // namespace nuvex::testing
