#pragma once
// The private-profile functions over INI text files: sections and keys compare without case, the
// first occurrence wins, and a write rewrites only the line it changes. Lines end with CR LF, LF or
// CR alone (added lines end as the file's first line does), and a UTF-8 mark in front is read as
// nothing and kept. A UTF-16 file holds no entries for them and is never written.
#include <stdexcept>
#include <string>
#include <string_view>

namespace win {

class EProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of Key in Section, trimmed and with one pair of enclosing quotes (" or ') removed;
// Default when the file, the section or the key is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName);

// Sets Key in Section (both created when missing). The file is written whole to a temporary file
// and renamed over the old one, so a failed write leaves the old file as it was. Raises
// EProfileError on failure, and for a section, key or value holding CR, LF or NUL.
void WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& fileName);

// The text operations behind the two functions, for callers that hold the file in memory.
std::string ProfileLookup(std::string_view text, std::string_view section, std::string_view key, bool* found);
std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

// UTF-16 text: its mark, or a zero byte among the first two (ASCII in UTF-16 without a mark).
bool IsUtf16Text(std::string_view text);
// A regular file whose first bytes are UTF-16 text.
bool IsUtf16File(const std::string& fileName);
// The text after a UTF-8 mark, for readers of INI text of their own.
std::string_view WithoutUtf8Mark(std::string_view text);

// Reads a whole file; false when it cannot be read. Writes a whole file atomically, raising
// EProfileError with the system's reason when it cannot.
bool ReadWholeFile(const std::string& fileName, std::string& out);
// The file as it is before an update: empty when there is none; EProfileError when it exists but
// cannot be read, or is UTF-16 text, so that an update never replaces it with only the new keys.
std::string ReadFileForUpdate(const std::string& fileName);
// A symbolic link stays a link: the file it leads to is the one replaced.
void WriteWholeFileAtomic(const std::string& fileName, std::string_view data);

} // namespace win
