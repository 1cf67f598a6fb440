// Decoded text in the receive window, the exchange library and the text capture.
#include <gtest/gtest.h>

#include "nuvex/app/tests/AppTestRig.h"
#include "platform/pelmorex/Pelmorex.h"

namespace nuvex::testing {
namespace {

// Feeds element codes to the receive window through EmitSymbol and checks the three places the
// text can go: the memo, the exchange library's ring and the text capture file. Code 0 stands for
// a word space, and other codes are looked up in the English table by their text. The tests share
// one prepared memo holding a 12-character first line, and they switch the exchange and the
// capture on or off through Params before emitting.
class RxTextTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CreateWindow();
        RxForm->Show();
        RxForm->RxMemo->SetText("first line\r\n");
    }
    // The element code whose text is `text` in the English table (lower case).
    static uint32_t CodeOf(const std::string& text)
    {
        // The lowest matching code wins. When nothing matches, the result is 0, which EmitSymbol
        // takes as a word space, so a missing letter would appear as a blank and not as an error.
        for (uint32_t code = 2; code < 512; ++code)
            if (text == Tables.CodeToText(code, 0))
                return code;
        return 0;
    }
};

TEST_F(RxTextTest, TextGoesToTheEndWithoutMovingASelection)
{
    auto* memo = RxForm->RxMemo;
    const uint32_t e = CodeOf("e");
    ASSERT_NE(e, 0u);
    memo->SetSelStart(memo->GetCharCount()); // the caret at the end follows the text
    RxForm->EmitSymbol(e);
    EXPECT_EQ(memo->Text(), "first line\r\ne");
    EXPECT_EQ(memo->GetSelStart(), memo->GetCharCount());
    memo->SetSelStart(0);
    memo->SetSelLength(5);
    RxForm->EmitSymbol(0);
    RxForm->EmitSymbol(e);
    EXPECT_EQ(memo->Text(), "first line\r\ne e");
    EXPECT_EQ(memo->GetSelStart(), 0);
    EXPECT_EQ(memo->GetSelLength(), 5);
}

TEST_F(RxTextTest, ExchangeLibraryGetsEveryByte)
{
    Params.ExCanal = 7;
    ASSERT_NE(_PelmorExchangeInit(7), 0);
    uint64_t position = 0;
    unsigned char drain[4096];
    while (_PelmorReadRxBuffer(7, &position, drain, sizeof drain) > 0) {}
    RxForm->EmitSymbol(CodeOf("t"));
    RxForm->EmitSymbol(0);
    unsigned char got[16] = {};
    const std::size_t n = _PelmorReadRxBuffer(7, &position, got, sizeof got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), n), "t ");
    _PelmorExchangeDone();
}

TEST_F(RxTextTest, CaptureGetsTextAndTimeMarksAfterWordSpaces)
{
    Params.ExCanal = 0;
    Params.PutTimeMarks = 1;
    Params.UseUTC = 1;
    RxForm->OpenTextCapture(Work() + "cap.txt");
    ASSERT_EQ(Params.TextCaptureOpen, 1);
    LastTimeMarkTick = win::GetTickCount() - 61000;
    const uint32_t t = CodeOf("t");
    RxForm->EmitSymbol(t); // a character never marks
    RxForm->EmitSymbol(0);
    RxForm->EmitSymbol(t);
    RxForm->EmitSymbol(0); // within 60 s of the last mark
    RxForm->CloseCaptureFile1Click(RxForm);
    const std::string text = ReadFile(Work() + "cap.txt");
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), "t ");
    EXPECT_EQ(text.substr(2, 7), "\r\n<*** ");
    const auto mark = text.find(" ***>\r\n<");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(text.substr(mark + 8 + 8, 4), "> t ");
    EXPECT_EQ(text.find("\r\n<", mark + 8), std::string::npos) << "a second mark within 60 s";
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Capture file was closed");
}

// A crash or kill loses nothing already shown: each text is on disk as soon as it is written.
TEST_F(RxTextTest, CaptureIsOnDiskAtEachCharacter)
{
    Params.ExCanal = 0;
    Params.PutTimeMarks = 0;
    RxForm->OpenTextCapture(Work() + "cap.txt");
    ASSERT_EQ(Params.TextCaptureOpen, 1);
    RxForm->EmitSymbol(CodeOf("t"));
    EXPECT_EQ(ReadFile(Work() + "cap.txt"), "t");
    RxForm->EmitSymbol(0);
    EXPECT_EQ(ReadFile(Work() + "cap.txt"), "t ");
}

// Decoded text is one paragraph that wraps into many display lines: how far the operator has
// scrolled up is counted in display lines.
struct ReadBackCase {
    const char* name;
    int linesUp; // display lines above the last full view
    bool viewStays;
};

class RxReadBackTest : public RxTextTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(RxReadBackTest, ViewMovesOnlyWhenItShowedTheEnd)
{
    Params.ExCanal = 0;
    auto* memo = RxForm->RxMemo;
    memo->SetText("");
    const uint32_t e = CodeOf("e");
    while (memo->DisplayLineCount() < 40)
        RxForm->EmitSymbol(e);
    const int visible = memo->Height() / memo->GetLineHeight();
    ASSERT_GT(visible, 2);
    const int lastTop = memo->DisplayLineCount() - visible;
    ASSERT_GT(lastTop, GetParam().linesUp);
    memo->SetTopLine(lastTop - GetParam().linesUp);
    const int top = memo->GetTopLine();
    for (int i = 0; i < 3 * 80; ++i)
        RxForm->EmitSymbol(e);
    if (GetParam().viewStays)
        EXPECT_EQ(memo->GetTopLine(), top);
    else
        EXPECT_GE(memo->GetTopLine() + visible, memo->DisplayLineCount());
}

INSTANTIATE_TEST_SUITE_P(Scroll, RxReadBackTest,
                         ::testing::Values(ReadBackCase{"AtTheEnd", 0, false}, ReadBackCase{"OneLineUp", 1, false},
                                           ReadBackCase{"ThreeLinesUp", 3, true}, ReadBackCase{"FarUp", 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RxTextTest, CaptureThatCannotOpenSaysSo)
{
    RxForm->OpenTextCapture(Work() + "no/such/folder/cap.txt");
    EXPECT_EQ(Params.TextCaptureOpen, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "File Open Error!");
    EXPECT_EQ(Boxes[0].Caption, "File Error");
}

// Hours of text in one paragraph: each symbol still costs one small update.
TEST_F(RxTextTest, AppendRateOverALongText)
{
    Params.ExCanal = 0;
    const uint32_t e = CodeOf("e");
    constexpr int Symbols = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Symbols; ++i)
        RxForm->EmitSymbol(i % 5 == 4 ? 0 : e);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("EmitSymbol into the receive window: %.0f symbols/s over %d symbols\n", Symbols / s, Symbols);
    // Four letters, then a space, one character per symbol: 12 + 20000 = 20012.
    EXPECT_EQ(RxForm->RxMemo->GetCharCount(), 12 + Symbols);
    EXPECT_LT(s / Symbols, 0.005);
}

} // namespace
} // namespace nuvex::testing
