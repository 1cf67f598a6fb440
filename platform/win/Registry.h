#pragma once
// The registry: keys with string, integer and binary values, kept in one small file per root
// under $XDG_CONFIG_HOME/registry/ (default ~/.config/registry/). Key and value names compare
// ASCII case-insensitively. Every change rewrites its root's file through a temporary file and
// a rename, so a crash never leaves a torn store; a malformed store reads as far as it is valid.
// HKEY_CLASSES_ROOT also shows, below what the file holds, one key per file extension of
// /etc/mime.types with its "Content Type" value.
#include <cstdint>
#include <string>

#include "platform/win/Types.h"

namespace win {

using HKEY = std::uintptr_t;
using LONG = std::int32_t;
using REGSAM = DWORD;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Sub-key paths are separated by '\'; empty parts (a leading '\') are ignored.
LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass, DWORD dwOptions,
                    REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
// lpData null: only the type and size. A buffer too small: ERROR_MORE_DATA and the size needed.
LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                     DWORD* lpcbData);
// The bytes are stored as given (a REG_SZ value with its terminating zero).
LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValue(HKEY hKey, const char* lpValueName);
// A key that has sub-keys is refused (ERROR_ACCESS_DENIED).
LONG RegDeleteKey(HKEY hKey, const char* lpSubKey);
// The key with everything below it; a null sub-key empties hKey itself.
LONG RegDeleteTree(HKEY hKey, const char* lpSubKey);
// Sub-keys in ASCII case-insensitive order; values in the order they were created. Name buffers
// count characters with the terminating zero on input, without it on output.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                  DWORD* lpcchClass, void* lpftLastWriteTime);
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData);
LONG RegQueryInfoKey(HKEY hKey, DWORD* lpcSubKeys, DWORD* lpcchMaxSubKeyLen, DWORD* lpcValues,
                     DWORD* lpcchMaxValueNameLen, DWORD* lpcbMaxValueLen);

// The folder of the store files.
std::string RegistryFolder();
// The extension table behind HKEY_CLASSES_ROOT (default /etc/mime.types); for tests.
void SetMimeTypesFile(const std::string& fileName);

} // namespace win
