// The receive window's text and the text capture file.
#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/pelmorex/Pelmorex.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"

namespace nuvex {

uint32_t LastTimeMarkTick = 0;
DateMark LastDateMark;

namespace {

constexpr int CapturePanel = 6;
constexpr uint32_t TimeMarkInterval = 60000; // ms

// Sixteen entries, so that an index masked with 15 always lies inside the table.
constexpr std::array<const char*, 16> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                                    "Sep", "Oct", "Nov", "Dec", "???", "???", "???", "???"};

void WriteCapture(std::string_view text)
{
    if (!Params.TextCaptureOpen || !Params.TextCaptureFile)
        return;
    // On disk at once: a crash or a kill loses nothing that was already shown.
    Params.TextCaptureFile->write(text.data(), static_cast<std::streamsize>(text.size()));
    Params.TextCaptureFile->flush();
}

} // namespace

void ResetRxTextState()
{
    LastTimeMarkTick = 0;
    LastDateMark = DateMark{};
}

void TRxForm::EmitSymbol(uint32_t code)
{
    const std::string text = Tables.CodeToText(code, Params.Charset);
    auto* lines = RxMemo->Lines();
    // Decoded text is one long wrapped paragraph: the view is measured in display lines.
    const int n = RxMemo->DisplayLineCount();
    const int top = RxMemo->GetTopLine();
    const int lineHeight = RxMemo->GetLineHeight();
    const int visible = lineHeight > 0 ? RxMemo->Height() / lineHeight : 0;
    const int start = RxMemo->GetSelStart();
    const int length = RxMemo->GetSelLength();
    const bool inside = start < RxMemo->GetCharCount();

    lines->BeginUpdate();
    RxMemo->SetSelStart(RxMemo->GetCharCount());
    RxMemo->SetSelLength(0);
    RxMemo->SetSelText(text);
    const bool back = visible + top - 1 < n - 2;
    if (back)
        RxMemo->SetTopLine(top);
    lines->EndUpdate();
    if (!back)
        RxMemo->ScrollInView();
    // A selection, or a caret inside the older text, is put back; a caret that stood at the end
    // stays at the new end.
    if (length != 0 || inside) {
        RxMemo->SetSelStart(start);
        RxMemo->SetSelLength(length);
    }
    if (Params.ExCanal != 0)
        for (char c : text)
            _PelmorPutSymToRxBuffer(static_cast<unsigned char>(c));
    WriteCapture(text);
    // The mark is written after the text of symbol 0, so the decoding that follows stands behind
    // it in the file.
    if (code == 0 && Params.TextCaptureOpen && Params.PutTimeMarks)
        WriteTimeMark();
}

void TRxForm::WriteTimeMark()
{
    const uint32_t now = win::GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: a last mark at 4294963200 and
    // a present tick of 56000 give 60096, so a mark is due.
    if (now - LastTimeMarkTick < TimeMarkInterval)
        return;
    LastTimeMarkTick = now;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (Params.UseUTC)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    const DateMark mark{tm.tm_hour, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
    char buf[64];
    if (!(mark == LastDateMark)) {
        // Day 5 of month 3 is written as 05-Mar, from index 2. The marks go to the capture file
        // only, not to the window.
        std::snprintf(buf, sizeof buf, "\r\n<*** %02d-%s-%d ***>", mark.Day, MonthNames[(mark.Month - 1) & 15],
                      mark.Year);
        WriteCapture(buf);
        LastDateMark = mark;
    }
    std::snprintf(buf, sizeof buf, "\r\n<%02d:%02d:%02d> ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    WriteCapture(buf);
}

void TRxForm::OpenTextCapture(const std::string& fileName)
{
    // The stream's open would hold the window for good on a FIFO that nobody reads.
    auto stream = win::WouldWaitToWrite(fileName)
                      ? std::make_unique<std::ofstream>()
                      : std::make_unique<std::ofstream>(fileName, std::ios::binary | std::ios::app);
    // The unopened stream made for a blocked FIFO ends here too. Nothing has been changed yet, so
    // a capture already running goes on.
    if (!stream->is_open()) {
        vcl::MessageBox(Handle(), "File Open Error!", "File Error", vcl::MB_OK);
        return;
    }
    Params.TextCaptureFile = std::move(stream);
    Params.TextCaptureOpen = 1;
    OpenCaptureFile1->SetEnabled(false);
    CloseCaptureFile1->SetEnabled(true);
    ShowCaptureState();
}

void TRxForm::CloseCaptureFile1Click(vcl::TObject*)
{
    // Cleared before the message boxes: WriteCapture tests it, so text decoded while a box is open
    // is not sent to the closed stream.
    Params.TextCaptureOpen = 0;
    if (auto& f = Params.TextCaptureFile) {
        f->close();
        // Stream errors stick, so this also reports a write that failed earlier, not just a failed
        // close.
        if (f->fail())
            vcl::MessageBox(Handle(), "There was errors in capture file!", "File Error", vcl::MB_OK);
        else
            vcl::MessageBox(Handle(), "Capture file was closed", "File Closed", vcl::MB_OK);
        f.reset();
    }
    OpenCaptureFile1->SetEnabled(true);
    CloseCaptureFile1->SetEnabled(false);
    ShowCaptureState();
    Params.DisplayHold = 0;
}

void TRxForm::ShowCaptureState()
{
    static constexpr const char* States[] = {"", "CapT", "CapW", "T+W"};
    // Text counts 1 and wave 2, so both open give 3, shown as T+W.
    const int state = (Params.TextCaptureOpen ? 1 : 0) + (Params.WaveCaptureOpen ? 2 : 0);
    StatusBar1->Panels()->Items(CapturePanel)->SetText(States[state]);
}

} // namespace nuvex
