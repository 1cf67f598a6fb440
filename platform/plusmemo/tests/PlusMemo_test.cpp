/*
 * Drives a real TPlusMemo on a shown form and compares its CR LF text and positions with the files
 * it saves and with the blocks of the QPlainTextEdit underneath. The fixture builds a new form and
 * memo for each test and keeps only a raw pointer to the memo, which it never deletes. Widget
 * blocks are display rows, not lines of the text, so comparisons with the widget have to mark or
 * strip the block separators. Several tests run a table of cases on one memo, so a case can start
 * from what the one before it left.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/plusmemo/PlusMemo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

using namespace plusmemo;
namespace fs = std::filesystem;

namespace {

class PlusMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcl::Application->Initialize(); // the first call creates the application; later ones do nothing
        form = std::make_unique<vcl::TForm>(nullptr);
        form->SetClientWidth(420);
        form->SetClientHeight(300);
        memo = new TPlusMemo(form.get());
        memo->SetParent(form.get());
        memo->SetBounds(0, 0, 400, 200);
        // Showing the form and running the event loop once lets the widget take its size before a
        // test counts rows or maps mouse points.
        form->Show();
        QApplication::processEvents();
    }
    QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(memo->Widget()); }
    QScrollBar* Bar() const { return Edit()->verticalScrollBar(); }
    // The text the widget shows, with every block separator (line or row) as "|".
    std::string Shown() const
    {
        // Qt's raw text puts U+2029 between blocks. A row cut from a long line and a real line
        // break both become '|', so this string alone cannot tell them apart.
        return Edit()->document()->toRawText().replace(QChar::ParagraphSeparator, u'|').toStdString();
    }
    // Text that decodes like a receiver: words and spaces, no line breaks for a long time.
    static std::string Decoded(std::size_t n)
    {
        static const char* words[] = {"CQ ", "DE ", "QQ1XY/4 ", "TEST ", "5NN ", "TU ", "73 "};
        std::string s;
        // i * 7 is a multiple of the 7 words, so the index is i / 3 modulo 7 and each word comes
        // three times in a row: "CQ CQ CQ DE DE DE ". The text is the same on each run.
        for (std::size_t i = 0; s.size() < n; ++i)
            s += words[(i * 7 + i / 3) % std::size(words)];
        s.resize(n);
        return s;
    }
    void AppendInPieces(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size();) {
            // The lengths repeat 1, 2, 4, 3: i goes 0, 1, 3, 7, 10, and 10 % 5 starts over. A CR
            // LF can therefore be split between two appends.
            const std::size_t piece = 1 + i % 5;
            memo->AppendText(text.substr(i, piece));
            i += piece;
        }
    }
    std::unique_ptr<vcl::TForm> form;
    TPlusMemo* memo = nullptr;
};

} // namespace

TEST_F(PlusMemoTest, CountLinesAndSavedFileAgreeWithText)
{
    const nvtest::TTempDir temp("plusmemo_test");
    const std::string file = temp.File("buffer.txt");
    struct Case {
        std::string given;
        std::string text;
        int lines;
        std::string saved;
    } cases[] = {
        {"", "", 0, ""},
        {"abc", "abc", 1, "abc\r\n"},
        {"a\r\nb", "a\r\nb", 2, "a\r\nb\r\n"},
        {"a\nb\rc", "a\r\nb\r\nc", 3, "a\r\nb\r\nc\r\n"},
        {"a\r\n", "a\r\n", 1, "a\r\n"},
        {"\r\n\r\n", "\r\n\r\n", 2, "\r\n\r\n"},
        {"\n\r", "\r\n\r\n", 2, "\r\n\r\n"}, // LF then a lone CR
    };
    // The saved file is one CR LF longer than the text only when the text does not end in a break;
    // empty text saves an empty file.
    for (const auto& c : cases) {
        memo->SetText(c.given);
        EXPECT_EQ(memo->Text(), c.text);
        EXPECT_EQ(memo->GetCharCount(), static_cast<int>(c.text.size()));
        EXPECT_EQ(memo->Lines()->Count(), c.lines);
        memo->Lines()->SaveToFile(file);
        EXPECT_EQ(nvtest::ReadFile(file), c.saved);
    }
    // With its directory gone the file cannot be created, so saving has to raise.
    fs::remove_all(temp.Path());
    EXPECT_THROW(memo->Lines()->SaveToFile(temp.File("x.txt")), vcl::EFCreateError);
}

TEST_F(PlusMemoTest, TextIsShownThroughTheFontsCodePage)
{
    // The space ends the last hex escape; a digit directly behind it would be read as part of the
    // escape. C8 E2 E0 ED are four Cyrillic letters in code page 1251 and four accented Latin ones
    // in 1252.
    const std::string bytes = "\xC8\xE2\xE0\xED 5NN";
    memo->SetText(bytes);
    memo->Font()->SetCharset(vcl::RUSSIAN_CHARSET);
    EXPECT_EQ(Shown(), "Иван 5NN");
    memo->Font()->SetCharset(vcl::ANSI_CHARSET);
    EXPECT_EQ(Shown(), "Èâàí 5NN");
    EXPECT_EQ(memo->Text(), bytes) << "the bytes never change";
    memo->AppendText("\xFF");
    EXPECT_EQ(memo->Text(), bytes + "\xFF");
}

TEST_F(PlusMemoTest, LongParagraphBecomesRowsThatKeepPositionsExact)
{
    // The first CR is at position 12, the last of the piece 11 to 12, and its LF opens the next
    // piece, so the pair arrives in two appends and still has to become one break.
    const std::string text = "Nuvex  V2.26\r\n" + Decoded(3000) + "\r\nEND\r\n" + Decoded(700);
    AppendInPieces(text);
    ASSERT_EQ(memo->Text(), text);
    QTextDocument* doc = Edit()->document();
    EXPECT_GT(doc->blockCount(), 10) << "the paragraph is cut into rows";
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        // QPlainTextEdit lays blocks out on demand. Asking for the rectangle forces the layout,
        // without which the line count could be that of a block not laid out yet.
        doc->documentLayout()->blockBoundingRect(b);
        EXPECT_LE(b.layout()->lineCount(), 1) << "a row wraps again at block " << b.blockNumber();
    }
    // Every position and length reads back the same bytes, from the memo and from the widget.
    for (int start = 0; start < memo->GetCharCount(); start += 37) {
        if (start > 0 && text[start - 1] == '\r')
            continue; // between CR and LF
        const int length = std::min(45, memo->GetCharCount() - start);
        memo->SetSelStart(start);
        memo->SetSelLength(length);
        ASSERT_EQ(memo->GetSelStart(), start);
        std::string expected = text.substr(start, length);
        if (!expected.empty() && expected.back() == '\r')
            expected += '\n'; // a selection never ends inside a break
        EXPECT_EQ(memo->GetSelText(), expected) << "at " << start;
        // The widget's selection holds U+2029 at row cuts too, where the text has nothing, so both
        // sides drop their breaks before the comparison. Removing single bytes works because the
        // rest is ASCII.
        std::string shown = Edit()->textCursor().selectedText().toStdString();
        std::erase(shown, '\xE2'); // U+2029 is E2 80 A9 in UTF-8
        std::erase(shown, '\x80');
        std::erase(shown, '\xA9');
        std::erase(expected, '\r');
        std::erase(expected, '\n');
        EXPECT_EQ(shown, expected) << "at " << start;
    }
}

TEST_F(PlusMemoTest, RowsFollowANewWidth)
{
    const std::string text = Decoded(4000);
    AppendInPieces(text);
    memo->SetSelStart(1000);
    memo->SetSelLength(7);
    const std::string picked = memo->GetSelText();
    QTextDocument* doc = Edit()->document();
    const int rowsAt400 = doc->blockCount();
    struct Case {
        int width;
        bool moreRows;
    } cases[] = {{250, true}, {600, false}};
    for (const auto& [width, moreRows] : cases) {
        memo->SetWidth(width);
        QTest::qWait(600);
        // Both widths are compared with the count at 400: 250 has to give more rows, 600 the same
        // or fewer.
        EXPECT_EQ(doc->blockCount() > rowsAt400, moreRows) << "width " << width;
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
            doc->documentLayout()->blockBoundingRect(b);
            ASSERT_EQ(b.layout()->lineCount(), 1) << "width " << width << ", block " << b.blockNumber();
        }
        EXPECT_EQ(memo->Text(), text);
        EXPECT_EQ(memo->GetSelText(), picked) << "the selection survives";
    }
}

TEST_F(PlusMemoTest, AppendLeavesTheOperatorsSelectionAlone)
{
    memo->SetText("CQ DE QQ1ABC K ");
    struct Case {
        int start;
        int length;
        int startAfter;
        int lengthAfter;
    } cases[] = {
        {6, 6, 6, 6},     // a word picked in the middle
        {3, 0, 3, 0},     // the caret inside the text
        {-1, 0, -1, 0},   // caret at the end: it stays at the end (-1 = end)
        {12, -1, 12, -1}, // a selection up to the end does not grow (-1 = to the end)
    };
    // The cases share one growing text: 15 characters at first, 7 more after each case. The last
    // case starts with 36, selects 24 from position 12, and must still have 24 when the text has
    // 43.
    for (const auto& c : cases) {
        const int count = memo->GetCharCount();
        memo->SetSelStart(c.start < 0 ? count : c.start);
        memo->SetSelLength(c.length < 0 ? count - c.start : c.length);
        const std::string before = memo->GetSelText();
        memo->AppendText("TU 5NN ");
        const int end = memo->GetCharCount();
        EXPECT_EQ(memo->GetSelStart(), c.startAfter < 0 ? end : c.startAfter);
        EXPECT_EQ(memo->GetSelLength(), c.lengthAfter < 0 ? count - c.start : c.lengthAfter);
        EXPECT_EQ(memo->GetSelText(), before);
    }
}

TEST_F(PlusMemoTest, ViewFollowsNewTextOnlyWhenItShowedTheEnd)
{
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    memo->SetText(lines);
    QApplication::processEvents();
    ASSERT_GT(Bar()->maximum(), 10);
    memo->AppendText("x");
    EXPECT_EQ(Bar()->value(), 0) << "the view stays at the top, where setting the text put it";
    Bar()->setValue(Bar()->maximum());
    struct Case {
        int scrolledUp;
        bool follows;
    } cases[] = {{0, true}, {1, true}, {3, false}, {20, false}};
    // The bar counts display lines, so 1 and 3 lie on either side of the limit of two lines within
    // which the view follows.
    for (const auto& c : cases) {
        Bar()->setValue(Bar()->maximum() - c.scrolledUp);
        const int top = Bar()->value();
        memo->AppendText("more\r\n");
        EXPECT_EQ(Bar()->value(), c.follows ? Bar()->maximum() : top) << c.scrolledUp;
        Bar()->setValue(Bar()->maximum());
    }
    memo->SetSelStart(20);
    memo->SetTopLine(5);
    EXPECT_EQ(memo->GetTopLine(), 5);
    EXPECT_EQ(memo->GetSelStart(), 20) << "scrolling leaves the caret";
}

TEST_F(PlusMemoTest, WordAtCaretAndPoint)
{
    memo->SetText("CQ DE QQ1XY/4  K\r\nTU");
    struct Case {
        int caret;
        const char* word;
    } cases[] = {{0, "CQ"}, {1, "CQ"}, {2, "CQ"}, {6, "QQ1XY/4"}, {10, "QQ1XY/4"}, {13, "QQ1XY/4"},
                 {14, ""},  {15, "K"}, {16, "K"}, {18, "TU"},     {20, "TU"}};
    // Positions 13 and 16 are just behind a word and take it; 14 has a blank on both sides and
    // gives nothing.
    for (const auto& c : cases) {
        memo->SetSelStart(c.caret);
        EXPECT_EQ(memo->CurrentWord(), c.word) << c.caret;
        // The same through a point: the middle of the character at the caret.
        const QRect r = Edit()->cursorRect();
        // The cursor rectangle is in viewport coordinates at the left edge of the character. Two
        // pixels to the right land inside it, and mapTo gives the control coordinates that WordAt
        // takes.
        const QPoint p = Edit()->viewport()->mapTo(Edit(), r.center() + QPoint(2, 0));
        // Blanks, breaks and the end of the text are left out: a point there need not fall on the
        // word the caret takes.
        if (c.caret < memo->GetCharCount() && memo->Text()[c.caret] > ' ') {
            EXPECT_EQ(memo->WordAt(p.x(), p.y()), c.word) << c.caret;
        }
    }
}

TEST_F(PlusMemoTest, MouseEventsArriveInMemoCoordinates)
{
    memo->SetText("CQ DE QQ1ABC K");
    std::vector<std::string> events;
    int upX = -1, upY = -1;
    vcl::TShiftState upShift = 0;
    memo->OnMouseUp = [&](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState shift, int x, int y) {
        events.push_back(s == memo ? (b == vcl::mbRight ? "up-right" : "up") : "?");
        upX = x;
        upY = y;
        upShift = shift;
        // What a picked word handler reads at the release.
        events.push_back(memo->GetSelLength() ? "sel:" + memo->GetSelText() : "word:" + memo->CurrentWord());
    };
    memo->OnDblClick = [&](vcl::TObject*) { events.push_back("dbl"); };
    QWidget* view = Edit()->viewport();
    memo->SetSelStart(7);
    const QPoint inWord = Edit()->cursorRect().center() + QPoint(2, 0);
    const QPoint inMemo = view->mapTo(Edit(), inWord);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, inWord);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "up");
    EXPECT_EQ(upX, inMemo.x());
    EXPECT_EQ(upY, inMemo.y());
    EXPECT_TRUE(upShift & vcl::ssShift);
    events.clear();
    // Moves the caret out of the word and drops the selection, so the word read at the release
    // comes from the double click.
    memo->SetSelStart(0);
    QTest::mouseDClick(view, Qt::LeftButton, {}, inWord);
    QTest::mouseRelease(view, Qt::LeftButton, {}, inWord);
    EXPECT_EQ(events, (std::vector<std::string>{"dbl", "up", "sel:QQ1ABC"}));
    events.clear();
    QTest::mouseClick(view, Qt::RightButton, {}, inWord);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "up-right");
}

TEST_F(PlusMemoTest, SelTextAtTheEndAppendsAndInsideReplaces)
{
    memo->SetText("CQ DE ");
    memo->SetSelStart(memo->GetCharCount());
    memo->SetSelText("QQ1ABC");
    EXPECT_EQ(memo->Text(), "CQ DE QQ1ABC");
    EXPECT_EQ(memo->GetSelStart(), memo->GetCharCount());
    memo->SetSelStart(3);
    memo->SetSelLength(2);
    // The lone LF becomes CR LF, so five characters go in at position 3 and the caret ends at 8.
    memo->SetSelText("DX\nQ");
    EXPECT_EQ(memo->Text(), "CQ DX\r\nQ QQ1ABC");
    EXPECT_EQ(memo->GetSelStart(), 8);
    memo->SetSelStart(5);
    // Only 10 characters follow position 5, so the length is cut to the end of the text and the
    // break is removed as well.
    memo->SetSelLength(100);
    memo->SetSelText("");
    EXPECT_EQ(memo->Text(), "CQ DX");
    EXPECT_EQ(memo->Lines()->Count(), 1);
    memo->Clear();
    EXPECT_EQ(memo->GetCharCount(), 0);
    EXPECT_EQ(Shown(), "");
}

// Hours of decoding: a million characters in pieces of 1 to 5, no line break at all. Each
// append must cost the same at the end as at the start.
TEST_F(PlusMemoTest, AppendingStaysFastForHoursOfText)
{
    const std::size_t total = 1000000, slice = 100000;
    const std::string text = Decoded(total);
    std::vector<double> seconds;
    const auto begin = std::chrono::steady_clock::now();
    auto last = begin;
    for (std::size_t at = 0; at < total; at += slice) {
        AppendInPieces(text.substr(at, slice));
        const auto now = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    const double all = std::chrono::duration<double>(last - begin).count();
    std::printf("appended %zu characters in %.2f s: %.0f characters/s, first 100k %.2f s, last 100k %.2f s\n", total,
                all, total / all, seconds.front(), seconds.back());
    EXPECT_EQ(memo->GetCharCount(), static_cast<int>(total));
    EXPECT_EQ(memo->Text(), text);
    // If an append cost time in proportion to the text, the last slice (about 950,000 characters
    // on average) would take some 19 times as long as the first (about 50,000). The half second
    // absorbs noise when the first slice is very quick.
    EXPECT_LT(seconds.back(), 3 * seconds.front() + 0.5) << "appends slow down as the text grows";
    // A new font lays everything out again, once.
    const auto fontStart = std::chrono::steady_clock::now();
    memo->Font()->SetSize(14);
    const double fontSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fontStart).count();
    std::printf("new font over %zu characters: %.2f s\n", total, fontSeconds);
    std::fflush(stdout);
    EXPECT_EQ(memo->Text(), text);
    EXPECT_EQ(Bar()->value(), Bar()->maximum()) << "the view stays at the end";
}
