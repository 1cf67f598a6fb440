#pragma once
// The settings file: every saved parameter, the main window's geometry and the receive window's
// font, loaded once at start-up and saved on demand; the multi-channel window's place and grid font,
// read when that window is first opened.
#include <cstdint>
#include <string>

namespace nuvex {

class TRxForm;

inline constexpr const char* MainSection = "Nuvex";
inline constexpr const char* WindowSection = "Window";
inline constexpr const char* RxFontSection = "RxFont";
inline constexpr const char* OnTopKey = "OnTop";
inline constexpr const char* ScanScreenSection = "ScanScreen";
inline constexpr const char* ScanFontSection = "ScanFont";
inline constexpr const char* SetupScreenSection = "SetupScreen";

// The leading integer of a key of the settings file; the default when the key is missing, holds no
// number or one outside min..max.
int32_t ReadIntSetting(const char* section, const char* key, int32_t defaultValue, int32_t min = INT32_MIN,
                       int32_t max = INT32_MAX);

// A sampling rate the program works with: finite, 8000..200000 Hz.
bool ValidSamplingFreq(double hz);

void LoadSettings(TRxForm& form);
// Raises vcl::EIniFileException "Unable to write to <file>" when the file cannot be written; the
// previous file then stays as it was.
void SaveSettings(TRxForm& form);

// Creates the multi-channel window on first use, with its saved place, size and grid font.
void CreateScanWindow();
// Creates the setup dialog on first use and puts it where it was saved.
void CreateSetupWindow();
// The setup dialog exists (it is created on first use and lives until the program ends).
extern int32_t SetupFormCreated;
// The settings file chose the user table, which could not be loaded at start: English decodes
// meanwhile, and a Save keeps the choice (Charset=2) until the operator picks a table.
extern int32_t UserCharsetNotLoaded;

// The receive and grid fonts' pitch (0 default, 1 variable, 2 fixed), kept so that it survives a save.
extern int32_t RxFontPitch;
extern int32_t ScanFontPitch;
// Brings this unit's globals back to their values at the program's start, so that one process
// can bring up one window after another (the tests do).
void ResetSettingsState();

} // namespace nuvex
