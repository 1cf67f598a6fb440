#pragma once
// Component streaming: a component's published properties, and the properties its classes
// define beside them (DefineProperties), written to and read from a stream.
//
// Format (all integers little-endian):
//   stream     := "NVC1" name(the class's table name) text(the component's name) properties
//   properties := { name value } 0x00        (a name is never empty, so 0x00 ends the list)
//   name       := u8 length, bytes
//   text       := u32 length, bytes
//   value      := tag byte, then by tag:
//     1 integer   i64                     5 set        u32 count, that many texts
//     2 float     f64 (IEEE 754)          6 binary     text (the bytes)
//     3 string    text                    7 nil        nothing
//     4 ident     text                    8 object     properties (a nested persistent object)
//                 (enumeration names,     9 collection u32 count, that many properties
//                 component references)  10 list      values until a 0x00 tag
// Reading checks every length against what the stream still holds and the nesting depth.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

class TStream;
class TReader;
class TWriter;
struct TPropInfo;

enum TValueType : std::uint8_t {
    vaNull = 0,
    vaInt64 = 1,
    vaFloat = 2,
    vaString = 3,
    vaIdent = 4,
    vaSet = 5,
    vaBinary = 6,
    vaNil = 7,
    vaObject = 8,
    vaCollection = 9,
    vaList = 10
};

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

class TFiler : public TObject {
public:
    explicit TFiler(TStream& Stream) : FStream(Stream) {}
    std::string ClassName() const override { return "TFiler"; }
    // A property of the object being filed, stored when HasData (writing).
    virtual void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
    // A block of bytes: the write procedure fills a stream, the read procedure gets a stream that
    // holds exactly the stored bytes.
    virtual void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                                      bool HasData) = 0;

protected:
    TStream& FStream;
};

class TWriter : public TFiler {
public:
    using TFiler::TFiler;
    std::string ClassName() const override { return "TWriter"; }

    void WriteRootComponent(TComponent& Root);

    void WriteInteger(std::int64_t Value);
    void WriteFloat(double Value);
    void WriteString(const std::string& Value);
    void WriteIdent(const std::string& Value);
    void WriteListBegin();
    void WriteListEnd();

    void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

private:
    void WriteProperties(TPersistent& Instance);
    void WriteProperty(TPersistent& Instance, const TPropInfo& Prop);
    void WriteObject(TObject* Value);
    void WriteValue(TValueType Type);
    void WriteName(const std::string& Name);
    void WriteText(const std::string& Text);
    void WriteU32(std::uint64_t Value);
    TComponent* FRoot = nullptr;
    int FDepth = 0;
};

class TReader : public TFiler {
public:
    using TFiler::TFiler;
    std::string ClassName() const override { return "TReader"; }

    // Raises EReadError for a malformed stream and EClassNotFound for an unknown class.
    TComponent* ReadRootComponent(TComponent* Instance, TComponent* Owner);

    TValueType NextValue();
    std::int64_t ReadInteger();
    double ReadFloat();
    std::string ReadString();
    std::string ReadIdent();
    void ReadListBegin();
    bool EndOfList();
    void ReadListEnd();

    void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

private:
    void ReadProperties(TPersistent& Instance);
    void ReadProperty(TPersistent& Instance, const std::string& Name);
    void ReadPublished(TPersistent& Instance, const TPropInfo& Prop);
    void ReadObjectInto(TObject* Target);
    void ReadCollection(TObject* Target);
    TValueType ReadValue();
    void Expect(TValueType Type);
    std::uint32_t ReadCount(std::int64_t minBytesEach);
    std::string ReadName();
    std::string ReadText();
    std::int64_t Remaining();
    TComponent* FindReference(const std::string& Name) const;
    [[noreturn]] void Error(const std::string& Message);

    TComponent* FRoot = nullptr;
    std::string FPropName;
    bool FPropFound = false;
    int FDepth = 0;
};

} // namespace vcl
