#pragma once
// An in-memory INI file whose string values are stored between double quotes, so that blanks
// at their ends survive; binary values are stored as bare hexadecimal. The file is written only
// by Commit, never by the destructor.
#include <string>

#include "platform/vcl/IniFiles.h"

namespace velmora {

class TQuotedStrIniFile : public vcl::TMemIniFile {
public:
    // Loads the file when it exists (EFOpenError when it cannot be read).
    explicit TQuotedStrIniFile(const std::string& FileName);
    std::string ClassName() const override { return "TQuotedStrIniFile"; }

    // Unquoted; a missing key gives Default unchanged.
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) override;
    // Quoted, inner quotes doubled. A value holding CR, LF or NUL is refused (EIniFileException).
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    int ReadBinaryStream(const std::string& Section, const std::string& Name, vcl::TStream& Value) override;
    void WriteBinaryStream(const std::string& Section, const std::string& Name, vcl::TStream& Value) override;
    // 1 (string) or 4 (binary), by the stored text; "Key not found" when the key is missing.
    int GetValueType(const std::string& Section, const std::string& Ident);

    // Writes the file when anything was written since construction or the last commit. Raises
    // EFCreateError when the file cannot be written; the old file then stays whole.
    void Commit();
    bool Modified() const { return FModified; }

private:
    bool FRawMode = false;
    bool FModified = false;
};

// The stored form of a string, and the string a stored text stands for.
std::string QuoteIniValue(const std::string& Value);
std::string UnquoteIniValue(const std::string& Stored);

} // namespace velmora
