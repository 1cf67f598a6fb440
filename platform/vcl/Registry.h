#pragma once
// The registry object over the registry functions, and the INI-file adapter whose sections are
// the sub-keys of one key.
#include <string>

#include "platform/vcl/IniFiles.h"
#include "platform/win/Registry.h"

namespace vcl {

class TStrings;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
public:
    explicit TRegistry(win::REGSAM Access = win::KEY_ALL_ACCESS);
    ~TRegistry() override;
    std::string ClassName() const override { return "TRegistry"; }

    win::HKEY RootKey() const { return FRootKey; }
    // Closes the current key.
    void SetRootKey(win::HKEY Value);
    win::HKEY CurrentKey() const { return FCurrentKey; }
    const std::string& CurrentPath() const { return FCurrentPath; }
    win::REGSAM Access() const { return FAccess; }
    void SetAccess(win::REGSAM Value) { FAccess = Value; }

    // A key beginning with '\' counts from the root, any other from the current key. On
    // success the key becomes the current key.
    bool OpenKey(const std::string& Key, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    // The key with all its values and sub-keys.
    bool DeleteKey(const std::string& Key);
    bool KeyExists(const std::string& Key);
    void GetKeyNames(TStrings& Strings);
    void GetValueNames(TStrings& Strings);

    // Values of the current key. Reads of the wrong type raise ERegistryException
    // ("Invalid data type for 'x'"); failed writes raise "Failed to set data for 'x'".
    bool ValueExists(const std::string& Name);
    bool DeleteValue(const std::string& Name);
    TRegDataType GetDataType(const std::string& Name);
    // -1 when the value does not exist.
    int GetDataSize(const std::string& Name);
    // Empty when the value does not exist.
    std::string ReadString(const std::string& Name);
    void WriteString(const std::string& Name, const std::string& Value);
    int ReadInteger(const std::string& Name);
    void WriteInteger(const std::string& Name, int Value);
    // The number of bytes copied.
    int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);
    void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);

private:
    std::string Resolve(const std::string& Key) const;
    bool Query(const std::string& Name, win::DWORD& type, std::string& data);
    void Put(const std::string& Name, win::DWORD type, const void* data, std::size_t size);
    win::HKEY FRootKey = win::HKEY_CURRENT_USER;
    win::HKEY FCurrentKey = 0;
    std::string FCurrentPath;
    win::REGSAM FAccess;
};

// Sections are the sub-keys of the key FileName (counted from RegIniFile's root); values are
// read and written as they are set, so UpdateFile has nothing to do.
class TRegistryIniFile : public TCustomIniFile {
public:
    explicit TRegistryIniFile(const std::string& FileName, win::REGSAM Access = win::KEY_ALL_ACCESS);
    std::string ClassName() const override { return "TRegistryIniFile"; }
    TRegistry& RegIniFile() { return FReg; }

    // Integer values read as their decimal text.
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) override;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) override;
    // A REG_DWORD, or decimal text when a string value of that name exists.
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value) override;
    int ReadBinaryStream(const std::string& Section, const std::string& Name, TStream& Value) override;
    void WriteBinaryStream(const std::string& Section, const std::string& Name, TStream& Value) override;
    void ReadSection(const std::string& Section, TStrings& Strings) override;
    void ReadSections(TStrings& Strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) override;
    void EraseSection(const std::string& Section) override;
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    void UpdateFile() override {}
    bool ValueExists(const std::string& Section, const std::string& Ident) override;

private:
    // A registry object on the section's key; false when the key is missing (and not created).
    bool OpenSection(TRegistry& reg, const std::string& Section, bool create);
    TRegistry FReg;
};

} // namespace vcl
