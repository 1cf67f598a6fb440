/*
 * Stores a component as tagged, named values and rebuilds it from them. The writer walks the
 * published properties, then calls DefineProperties for the rest; the reader goes by the names it
 * meets in the stream and uses DefineProperties as a lookup for names that are not published. Both
 * recurse into nested objects and collections under a shared depth limit, and each reading method
 * must consume exactly the bytes its writing counterpart produced. Malformed input ends in an
 * exception, not in a skipped value.
 */
#include "platform/vcl/Filer.h"

#include <cstring>
#include <memory>

#include "platform/vcl/Collections.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/win/Strings.h"

namespace vcl {

namespace {
// Four characters without a terminating zero, so they are written and compared by length.
constexpr char kMagic[4] = {'N', 'V', 'C', '1'};
// Deeper nesting is no settings object of ours; a stream that claims it is malformed or cyclic.
constexpr int kMaxDepth = 32;

bool IsStringKind(TTypeKind k)
{
    return k == tkString || k == tkLString || k == tkWString;
}
} // namespace

// ---- writing ----

void TWriter::WriteValue(TValueType Type)
{
    FStream.WriteBuffer(&Type, 1);
}

// Takes 64 bits so that an oversized length is caught here instead of being cut off by the
// caller's conversion. Shifting out the low byte first fixes the order on any machine: 0x01020304
// is stored as 04 03 02 01.
void TWriter::WriteU32(std::uint64_t Value)
{
    if (Value > 0xFFFFFFFFu)
        throw EWriteError("Value too large for the component stream");
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(Value >> (8 * i));
    FStream.WriteBuffer(b, 4);
}

void TWriter::WriteName(const std::string& Name)
{
    // An empty name would be a single zero byte, which the reader takes as the end of the
    // properties; 255 is the most that the length byte can hold.
    if (Name.empty() || Name.size() > 255)
        throw EWriteError("Invalid name '" + Name + "' for the component stream");
    const auto n = static_cast<std::uint8_t>(Name.size());
    FStream.WriteBuffer(&n, 1);
    FStream.WriteBuffer(Name.data(), n);
}

void TWriter::WriteText(const std::string& Text)
{
    WriteU32(Text.size());
    FStream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

void TWriter::WriteInteger(std::int64_t Value)
{
    WriteValue(vaInt64);
    // Going through unsigned keeps the bit pattern of negative values, so -1 becomes eight FF
    // bytes.
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(Value) >> (8 * i));
    FStream.WriteBuffer(b, 8);
}

void TWriter::WriteFloat(double Value)
{
    WriteValue(vaFloat);
    // memcpy gets at the bits without breaking the aliasing rules; 1.0 is 0x3FF0000000000000 and
    // ends in the bytes F0 3F.
    std::uint64_t bits;
    std::memcpy(&bits, &Value, 8);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    FStream.WriteBuffer(b, 8);
}

void TWriter::WriteString(const std::string& Value)
{
    WriteValue(vaString);
    WriteText(Value);
}

void TWriter::WriteIdent(const std::string& Value)
{
    WriteValue(vaIdent);
    WriteText(Value);
}

void TWriter::WriteListBegin()
{
    WriteValue(vaList);
}
void TWriter::WriteListEnd()
{
    WriteValue(vaNull);
}

// The order here is the order ReadRootComponent expects: magic, class name, component name,
// properties.
void TWriter::WriteRootComponent(TComponent& Root)
{
    FRoot = &Root;
    FStream.WriteBuffer(kMagic, 4);
    WriteName(Root.ClassInfo()->Name);
    WriteText(Root.Name());
    WriteProperties(Root);
}

// Called again for each nested object and collection item, with the root as level 1; level 33 is
// refused, which also stops objects that contain each other in a circle.
void TWriter::WriteProperties(TPersistent& Instance)
{
    if (++FDepth > kMaxDepth)
        throw EWriteError("Objects nest too deeply to be streamed");
    for (const TPropInfo* p : GetPropList(Instance))
        WriteProperty(Instance, *p);
    Instance.DefineProperties(this);
    // The tag's value is 0, so the reader sees it as a name of length zero and stops.
    WriteValue(vaNull);
    --FDepth;
}

// Each case writes the name only once it is certain that a value follows. Kinds without a case
// write nothing at all, which keeps names and values in step.
void TWriter::WriteProperty(TPersistent& Instance, const TPropInfo& Prop)
{
    // Events are not streamed; read-only values could not be read back (objects are filled in place).
    if (Prop.Kind == tkMethod || !IsStoredProp(Instance, Prop) || (!Prop.Writable() && Prop.Kind != tkClass))
        return;
    switch (Prop.Kind) {
    case tkInteger:
    case tkChar:
    case tkInt64:
        WriteName(Prop.Name);
        WriteInteger(Prop.GetOrd(Instance));
        break;
    case tkEnumeration:
        WriteName(Prop.Name);
        // Stored by name, so reading does not depend on the ordinal numbers staying the same.
        WriteIdent(GetEnumName(Prop, Prop.GetOrd(Instance)));
        break;
    case tkSet: {
        WriteName(Prop.Name);
        WriteValue(vaSet);
        const auto bits = static_cast<std::uint64_t>(Prop.GetOrd(Instance));
        std::vector<std::string> names;
        // Bit i stands for the name at index i: bits 0b101 store the first and third names. The
        // limit of 64 keeps the shift within the width of the mask.
        for (std::size_t i = 0; i < Prop.Names->size() && i < 64; ++i)
            if (bits & (1ull << i))
                names.push_back((*Prop.Names)[i]);
        WriteU32(names.size());
        for (const auto& n : names)
            WriteText(n);
        break;
    }
    case tkFloat:
        WriteName(Prop.Name);
        WriteFloat(Prop.GetFloat(Instance));
        break;
    case tkString:
    case tkLString:
    case tkWString:
        WriteName(Prop.Name);
        WriteString(Prop.GetStr(Instance));
        break;
    case tkClass: {
        TObject* value = Prop.GetObj(Instance);
        // This must return before WriteName, or a name without a value would be left in the
        // stream.
        if (value && !dynamic_cast<TPersistent*>(value))
            return;
        WriteName(Prop.Name);
        WriteObject(value);
        break;
    }
    default: break;
    }
}

// The order of the tests matters: a component is persistent too, but is stored as a reference by
// name, not with its contents. The last branch may cast without a check because WriteProperty has
// already turned away objects that are not TPersistent.
void TWriter::WriteObject(TObject* Value)
{
    if (!Value) {
        WriteValue(vaNil);
    } else if (auto* c = dynamic_cast<TComponent*>(Value)) {
        WriteIdent(c->Name());
    } else if (auto* coll = dynamic_cast<TCollection*>(Value)) {
        WriteValue(vaCollection);
        WriteU32(static_cast<std::uint64_t>(coll->Count()));
        for (int i = 0; i < coll->Count(); ++i)
            WriteProperties(*coll->Items(i));
    } else {
        WriteValue(vaObject);
        WriteProperties(*static_cast<TPersistent*>(Value));
    }
}

// WriteData has to write one complete value after the name, since the matching read procedure
// takes over right there.
void TWriter::DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData, bool HasData)
{
    if (!HasData || !WriteData)
        return;
    WriteName(Name);
    WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc WriteData, bool HasData)
{
    if (!HasData || !WriteData)
        return;
    // The byte count comes before the bytes, so the data is gathered in memory first to learn its
    // size.
    TMemoryStream data;
    WriteData(data);
    WriteName(Name);
    WriteValue(vaBinary);
    WriteU32(static_cast<std::uint64_t>(data.Size()));
    FStream.WriteBuffer(data.Memory(), data.Size());
}

