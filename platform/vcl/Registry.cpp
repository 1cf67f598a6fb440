/*
 * Wraps registry handles in an object with one current key, and lays an INI-style interface over
 * it. Key names are resolved to full paths below FRootKey, so each open starts at the root and
 * FCurrentPath records where the object stands. Values go through Query and Put, which use the
 * current key or, when none is open, the root key itself. The INI adapter opens a short-lived
 * TRegistry for its operations, taking the root from its own FReg, so settings made on RegIniFile
 * apply from the next call.
 */
#include "platform/vcl/Registry.h"

#include <vector>

#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

using namespace win;

TRegistry::TRegistry(REGSAM Access) : FAccess(Access) {}

TRegistry::~TRegistry()
{
    // The object owns the handle of its current key, so it goes with the object.
    CloseKey();
}

void TRegistry::SetRootKey(HKEY Value)
{
    // The current path is relative to the old root and would name a different key under the new
    // one.
    CloseKey();
    FRootKey = Value;
}

std::string TRegistry::Resolve(const std::string& Key) const
{
    // With "Software" as current path, "App" gives "Software\App", "\App" gives "App", and an
    // empty key gives "Software" itself.
    if (!Key.empty() && Key[0] == '\\')
        return Key.substr(1);
    // The path is also empty when the root itself was opened; joining then would put a stray
    // backslash in front of the key.
    if (!FCurrentKey || FCurrentPath.empty())
        return Key;
    return Key.empty() ? FCurrentPath : FCurrentPath + "\\" + Key;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate)
{
    // Resolved before CloseKey below, which clears the current path that a relative key needs.
    const std::string path = Resolve(Key);
    HKEY k = 0;
    // Creating also opens a key that already exists, so CanCreate matters only for a missing one.
    const LONG r = CanCreate ? RegCreateKeyEx(FRootKey, path.c_str(), 0, nullptr, 0, FAccess, nullptr, &k, nullptr)
                             : RegOpenKeyEx(FRootKey, path.c_str(), 0, FAccess, &k);
    // Leaving here keeps the former current key and path, so a failed open does not move the
    // object.
    if (r != ERROR_SUCCESS)
        return false;
    CloseKey();
    FCurrentKey = k;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    // OpenKey asks for the rights in FAccess, so they are swapped first. After a success FAccess
    // stays KEY_READ and later opens ask for the same; only a failure puts the old rights back.
    const REGSAM saved = FAccess;
    FAccess = KEY_READ;
    const bool ok = OpenKey(Key, false);
    if (!ok)
        FAccess = saved;
    return ok;
}

void TRegistry::CloseKey()
{
    if (FCurrentKey)
        RegCloseKey(FCurrentKey);
    FCurrentKey = 0;
    FCurrentPath.clear();
}

