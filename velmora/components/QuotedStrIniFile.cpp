/*
 * Stores strings between double quotes and leaves binary values bare. WriteString and ReadString
 * quote and unquote, while the binary methods hold a RawMode guard, so string calls made by the
 * base class in the meantime skip the quoting. GetValueType then tells the two kinds apart by the
 * quotes alone.
 */
#include "velmora/components/QuotedStrIniFile.h"

#include "platform/vcl/SysUtils.h"

namespace velmora {

namespace {
// Raw mode lasts for one binary read or write, also when it fails.
class RawMode {
public:
    explicit RawMode(bool& flag) : FFlag(flag) { FFlag = true; }
    // Clears the flag instead of restoring its earlier value, so two guards on one flag must not
    // nest.
    ~RawMode() { FFlag = false; }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    bool& FFlag;
};
} // namespace

std::string QuoteIniValue(const std::string& Value)
{
    std::string out = "\"";
    for (char c : Value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string UnquoteIniValue(const std::string& Stored)
{
    // Text without an opening quote, such as a hand-typed abc, is returned as it stands.
    if (Stored.empty() || Stored[0] != '"')
        return Stored;
    std::string inner;
    std::size_t i = 1;
    for (; i < Stored.size(); ++i) {
        if (Stored[i] != '"') {
            inner += Stored[i];
        } else if (i + 1 < Stored.size() && Stored[i + 1] == '"') {
            inner += '"';
            ++i;
        } else {
            break; // the closing mark
        }
    }
    // A quote ended the loop: "ab"cd gives ab, but ""abc has nothing between its first two quotes
    // and is kept whole.
    if (i < Stored.size()) {
        const bool textFollows = i + 1 < Stored.size();
        if (inner.empty() && textFollows && Stored.back() != '"')
            return Stored;
        return inner;
    }
    // No closing mark: an unfinished value is kept as typed.
    return Stored.back() == '"' ? inner : Stored;
}

TQuotedStrIniFile::TQuotedStrIniFile(const std::string& FileName) : TMemIniFile(FileName) {}

std::string TQuotedStrIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                          const std::string& Default)
{
    if (FRawMode)
        return TMemIniFile::ReadString(Section, Ident, Default);
    // Checked first so that Default is not unquoted.
    if (!TMemIniFile::ValueExists(Section, Ident))
        return Default;
    return UnquoteIniValue(TMemIniFile::ReadString(Section, Ident, ""));
}

void TQuotedStrIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    TMemIniFile::WriteString(Section, Ident, FRawMode ? Value : QuoteIniValue(Value));
    // Reached only when the base class accepted the value, so a refused one does not mark the
    // file.
    FModified = true;
}

int TQuotedStrIniFile::ReadBinaryStream(const std::string& Section, const std::string& Name, vcl::TStream& Value)
{
    RawMode raw(FRawMode);
    return TMemIniFile::ReadBinaryStream(Section, Name, Value);
}

void TQuotedStrIniFile::WriteBinaryStream(const std::string& Section, const std::string& Name, vcl::TStream& Value)
{
    RawMode raw(FRawMode);
    TMemIniFile::WriteBinaryStream(Section, Name, Value);
}

int TQuotedStrIniFile::GetValueType(const std::string& Section, const std::string& Ident)
{
    if (!ValueExists(Section, Ident))
        throw vcl::Exception("Key not found");
    const std::string text = TMemIniFile::ReadString(Section, Ident, "");
    // Empty text counts as a string, and any other text without both quotes as binary.
    if (text.empty() || (text.front() == '"' && text.back() == '"'))
        return 1;
    return 4;
}

void TQuotedStrIniFile::Commit()
{
    if (!FModified)
        return;
    UpdateFile();
    // Cleared after the write succeeds, so a failed Commit can be tried again.
    FModified = false;
}

} // namespace velmora
