#pragma once
// The receive window's memo: a read-only text view that grows by small appends for hours.
//
// Text is 8-bit, shown through the font's code page. A line break is CR LF and counts two
// characters, so the character count, the selection positions and Text() agree byte for byte;
// "\r\n", a lone "\n" and a lone "\r" given to SetText, AppendText or SetSelText each become one
// CR LF. A position between the CR and the LF of a break counts as the position of the CR.
//
// The memo has no pop-up menu of its own (the program attaches its menu to the mouse events).
//
// Lines() are the text's lines (between breaks); the display lines (TopLine, DisplayLineCount)
// are the rows on screen, which long lines wrap into.
#include <memory>
#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace plusmemo {

class TPlusMemo;

// The memo's line list, as the programs use it.
class TPlusMemoLines {
public:
    explicit TPlusMemoLines(TPlusMemo& memo) : FMemo(memo) {}
    // Lines between breaks; a break at the very end does not start another line.
    int Count() const;
    // Changes between begin and end are drawn once, at the end. Calls nest.
    void BeginUpdate();
    void EndUpdate();
    void SetText(const std::string& text);
    // Each line followed by CR LF. Raises vcl::EFCreateError when the file cannot be written.
    void SaveToFile(const std::string& fileName) const;

private:
    TPlusMemo& FMemo;
};

class TPlusMemo : public vcl::TWinControl {
public:
    explicit TPlusMemo(vcl::TComponent* owner);
    ~TPlusMemo() override;
    std::string ClassName() const override { return "TPlusMemo"; }

    TPlusMemoLines* Lines() { return &FLines; }

    const std::string& Text() const { return FText; }
    // Puts the caret at the start and scrolls to the top.
    void SetText(const std::string& text);
    void Clear() { SetText({}); }
    int GetCharCount() const { return static_cast<int>(FText.size()); }

    // Appends text without disturbing the operator: a selection (or a caret inside the text)
    // stays where it is, and the view follows the new text only when it showed the end (it was
    // scrolled up by no more than two display lines).
    void AppendText(const std::string& text);

    int GetSelStart() const;
    // Moves the caret (clamped to the text) and empties the selection.
    void SetSelStart(int start);
    int GetSelLength() const;
    // Selects length characters from the selection start.
    void SetSelLength(int length);
    std::string GetSelText() const;
    // Replaces the selection; at an empty selection at the end this appends.
    void SetSelText(const std::string& text);
    void ScrollInView();

    // The word (a run of characters above blank) under a point of the control, or at the caret;
    // a point or caret just behind a word takes that word. Empty between words.
    std::string WordAt(int x, int y) const;
    std::string CurrentWord() const;

    int GetTopLine() const;
    // Scrolls without moving the caret.
    void SetTopLine(int line);
    int DisplayLineCount() const;
    int GetLineHeight() const;

    vcl::TFont* Font() { return &FFont; }
    vcl::TColor Color() const { return FColor; }
    void SetColor(vcl::TColor color);
    // The selection's text and background colours.
    vcl::TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(vcl::TColor color);
    vcl::TColor HighlightBackgnd() const { return FHighlightBackgnd; }
    void SetHighlightBackgnd(vcl::TColor color);

private:
    friend class TPlusMemoLines;
    friend class MemoWidget;
    struct Impl;
    void ApplyFont();
    void ApplyColors();
    void MouseEvent(int kind, int button, unsigned modifiers, unsigned buttons, int x, int y);
    // Appends normalized text and cuts what it touched into rows.
    void AppendAtEnd(const std::string& normalized);
    void AppendRow(const std::string& normalized);
    // Lays the whole text out again (new font or code page, or a change inside the text).
    void Rebuild();
    // Normalizes text that continues the text at its end.
    std::string Continued(const std::string& text);
    // Sets the selection without scrolling.
    void Select(int start, int length);
    int LogicalOf(int docPos) const;
    int DocOf(int logical) const;
    int Snap(int logical) const;
    std::string WordAround(int logical) const;

    std::unique_ptr<Impl> P;
    TPlusMemoLines FLines{*this};
    std::string FText;
    vcl::TFont FFont;
    vcl::TColor FColor = vcl::clWindow;
    vcl::TColor FHighlightColor = static_cast<vcl::TColor>(0x8000000Eu);   // highlighted text
    vcl::TColor FHighlightBackgnd = static_cast<vcl::TColor>(0x8000000Du); // highlight
    unsigned FCodePage;
    bool FEndsWithLoneCR = false;
};

} // namespace plusmemo