bool TRegistry::DeleteKey(const std::string& Key)
{
    const std::string path = Resolve(Key);
    // An empty path would mean the root key itself, so it is refused. An empty Key is accepted
    // while a key is open, because it resolves to that key's path.
    return !path.empty() && RegDeleteTree(FRootKey, path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& Key)
{
    // Uses a handle of its own, so the current key stays as it is.
    HKEY k = 0;
    if (RegOpenKeyEx(FRootKey, Resolve(Key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

namespace {
// Collects names by index until the call reports anything but success, which is how the end of the
// list shows. The list is cleared first, so a key without entries gives an empty one.
template <class Enum> void Names(Enum e, TStrings& Strings)
{
    Strings.Clear();
    std::vector<char> buf(256);
    for (DWORD i = 0;; ++i) {
        // The count goes in as the buffer's size and comes back as the name's length, so it must
        // be set anew on each pass.
        DWORD n = static_cast<DWORD>(buf.size());
        if (e(i, buf.data(), &n) != ERROR_SUCCESS)
            break;
        Strings.Add(std::string(buf.data(), n));
    }
}
} // namespace

void TRegistry::GetKeyNames(TStrings& Strings)
{
    const HKEY k = FCurrentKey ? FCurrentKey : FRootKey;
    Names([k](DWORD i, char* b, DWORD* n) { return RegEnumKeyEx(k, i, b, n, nullptr, nullptr, nullptr, nullptr); },
          Strings);
}

void TRegistry::GetValueNames(TStrings& Strings)
{
    const HKEY k = FCurrentKey ? FCurrentKey : FRootKey;
    Names([k](DWORD i, char* b, DWORD* n) { return RegEnumValue(k, i, b, n, nullptr, nullptr, nullptr, nullptr); },
          Strings);
}

bool TRegistry::Query(const std::string& Name, DWORD& type, std::string& data)
{
    const HKEY k = FCurrentKey ? FCurrentKey : FRootKey;
    DWORD size = 0;
    // The first call passes no buffer and only learns type and size; the second fills a buffer of
    // that size. The bytes stay raw: a string "abc" written by WriteString comes back as four
    // bytes with its terminator.
    if (RegQueryValueEx(k, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(size, '\0');
    return RegQueryValueEx(k, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
           ERROR_SUCCESS;
}

void TRegistry::Put(const std::string& Name, DWORD type, const void* data, std::size_t size)
{
    const HKEY k = FCurrentKey ? FCurrentKey : FRootKey;
    if (RegSetValueEx(k, Name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) !=
        ERROR_SUCCESS)
        throw ERegistryException("Failed to set data for '" + Name + "'");
}

bool TRegistry::ValueExists(const std::string& Name)
{
    DWORD type = 0;
    std::string data;
    return Query(Name, type, data);
}

bool TRegistry::DeleteValue(const std::string& Name)
{
    return RegDeleteValue(FCurrentKey ? FCurrentKey : FRootKey, Name.c_str()) == ERROR_SUCCESS;
}

TRegDataType TRegistry::GetDataType(const std::string& Name)
{
    DWORD type = 0;
    std::string data;
    // A missing value and a type not listed here both give rdUnknown; ValueExists tells them
    // apart.
    if (!Query(Name, type, data))
        return rdUnknown;
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

int TRegistry::GetDataSize(const std::string& Name)
{
    DWORD type = 0;
    std::string data;
    return Query(Name, type, data) ? static_cast<int>(data.size()) : -1;
}

std::string TRegistry::ReadString(const std::string& Name)
{
    DWORD type = 0;
    std::string data;
    if (!Query(Name, type, data))
        return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException("Invalid data type for '" + Name + "'");
    // The stored data normally includes the terminating null, which must not become part of the
    // string. Variables in a REG_EXPAND_SZ value are returned unexpanded.
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    // The extra byte is the terminating null that c_str() guarantees.
    Put(Name, REG_SZ, Value.c_str(), Value.size() + 1);
}

int TRegistry::ReadInteger(const std::string& Name)
{
    DWORD type = 0;
    std::string data;
    // Unlike ReadString, a missing value raises here too, as no integer could stand for "not
    // there".
    if (!Query(Name, type, data) || type != REG_DWORD || data.size() != 4)
        throw ERegistryException("Invalid data type for '" + Name + "'");
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    // The lowest byte comes first: 10 27 00 00 (hex) gives 0x2710, or 10000. The top byte is
    // widened to DWORD so that shifting it does not run into the sign bit of an int.
    return static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (DWORD(b[3]) << 24));
}

void TRegistry::WriteInteger(const std::string& Name, int Value)
{
    const auto v = static_cast<DWORD>(Value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Put(Name, REG_DWORD, b, 4);
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize)
{
    DWORD type = 0;
    std::string data;
    if (!Query(Name, type, data))
        return 0;
    if (type != REG_BINARY)
        throw ERegistryException("Invalid data type for '" + Name + "'");
    // A buffer that is too small raises instead of receiving part of the data; an exact fit is
    // accepted.
    if (BufSize < 0 || data.size() > static_cast<std::size_t>(BufSize))
        throw ERegistryException("Invalid data type for '" + Name + "'");
    std::copy(data.begin(), data.end(), static_cast<char*>(Buffer));
    return static_cast<int>(data.size());
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize)
{
    Put(Name, REG_BINARY, Buffer, static_cast<std::size_t>(std::max(BufSize, 0)));
}

TRegistryIniFile::TRegistryIniFile(const std::string& FileName, REGSAM Access) : TCustomIniFile(FileName), FReg(Access)
{
}

bool TRegistryIniFile::OpenSection(TRegistry& reg, const std::string& Section, bool create)
{
    // The root comes first, since setting it closes the key. The leading backslash makes the path
    // count from that root: file "Software\App" and section "Main" open "Software\App\Main".
    reg.SetRootKey(FReg.RootKey());
    return reg.OpenKey("\\" + FileName() + "\\" + Section, create);
}

std::string TRegistryIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default)
{
    TRegistry reg(KEY_READ);
    if (!OpenSection(reg, Section, false))
        return Default;
    // Checking the type first keeps ReadString and ReadInteger from raising; binary and missing
    // values give the default.
    switch (reg.GetDataType(Ident)) {
    case rdString:
    case rdExpandString: return reg.ReadString(Ident);
    case rdInteger: return IntToStr(reg.ReadInteger(Ident));
    default: return Default;
    }
}

void TRegistryIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    TRegistry reg(FReg.Access());
    if (!OpenSection(reg, Section, true))
        throw ERegistryException("Failed to set data for '" + Ident + "'");
    reg.WriteString(Ident, Value);
}

int TRegistryIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default)
{
    TRegistry reg(KEY_READ);
    if (!OpenSection(reg, Section, false))
        return Default;
    switch (reg.GetDataType(Ident)) {
    case rdInteger: return reg.ReadInteger(Ident);
    case rdString:
    // Text that is not a number also gives the default.
    case rdExpandString: return StrToIntDef(reg.ReadString(Ident), Default);
    default: return Default;
    }
}

void TRegistryIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    TRegistry reg(FReg.Access());
    if (!OpenSection(reg, Section, true))
        throw ERegistryException("Failed to set data for '" + Ident + "'");
    // An existing REG_SZ value stays text: 12 is stored as "12". ReadInteger understands both
    // forms.
    if (reg.GetDataType(Ident) == rdString)
        reg.WriteString(Ident, IntToStr(Value));
    else
        reg.WriteInteger(Ident, Value);
}

int TRegistryIniFile::ReadBinaryStream(const std::string& Section, const std::string& Name, TStream& Value)
{
    TRegistry reg(KEY_READ);
    if (!OpenSection(reg, Section, false) || reg.GetDataType(Name) != rdBinary)
        return 0;
    std::vector<char> data(static_cast<std::size_t>(reg.GetDataSize(Name)));
    const int n = reg.ReadBinaryData(Name, data.data(), static_cast<int>(data.size()));
    // The stream is put back to where the data starts, so the caller can read it at once.
    const std::int64_t pos = Value.Position();
    Value.WriteBuffer(data.data(), n);
    Value.SetPosition(pos);
    return n;
}

void TRegistryIniFile::WriteBinaryStream(const std::string& Section, const std::string& Name, TStream& Value)
{
    // Takes only what lies after the current position: size 100 at position 40 stores 60 bytes. A
    // position past the end stores an empty value.
    const std::int64_t n = std::max<std::int64_t>(Value.Size() - Value.Position(), 0);
    std::vector<char> data(static_cast<std::size_t>(n));
    Value.ReadBuffer(data.data(), n);
    TRegistry reg(FReg.Access());
    if (!OpenSection(reg, Section, true))
        throw ERegistryException("Failed to set data for '" + Name + "'");
    reg.WriteBinaryData(Name, data.data(), static_cast<int>(data.size()));
}

void TRegistryIniFile::ReadSection(const std::string& Section, TStrings& Strings)
{
    TRegistry reg(KEY_READ);
    Strings.Clear();
    if (OpenSection(reg, Section, false))
        reg.GetValueNames(Strings);
}

void TRegistryIniFile::ReadSections(TStrings& Strings)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(FReg.RootKey());
    Strings.Clear();
    if (reg.OpenKey("\\" + FileName(), false))
        reg.GetKeyNames(Strings);
}

void TRegistryIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings)
{
    // Names are gathered in a separate list because each value is then read by name. Values that
    // are neither text nor integer appear as "name=" with nothing after it.
    TStringList names;
    ReadSection(Section, names);
    Strings.Clear();
    for (int i = 0; i < names.Count(); ++i)
        Strings.Add(names[i] + "=" + ReadString(Section, names[i], ""));
}

void TRegistryIniFile::EraseSection(const std::string& Section)
{
    TRegistry reg(FReg.Access());
    reg.SetRootKey(FReg.RootKey());
    // The result is dropped, so erasing a section that does not exist passes silently.
    reg.DeleteKey("\\" + FileName() + "\\" + Section);
}

void TRegistryIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    TRegistry reg(FReg.Access());
    // Opened without creating, so deleting from a missing section does not leave an empty one
    // behind.
    if (OpenSection(reg, Section, false))
        reg.DeleteValue(Ident);
}

bool TRegistryIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    TRegistry reg(KEY_READ);
    return OpenSection(reg, Section, false) && reg.ValueExists(Ident);
}

} // namespace vcl
