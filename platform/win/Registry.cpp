/*
 * Keeps registry keys and values in one text file per root and offers them through the Reg calls.
 * A call locks storeMutex, turns the handle into a root and a path, parses that root's file into a
 * fresh tree of nodes and works on it; a change is written back as a whole file. No tree outlives
 * its call, so a handle stands for a path of names, and using one whose key has since been deleted
 * gives ERROR_KEY_DELETED. The mutex guards the handle table, the name of the extension table's
 * file and each load, change and save. The helpers in the unnamed namespace, apart from DeleteKey,
 * expect it to be held already and must not lock it again.
 */
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "platform/win/Profile.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"

namespace win {

namespace {

// Store file:
//   NVREG1
//   K <path>                      a key; path parts joined by '\'
//   V <type> <name> <hex data>    a value of the key above; an empty name is written as "@"
// Names escape bytes up to ' ', '%', '@' (leading), '\' in values, and bytes from 0x7F as %XX.
constexpr const char* kHeader = "NVREG1";
// 64 MiB, the size limit for a store file and for the extension table alike.
constexpr std::size_t kMaxStoreBytes = 64u << 20;
// In bytes, for one part of a path or one value name; the whole path has no limit of its own.
constexpr std::size_t kMaxNameLength = 255;
// 16 MiB of data, which takes twice as many hex digits in the store.
constexpr DWORD kMaxValueBytes = 16u << 20;

struct Value {
    // Empty for the key's default value, which callers reach with a null or empty name.
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> keys; // kept sorted, ASCII case-insensitively
    // Kept in the order they were added. A pointer from FindValue holds until the vector next
    // changes.
    std::vector<Value> values;

    Node* Find(std::string_view n) const
    {
        for (const auto& k : keys)
            if (SameText(k->name, n))
                return k.get();
        return nullptr;
    }
    // Inserts before the first greater name and does not look for an equal one, so callers try
    // Find first.
    Node* Add(const std::string& n)
    {
        auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return CompareText(k->name, n) > 0; });
        auto node = std::make_unique<Node>();
        node->name = n;
        return keys.insert(it, std::move(node))->get();
    }
    Value* FindValue(std::string_view n)
    {
        for (auto& v : values)
            if (SameText(v.name, n))
                return &v;
        return nullptr;
    }
};

using Path = std::vector<std::string>;

// Holds names and no Node pointer, because each call builds its own tree.
struct OpenKey {
    HKEY root;
    Path path;
    // The mask given at opening. Changing a key's content needs KEY_SET_VALUE in it, creating a
    // subkey KEY_CREATE_SUB_KEY.
    REGSAM access;
};

std::mutex storeMutex;
std::map<HKEY, OpenKey> handles;
// Counts up and is not set back by a close, so the next key opened does not get the number of one
// just closed.
HKEY nextHandle = 0x1000;
std::string mimeTypesFile = "/etc/mime.types";

bool IsRoot(HKEY k)
{
    return k == HKEY_CLASSES_ROOT || k == HKEY_CURRENT_USER || k == HKEY_LOCAL_MACHINE;
}

// Any other handle would get the last name, so k must satisfy IsRoot; the roots stored in OpenKey
// do.
const char* RootName(HKEY k)
{
    return k == HKEY_CLASSES_ROOT   ? "HKEY_CLASSES_ROOT"
           : k == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER"
                                    : "HKEY_LOCAL_MACHINE";
}

std::string StoreFile(HKEY root)
{
    // Nothing is put between folder and name, so the folder text has to bring its own '/' at the
    // end.
    return RegistryFolder() + RootName(root) + ".reg";
}

bool ValidName(std::string_view n)
{
    // An empty name passes; code that can't take one tests for it separately.
    return n.size() <= kMaxNameLength && n.find('\0') == std::string_view::npos;
}

// Splits at '\'; false when a part is too long or holds a zero byte.
bool SplitPath(const char* subKey, Path& out)
{
    // A null subkey means the key itself and adds nothing to the path.
    if (!subKey)
        return true;
    std::string_view s(subKey);
    while (!s.empty()) {
        const auto bs = s.find('\\');
        const std::string_view part = s.substr(0, bs);
        // Empty parts are dropped, so "\A\\B\" gives A and B.
        if (!part.empty()) {
            if (part.size() > kMaxNameLength)
                return false;
            // Appends to what out already holds; ResolveSubKey relies on this to extend the parent
            // key's path.
            out.emplace_back(part);
        }
        if (bs == std::string_view::npos)
            break;
        s.remove_prefix(bs + 1);
    }
    return true;
}

