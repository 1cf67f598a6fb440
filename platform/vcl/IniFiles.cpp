/*
 * Reads and writes INI settings. The base class converts numbers, flags, dates and binary data to
 * and from text, all through ReadString and WriteString, so a derived class need only store
 * strings and list names. TMemIniFile parses the whole file into an ordered list of sections, each
 * with its ordered lines, and answers from that list. Changes alter the list, and UpdateFile
 * writes it out as a complete new text.
 */
#include "platform/vcl/IniFiles.h"

#include <algorithm>
#include <sys/stat.h>

#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Profile.h"
#include "platform/win/Strings.h"

namespace vcl {

namespace {
// 16 * 2^20 = 16777216 bytes; a file of exactly this size is still accepted.
constexpr off_t kMaxIniBytes = 16 << 20;

bool HoldsLineBreak(const std::string& s)
{
    // The length 3 is needed because the set contains a zero byte, at which a plain literal would
    // end.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}
} // namespace

int TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default)
{
    // A missing key reads as an empty text, which is no number, so missing and malformed values
    // both give Default.
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default)
{
    // Any nonzero number counts as true; a word such as "yes" is no number and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default)
{
    double v = 0;
    return TryStrToFloat(ReadString(Section, Ident, ""), v) ? v : Default;
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

namespace {

// Shared by the three date and time readers, which differ only in the parser they pass. A text the
// parser rejects, including the empty one of a missing key, gives Default.
TDateTime ReadDated(TCustomIniFile& ini, const std::string& Section, const std::string& Ident, TDateTime Default,
                    bool (*parse)(std::string_view, TDateTime&))
{
    TDateTime v = 0;
    return parse(ini.ReadString(Section, Ident, ""), v) ? v : Default;
}

} // namespace

TDateTime TCustomIniFile::ReadDate(const std::string& Section, const std::string& Ident, TDateTime Default)
{
    return ReadDated(*this, Section, Ident, Default, TryStrToDate);
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& Section, const std::string& Ident, TDateTime Default)
{
    return ReadDated(*this, Section, Ident, Default, TryStrToDateTime);
}

TDateTime TCustomIniFile::ReadTime(const std::string& Section, const std::string& Ident, TDateTime Default)
{
    return ReadDated(*this, Section, Ident, Default, TryStrToTime);
}

void TCustomIniFile::WriteDate(const std::string& Section, const std::string& Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateToStr(Value));
}

void TCustomIniFile::WriteDateTime(const std::string& Section, const std::string& Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateTimeToStr(Value));
}

void TCustomIniFile::WriteTime(const std::string& Section, const std::string& Ident, TDateTime Value)
{
    WriteString(Section, Ident, TimeToStr(Value));
}

int TCustomIniFile::ReadBinaryStream(const std::string& Section, const std::string& Name, TStream& Value)
{
    std::vector<std::uint8_t> bytes;
    HexToBin(ReadString(Section, Name, ""), bytes);
    const std::int64_t pos = Value.Position();
    Value.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Moves back to where the bytes were written, so the caller can read them at once; the number
    // of bytes is the return value.
    Value.SetPosition(pos);
    return static_cast<int>(bytes.size());
}

void TCustomIniFile::WriteBinaryStream(const std::string& Section, const std::string& Name, TStream& Value)
{
    // Only the part from the current position to the end is stored; the lower bound of 0 covers a
    // position beyond the end.
    const std::int64_t n = std::max<std::int64_t>(Value.Size() - Value.Position(), 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    Value.ReadBuffer(bytes.data(), n);
    WriteString(Section, Name, BinToHex(bytes.data(), bytes.size()));
}

void TCustomIniFile::ReadSections(const std::string& Section, TStrings& Strings)
{
    TStringList all;
    ReadSections(all);
    Strings.Clear();
    const std::string prefix = Section + "\\";
    for (int i = 0; i < all.Count(); ++i) {
        const std::string s = all[i];
        // For Section "A", the sections "A", "A\B" and "A\B\C" give "B" and "B\C". The size test
        // leaves out a name that is just the prefix, which would add an empty entry.
        if (s.size() > prefix.size() && win::SameText(std::string_view(s).substr(0, prefix.size()), prefix))
            Strings.Add(s.substr(prefix.size()));
    }
}

bool TCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    TStringList keys;
    ReadSection(Section, keys);
    return keys.IndexOf(Ident) >= 0;
}

bool TCustomIniFile::SectionExists(const std::string& Section)
{
    TStringList keys;
    ReadSection(Section, keys);
    // This depends on what ReadSection lists. In TMemIniFile that is keys only, so a section that
    // is empty or has only lines without "=" counts as absent.
    return keys.Count() > 0;
}

TMemIniFile::TMemIniFile(const std::string& FileName) : TCustomIniFile(FileName)
{
    struct stat st {};
    // A file that cannot be found is no error: the object starts empty.
    if (::stat(FileName.c_str(), &st) != 0)
        return;
    // Tested before reading, so an oversized file is never loaded into memory.
    if (st.st_size > kMaxIniBytes)
        throw EIniFileException("INI file \"" + FileName + "\" is too large");
    std::string text;
    if (!win::ReadWholeFile(FileName, text))
        throw EFOpenError("Cannot open file \"" + FileName + "\".");
    SetText(text);
}

void TMemIniFile::SetText(const std::string& WholeText)
{
    const std::string_view Text = win::WithoutUtf8Mark(WholeText);
    FSections.clear();
    Section* current = nullptr;
    std::size_t start = 0;
    // The bound includes Text.size() so that a last line without a line break is handled like the
    // others; the loop ends once start passes it. A CR LF pair yields an extra empty piece between
    // its two characters, which is skipped as a blank line.
    while (start <= Text.size()) {
        auto end = Text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = Text.size();
        const std::string line = win::Trim(Text.substr(start, end - start));
        start = end + 1;
        // Blank lines and comments are not kept, so they are absent from what Text later returns.
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string name = win::Trim(std::string_view(line).substr(1, line.size() - 2));
            // A repeated header continues the first section of that name instead of adding a
            // second. The pointer is fetched anew at each header, so it is never used after a
            // later addition to FSections could have moved the sections.
            current = FindSection(name);
            if (!current)
                current = &FSections.emplace_back(Section{name, {}});
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (!current)
            continue;
        // The first "=" divides the line, so "a=b=c" has the name "a" and the value "b=c". A line
        // without one is kept as plain text, so that Text can write it back.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            current->Lines.push_back(Line{line, "", false});
        else
            current->Lines.push_back(Line{win::Trim(std::string_view(line).substr(0, eq)),
                                          win::Trim(std::string_view(line).substr(eq + 1)), true});
    }
}

std::string TMemIniFile::Text() const
{
    std::string out;
    for (const Section& s : FSections) {
        out += "[" + s.Name + "]\r\n";
        for (const Line& l : s.Lines)
            out += l.IsPair ? l.Name + "=" + l.Value + "\r\n" : l.Name + "\r\n";
        // The blank line between sections does not pile up over repeated loading and saving, since
        // SetText skips blank lines.
        out += "\r\n";
    }
    return out;
}

TMemIniFile::Section* TMemIniFile::FindSection(const std::string& Name)
{
    for (Section& s : FSections)
        if (win::SameText(s.Name, Name))
            return &s;
    return nullptr;
}

TMemIniFile::Line* TMemIniFile::FindLine(const std::string& SectionName, const std::string& Ident)
{
    Section* s = FindSection(SectionName);
    if (!s)
        return nullptr;
    // Of several lines with the same key the first one counts; plain lines are never matched.
    for (Line& l : s->Lines)
        if (l.IsPair && win::SameText(l.Name, Ident))
            return &l;
    return nullptr;
}

std::string TMemIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default)
{
    const Line* l = FindLine(Section, Ident);
    // A key that is present with an empty value returns the empty text, not Default.
    return l ? l->Value : Default;
}

