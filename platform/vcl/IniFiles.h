#pragma once
// INI files: the abstract INI file whose typed reads and writes all go through ReadString and
// WriteString, and the in-memory INI file that loads a whole file and writes it on UpdateFile.
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

class TStream;
class TStrings;

class TCustomIniFile : public TObject {
public:
    explicit TCustomIniFile(const std::string& FileName) : FFileName(FileName) {}
    std::string ClassName() const override { return "TCustomIniFile"; }
    const std::string& FileName() const { return FFileName; }

    virtual std::string ReadString(const std::string& Section, const std::string& Ident,
                                   const std::string& Default) = 0;
    virtual void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) = 0;
    // Decimal, or hexadecimal after "0x"; text that is no number gives Default.
    virtual int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
    virtual void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    virtual bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    // "1" or "0".
    virtual void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    virtual double ReadFloat(const std::string& Section, const std::string& Ident, double Default);
    // The shortest text that reads back exactly, with '.'.
    virtual void WriteFloat(const std::string& Section, const std::string& Ident, double Value);
    // Dates and times in the texts of DateToStr, TimeToStr and DateTimeToStr; a text that is none
    // gives Default.
    virtual TDateTime ReadDate(const std::string& Section, const std::string& Ident, TDateTime Default);
    virtual TDateTime ReadDateTime(const std::string& Section, const std::string& Ident, TDateTime Default);
    virtual TDateTime ReadTime(const std::string& Section, const std::string& Ident, TDateTime Default);
    virtual void WriteDate(const std::string& Section, const std::string& Ident, TDateTime Value);
    virtual void WriteDateTime(const std::string& Section, const std::string& Ident, TDateTime Value);
    virtual void WriteTime(const std::string& Section, const std::string& Ident, TDateTime Value);
    // The stored hexadecimal text as bytes, placed at the stream's position, which is kept.
    // Returns the number of bytes.
    virtual int ReadBinaryStream(const std::string& Section, const std::string& Name, TStream& Value);
    // The stream from its position to its end as upper-case hexadecimal text.
    virtual void WriteBinaryStream(const std::string& Section, const std::string& Name, TStream& Value);
    virtual void ReadSection(const std::string& Section, TStrings& Strings) = 0;
    virtual void ReadSections(TStrings& Strings) = 0;
    // The sections named Section + '\' + something, as that something.
    virtual void ReadSections(const std::string& Section, TStrings& Strings);
    virtual void ReadSectionValues(const std::string& Section, TStrings& Strings) = 0;
    virtual void EraseSection(const std::string& Section) = 0;
    virtual void DeleteKey(const std::string& Section, const std::string& Ident) = 0;
    virtual void UpdateFile() = 0;
    virtual bool ValueExists(const std::string& Section, const std::string& Ident);
    bool SectionExists(const std::string& Section);

private:
    std::string FFileName;
};

class TMemIniFile : public TCustomIniFile {
public:
    // Loads the file when it exists: EFOpenError when it cannot be read, EIniFileException when
    // it is larger than any settings file (16 MiB).
    explicit TMemIniFile(const std::string& FileName);
    std::string ClassName() const override { return "TMemIniFile"; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) override;
    // Refuses (EIniFileException) a section, name or value holding CR, LF or NUL and a name
    // holding '=': the file could not read them back.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void ReadSection(const std::string& Section, TStrings& Strings) override;
    void ReadSections(TStrings& Strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) override;
    void EraseSection(const std::string& Section) override;
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    // Writes the whole content (CR LF line ends, an empty line after each section) through a
    // temporary file and a rename; EFCreateError when it cannot, the old file left whole.
    void UpdateFile() override;
    bool ValueExists(const std::string& Section, const std::string& Ident) override;

    // The content as the file would hold it.
    std::string Text() const;
    void SetText(const std::string& Text);

private:
    struct Line {
        std::string Name;
        std::string Value;
        bool IsPair = true; // false: a line without '=', kept as Name
    };
    struct Section {
        std::string Name;
        std::vector<Line> Lines;
    };
    Section* FindSection(const std::string& Name);
    Line* FindLine(const std::string& Section, const std::string& Ident);
    std::vector<Section> FSections;
};

} // namespace vcl