std::string Escape(std::string_view s, bool keyPart)
{
    static const char digits[] = "0123456789ABCDEF";
    if (s.empty())
        return "@";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A space must be escaped because it separates the fields of a V line: "Content Type"
        // becomes "Content%20Type". A leading '@' becomes "%40", since a bare "@" stands for the
        // empty name. SplitPath leaves no '\' in a key part, so there it needs no escape.
        const bool escape = c <= ' ' || c >= 0x7F || c == '%' || (c == '@' && i == 0) || (!keyPart && c == '\\');
        if (escape) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Unescape(std::string_view s, std::string& out)
{
    out.clear();
    if (s == "@")
        return true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two digits must follow the '%': "a%2" is refused, "a%20" is read as "a" and a space.
        if (i + 2 >= s.size())
            return false;
        const int hi = HexDigitValue(s[i + 1]), lo = HexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked after decoding, so "%00" is refused and the length counts decoded bytes.
    return ValidName(out);
}

bool UnhexData(std::string_view s, std::vector<BYTE>& out)
{
    // Two digits make a byte, so an odd count is refused. An empty string is valid and means no
    // data.
    if (s.size() % 2 != 0 || s.size() / 2 > kMaxValueBytes)
        return false;
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = HexDigitValue(s[i]), lo = HexDigitValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// An empty path gives root itself. Without create the first missing part ends the walk with
// nullptr; with it, each missing part is added on the way down.
Node* Walk(Node& root, const Path& path, bool create)
{
    Node* n = &root;
    for (const auto& part : path) {
        Node* next = n->Find(part);
        if (!next) {
            if (!create)
                return nullptr;
            next = n->Add(part);
        }
        n = next;
    }
    return n;
}

void ParseStore(std::string_view text, Node& root)
{
    Node* current = nullptr;
    bool first = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (first) {
            if (line != kHeader)
                return; // not a store of ours: read as empty
            first = false;
            continue;
        }
        if (line.size() > 2 && line.substr(0, 2) == "K ") {
            Path path;
            std::string part;
            // Reset before the path is parsed, so the values below a bad K line are skipped and
            // don't land in the key before it.
            current = nullptr;
            std::string_view rest = line.substr(2);
            bool ok = true;
            while (ok && !rest.empty()) {
                const auto bs = rest.find('\\');
                ok = Unescape(rest.substr(0, bs), part) && !part.empty();
                path.push_back(part);
                rest = bs == std::string_view::npos ? std::string_view() : rest.substr(bs + 1);
            }
            // A path met before leads to the same node, so repeated K lines for one key are
            // merged.
            if (ok && !path.empty())
                current = Walk(root, path, true);
        } else if (line.size() > 2 && line.substr(0, 2) == "V " && current) {
            const std::string_view rest = line.substr(2);
            const auto s1 = rest.find(' ');
            // Escaped names hold no space, so the first two spaces bound type and name, and the
            // rest is data. In "1 @ 4100", s1 is 1 and s2 is 3.
            const auto s2 = s1 == std::string_view::npos ? s1 : rest.find(' ', s1 + 1);
            if (s2 == std::string_view::npos)
                continue;
            Value v;
            DWORD type = 0;
            // The type has one to ten decimal digits; an empty or longer field drops the line.
            bool typeOk = s1 > 0 && s1 <= 10;
            for (std::size_t i = 0; typeOk && i < s1; ++i) {
                typeOk = rest[i] >= '0' && rest[i] <= '9';
                type = type * 10 + DWORD(rest[i] - '0');
            }
            // A bad line is dropped alone and parsing goes on. Of two values with the same name in
            // a key, the first is kept.
            if (!typeOk || !Unescape(rest.substr(s1 + 1, s2 - s1 - 1), v.name) ||
                !UnhexData(rest.substr(s2 + 1), v.data) || current->FindValue(v.name))
                continue;
            v.type = type;
            current->values.push_back(std::move(v));
        }
    }
}

void AppendNode(const Node& n, const std::string& path, std::string& out)
{
    for (const auto& k : n.keys) {
        const std::string p = path.empty() ? Escape(k->name, true) : path + "\\" + Escape(k->name, true);
        out += "K " + p + "\n";
        // Values are written before the subkeys, because ParseStore gives a V line to the latest K
        // line. Key A with subkey B gives "K A", the values of A, then "K A\B".
        for (const auto& v : k->values) {
            static const char digits[] = "0123456789ABCDEF";
            out += "V " + std::to_string(v.type) + " " + Escape(v.name, false) + " ";
            for (BYTE b : v.data) {
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            out += "\n";
        }
        AppendNode(*k, p, out);
    }
}

// The file extensions of the system's table as keys with their content type.
void AddMimeTypes(Node& root)
{
    std::string text;
    struct stat st {};
    // The size is tested before the file is read into memory. Without a usable table the tree
    // stays as it is.
    if (::stat(mimeTypesFile.c_str(), &st) != 0 || st.st_size > static_cast<off_t>(kMaxStoreBytes) ||
        !ReadWholeFile(mimeTypesFile, text))
        return;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            const std::size_t b = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > b)
                words.emplace_back(line.substr(b, i - b));
        }
        // The first word is the content type and the others its extensions: "text/html html htm"
        // adds ".html" and ".htm". A type alone on its line adds nothing.
        for (std::size_t w = 1; w < words.size(); ++w) {
            const std::string ext = "." + words[w];
            // A key from the store hides the table's entry, and the first line to name an
            // extension wins.
            if (ext.size() > kMaxNameLength || ext.find('\\') != std::string::npos || root.Find(ext))
                continue;
            Node* key = root.Add(ext);
            Value v;
            v.name = "Content Type";
            v.type = REG_SZ;
            v.data.assign(words[0].begin(), words[0].end());
            // REG_SZ data counts its closing zero, so "text/html" is stored as 10 bytes.
            v.data.push_back(0);
            key->values.push_back(std::move(v));
        }
    }
}

