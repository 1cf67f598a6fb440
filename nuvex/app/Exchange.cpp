/*
 * Hands words picked in the receive window to logging programs and automation clients, and carries
 * out the commands loggers broadcast back. A mouse release yields a cleaned word, which contest
 * mode sends straight to ExportField and normal mode keeps in PickedWord for the popup's items.
 * ExportField writes the INI file, broadcasts the notice and then fires the event at the clients,
 * moving a counter on after each message. Params.DisplayHold is shared with the drawing code:
 * picking a word sets it, and the display stands still until it is cleared.
 */
#include "nuvex/app/Exchange.h"

#include <algorithm>

#include "nuvex/app/NuvexXImpl.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/com/Broadcast.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/CodePage.h"
#include "platform/win/Profile.h"
#include "platform/win/Strings.h"

namespace nuvex {

// The counters start 0x100 apart and step by 0x200, so notices and events never carry the same
// number.
uint32_t KeyerSequence = 0;
uint32_t EventSequence = 0x100;

namespace {

constexpr int32_t ChoiceHold = 1;
constexpr win::WPARAM HighestKeyCode = 36;
// Fits in the low byte, which NextSequence leaves clear, so the OR cannot disturb the counter.
constexpr uint32_t SequenceMark = 0x83;

enum LoggerCommand : unsigned {
    SaveCommand = 113,
    ReplayCommand = 114,
    SaveAndDecodeCommand = 115,
    GoToMaxCommand = 116,
};

// The popup's export items: caption, INI key, field flag.
struct ExportItem {
    const char* Name;
    const char* Caption;
    const char* Key;
    uint32_t Flag;
};
constexpr ExportItem ExportItems[] = {
    {"Call1", "Call", CallKey, CallFlag},
    {"RST1", "RST", "RprtRcvd", 64},
    {"Name1", "Name", "Name", 128},
    {"QTH1", "QTH", "QTH", 256},
    {"QSLvia1", "QSL via", "QSLVia", 512},
    {"Remarks1", "Remarks", "Note", 1024},
    {"Number1", "Number", NumberKey, NumberFlag},
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The word the last pick put in the popup's title; the export items hand it over.
std::string PickedWord;

// The form owns the item, and the order of the calls is the order in the menu.
vcl::TMenuItem* PopupItem(TRxForm& form, const char* name, const char* caption)
{
    auto* item = new vcl::TMenuItem(&form);
    item->SetName(name);
    item->SetCaption(caption);
    form.PopupMenu1->Items()->Add(item);
    return item;
}

} // namespace

void ResetExchangeState()
{
    KeyerSequence = 0;
    EventSequence = 0x100;
    PickedWord.clear();
}

// The mask wraps the counter and keeps its series: 0x7E00 goes to 0, and 0x7F00 goes to 0x100.
uint32_t NextSequence(uint32_t counter)
{
    return (counter + 0x200) & 0x7F00;
}

std::string CleanWord(const std::string& word)
{
    std::string out;
    // Without the cast, letters above 127 would be negative where char is signed and would be
    // dropped as control characters.
    std::copy_if(word.begin(), word.end(), std::back_inserter(out),
                 [](char c) { return static_cast<unsigned char>(c) > 32; });
    return out;
}

const char* ContestKey(const std::string& w)
{
    const std::size_t n = w.size();
    // Two leading digits or a final digit mean a number, except a digit after a slash: "599" is a
    // number, while "DL1ABC/7" goes on to the counts and ends as a call.
    if (n < 3 || (IsDigit(w[0]) && IsDigit(w[1])) || (IsDigit(w[n - 1]) && w[n - 2] != '/'))
        return NumberKey;
    int digits = 0, letters = 0, others = 0;
    for (char c : w) {
        if (c == '/')
            continue;
        IsDigit(c) ? ++digits : IsAsciiLetter(c) ? ++letters : ++others;
    }
    // A call needs at least one digit and two letters and no other characters; the slash was left
    // out of the count.
    if (others > 0 || digits == 0 || letters < 2)
        return NumberKey;
    if (n >= 5)
        return CallKey;
    // A final digit gets this far only after a slash, so "AB/7" is a number while "K1AB" is a
    // call.
    if (n == 4)
        return IsDigit(w[3]) ? NumberKey : CallKey;
    return digits != 1 || IsDigit(w[2]) ? NumberKey : CallKey;
}

std::string TitleCaption(const std::string& word)
{
    std::string caption;
    for (char c : word)
        caption += c == '&' ? std::string("&&") : std::string(1, c);
    // "&-" shows as "-" without being taken for a separator line.
    return caption == "-" ? "&-" : caption;
}

void TRxForm::CreatePopupMenu()
{
    PopupMenu1 = new vcl::TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    Title1 = PopupItem(*this, "Title1", "");
    Title1->SetDefault(true);
    Title1->OnClick = [](vcl::TObject*) { Params.DisplayHold = 0; };
    PopupItem(*this, "N6", "-");
    // Capturing e by reference is sound because ExportItems has static storage and outlives the
    // menu. PickedWord is read at the click, not when the menu is built.
    for (const auto& e : ExportItems)
        PopupItem(*this, e.Name, e.Caption)->OnClick = [this, &e](vcl::TObject*) {
            Params.DisplayHold = ChoiceHold;
            ExportField(e.Key, PickedWord, e.Flag);
        };
    PopupItem(*this, "N7", "-");
    PopupItem(*this, "Copy1", "Copy")->OnClick = [this](vcl::TObject*) {
        Params.DisplayHold = 0;
        vcl::Clipboard()->SetAsText(PickedWord, RxMemo->Font()->CodePage());
    };
    RxMemo->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
        RxMemoMouseUp(b, s, x, y);
    };
}

void TRxForm::InstallExternalMessageProc()
{
    // The old procedure is saved before it is replaced. Call this once per window: a second call
    // would save the new handler as the old one, and messages would be passed round without end.
    OldWindowProc = WindowProc;
    WindowProc = [this](win::TMessage& m) { ExternalMessageProc(m); };
    com::ReceiveBroadcasts(Handle());
}

void TRxForm::SendLoggerKey(int32_t code)
{
    // Nothing goes out before the start-up has registered the message.
    if (LoggerMessage != 0)
        com::PostMessage(com::HWND_BROADCAST, LoggerMessage, static_cast<win::WPARAM>(code), 0);
}

void TRxForm::ExternalMessageProc(win::TMessage& Message)
{
    // An open menu freezes the display, and leaving the menu loop releases it; both messages still
    // go on to the old procedure.
    if (Message.Msg == win::WM_INITMENU)
        Params.DisplayHold = MenuHold;
    else if (Message.Msg == win::WM_EXITMENULOOP)
        Params.DisplayHold = 0;
    if (LoggerMessage == 0 || Message.Msg != LoggerMessage) {
        OldWindowProc(Message);
        return;
    }
    // Key codes, the program's own among them, are not commands.
    if (Message.WParam <= HighestKeyCode)
        return;
    const int32_t seconds = static_cast<int32_t>(Message.LParam);
    // Only the low byte selects the command, so a wParam of 0x171 acts as 0x71, SaveCommand. The
    // save and replay commands ignore a length of zero or less.
    switch (Message.WParam & 0xFF) {
    case SaveCommand:
        if (seconds > 0)
            SaveLast(seconds, false);
        break;
    case ReplayCommand:
        if (seconds > 0)
            ReplayLast(seconds);
        break;
    case SaveAndDecodeCommand:
        if (seconds > 0)
            SaveLast(seconds, true);
        break;
    case GoToMaxCommand: Block.GoToMaxButtonClick(); break;
    default: break;
    }
}

void TRxForm::RxMemoMouseUp(vcl::TMouseButton, vcl::TShiftState, int x, int y)
{
    const bool selection = RxMemo->GetSelLength() != 0;
    std::string word;
    if (selection)
        word = RxMemo->GetSelText();
    else if (Params.CatchWordByOneClick)
        word = RxMemo->CurrentWord();
    else
        return;
    // Trim takes the ends and CleanWord the blanks inside, so a selection of "K1 ABC" becomes
    // "K1ABC".
    word = CleanWord(win::Trim(word));
    if (Params.ContestMode) {
        if (selection)
            RxMemo->SetSelLength(0);
        if (!word.empty())
            ClassifyContestWord(word);
        return;
    }
    if (!selection && word.empty())
        return;
    Params.DisplayHold = MenuHold;
    PickedWord = word;
    Title1->SetCaption(TitleCaption(word));
    // Cleared only now, since the text had to be read first.
    if (selection)
        RxMemo->SetSelLength(0);
    PopupMenu1->Popup(x + RxMemo->Left() + Left(), y + RxMemo->Top() + Top());
}

void TRxForm::ClassifyContestWord(const std::string& word)
{
    Params.DisplayHold = ChoiceHold;
    const char* key = ContestKey(word);
    ExportField(key, win::UpperCase(word), key == CallKey ? CallFlag : NumberFlag);
}

void TRxForm::ExportField(const std::string& key, const std::string& text, uint32_t flag)
{
    const unsigned codePage = RxMemo->Font()->CodePage();
    if (Params.CopyTransferredData)
        vcl::Clipboard()->SetAsText(text, codePage);
    // The notice tells loggers to read the file: it goes out only once the file holds the word.
    bool written = true;
    try {
        // The quotes are removed again by the Windows profile reading functions, which strip one
        // enclosing pair.
        win::WritePrivateProfileString(Params.ExportIniSection, key, "\"" + text + "\"", Params.ExportIniFile);
    } catch (const win::EProfileError& e) {
        written = false;
        vcl::MessageBox(Handle(), e.what(), "File Error", vcl::MB_OK);
    }
    // A failed write sends no notice and leaves KeyerSequence as it was, but the automation
    // clients below still get the word.
    if (written && KeyerMessage != 0) {
        com::PostMessage(com::HWND_BROADCAST, KeyerMessage, KeyerSequence | SequenceMark,
                         static_cast<win::LPARAM>(flag));
        KeyerSequence = NextSequence(KeyerSequence);
    }
    if (ComClientCount.load() == 0)
        return;
    const com::WideString wide{win::ToUtf8(text, codePage)};
    for (TNuvexXImpl* client : ComClients) {
        if (!client)
            continue;
        client->FireOnCommandEx(EventSequence | SequenceMark, flag, wide);
        // Advanced per client, so two clients see different numbers for one word, such as 0x183
        // and 0x383.
        EventSequence = NextSequence(EventSequence);
    }
}

} // namespace nuvex
