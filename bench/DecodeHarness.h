#pragma once
// The decoding harness: runs the engine on recorded audio exactly as the file decoder does (headless
// start-up with the parameter record's defaults, then one block of 2048 samples at a time, the last
// one padded with silence) and returns what the main channel and the scanner decoded.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace nuvex::bench {

struct DecodeOptions {
    int32_t Filter = 0;   // main filter code; 0 keeps the default
    int32_t Wpm = 0;      // when above 0, the speed is locked to Wpm within -20 %..+25 %
    int32_t Afc = -1;     // 0 or 1; -1 keeps the default (on)
    int32_t Squelch = -1; // 0 or 1; -1 keeps the default (off)
    bool Scan = false;    // run the multi-channel scanner
    int32_t FreqHz = 0;   // receive tone to start on; 0 keeps the program's default (bin 186, 1001 Hz)
    bool GoToMax = false; // automatic go-to-max on, as an operator would switch it on
};

struct DecodeResult {
    std::string MainText;
    std::map<int, std::string> ScanRows; // grid row -> text, rows with text only
};

DecodeResult DecodeAudio(std::span<const int16_t> samples, const DecodeOptions& options);

// A WAVE file's samples at 11025 Hz, read block by block through the program's own reader, so the
// harness takes and refuses the files Decode From File does: "" and the samples, or the program's
// message for the file ("File Open Error!", "Unsupported audio format!", "Unsupported sample rate!").
std::string ReadWaveFile(const std::string& fileName, std::vector<int16_t>& samples);
// Raw 16-bit little-endian PCM at 11025 Hz from a regular file: "" and the samples, or why not.
std::string ReadRawPcmFile(const std::string& fileName, std::vector<int16_t>& samples);

// Upper case, blanks collapsed to one and trimmed: decoded text and reference compared alike.
std::string NormaliseText(const std::string& text);

} // namespace nuvex::bench