// The root's tree as its file holds it (plus the extension table when only read).
std::unique_ptr<Node> Load(HKEY root, bool forWrite)
{
    auto tree = std::make_unique<Node>();
    std::string text;
    const std::string file = StoreFile(root);
    struct stat st {};
    // With no file yet, the tree stays an empty root, and the first successful save creates the
    // file.
    if (::stat(file.c_str(), &st) == 0 && st.st_size <= static_cast<off_t>(kMaxStoreBytes) && ReadWholeFile(file, text))
        ParseStore(text, *tree);
    // Left out for writing, since Save would otherwise copy the system's table into the store.
    if (root == HKEY_CLASSES_ROOT && !forWrite)
        AddMimeTypes(*tree);
    return tree;
}

LONG Save(HKEY root, const Node& tree)
{
    std::string out = std::string(kHeader) + "\n";
    AppendNode(tree, "", out);
    // The Reg functions report by return code, so the exception must end here.
    try {
        WriteWholeFileAtomic(StoreFile(root), out);
    } catch (const EProfileError&) {
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

// The open key behind a handle: its root and full path.
bool Resolve(HKEY hKey, OpenKey& out)
{
    // The root handles work without being opened and carry full access; they have no entry in
    // handles.
    if (IsRoot(hKey)) {
        out = OpenKey{hKey, {}, KEY_ALL_ACCESS};
        return true;
    }
    const auto it = handles.find(hKey);
    if (it == handles.end())
        return false;
    // A copy, so the caller may extend the path or change the access without touching the open
    // handle.
    out = it->second;
    return true;
}

HKEY NewHandle(OpenKey key)
{
    const HKEY h = nextHandle++;
    handles.emplace(h, std::move(key));
    return h;
}

template <class F> LONG WithKey(HKEY hKey, bool forWrite, F body)
{
    OpenKey k;
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    // Tested before the file is loaded, so a refused write costs no parsing.
    if (forWrite && !(k.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    auto tree = Load(k.root, forWrite);
    Node* node = Walk(*tree, k.path, false);
    if (!node)
        return ERROR_KEY_DELETED;
    const LONG r = body(*node);
    // When body fails, the changed tree is simply dropped and the file keeps its old content.
    if (forWrite && r == ERROR_SUCCESS)
        return Save(k.root, *tree);
    return r;
}

LONG CopyOut(const void* src, std::size_t size, BYTE* data, DWORD* cbData)
{
    // Asking for neither data nor size is fine; a buffer without its size is an error.
    if (!cbData)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The caller's capacity is taken before the real size overwrites it. With room for 4 and data
    // of 10 bytes, the caller gets 10 and ERROR_MORE_DATA, and nothing is copied.
    const DWORD have = *cbData;
    *cbData = static_cast<DWORD>(size);
    if (!data)
        return ERROR_SUCCESS;
    if (have < size)
        return ERROR_MORE_DATA;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size)
        std::memcpy(data, src, size);
    return ERROR_SUCCESS;
}

// The checks that open RegOpenKeyEx and RegCreateKeyEx: somewhere to put the handle, an open
// parent key and a valid path below it, which k then names.
LONG ResolveSubKey(HKEY hKey, const char* lpSubKey, const HKEY* phkResult, OpenKey& k)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    // Fills k from the parent handle, so k.access is still the parent's when this returns;
    // RegCreateKeyEx tests it.
    if (!Resolve(hKey, k))
        return ERROR_INVALID_HANDLE;
    return SplitPath(lpSubKey, k.path) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

LONG CopyName(const std::string& name, char* buf, DWORD* cch)
{
    if (!buf || !cch)
        return ERROR_INVALID_PARAMETER;
    // The closing zero needs room too. For "abc", a capacity of 3 fails and reports 4, while 4
    // succeeds and reports 3, the length without the zero.
    if (*cch <= name.size()) {
        *cch = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

} // namespace

std::string RegistryFolder()
{
    return ConfigFolder("registry");
}

void SetMimeTypesFile(const std::string& fileName)
{
    // The table is read anew at each load for reading, so the new name counts from the next such
    // call on.
    std::lock_guard lock(storeMutex);
    mimeTypesFile = fileName;
}

LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult)
{
    std::lock_guard lock(storeMutex);
    OpenKey k;
    if (const LONG r = ResolveSubKey(hKey, lpSubKey, phkResult, k); r != ERROR_SUCCESS)
        return r;
    // This tree just proves that the key exists and is then dropped. In HKEY_CLASSES_ROOT an
    // extension known from the table alone can be opened too.
    auto tree = Load(k.root, false);
    if (!Walk(*tree, k.path, false))
        return ERROR_FILE_NOT_FOUND;
    // The new handle gets the requested mask in place of the parent's.
    k.access = samDesired;
    *phkResult = NewHandle(std::move(k));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, const char*, DWORD, REGSAM samDesired, const void*,
                    HKEY* phkResult, DWORD* lpdwDisposition)
{
    std::lock_guard lock(storeMutex);
    OpenKey k;
    if (const LONG r = ResolveSubKey(hKey, lpSubKey, phkResult, k); r != ERROR_SUCCESS)
        return r;
    // Two loads with different content: this one, without the extension table, is what gets saved,
    // while the next answers whether the key was visible before. For ".html" known from the table
    // alone, the key is written to the file and still reported as REG_OPENED_EXISTING_KEY.
    auto tree = Load(k.root, true);
    // A key that only the extension table shows is created in the file.
    const bool existed = Walk(*Load(k.root, false), k.path, false) != nullptr;
    if (!Walk(*tree, k.path, false)) {
        // k.access is the parent handle's here; it is replaced after the key has been made.
        if (!IsRoot(hKey) && !(k.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        Walk(*tree, k.path, true);
        // Saved before a handle is made, so a failed write leaves no handle behind and *phkResult
        // untouched.
        if (const LONG r = Save(k.root, *tree); r != ERROR_SUCCESS)
            return r;
    }
    if (lpdwDisposition)
        *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    k.access = samDesired;
    *phkResult = NewHandle(std::move(k));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    std::lock_guard lock(storeMutex);
    // Closing a root succeeds and changes nothing, so the root stays usable.
    if (IsRoot(hKey))
        return ERROR_SUCCESS;
    // erase returns how many entries it removed, so closing a handle twice gives
    // ERROR_INVALID_HANDLE.
    return handles.erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, false, [&](Node& n) -> LONG {
        const Value* v = n.FindValue(lpValueName ? lpValueName : "");
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        // Set before the data are copied, so the caller learns the type even when the buffer is
        // too small.
        if (lpType)
            *lpType = v->type;
        return CopyOut(v->data.data(), v->data.size(), lpData, lpcbData);
    });
}

LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    const std::string name = lpValueName ? lpValueName : "";
    // Depends on the arguments alone, so it runs before the lock. Null data is accepted when the
    // size is 0.
    if (!ValidName(name) || cbData > kMaxValueBytes || (cbData && !lpData))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, true, [&](Node& n) -> LONG {
        Value* v = n.FindValue(name);
        // A new value goes to the end of the enumeration order; an existing one keeps its place
        // and the spelling of its name.
        if (!v) {
            n.values.emplace_back();
            v = &n.values.back();
            v->name = name;
        }
        v->type = dwType;
        v->data.assign(lpData, lpData + cbData);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY hKey, const char* lpValueName)
{
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, true, [&](Node& n) -> LONG {
        const std::string name = lpValueName ? lpValueName : "";
        const auto it =
            std::find_if(n.values.begin(), n.values.end(), [&](const Value& v) { return SameText(v.name, name); });
        // Any result but ERROR_SUCCESS also keeps WithKey from rewriting the file.
        if (it == n.values.end())
            return ERROR_FILE_NOT_FOUND;
        n.values.erase(it);
        return ERROR_SUCCESS;
    });
}

namespace {
LONG DeleteKey(HKEY hKey, const char* lpSubKey, bool tree)
{
    Path sub;
    if (!SplitPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, true, [&](Node& n) -> LONG {
        // With no subkey named, a tree delete empties the key but leaves it in place; a plain
        // delete is refused.
        if (sub.empty()) {
            if (!tree)
                return ERROR_INVALID_PARAMETER;
            n.keys.clear();
            n.values.clear();
            return ERROR_SUCCESS;
        }
        // Stops one part short, because the child is erased from its parent's list. For a single
        // part the walk returns n itself.
        Node* parent = Walk(n, Path(sub.begin(), sub.end() - 1), false);
        Node* target = parent ? parent->Find(sub.back()) : nullptr;
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        // Subkeys block a plain delete; values do not.
        if (!tree && !target->keys.empty())
            return ERROR_ACCESS_DENIED;
        // The parent owns its children through unique_ptr, so erasing the entry frees the whole
        // branch below it.
        parent->keys.erase(
            std::find_if(parent->keys.begin(), parent->keys.end(), [&](const auto& k) { return k.get() == target; }));
        return ERROR_SUCCESS;
    });
}
} // namespace

LONG RegDeleteKey(HKEY hKey, const char* lpSubKey)
{
    return DeleteKey(hKey, lpSubKey, false);
}
LONG RegDeleteTree(HKEY hKey, const char* lpSubKey)
{
    return DeleteKey(hKey, lpSubKey, true);
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char*, DWORD*, void*)
{
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, false, [&](Node& n) -> LONG {
        // The index counts in sorted order over the keys as they are at this call, so deleting a
        // key moves the later ones down by one.
        if (dwIndex >= n.keys.size())
            return ERROR_NO_MORE_ITEMS;
        return CopyName(n.keys[dwIndex]->name, lpName, lpcchName);
    });
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData)
{
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, false, [&](Node& n) -> LONG {
        if (dwIndex >= n.values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = n.values[dwIndex];
        // The name comes first: when its buffer is too small, type and data are left untouched.
        // When the data buffer is too small, name and type have already been filled in.
        if (const LONG r = CopyName(v.name, lpValueName, lpcchValueName); r != ERROR_SUCCESS)
            return r;
        if (lpType)
            *lpType = v.type;
        return CopyOut(v.data.data(), v.data.size(), lpData, lpcbData);
    });
}

LONG RegQueryInfoKey(HKEY hKey, DWORD* lpcSubKeys, DWORD* lpcchMaxSubKeyLen, DWORD* lpcValues,
                     DWORD* lpcchMaxValueNameLen, DWORD* lpcbMaxValueLen)
{
    std::lock_guard lock(storeMutex);
    return WithKey(hKey, false, [&](Node& n) -> LONG {
        // Lengths are in bytes and names count without a closing zero, so a buffer for
        // RegEnumKeyEx needs maxKey + 1. With nothing to measure they stay 0.
        DWORD maxKey = 0, maxName = 0, maxData = 0;
        for (const auto& k : n.keys)
            maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(k->name.size()));
        for (const auto& v : n.values) {
            maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
            maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
        }
        // Each result is optional; a null pointer skips it.
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(n.keys.size());
        if (lpcchMaxSubKeyLen)
            *lpcchMaxSubKeyLen = maxKey;
        if (lpcValues)
            *lpcValues = static_cast<DWORD>(n.values.size());
        if (lpcchMaxValueNameLen)
            *lpcchMaxValueNameLen = maxName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxData;
        return ERROR_SUCCESS;
    });
}

} // namespace win