// ---- reading ----

void TReader::Error(const std::string& Message)
{
    throw EReadError(Message);
}

std::int64_t TReader::Remaining()
{
    return FStream.Size() - FStream.Position();
}

TValueType TReader::ReadValue()
{
    std::uint8_t t = 0;
    FStream.ReadBuffer(&t, 1);
    // Past this check the cast gives one of the declared tags.
    if (t > vaList)
        Error("Invalid value type in the component stream");
    return static_cast<TValueType>(t);
}

// Peeks at the tag by reading it and stepping back one byte, so the stream must be able to seek.
TValueType TReader::NextValue()
{
    const TValueType t = ReadValue();
    FStream.Seek(-1, soCurrent);
    return t;
}

void TReader::Expect(TValueType Type)
{
    if (ReadValue() != Type)
        Error("Invalid property value");
}

// Rejects a count that the rest of the stream cannot hold, before a caller allocates or loops by
// it. With 4 bytes each and 16 bytes left, 4 passes and 5 fails. minBytesEach is the least one
// element can take, not its actual size.
std::uint32_t TReader::ReadCount(std::int64_t minBytesEach)
{
    std::uint8_t b[4];
    FStream.ReadBuffer(b, 4);
    const std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
    if (static_cast<std::int64_t>(n) * minBytesEach > Remaining())
        Error("Stream read error");
    return n;
}