void TMemIniFile::WriteString(const std::string& SectionName, const std::string& Ident, const std::string& Value)
{
    // A line break inside a name or value would be read back as separate lines. These checks come
    // before any change, so a throw leaves the data as it was.
    if (HoldsLineBreak(SectionName) || HoldsLineBreak(Ident) || HoldsLineBreak(Value))
        throw EIniFileException("A line break or zero byte cannot be stored in an INI file ('" + Ident + "')");
    // SetText cuts at the first "=" and trims the name, so a key containing "=" or outer spaces
    // would come back under another name.
    if (Ident.find('=') != std::string::npos || win::Trim(Ident) != Ident || Ident.empty())
        throw EIniFileException("Invalid INI key name '" + Ident + "'");
    if (Line* l = FindLine(SectionName, Ident)) {
        // An existing key keeps its place among the lines; a new one goes to the end of its
        // section, which is created last in the file if need be.
        l->Value = Value;
        return;
    }
    Section* s = FindSection(SectionName);
    if (!s)
        s = &FSections.emplace_back(Section{SectionName, {}});
    s->Lines.push_back(Line{Ident, Value, true});
}

void TMemIniFile::ReadSection(const std::string& SectionName, TStrings& Strings)
{
    Strings.Clear();
    if (const Section* s = FindSection(SectionName))
        for (const Line& l : s->Lines)
            if (l.IsPair)
                Strings.Add(l.Name);
}

void TMemIniFile::ReadSections(TStrings& Strings)
{
    Strings.Clear();
    for (const Section& s : FSections)
        Strings.Add(s.Name);
}

void TMemIniFile::ReadSectionValues(const std::string& SectionName, TStrings& Strings)
{
    Strings.Clear();
    if (const Section* s = FindSection(SectionName))
        for (const Line& l : s->Lines)
            Strings.Add(l.IsPair ? l.Name + "=" + l.Value : l.Name);
}

void TMemIniFile::EraseSection(const std::string& SectionName)
{
    FSections.erase(std::remove_if(FSections.begin(), FSections.end(),
                                   [&](const Section& s) { return win::SameText(s.Name, SectionName); }),
                    FSections.end());
}

void TMemIniFile::DeleteKey(const std::string& SectionName, const std::string& Ident)
{
    // Every line with this key goes, not just the first; otherwise a duplicate further down would
    // become the one FindLine returns.
    if (Section* s = FindSection(SectionName))
        s->Lines.erase(std::remove_if(s->Lines.begin(), s->Lines.end(),
                                      [&](const Line& l) { return l.IsPair && win::SameText(l.Name, Ident); }),
                       s->Lines.end());
}

void TMemIniFile::UpdateFile()
{
    try {
        win::WriteWholeFileAtomic(FileName(), Text());
    } catch (const win::EProfileError& e) {
        // Callers get the same family of file errors as elsewhere in this class. The sections in
        // memory are untouched, so the save can be tried again.
        throw EFCreateError("Cannot create file \"" + FileName() + "\". " + e.what());
    }
}

bool TMemIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    // Uses the same lookup as ReadString, so the two agree on which keys exist, and no list of
    // names has to be built as in the base class.
    return FindLine(Section, Ident) != nullptr;
}

} // namespace vcl
