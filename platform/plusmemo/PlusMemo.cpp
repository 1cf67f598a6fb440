/*
 * Shows read-only text in a Qt text widget while keeping the text itself in the byte string FText,
 * with each break stored as CR LF. The widget's document holds the same text cut into display
 * rows, and a sorted break list converts positions between the two. New text is normalized and
 * reaches the document through AppendAtEnd, which extends string, document and list together.
 * Rebuild empties all three and takes the same path when the width, the font or anything but the
 * end of the text changes. Selection, word lookup and copying convert widget positions and then
 * read FText.
 */
#include "platform/plusmemo/PlusMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/SysUtils.h"

namespace plusmemo {
namespace {

// Blocks of the document are display rows: a block that starts where the row before it wrapped
// carries this state, every other block starts after a real line break. One long paragraph
// therefore never becomes one huge block that every append would lay out again.
constexpr int SoftBlock = 1;
constexpr int HardBlock = 0;
// Without a usable width (a hidden view) blocks are cut at this length, at a blank if there is one.
constexpr int FallbackRow = 1000;
// The most text laid out at once when text is added.
constexpr std::size_t AppendPiece = 256;
constexpr int ReflowDelayMs = 300;

// Positions just after a break, in the text (CR LF: two) and in the document (one separator).
struct Break {
    // Both values rise from entry to entry, so the list can be searched by either one. For
    // "ab\r\ncd" the entry is logical 4, doc 3. A row that wraps after five characters gives
    // logical 5, doc 6, because the document gains a separator that the text does not have.
    int logical;
    int doc;
};

bool WordChar(char c)
{
    // The cast makes bytes from 128 up count as word characters; with a signed char they would be
    // negative and end the word.
    return static_cast<unsigned char>(c) > 32;
}

// Every "\r\n", "\n" and "\r" becomes "\r\n".
std::string Normalized(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a pair so that it is not taken for a second break: "a\r\n\rb" gives
            // two breaks, not three.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The document's form of normalized text: one separator per break, one character per byte.
QString ForDocument(const std::string& normalized, unsigned codePage)
{
    std::string bytes;
    bytes.reserve(normalized.size());
    // Dropping the CR is enough, because inserting the text starts a new block at each remaining
    // LF.
    for (char c : normalized)
        if (c != '\r')
            bytes += c;
    return vcl::ToQ(bytes, codePage);
}

QColor ToQColor(vcl::TColor c)
{
    const auto u = static_cast<std::uint32_t>(c);
    // A top byte of 0x80 marks a system colour whose index is in the low byte; it is looked up in
    // the current palette. Indexes without a case of their own get the window text colour.
    if ((u & 0xFF000000u) == 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (u & 0xFF) {
        case 5: return pal.color(QPalette::Base);
        case 8: return pal.color(QPalette::Text);
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);
        default: return pal.color(QPalette::WindowText);
        }
    }
    // Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

} // namespace

class MemoWidget : public QPlainTextEdit {
public:
    explicit MemoWidget(TPlusMemo* m) : memo(m)
    {
        setReadOnly(true);
        setContextMenuPolicy(Qt::PreventContextMenu);
        // With the bar always present, growing text cannot change the viewport width, so rows
        // already cut keep fitting.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Rebuild deletes and inserts the whole text again; with undo enabled every such pass
        // would be recorded.
        document()->setUndoRedoEnabled(false);
        reflow.setSingleShot(true);
        reflow.setInterval(ReflowDelayMs);
        QObject::connect(&reflow, &QTimer::timeout, [this] { memo->Rebuild(); });
    }
    TPlusMemo* memo;

protected:
    // The rows were cut for the old width: cut them again once the width has settled.
    void resizeEvent(QResizeEvent* e) override
    {
        QPlainTextEdit::resizeEvent(e);
        // A change of height alone leaves the rows valid. The initial -1 matches no real width, so
        // the first resize always schedules a reflow.
        if (viewport()->width() != rowWidth) {
            rowWidth = viewport()->width();
            // Starting a running timer restarts it, so a drag of the window edge leads to one
            // Rebuild after the last change instead of one per event.
            reflow.start();
        }
    }
    // Events arrive at the viewport; the control's events use the memo's own coordinates.
    void mousePressEvent(QMouseEvent* e) override
    {
        QPlainTextEdit::mousePressEvent(e);
        // The base class runs first, so a handler that asks for the selection already sees the
        // result of this event.
        Notify(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QPlainTextEdit::mouseReleaseEvent(e);
        Notify(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QPlainTextEdit::mouseDoubleClickEvent(e);
        Notify(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        QPlainTextEdit::mouseMoveEvent(e);
        Notify(e);
    }
    // Copies the text as it is, without the row breaks of the display.
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        std::string text = memo->GetSelText();
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        data->setText(vcl::ToQ(text, memo->FCodePage));
        return data;
    }

private:
    QTimer reflow;
    int rowWidth = -1;

    void Notify(QMouseEvent* e)
    {
        const QPoint p = e->position().toPoint() + viewport()->pos();
        memo->MouseEvent(static_cast<int>(e->type()), static_cast<int>(e->button()), e->modifiers().toInt(),
                         e->buttons().toInt(), p.x(), p.y());
    }
};

struct TPlusMemo::Impl {
    MemoWidget* w = nullptr;
    // Ascending, one entry for each block after the first, soft and hard alike.
    std::vector<Break> breaks;
    // The number of LFs in FText, kept up to date so that Count need not scan the text.
    int hardBreaks = 0;
    int updateDepth = 0;
};

// ---- line list

int TPlusMemoLines::Count() const
{
    const std::string& t = FMemo.FText;
    if (t.empty())
        return 0;
    // A closing break ends the last line and does not open another: "a\r\nb" counts 2 lines,
    // "a\r\n" counts 1.
    const bool endsWithBreak = t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0;
    return FMemo.P->hardBreaks + (endsWithBreak ? 0 : 1);
}

void TPlusMemoLines::BeginUpdate()
{
    // Calls may nest; only the outermost pair switches painting off and on.
    if (FMemo.P->updateDepth++ == 0)
        FMemo.P->w->viewport()->setUpdatesEnabled(false);
}

void TPlusMemoLines::EndUpdate()
{
    // The depth test makes a surplus EndUpdate do nothing instead of driving the counter below
    // zero.
    if (FMemo.P->updateDepth > 0 && --FMemo.P->updateDepth == 0) {
        FMemo.P->w->viewport()->setUpdatesEnabled(true);
        FMemo.P->w->viewport()->update();
    }
}

void TPlusMemoLines::SetText(const std::string& text)
{
    FMemo.SetText(text);
}

void TPlusMemoLines::SaveToFile(const std::string& fileName) const
{
    // Binary mode keeps the CR LF pairs as they are on platforms that translate line ends.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    const std::string& t = FMemo.FText;
    if (out) {
        out << t;
        // The last line gets a closing break in the file if it lacks one; an empty text gives an
        // empty file.
        if (Count() > 0 && (t.size() < 2 || t.compare(t.size() - 2, 2, "\r\n") != 0))
            out << "\r\n";
        // Flushing here lets a failed write show in the stream state, so the test below covers
        // opening and writing alike.
        out.flush();
    }
    if (!out)
        throw vcl::EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
}

// ---- the memo

TPlusMemo::TPlusMemo(vcl::TComponent* owner)
    : vcl::TWinControl(owner), P(std::make_unique<Impl>()), FCodePage(win::CodePageOfCharset(FFont.Charset()))
{
    P->w = new MemoWidget(this);
    // The program's own pop-up menu is the memo's menu; the text widget's standard one stays away.
    P->w->setContextMenuPolicy(Qt::NoContextMenu);
    SetWidget(P->w);
    FFont.OnChange = [this](vcl::TObject*) { ApplyFont(); };
    // Needs P->w, so it comes after the widget is created. Later changes to the font arrive
    // through OnChange.
    ApplyFont();
}

TPlusMemo::~TPlusMemo() = default;

int TPlusMemo::DocOf(int logical) const
{
    // The last break at or before the position gives the shift for its whole row. In "ab\r\ncd"
    // position 5, the 'd', follows the break {4, 3} and becomes 5 + (3 - 4) = 4. Before the first
    // break the two positions are equal.
    const auto& b = P->breaks;
    auto it = std::upper_bound(b.begin(), b.end(), logical, [](int v, const Break& x) { return v < x.logical; });
    return it == b.begin() ? logical : logical + (std::prev(it)->doc - std::prev(it)->logical);
}

int TPlusMemo::LogicalOf(int docPos) const
{
    // The end of a wrapped row and the start of the next are two document positions but one text
    // position: with a soft break {5, 6}, both 5 and 6 return 5.
    const auto& b = P->breaks;
    auto it = std::upper_bound(b.begin(), b.end(), docPos, [](int v, const Break& x) { return v < x.doc; });
    return it == b.begin() ? docPos : docPos - (std::prev(it)->doc - std::prev(it)->logical);
}

int TPlusMemo::Snap(int logical) const
{
    logical = std::clamp(logical, 0, GetCharCount());
    // A position between CR and LF has no counterpart in the document, so it moves back in front
    // of the pair.
    if (logical > 0 && logical < GetCharCount() && FText[logical - 1] == '\r' && FText[logical] == '\n')
        --logical;
    return logical;
}

namespace {

// Cuts one block into its display rows; returns the number of blocks added.
int SplitBlock(QTextDocument* doc, QTextBlock block)
{
    const int length = block.length() - 1;
    // Fewer than two characters cannot be cut; length() includes the block separator, hence the -
    // 1 above.
    if (length < 2)
        return 0;
    doc->documentLayout()->blockBoundingRect(block); // lays the block out
    const QTextLayout* layout = block.layout();
    std::vector<int> starts;
    if (layout && layout->lineCount() > 1) {
        for (int i = 1; i < layout->lineCount(); ++i)
            starts.push_back(layout->lineAt(i).textStart());
    } else if (length > FallbackRow) {
        const QString text = block.text();
        for (int at = 0; length - at > FallbackRow;) {
            // The blank stays at the end of its row. It must lie beyond the row's start, otherwise
            // the row is cut at full length: 2500 characters without blanks are cut at 1000 and
            // 2000.
            const qsizetype blank = text.lastIndexOf(u' ', at + FallbackRow - 1);
            at = blank > at ? static_cast<int>(blank) + 1 : at + FallbackRow;
            starts.push_back(at);
        }
    }
    const int pos = block.position();
    const int state = block.userState();
    QTextCursor c(doc);
    // From the last cut to the first, because each inserted separator shifts everything behind it
    // and would make later offsets wrong.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        c.setPosition(pos + *it);
        c.insertBlock();
    }
    // The first row keeps the state of the original block; the rows cut from it did not start
    // after a line break and become soft.
    QTextBlock b = doc->findBlock(pos);
    b.setUserState(state);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        b = b.next();
        b.setUserState(SoftBlock);
    }
    return static_cast<int>(starts.size());
}

} // namespace

void TPlusMemo::AppendAtEnd(const std::string& normalized)
{
    // In pieces, so that no block is ever laid out at more than a row and a piece.
    for (std::size_t at = 0; at < normalized.size(); at += AppendPiece)
        AppendRow(normalized.substr(at, AppendPiece));
}

void TPlusMemo::AppendRow(const std::string& normalized)
{
    // LFs are counted, not pairs, since a piece may end between CR and LF. The CR then waits in
    // FText without a break, and the next piece brings the LF and with it the new block.
    const int breaks = static_cast<int>(std::count(normalized.begin(), normalized.end(), '\n'));
    QTextDocument* doc = P->w->document();
    // Adding at the end can alter only the last block, so everything before it keeps its rows and
    // its breaks.
    const int from = doc->lastBlock().position();
    const int fromState = doc->lastBlock().userState();
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    c.insertText(ForDocument(normalized, FCodePage));
    FText += normalized;
    P->hardBreaks += breaks;
    QTextBlock b = doc->findBlock(from);
    b.setUserState(fromState);
    // Must run before the cutting below, which marks wrapped rows as soft; afterwards it would
    // turn them all hard.
    for (QTextBlock n = b.next(); n.isValid(); n = n.next())
        n.setUserState(HardBlock);
    // Cut the touched blocks into rows, then note every break after the first of them again.
    for (QTextBlock t = doc->findBlock(from); t.isValid();) {
        // Cuts are made behind the block's start, so this position still finds it afterwards. The
        // block is now added + 1 rows, and the inner loop steps over all of them.
        const int start = t.position();
        const int added = SplitBlock(doc, t);
        t = doc->findBlock(start);
        for (int i = 0; i <= added && t.isValid(); ++i)
            t = t.next();
    }
    auto& br = P->breaks;
    // The break that starts the block at from is kept, as its doc value is not greater; LogicalOf
    // needs it for the starting point.
    br.erase(std::upper_bound(br.begin(), br.end(), from, [](int v, const Break& x) { return v < x.doc; }), br.end());
    int logical = LogicalOf(from);
    QTextBlock prev = doc->findBlock(from);
    for (QTextBlock n = prev.next(); n.isValid(); prev = n, n = n.next()) {
        // A block's length() counts its separator, which is taken off. After "abc" the next row
        // starts 3 characters on if it wrapped, and 5 on after a real break, which is two bytes in
        // FText.
        logical += prev.length() - 1 + (n.userState() == SoftBlock ? 0 : 2);
        br.push_back({logical, n.position()});
    }
}

void TPlusMemo::Rebuild()
{
    QPlainTextEdit* w = P->w;
    // Scroll position, top character and selection are read before the document is emptied, while
    // the old break list still fits it. The top is kept as a character because row numbers change
    // with the width.
    const bool atEnd = w->verticalScrollBar()->value() >= w->verticalScrollBar()->maximum();
    const int topChar = LogicalOf(w->cursorForPosition(QPoint(0, 0)).position());
    const int start = GetSelStart(), length = GetSelLength();
    QTextCursor all(w->document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    w->document()->firstBlock().setUserState(HardBlock);
    P->breaks.clear();
    P->hardBreaks = 0;
    std::string text;
    // AppendRow adds each piece to FText, so it has to start empty or the text would be doubled.
    text.swap(FText);
    AppendAtEnd(Normalized(text));
    Select(start, length);
    if (atEnd)
        w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
    else
        SetTopLine(w->document()->findBlock(DocOf(topChar)).firstLineNumber());
}

void TPlusMemo::Select(int start, int length)
{
    start = Snap(start);
    // Both ends are clamped and snapped, so a range that reaches past the text or into a CR LF
    // pair is accepted.
    const int end = Snap(start + std::max(0, length));
    QTextCursor c(P->w->document());
    c.setPosition(DocOf(start));
    c.setPosition(DocOf(end), QTextCursor::KeepAnchor);
    // Taken before setTextCursor, which scrolls to make the cursor visible.
    const int top = GetTopLine();
    P->w->setTextCursor(c);
    SetTopLine(top); // selecting never scrolls by itself
}

void TPlusMemo::SetText(const std::string& text)
{
    FText = Normalized(text);
    // Looks at the raw text, since normalizing has already turned a final CR into a full break.
    // Continued uses the flag for the next append.
    FEndsWithLoneCR = !text.empty() && text.back() == '\r';
    Rebuild();
    // Replaces the selection and scroll position that Rebuild carried over from the previous text.
    Select(0, 0);
    SetTopLine(0);
}

std::string TPlusMemo::Continued(const std::string& text)
{
    // A CR at the end of one append and an LF at the start of the next make one break.
    const bool joins = FEndsWithLoneCR && !text.empty() && text.front() == '\n';
    // An empty append leaves the flag alone, so "a\r", "" and "\nb" still join to "a\r\nb".
    if (!text.empty())
        FEndsWithLoneCR = text.back() == '\r';
    return Normalized(joins ? text.substr(1) : text);
}

void TPlusMemo::AppendText(const std::string& text)
{
    QScrollBar* bar = P->w->verticalScrollBar();
    const int n = DisplayLineCount();
    const int top = GetTopLine();
    const int visible = GetLineHeight() > 0 ? Height() / GetLineHeight() : 0;
    const int start = GetSelStart(), length = GetSelLength();
    // A caret before the end stays where it is; a bare caret at the end moves along with the new
    // text.
    const bool inside = start < GetCharCount();
    FLines.BeginUpdate();
    AppendAtEnd(Continued(text));
    // Decides, from the state before the append, whether the reader had scrolled up. With 20
    // visible rows and n = 100, top 78 gives 97 < 98 and the view stays; top 79 gives 98 < 98,
    // which is false, and the view follows the new text.
    const bool back = visible + top - 1 < n - 2;
    // The widget's cursor moved with the text only where it touched the end.
    const int wantStart = length != 0 || inside ? start : GetCharCount();
    if (GetSelStart() != wantStart || GetSelLength() != length)
        Select(wantStart, length);
    // Comes last because the steps above may have moved the bar; maximum() already includes the
    // added rows.
    bar->setValue(back ? top : bar->maximum());
    FLines.EndUpdate();
}

int TPlusMemo::GetSelStart() const
{
    return LogicalOf(P->w->textCursor().selectionStart());
}

void TPlusMemo::SetSelStart(int start)
{
    Select(start, 0);
}

int TPlusMemo::GetSelLength() const
{
    const QTextCursor c = P->w->textCursor();
    // Subtracting after the conversion leaves row wraps out of the length and counts a real break
    // as two.
    return LogicalOf(c.selectionEnd()) - LogicalOf(c.selectionStart());
}

void TPlusMemo::SetSelLength(int length)
{
    Select(GetSelStart(), length);
}

std::string TPlusMemo::GetSelText() const
{
    return FText.substr(static_cast<std::size_t>(GetSelStart()), static_cast<std::size_t>(GetSelLength()));
}

void TPlusMemo::SetSelText(const std::string& text)
{
    const int start = GetSelStart(), length = GetSelLength();
    const bool atEnd = start + length == GetCharCount();
    const std::string normalized = atEnd && length == 0 ? Continued(text) : Normalized(text);
    if (atEnd) {
        // At the end: cut the tail and append, without laying the rest out again.
        QTextCursor c(P->w->document());
        // DocOf reads the break list, so the document is cut before the list is trimmed.
        c.setPosition(DocOf(start));
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // Counts in the part of FText about to go, so it has to precede the resize.
        P->hardBreaks -=
            static_cast<int>(std::count(FText.begin() + start, FText.end(), '\n')); // each break has one LF
        FText.resize(static_cast<std::size_t>(start));
        auto& br = P->breaks;
        // A break exactly at start stays, because the row it opens still exists, though it may now
        // be empty.
        br.erase(std::upper_bound(br.begin(), br.end(), start, [](int v, const Break& x) { return v < x.logical; }),
                 br.end());
        AppendAtEnd(normalized);
    } else {
        // Only the string is edited here; Rebuild then derives document, breaks and break count
        // from it.
        FText.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), normalized);
        FEndsWithLoneCR = false;
        Rebuild();
    }
    Select(start + static_cast<int>(normalized.size()), 0);
}

void TPlusMemo::ScrollInView()
{
    P->w->ensureCursorVisible();
}

std::string TPlusMemo::WordAround(int logical) const
{
    int at = std::clamp(logical, 0, GetCharCount());
    // A position just behind a word belongs to that word: in "foo bar" position 3 is the blank,
    // steps back to 2 and yields "foo". With no word on either side the result is empty.
    if ((at == GetCharCount() || !WordChar(FText[at])) && at > 0 && WordChar(FText[at - 1]))
        --at;
    if (at >= GetCharCount() || !WordChar(FText[at]))
        return {};
    int first = at, last = at;
    while (first > 0 && WordChar(FText[first - 1]))
        --first;
    while (last + 1 < GetCharCount() && WordChar(FText[last + 1]))
        ++last;
    return FText.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
}

std::string TPlusMemo::WordAt(int x, int y) const
{
    // Undoes the shift made in Notify, so coordinates handed to the mouse handlers can be passed
    // straight in.
    const QPoint inView = QPoint(x, y) - P->w->viewport()->pos();
    return WordAround(LogicalOf(P->w->cursorForPosition(inView).position()));
}

std::string TPlusMemo::CurrentWord() const
{
    return WordAround(LogicalOf(P->w->textCursor().position()));
}

int TPlusMemo::GetTopLine() const
{
    // A plain text edit scrolls in lines, so the bar's value is the index of the first visible
    // row.
    return P->w->verticalScrollBar()->value();
}

void TPlusMemo::SetTopLine(int line)
{
    P->w->verticalScrollBar()->setValue(line);
}

int TPlusMemo::DisplayLineCount() const
{
    return P->w->document()->lineCount();
}

int TPlusMemo::GetLineHeight() const
{
    return P->w->fontMetrics().height();
}

void TPlusMemo::ApplyFont()
{
    QFont f(vcl::ToQ(FFont.Name()));
    // Qt rejects point sizes of zero or less, so the default size stays in that case.
    if (FFont.Size() > 0)
        f.setPointSize(FFont.Size());
    const vcl::TFontStyles s = FFont.Style();
    f.setBold(s & (1u << vcl::fsBold));
    f.setItalic(s & (1u << vcl::fsItalic));
    f.setUnderline(s & (1u << vcl::fsUnderline));
    f.setStrikeOut(s & (1u << vcl::fsStrikeOut));
    const unsigned codePage = win::CodePageOfCharset(FFont.Charset());
    // Done before the early return, so that a new font colour takes effect without cutting the
    // rows again.
    ApplyColors();
    if (f == P->w->font() && codePage == FCodePage)
        return; // only the colour changed
    P->w->setFont(f);
    // Has to be set before Rebuild, which converts the bytes of FText with it.
    FCodePage = codePage;
    // New glyphs (or a new code page) make new rows.
    Rebuild();
}

void TPlusMemo::ApplyColors()
{
    QPalette pal = P->w->palette();
    pal.setColor(QPalette::Text, ToQColor(FFont.Color()));
    pal.setColor(QPalette::Base, ToQColor(FColor));
    pal.setColor(QPalette::HighlightedText, ToQColor(FHighlightColor));
    pal.setColor(QPalette::Highlight, ToQColor(FHighlightBackgnd));
    P->w->setPalette(pal);
}

void TPlusMemo::SetColor(vcl::TColor color)
{
    FColor = color;
    ApplyColors();
}

void TPlusMemo::SetHighlightColor(vcl::TColor color)
{
    FHighlightColor = color;
    ApplyColors();
}

void TPlusMemo::SetHighlightBackgnd(vcl::TColor color)
{
    FHighlightBackgnd = color;
    ApplyColors();
}

void TPlusMemo::MouseEvent(int kind, int button, unsigned modifiers, unsigned buttons, int x, int y)
{
    const auto qbutton = static_cast<Qt::MouseButton>(button);
    // Anything but the right or middle button is reported as left; the click test below checks the
    // Qt button itself.
    const vcl::TMouseButton b = qbutton == Qt::RightButton    ? vcl::mbRight
                                : qbutton == Qt::MiddleButton ? vcl::mbMiddle
                                                              : vcl::mbLeft;
    const auto mods = Qt::KeyboardModifiers(static_cast<int>(modifiers));
    const auto held = Qt::MouseButtons(static_cast<int>(buttons));
    switch (static_cast<QEvent::Type>(kind)) {
    case QEvent::MouseButtonPress:
        if (OnMouseDown)
            OnMouseDown(this, b, vcl::ShiftFromQt(mods, held | qbutton), x, y);
        break;
    case QEvent::MouseButtonDblClick:
        if (OnDblClick)
            OnDblClick(this);
        // Qt sends a double-click event in place of the second press, so OnMouseDown is raised
        // here too, marked with ssDouble.
        if (OnMouseDown)
            OnMouseDown(this, b, vcl::ShiftFromQt(mods, held | qbutton) | vcl::ssDouble, x, y);
        break;
    case QEvent::MouseButtonRelease:
        // On release the button is no longer among the held ones and is not added to the shift
        // state, unlike on a press.
        if (OnMouseUp)
            OnMouseUp(this, b, vcl::ShiftFromQt(mods, held), x, y);
        if (qbutton == Qt::LeftButton)
            Click();
        break;
    case QEvent::MouseMove:
        if (OnMouseMove)
            OnMouseMove(this, vcl::ShiftFromQt(mods, held), x, y);
        break;
    default: break;
    }
}

} // namespace plusmemo
