// Wave capture, decoding WAVE files through the window, replay and save of the last seconds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "bench/DecodeHarness.h"
#include "nuvex/app/SoundIn.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Timer.h"
#include "platform/win/tests/support/FifoWatch.h"

namespace nuvex::testing {
namespace {

// Checks recording, file decoding, replay and saving through the main window's own commands. The
// fixture starts a window on a fake tone, and the tests write WAVE files, run a command and
// compare the receive text, the collected message boxes and the files on disk. Sinks answer the
// file dialogs and message boxes, so no command waits for a user. Several tests set the shared
// busy flags by hand to stand for a block or a decode in progress. The bench decoder serves as a
// second opinion on the same files.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The words after the first, upper case: the decoder's timing settles on the first word.
std::string AfterFirstWord(const std::string& text)
{
    // "cq de qz7rt test" becomes "DE QZ7RT TEST". Runs of white space shrink to one blank, and a
    // text of one word or none gives an empty string.
    std::istringstream in(Upper(text));
    std::string w, out;
    in >> w;
    while (in >> w)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Writes a mono file; the samples must already be at the given rate, as nothing is resampled here.
// The ASSERTs leave only this helper, so after a failed write the calling test still goes on.
void WriteWave(const std::string& name, const std::vector<int16_t>& samples, int16_t bits, int32_t rate,
               int16_t formatTag = 1)
{
    TWaveWrite w;
    ASSERT_EQ(w.Open(name, 1, bits, rate), 0);
    if (bits != 8 && bits != 16) {
        // For other depths the content does not matter, only its size: 24 bits take 3 zero bytes
        // per sample, while Write is still given the number of samples.
        const std::vector<uint8_t> silence(samples.size() * static_cast<std::size_t>((bits + 7) / 8), 0);
        ASSERT_EQ(w.Write(silence.data(), static_cast<int32_t>(samples.size())), 0);
    } else if (bits == 8) {
        std::vector<uint8_t> bytes;
        for (int16_t s : samples)
            bytes.push_back(static_cast<uint8_t>((s >> 8) + 128));
        ASSERT_EQ(w.Write(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    } else {
        ASSERT_EQ(w.Write(samples.data(), static_cast<int32_t>(samples.size())), 0);
    }
    ASSERT_EQ(w.Close(), 0);
    if (formatTag != 1) {
        std::string bytes = ReadFile(name);
        // The format tag starts at byte 20: 12 bytes of RIFF header, then 8 of chunk header. Only
        // its low byte is patched, so this serves tags below 256, with the format chunk first in
        // the file.
        bytes[20] = static_cast<char>(formatTag);
        WriteFile(name, bytes);
    }
}

class WaveCommandsTest : public AppTest {
protected:
    // The input is added before the window starts, because the start opens it. Boxes is emptied
    // last, so a test counts only the messages of its own commands.
    void SetUp() override
    {
        AppTest::SetUp();
        AddFakeInput(win::FakeTone(700.0, 3000.0), 1.0);
        StartWindow();
        Boxes.clear();
    }
};

struct FileCase {
    const char* name;
    int16_t bits;
    int32_t rate;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The window comes from SetUp of the first base and the file format from GetParam of the second.
class DecodeFileTest : public WaveCommandsTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(DecodeFileTest, GeneratedCwDecodesIntoTheReceiveWindow)
{
    const auto& c = GetParam();
    const std::string sent = "CQ DE QZ7RT TEST";
    CwSignal signal;
    // The signal is generated at the file's own rate, so tone and keying speed are the same in
    // each format.
    signal.SampleRate = c.rate;
    signal.LeadSeconds = 0.3;
    signal.TailSeconds = 0.8;
    WriteWave(Work() + "cw.wav", GenerateCw(sent, signal), c.bits, c.rate);
    // Decoded text is appended to what the window already holds, so the length before the call
    // marks where the new text begins.
    const std::string before = RxForm->RxMemo->Text();
    const auto start = std::chrono::steady_clock::now();
    RxForm->DecodeFromFile(Work() + "cw.wav");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string decoded = RxForm->RxMemo->Text().substr(before.size());
    EXPECT_EQ(AfterFirstWord(decoded), AfterFirstWord(sent)) << decoded;
    // The decoding harness on the same file gives the same text.
    std::vector<int16_t> samples;
    // ReadWaveFile returns an error text, empty on success.
    ASSERT_EQ(bench::ReadWaveFile(Work() + "cw.wav", samples), "");
    const std::string harness = bench::DecodeAudio(samples, {}).MainText;
    EXPECT_EQ(AfterFirstWord(decoded), AfterFirstWord(harness)) << harness;
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(DecodingFromFile, 0);
    EXPECT_TRUE(RxForm->ReplayButton->Enabled());
    EXPECT_TRUE(RxForm->DecodeFromFile1->Enabled());
    EXPECT_NE(WaveInHandle, nullptr) << "live input goes on";
    std::printf("%s decoded in %.2f s: [%s]\n", c.name, seconds, decoded.c_str());
}

// The rates are 11025 Hz and its double and fourfold. The last argument turns each case's name
// into the end of the test's name, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeFileTest,
                         ::testing::Values(FileCase{"Pcm16At11025", 16, 11025}, FileCase{"Pcm8At11025", 8, 11025},
                                           FileCase{"Pcm16At22050", 16, 22050}, FileCase{"Pcm8At44100", 8, 44100},
                                           FileCase{"Pcm16At44100", 16, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveCommandsTest, DecodeAskedForDuringAnInputBufferWaitsForItsEnd)
{
    CwSignal signal;
    signal.LeadSeconds = 0.2;
    signal.TailSeconds = 0.5;
    WriteWave(Work() + "cw.wav", GenerateCw("TEST TEST", signal), 16, 11025);
    const std::string before = RxForm->RxMemo->Text();
    InputBusy = 1; // as while a block pumps messages
    RxForm->DecodeFromFile(Work() + "cw.wav");
    EXPECT_EQ(RxForm->RxMemo->Text(), before);
    // The request is kept by name rather than dropped, and the receive text stays untouched until
    // the input is free.
    EXPECT_EQ(DeferredDecodeFile, Work() + "cw.wav");
    InputBusy = 0;
    // Both conditions are needed: DecodeBusy is still 0 before the decode begins, and the deferred
    // name may already be empty while it runs.
    PumpUntil([] { return DeferredDecodeFile.empty() && !DecodeBusy; }, std::chrono::seconds(20));
    EXPECT_NE(Upper(RxForm->RxMemo->Text().substr(before.size())).find("TEST"), std::string::npos);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(WaveCommandsTest, UndecodableFilesAreRefused)
{
    struct Case {
        const char* name;
        int16_t tag;
        int16_t bits;
        int32_t rate;
        const char* message;
    };
    // Each case departs from 16-bit PCM at 11025 Hz in one property, so the message can be laid to
    // that property alone.
    const Case cases[] = {
        {"float", 3, 16, 11025, "Unsupported audio format!"},
        {"24 bit", 1, 24, 11025, "Unsupported audio format!"},
        {"8000 Hz", 1, 16, 8000, "Unsupported sample rate!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        WriteWave(Work() + "bad.wav", std::vector<int16_t>(4096, 0), c.bits, c.rate, c.tag);
        RxForm->DecodeFromFile(Work() + "bad.wav");
        // Must stop the test on failure, because Boxes[0] is read next.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, c.message);
        EXPECT_EQ(Boxes[0].Caption, "File Error");
        // A refusal must also release the busy flag and the button, or later commands would stay
        // blocked.
        EXPECT_EQ(DecodeBusy, 0);
        EXPECT_TRUE(RxForm->ReplayButton->Enabled());
    }
    // Only regular files are opened: a FIFO or a device would hold the window.
    const std::string fifo = Work() + "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link has an ordinary .wav name, but its target is a device that never reaches an end;
    // judging by the name alone would not catch it.
    std::filesystem::create_symlink("/dev/zero", Work() + "device.wav");
    std::filesystem::create_directory(Work() + "folder.wav");
    for (const char* name : {"absent.wav", "pipe.wav", "device.wav", "folder.wav"}) {
        SCOPED_TRACE(name);
        Boxes.clear();
        // The call runs under a watch on the FIFO, so that a decode which blocks on it shows up as
        // a failure.
        EXPECT_TRUE(wintest::ReturnsWithoutWaitingOn(fifo, [&] { RxForm->DecodeFromFile(Work() + name); }));
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, "File Open Error!");
        EXPECT_EQ(DecodeBusy, 0);
    }
}

// The decoding harness takes the files the window decodes and refuses the others with its message.
TEST_F(WaveCommandsTest, TheHarnessTakesAndRefusesTheFilesTheWindowDoes)
{
    const std::vector<int16_t> tone = GenerateCw("E", CwSignal{});
    const std::string good = Work() + "good.wav";
    WriteWave(good, tone, 16, 11025);
    const std::string bytes = ReadFile(good);
    const auto variant = [&](const std::string& name, const std::string& content) {
        WriteFile(Work() + name, content);
        return Work() + name;
    };
    std::string smallRiff = bytes;
    // The explicit length of 4 keeps the zero bytes. Without it the string would end after the
    // first byte and the rest of the header would shift by three.
    smallRiff.replace(4, 4, std::string("\x14\0\0\0", 4)); // RIFF size 20
    TWaveWrite stereo;
    ASSERT_EQ(stereo.Open(Work() + "stereo.wav", 2, 16, 11025), 0);
    std::vector<int16_t> frames;
    for (int16_t s : tone)
        frames.insert(frames.end(), {s, 0});
    ASSERT_EQ(stereo.Write(frames.data(), static_cast<int32_t>(tone.size())), 0);
    ASSERT_EQ(stereo.Close(), 0);
    WriteWave(Work() + "8bit.wav", tone, 8, 11025);
    WriteWave(Work() + "22050.wav", tone, 16, 22050);
    WriteWave(Work() + "44100.wav", tone, 16, 44100);
    WriteWave(Work() + "8000.wav", tone, 16, 8000);
    WriteWave(Work() + "float.wav", tone, 16, 11025, 3);
    // "data-first.wav" swaps the chunks: after the 12-byte RIFF header comes the data chunk from
    // byte 36 on, then the 24 bytes of the format chunk (8 of header, 16 of content).
    const std::string files[] = {
        good,
        Work() + "8bit.wav",
        Work() + "stereo.wav",
        Work() + "22050.wav",
        Work() + "44100.wav",
        Work() + "8000.wav",
        Work() + "float.wav",
        variant("riff20.wav", smallRiff),
        variant("data-first.wav", bytes.substr(0, 12) + bytes.substr(36) + bytes.substr(12, 24)),
        variant("text.wav", "not a WAVE file"),
        Work() + "absent.wav",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Boxes.clear();
        RxForm->DecodeFromFile(file);
        std::vector<int16_t> samples;
        // The list does not say which files are good; it asks that both sides agree. An empty
        // result matches no box, otherwise the texts must be equal.
        EXPECT_EQ(bench::ReadWaveFile(file, samples), Boxes.empty() ? "" : Boxes[0].Text);
        // A refused file must leave no samples behind, and an accepted one must yield some.
        EXPECT_EQ(samples.empty(), !Boxes.empty());
    }
}

// An interrupted recording whose header claims ten more seconds than it holds.
TEST_F(WaveCommandsTest, AFileCutShortDecodesToWhereItsDataEnds)
{
    CwSignal signal;
    signal.LeadSeconds = 0.2;
    signal.TailSeconds = 0.5;
    WriteWave(Work() + "cut.wav", GenerateCw("TEST TEST", signal), 16, 11025);
    std::string bytes = ReadFile(Work() + "cut.wav");
    // Adds to a 32-bit size in the header. memcpy is used because the value lies in a character
    // buffer; it relies on the host storing numbers low byte first, as the file does.
    const auto claim = [&](std::size_t at, uint32_t extra) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        v += extra;
        std::memcpy(bytes.data() + at, &v, 4);
    };
    // One second is 11025 samples of 2 bytes, so 10 * 22050 adds ten seconds. The RIFF size at
    // byte 4 and the data size at byte 40 are raised alike and so still agree with each other.
    claim(4, 10 * 22050);
    claim(40, 10 * 22050);
    WriteFile(Work() + "cut.wav", bytes);
    const std::string before = RxForm->RxMemo->Text();
    const auto start = std::chrono::steady_clock::now();
    RxForm->DecodeFromFile(Work() + "cut.wav");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(Upper(RxForm->RxMemo->Text().substr(before.size())).find("TEST"), std::string::npos);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;
    EXPECT_LT(seconds, 8.0) << "decoded past the end of its data";
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(), "File cut short: decoded to its end");
}

// A name typed without an extension gets the extension of what the command writes.
TEST_F(WaveCommandsTest, CaptureDialogsAddTheirExtension)
{
    const struct {
        const char* name;
        void (TRxForm::*open)(vcl::TObject*);
        const char* file;
    } cases[] = {
        {"wave capture", &TRxForm::OpenWaveCaptureFile1Click, "cap1.wav"},
        {"text capture", &TRxForm::OpenCaptureFile1Click, "cap1.txt"},
    };
    // Answers as a user who types a bare name and accepts; adding the extension is left to the
    // command.
    vcl::SetFileDialogSink([this](vcl::TFileDialogRequest& r) {
        r.FileName = Work() + "cap1";
        return true;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (RxForm->*c.open)(RxForm);
        EXPECT_TRUE(std::filesystem::exists(Work() + c.file));
    }
    // The sink captures this fixture, so it is removed before the fixture goes.
    vcl::SetFileDialogSink({});
    EXPECT_EQ(Params.WaveCaptureOpen, 1);
    EXPECT_EQ(Params.TextCaptureOpen, 1);
    EXPECT_TRUE(Boxes.empty());
}

// A FIFO that nobody reads, chosen as a capture file, is refused with the command's box: opened to
// write, it would hold the window until a reader came.
TEST_F(WaveCommandsTest, ACaptureFileThatWouldWaitForAReaderIsRefused)
{
    const struct {
        const char* name;
        void (TRxForm::*open)(vcl::TObject*);
        const char* file;
        const char* box;
    } cases[] = {
        {"wave capture", &TRxForm::OpenWaveCaptureFile1Click, "pipe.wav", "Wave File Open Error!"},
        {"text capture", &TRxForm::OpenCaptureFile1Click, "pipe.txt", "File Open Error!"},
    };
    // Still records the boxes, but answers Yes, so that a question about the existing file does
    // not end the command before it tries to open it.
    vcl::SetMessageBoxSink([this](const vcl::TMessageBoxRequest& r) {
        Boxes.push_back(r);
        return vcl::IDYES; // replace what is there
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = Work() + c.file;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The sink refers to this round's path, so it is set anew in each round and removed after
        // the loop.
        vcl::SetFileDialogSink([&](vcl::TFileDialogRequest& r) {
            r.FileName = fifo;
            return true;
        });
        Boxes.clear();
        EXPECT_TRUE(wintest::ReturnsWithoutWaitingOn(fifo, [&] { (RxForm->*c.open)(RxForm); }));
        ASSERT_FALSE(Boxes.empty());
        // The last box is compared, because a question about replacing the file may come before
        // the refusal.
        EXPECT_EQ(Boxes.back().Text, c.box);
    }
    vcl::SetFileDialogSink({});
    EXPECT_EQ(Params.WaveCaptureOpen, 0);
    EXPECT_EQ(Params.TextCaptureOpen, 0);
}

TEST_F(WaveCommandsTest, ThePrivateTemporaryFolderGoesAtExit)
{
    // The replay writes the temporary file, so the folder exists before the window is destroyed.
    ASSERT_TRUE(RxForm->ReplayLast(1));
    const std::filesystem::path folder = std::filesystem::path(PrivateTempPath("~~~tmp~~.wav")).parent_path();
    ASSERT_TRUE(std::filesystem::exists(folder / "~~~tmp~~.wav"));
    vcl::Application->DestroyForms();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Listening while a file decodes: the wait for room in the sound output serves the window, at real
// speed and with an output that plays at a tenth of it.
TEST_F(WaveCommandsTest, AFileDecodeWithListeningOnKeepsTheWindowServed)
{
    CwSignal signal;
    signal.LeadSeconds = 0.2;
    signal.TailSeconds = 0.5;
    WriteWave(Work() + "cw.wav", GenerateCw("TEST", signal), 16, 11025);
    // At a tenth of real speed the output drains slowly, so the decode has to wait for room far
    // more often.
    for (double speed : {1.0, 0.1}) {
        SCOPED_TRACE(speed);
        win::RegisterFakeWaveOut(0, std::make_shared<win::FakeWaveOut>(speed));
        RxForm->SelectOutputDevice(0);
        RxForm->SelectSoundOutput(SoundOutputUnfiltered);
        ASSERT_NE(Params.SoundFilter, 0);
        ASSERT_TRUE(Sound.IsOpen());
        vcl::TTimer timer(nullptr);
        timer.SetInterval(20);
        auto last = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration longest{};
        // Each tick measures the time since the one before. The timer runs on the window's
        // messages, so a long gap means the decode did not serve them.
        timer.OnTimer = [&](vcl::TObject*) {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, now - last);
            last = now;
        };
        timer.SetEnabled(true);
        // Taken again just before the decode, so that setting up the timer does not count as a
        // gap.
        last = std::chrono::steady_clock::now();
        RxForm->DecodeFromFile(Work() + "cw.wav");
        // The handler refers to locals that are destroyed before the timer is, so it must be off
        // by then.
        timer.SetEnabled(false);
        const double ms = std::chrono::duration<double, std::milli>(longest).count();
        std::printf("longest gap between timer ticks, output at %.1f x: %.0f ms\n", speed, ms);
        EXPECT_LT(ms, 120.0);
        RxForm->SelectSoundOutput(SoundOutputOff);
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(WaveCommandsTest, ReplayAndSaveAreRefusedDuringADecode)
{
    // Stands for a decode in progress. The refusals are seen in the return values, false and an
    // empty name, and in the Waves folder not being created.
    DecodeBusy = 1;
    EXPECT_FALSE(RxForm->ReplayLast(10));
    EXPECT_TRUE(RxForm->SaveLast(60, false).empty());
    DecodeBusy = 0;
    EXPECT_FALSE(std::filesystem::exists(Work() + "Waves"));
}

TEST_F(WaveCommandsTest, SaveWritesTheDatedFile)
{
    const std::string saved = RxForm->SaveLast(2, false);
    ASSERT_FALSE(saved.empty());
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(saved.rfind("Waves/", 0), 0u);
    ASSERT_TRUE(std::filesystem::exists(Work() + saved)) << saved;
    TWaveRead r;
    ASSERT_EQ(r.Open(Work() + saved), 0);
    EXPECT_EQ(r.Format().SamplesPerSec, 11025u);
    // Whole blocks are saved: 2 s are 22050 samples, 22050 / 2048 gives 10, plus one makes 11
    // blocks. That is 22528 samples or 45056 bytes, slightly more than the time asked for.
    EXPECT_EQ(r.BytesToRead(), 2u * 2048 * (2 * 11025 / 2048 + 1));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(WaveCommandsTest, SaveWithoutItsFolderKeepsNoPartialFile)
{
    // A regular file that already has the folder's name makes creating the folder fail.
    WriteFile(Work() + "Waves", "not a folder");
    EXPECT_TRUE(RxForm->SaveLast(2, false).empty());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Can not create directory!");
}

TEST_F(WaveCommandsTest, ReplayDecodesTheLastSeconds)
{
    // The replay is finished when the call returns, so the busy flag can be checked at once.
    EXPECT_TRUE(RxForm->ReplayLast(1));
    EXPECT_EQ(DecodeBusy, 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(WaveCommandsTest, WaveCaptureRecordsTheLiveInput)
{
    // A ramp, so that every captured sample tells where it came from.
    vcl::Application->DestroyForms();
    // The tone input added by SetUp is removed, so that the window can only open the ramp. The
    // window goes first because it holds that input open.
    win::ClearFakeWaveDevices();
    ResetProgramState();
    AddFakeInput(win::FakeGenerator([](uint64_t frame, unsigned) { return static_cast<int16_t>(frame % 20000); }), 4.0);
    StartWindow();
    Boxes.clear();
    vcl::SetFileDialogSink([this](vcl::TFileDialogRequest& r) {
        EXPECT_EQ(r.Title, "Open wave capture file");
        EXPECT_EQ(r.Filter, "Wave files|*.wav|All files|*.*");
        r.FileName = Work() + "live.wav";
        return true;
    });
    win::WORD key = 'V';
    RxForm->FormKeyDown(key, vcl::ssAlt);
    ASSERT_EQ(Params.WaveCaptureOpen, 1);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(6)->Text(), "CapW");
    PumpUntil([] { return WaveCapture.GetDataSize() >= 2 * 4096; }, std::chrono::seconds(10));
    // Set again because a VCL key handler takes the key by reference and may change it. The same
    // key closes the capture it opened.
    key = 'V';
    RxForm->FormKeyDown(key, vcl::ssAlt);
    EXPECT_EQ(Params.WaveCaptureOpen, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Wave capture file was closed");
    TWaveRead r;
    ASSERT_EQ(r.Open(Work() + "live.wav"), 0);
    EXPECT_GE(r.BytesToRead(), 2u * 4096);
    EXPECT_EQ(r.BytesToRead() % 4096, 0u) << "whole blocks of 2048 samples";
    EXPECT_EQ(r.Format().Channels, 1);
    EXPECT_EQ(r.Format().BitsPerSample, 16);
    int32_t previous = r.ReadFrame();
    for (uint32_t i = 1; i < r.BytesToRead() / 2; ++i) {
        const int32_t s = r.ReadFrame();
        // The first sample may be anywhere on the ramp, as the capture starts in a running input.
        // From there each is one higher, with 19999 followed by 0, so a lost, repeated or swapped
        // block shows at its first sample.
        ASSERT_EQ(s, (previous + 1) % 20000) << "sample " << i;
        previous = s;
    }
    vcl::SetFileDialogSink({});
}

} // namespace
} // namespace nuvex::testing
