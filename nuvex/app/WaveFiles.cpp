// Wave capture of the input, decoding WAVE files, and replaying or saving the last seconds.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "nuvex/app/SoundIn.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/vcl/Dialogs.h"

namespace nuvex {

int32_t DecodeBusy = 0;
std::string DeferredDecodeFile;

namespace {

constexpr auto BlockPace = std::chrono::milliseconds(150);
constexpr auto PaceSleep = std::chrono::milliseconds(20);
bool WaveOpenBusy = false;
bool WaveCloseBusy = false;
std::string PrivateTempFolder; // empty until first used

int Box(const char* text, const char* caption)
{
    return vcl::MessageBox(RxForm ? RxForm->Handle() : 0, text, caption, vcl::MB_OK);
}

// Serves the live input, the window and the clock while a file block waits for its turn.
void PaceOnce()
{
    if (Block.PendingBuffers.load() > 0 && RxForm)
        RxForm->OnInputBufferReady();
    // Clicks are handled in here while a decode is still on the stack, which is why the decode,
    // replay and save methods test DecodeBusy first.
    vcl::Application->ProcessMessages();
    std::this_thread::sleep_for(PaceSleep);
}

// Gives the day folder, or with withTime the file inside it, so both calls need the same t.
// tm_year counts from 1900 and tm_mon from 0: a tm_mon of 2 is written as 03.
std::string DateName(const std::tm& t, bool withTime)
{
    char buf[64];
    if (withTime)
        std::snprintf(buf, sizeof buf, "Waves/%04d-%02d-%02d/%02d_%02d_%02d.wav", t.tm_year + 1900, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    else
        std::snprintf(buf, sizeof buf, "Waves/%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

// Covers the two controls that start a decode. SaveButton is left alone, since SaveLast itself
// refuses while one runs.
void SetDecodeControls(TRxForm& form, bool enabled)
{
    form.DecodeFromFile1->SetEnabled(enabled);
    form.ReplayButton->SetEnabled(enabled);
}

} // namespace

void ResetWaveFilesState()
{
    DecodeBusy = 0;
    DeferredDecodeFile.clear();
}

void TRxForm::OpenWaveCaptureFile1Click(vcl::TObject*)
{
    Params.DisplayHold = MenuHold;
    if (WaveOpenBusy)
        return;
    WaveOpenBusy = true;
    SaveBufferDialog->Title = "Open wave capture file";
    SaveBufferDialog->Options =
        vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofNoChangeDir | vcl::ofNoReadOnlyReturn;
    SaveBufferDialog->Filter = "Wave files|*.wav|All files|*.*";
    SaveBufferDialog->DefaultExt = "wav";
    const bool chosen = SaveBufferDialog->Execute();
    SaveBufferDialog->Filter = "Text files|*.txt|All files|*.*";
    SaveBufferDialog->DefaultExt = "txt";
    if (chosen) {
        OpenWaveCaptureFile1->SetEnabled(false);
        if (WaveCapture.Open(SaveBufferDialog->FileName, 1, 16, 11025) != 0) {
            Box("Wave File Open Error!", "File Error");
            OpenWaveCaptureFile1->SetEnabled(true);
        } else {
            CloseWaveCaptureFile1->SetEnabled(true);
            Params.WaveCaptureOpen = 1;
            ShowCaptureState();
        }
    }
    Params.DisplayHold = 0;
    WaveOpenBusy = false;
}

void TRxForm::CloseWaveCaptureFile1Click(vcl::TObject*)
{
    if (WaveCloseBusy)
        return;
    WaveCloseBusy = true;
    Params.WaveCaptureOpen = 0;
    if (WaveCapture.Close() == 0)
        Box("Wave capture file was closed", "File Closed");
    else
        Box("There was errors in wave capture file!", "File Error");
    CloseWaveCaptureFile1->SetEnabled(false);
    OpenWaveCaptureFile1->SetEnabled(true);
    ShowCaptureState();
    Params.DisplayHold = 0;
    WaveCloseBusy = false;
}

void TRxForm::DecodeFromFile1Click(vcl::TObject*)
{
    Params.DisplayHold = MenuHold;
    if (DecodeFromFileDialog->Execute())
        DecodeFromFile(DecodeFromFileDialog->FileName);
    Params.DisplayHold = 0;
}

void TRxForm::DecodeFromFile(const std::string& fileName)
{
    if (DecodeBusy)
        return;
    // Asked for from inside the input handler's message pumping: its blocks would be refused as
    // nested, so the decode waits until the handler returns.
    if (InputBusy) {
        DeferredDecodeFile = fileName;
        return;
    }
    DecodeBusy = 1;
    SetDecodeControls(*this, false);
    if (const char* refusal = DecodeRefusal(WaveReader.Open(fileName), WaveReader)) {
        Box(refusal, "File Error");
    } else {
        DecodeOpenFile();
    }
    SetDecodeControls(*this, true);
    DecodeBusy = 0;
}

void TRxForm::DecodeOpenFile()
{
    std::array<int16_t, FftLength> block{};
    StatusBar1->Panels()
        ->Items(NoticePanel)
        ->SetText(WaveReader.CutShort() ? "File cut short: decoded to its end" : "");
    DecodingFromFile = 1;
    Params.DisplayHold = 0;
    auto t = std::chrono::steady_clock::now();
    while (WaveReader.ReadBlock(block)) {
        t += BlockPace;
        if (!ProcessBlockHoldingInput(block, true)) {
            // A block further up the stack holds the decoder and cannot end before this returns.
            StatusBar1->Panels()->Items(NoticePanel)->SetText("Decoding stopped: the decoder was busy");
            break;
        }
        do
            PaceOnce();
        while (std::chrono::steady_clock::now() < t && !ShuttingDown.load());
        // The listening output takes the block at its own pace; the window and the live input are
        // served meanwhile. A stalled output is given up at the limit (its samples are dropped).
        const auto roomLimit = std::chrono::steady_clock::now() + SoundOut::DecodeWaitLimit;
        while (Params.SoundFilter != 0 && Sound.IsOpen() && Sound.Room() < FftLength && !ShuttingDown.load() &&
               std::chrono::steady_clock::now() < roomLimit)
            PaceOnce();
        if (ShuttingDown.load())
            break;
    }
    DecodingFromFile = 0;
    WaveReader.Close();
    for (int32_t i = Block.PendingBuffers.load(); i > 0; --i)
        vcl::PostMessage(Handle(), WM_BUFFERREADY, 0, 0);
}

void TRxForm::ReplayButtonClick(vcl::TObject*)
{
    SetDecodeControls(*this, false);
    // Success leaves the controls to DecodeFromFile, which enables them when it ends, also when it
    // was put off. After a refusal they come back only if no other decode is running.
    if (!ReplayLast(10))
        SetDecodeControls(*this, !DecodeBusy);
}

bool TRxForm::ReplayLast(int32_t seconds)
{
    // The temporary file may be the one being decoded: a second replay must not rewrite it.
    if (DecodeBusy)
        return false;
    const int32_t n = std::min(seconds, ReplayHistory.GetSeconds());
    if (n <= 0)
        return false;
    const std::string temp = PrivateTempPath("~~~tmp~~.wav");
    if (ReplayHistory.WriteLastSeconds(temp, n) != 0) {
        Box("Temporary wave file saving Error!", "Error");
        std::remove(temp.c_str());
        return false;
    }
    // The history is written as 11025 Hz 16-bit mono PCM, which passes the format checks there.
    DecodeFromFile(temp);
    return true;
}

void TRxForm::SaveButtonClick(vcl::TObject*)
{
    SaveButton->SetEnabled(false);
    SaveLast(60, false);
    SaveButton->SetEnabled(true);
}

std::string TRxForm::SaveLast(int32_t seconds, bool decode)
{
    if (DecodeBusy)
        return {};
    const int32_t n = std::min(seconds, ReplayHistory.GetSeconds());
    if (n < 1)
        return {};
    // The file is named after the start of the recording, in UTC: 60 seconds saved at 00:00:30
    // become 23_59_30.wav in the previous day's folder.
    const std::time_t start = std::time(nullptr) - n;
    std::tm t{};
    gmtime_r(&start, &t);
    const std::string temp = PrivateTempPath("~~~tmp1~.wav");
    // A partial recording is never given a dated name.
    if (ReplayHistory.WriteLastSeconds(temp, n) != 0) {
        Box("Temporary wave file saving error!", "Error");
        std::remove(temp.c_str());
        return {};
    }
    // EnsureDirectory makes one level only, so the parent has to come first.
    if (!EnsureDirectory("Waves") || !EnsureDirectory(DateName(t, false))) {
        std::remove(temp.c_str());
        return {};
    }
    const std::string target = DateName(t, true);
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        // Across file systems a rename cannot work: copy, then drop the temporary file.
        std::filesystem::copy_file(temp, target, std::filesystem::copy_options::overwrite_existing, ec);
        std::remove(temp.c_str());
        if (ec) {
            Box("Temporary wave file renaming error!", "Error");
            return {};
        }
    }
    // Unless it is put off, the decode runs to its end before the name is returned.
    if (decode)
        DecodeFromFile(target);
    return target;
}

bool TRxForm::EnsureDirectory(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return true;
    if (std::filesystem::create_directory(path, ec))
        return true;
    Box("Can not create directory!", "Error");
    return false;
}

// The temporary files live in a folder of this process's own, made on first use with a unique name,
// so no other program or user can place a file (or a link) under the names the program writes.
std::string PrivateTempPath(const std::string& name)
{
    if (PrivateTempFolder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "nuvex-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return "./" + name;
        PrivateTempFolder = pattern;
    }
    return PrivateTempFolder + "/" + name;
}

void RemovePrivateTempFolder()
{
    if (PrivateTempFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(PrivateTempFolder, ignored);
    PrivateTempFolder.clear();
}

} // namespace nuvex