// An empty result is the end marker of a property list, not an error.
std::string TReader::ReadName()
{
    std::uint8_t n = 0;
    FStream.ReadBuffer(&n, 1);
    std::string s(n, '\0');
    FStream.ReadBuffer(s.data(), n);
    return s;
}

std::string TReader::ReadText()
{
    std::string s(ReadCount(1), '\0');
    FStream.ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
    return s;
}

std::int64_t TReader::ReadInteger()
{
    Expect(vaInt64);
    std::uint8_t b[8];
    FStream.ReadBuffer(b, 8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return static_cast<std::int64_t>(v);
}

double TReader::ReadFloat()
{
    // A whole number stored as an integer is accepted too, so a property that changed from integer
    // to float still loads.
    const TValueType t = NextValue();
    if (t == vaInt64)
        return static_cast<double>(ReadInteger());
    Expect(vaFloat);
    std::uint8_t b[8];
    FStream.ReadBuffer(b, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string TReader::ReadString()
{
    Expect(vaString);
    return ReadText();
}

std::string TReader::ReadIdent()
{
    Expect(vaIdent);
    return ReadText();
}

void TReader::ReadListBegin()
{
    Expect(vaList);
}
// Only peeks: after the loop the caller still needs ReadListEnd to consume the marker.
bool TReader::EndOfList()
{
    return NextValue() == vaNull;
}
void TReader::ReadListEnd()
{
    Expect(vaNull);
}

// Fills the given Instance or, when it is null, creates one from the class name in the stream. For
// a given Instance that class name is read but not compared.
TComponent* TReader::ReadRootComponent(TComponent* Instance, TComponent* Owner)
{
    char magic[4];
    FStream.ReadBuffer(magic, 4);
    if (std::memcmp(magic, kMagic, 4) != 0)
        Error("Invalid stream format");
    const std::string className = ReadName();
    const std::string name = ReadText();
    // Owns a newly created component until loading has finished, so that an exception on the way
    // destroys it; an Instance passed in stays with the caller.
    std::unique_ptr<TComponent> created;
    if (!Instance) {
        const TClassInfo* info = FindClass(className);
        if (!info || !info->Create)
            throw EClassNotFound("Class " + className + " not found");
        created.reset(info->Create(Owner));
        Instance = created.get();
    }
    FRoot = Instance;
    // The flags stay set while properties are assigned and are cleared on both ways out; Loaded
    // runs only after success, when they are already off.
    Instance->FComponentState |= csReading | csLoading;
    try {
        // The name is set before the properties so that references to the root itself can be
        // resolved.
        if (!name.empty())
            Instance->SetName(name);
        ReadProperties(*Instance);
    } catch (...) {
        Instance->FComponentState &= ~unsigned(csReading | csLoading);
        throw;
    }
    Instance->FComponentState &= ~unsigned(csReading | csLoading);
    Instance->Loaded();
    created.release();
    return Instance;
}

void TReader::ReadProperties(TPersistent& Instance)
{
    if (++FDepth > kMaxDepth)
        Error("Objects nest too deeply in the component stream");
    for (std::string name = ReadName(); !name.empty(); name = ReadName())
        ReadProperty(Instance, name);
    --FDepth;
}

// Published properties come first. Otherwise the wanted name is left in FPropName and
// DefineProperties offers its names one by one to the Define methods below, which read the value
// when one matches and set FPropFound.
void TReader::ReadProperty(TPersistent& Instance, const std::string& Name)
{
    if (const TPropInfo* p = GetPropInfo(Instance, Name); p && p->Kind != tkMethod) {
        ReadPublished(Instance, *p);
        return;
    }
    FPropName = Name;
    FPropFound = false;
    Instance.DefineProperties(this);
    if (!FPropFound)
        Error("Property " + Name + " does not exist");
}

void TReader::ReadPublished(TPersistent& Instance, const TPropInfo& Prop)
{
    // Class properties are exempt because a nested object is filled in place, without assigning
    // the property.
    if (Prop.Kind != tkClass && !Prop.Writable())
        Error("Property " + Prop.Name + " is read-only");
    switch (Prop.Kind) {
    case tkInteger:
    case tkChar: SetOrdProp(Instance, Prop, ReadInteger()); break;
    case tkInt64: SetInt64Prop(Instance, Prop, ReadInteger()); break;
    case tkEnumeration: {
        // A negative result means that the enumeration has no such name.
        const std::int64_t v = GetEnumValue(Prop, ReadIdent());
        if (v < 0)
            Error("Invalid property value for " + Prop.Name);
        SetOrdProp(Instance, Prop, v);
        break;
    }
    case tkSet: {
        Expect(vaSet);
        std::uint64_t bits = 0;
        // Each name takes at least its 4-byte length. The bits are combined with OR, so the order
        // of the names and repeated ones make no difference.
        for (std::uint32_t n = ReadCount(4); n > 0; --n) {
            const std::int64_t v = GetEnumValue(Prop, ReadText());
            if (v < 0)
                Error("Invalid property value for " + Prop.Name);
            bits |= 1ull << v;
        }
        SetOrdProp(Instance, Prop, static_cast<std::int64_t>(bits));
        break;
    }
    case tkFloat: SetFloatProp(Instance, Prop, ReadFloat()); break;
    case tkClass:
        // The tag is only peeked at, because ReadIdent checks it itself; the other branches
        // consume it with ReadValue before going on.
        switch (NextValue()) {
        case vaNil:
            ReadValue();
            if (!Prop.SetObj || !SetObjectProp(Instance, Prop, nullptr))
                Error("Property " + Prop.Name + " cannot be cleared");
            break;
        case vaIdent: {
            const std::string ref = ReadIdent();
            TComponent* c = FindReference(ref);
            if (!c || !Prop.SetObj || !SetObjectProp(Instance, Prop, c))
                Error("Invalid reference '" + ref + "' for " + Prop.Name);
            break;
        }
        case vaObject:
            ReadValue();
            ReadObjectInto(GetObjectProp(Instance, Prop));
            break;
        case vaCollection:
            ReadValue();
            ReadCollection(GetObjectProp(Instance, Prop));
            break;
        default: Error("Invalid property value for " + Prop.Name);
        }
        break;
    default:
        if (IsStringKind(Prop.Kind)) {
            SetStrProp(Instance, Prop, ReadString());
            break;
        }
        Error("Property " + Prop.Name + " cannot be read");
    }
}

// The object must already exist, as the stream holds only its properties. A null target fails the
// cast, and a component is refused because components are stored by name.
void TReader::ReadObjectInto(TObject* Target)
{
    auto* p = dynamic_cast<TPersistent*>(Target);
    if (!p || dynamic_cast<TComponent*>(Target))
        Error("Stored object has no matching object to read into");
    ReadProperties(*p);
}

void TReader::ReadCollection(TObject* Target)
{
    auto* coll = dynamic_cast<TCollection*>(Target);
    if (!coll)
        Error("Stored collection has no matching collection to read into");
    // Stored items replace the present ones instead of being added to them.
    coll->Clear();
    // Every item takes at least its end marker.
    for (std::uint32_t n = ReadCount(1); n > 0; --n)
        ReadProperties(*coll->Add());
}

// Looks at the root, then among its owner's components, then among its own, and the first match
// wins. The component must already exist when the reference is read.
TComponent* TReader::FindReference(const std::string& Name) const
{
    if (win::SameText(FRoot->Name(), Name))
        return FRoot;
    if (TComponent* owner = FRoot->Owner())
        if (TComponent* c = owner->FindComponent(Name))
            return c;
    return FRoot->FindComponent(Name);
}

// Called from DefineProperties for each name a class defines. Those that do not match return
// without touching the stream, and after a match later ones are ignored, so the value is read
// once.
void TReader::DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool)
{
    if (FPropFound || !win::SameText(Name, FPropName))
        return;
    FPropFound = true;
    if (!ReadData)
        Error("Property " + Name + " cannot be read");
    ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc, bool)
{
    if (FPropFound || !win::SameText(Name, FPropName))
        return;
    FPropFound = true;
    Expect(vaBinary);
    // The bytes are taken from the stream even when there is no read procedure, which leaves it at
    // the next property's name.
    const std::uint32_t n = ReadCount(1);
    TMemoryStream data;
    data.SetSize(n);
    FStream.ReadBuffer(data.Memory(), n);
    // The read procedure has to start at the first byte.
    data.SetPosition(0);
    if (ReadData)
        ReadData(data);
}

// ---- the stream's entry points ----

void TStream::WriteComponent(TComponent* Instance)
{
    TWriter writer(*this);
    writer.WriteRootComponent(*Instance);
}

// Owner matters only when Instance is null and a component has to be created.
TComponent* TStream::ReadComponent(TComponent* Instance, TComponent* Owner)
{
    TReader reader(*this);
    return reader.ReadRootComponent(Instance, Owner);
}

} // namespace vcl
