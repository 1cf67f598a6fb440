#pragma once
// Element codes to text: the built-in English, Russian and Swedish tables, the user table read from a
// "*.nvx" file, and the bracketed dot-dash fallback for codes no table knows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nuvex {

inline constexpr int CharTableSize = 256;
inline constexpr int UserEntrySize = 16; // 15 text bytes and the terminator
using CharTable = std::array<const char*, CharTableSize>;

extern const CharTable EngCharset;
extern const CharTable RussianCharset;
extern const CharTable SwedishCharset;

// Byte source for the user-table parser.
class CharsetStream {
public:
    CharsetStream(const unsigned char* data, std::size_t size) : Data(data), Size(size) {}
    // Next byte, or -1 at the end.
    int Next() { return Pos < Size ? Data[Pos++] : -1; }

private:
    const unsigned char* Data;
    std::size_t Size;
    std::size_t Pos = 0;
};

// Results of ParseCharsetLine.
inline constexpr int CharsetRecord = 0;
inline constexpr int CharsetComment = 1;
inline constexpr int CharsetTooLong = 2;
inline constexpr int CharsetEnd = -1;

// Reads one record: 0 with code and text (zero-terminated, up to 15 bytes), 1 a comment line skipped,
// 2 a pattern of eight or more elements skipped, -1 the stream ended before a record.
int ParseCharsetLine(CharsetStream& stream, uint32_t& code, char (&text)[UserEntrySize]);

// Results of LoadUserCharset.
inline constexpr int UserCharsetLoaded = 0;
inline constexpr int UserCharsetNoRecord = -1;   // empty, or no valid record: table unchanged
inline constexpr int UserCharsetUnreadable = -2; // missing, not a regular file, too large, read error
inline constexpr std::size_t UserCharsetMaxBytes = 1 << 20;

class CharacterTables {
public:
    CharacterTables(); // the user table starts like a reset one: every entry "%", entry 0 " "
    CharacterTables(const CharacterTables&) = delete; // UserCharset points into the object
    CharacterTables& operator=(const CharacterTables&) = delete;

    // Text of a code with table `charset` (1 Russian, 2 user, 3 Swedish, any other English). The
    // result is valid until the next call.
    const char* CodeToText(uint32_t code, int32_t charset);
    int LoadUserCharset(const std::string& fileName);
    // Parses a whole file image into the user table; same results as LoadUserCharset.
    int LoadUserCharsetBytes(const unsigned char* data, std::size_t size);
    const CharTable& Table(int32_t charset) const;

private:
    void ResetUserCharset(std::array<std::array<char, UserEntrySize>, CharTableSize>& entries) const;

    std::array<std::array<char, UserEntrySize>, CharTableSize> UserEntries{};
    CharTable UserCharset{}; // entry pointers into UserEntries, so all tables read alike
    char CodeTextBuffer[72] = {};
};

} // namespace nuvex
