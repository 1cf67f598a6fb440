#pragma once
// Nuvex and the programs beside it: function-key codes to loggers and their commands back
// ("ZLQ_CW"), words picked in the receive window for logging programs (the export INI file, the
// "Ruvelt_Message" notice, the clipboard) and the picked-word event to automation clients.
#include <cstdint>
#include <string>

namespace nuvex {

// Field flags of the picked-word notice and event.
inline constexpr uint32_t CallFlag = 4;
inline constexpr uint32_t NumberFlag = 0x100000;
inline constexpr const char* CallKey = "Call";
inline constexpr const char* NumberKey = "NumberRcvd";

// The notices' counters: the "Ruvelt_Message" wParam (KeyerSequence OR 0x83, from 0) and the
// event's CommandW (EventSequence OR 0x83, from 0x100).
extern uint32_t KeyerSequence;
extern uint32_t EventSequence;
// Brings this unit's globals back to their values at the program's start, so that one process
// can bring up one window after another (the tests do).
void ResetExchangeState();
// A counter after its use: (counter + 0x200) AND 0x7F00.
uint32_t NextSequence(uint32_t counter);

// Every character of code 32 or less removed.
std::string CleanWord(const std::string& word);
// The export key a contest word goes to: CallKey or NumberKey.
const char* ContestKey(const std::string& word);
// The popup title for a word: '&' doubled, and a lone "-" kept from becoming a separator.
std::string TitleCaption(const std::string& word);

} // namespace nuvex
