/*
 * Finds published properties by name, reads and writes them through the functions stored in their
 * TPropInfo, and keeps the registry of classes by name. Lookups start at the object's ClassInfo()
 * and follow the Parent links. The accessors check the property's kind before they call its getter
 * or setter, since only the functions for that kind are filled in; setters also refuse read-only
 * properties. The registry is shared by the whole process and guarded by its mutex.
 */
#include "platform/vcl/TypInfo.h"

#include <map>
#include <mutex>

#include "platform/win/Strings.h"

namespace vcl {

// A class counts as inheriting from itself. Tables are compared by address, not by name, so a
// class must have a single TClassInfo object.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const
{
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == &other)
            return true;
    return false;
}

// Collects the chain from derived to base and then walks it backwards. A property redeclared by a
// descendant is listed once per declaration. The pointers lead into the class tables, so they hold
// only as long as those tables do.
std::vector<const TPropInfo*> GetPropList(const TObject& instance)
{
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = instance.ClassInfo(); c; c = c->Parent)
        chain.push_back(c);
    std::vector<const TPropInfo*> list;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TPropInfo& p : (*it)->Props)
            list.push_back(&p);
    return list;
}

const TPropInfo* GetPropInfo(const TObject& instance, std::string_view name)
{
    // The most derived declaration wins, so a class may redeclare an inherited property.
    for (const TClassInfo* c = instance.ClassInfo(); c; c = c->Parent)
        for (const TPropInfo& p : c->Props)
            if (win::SameText(p.Name, name))
                return &p;
    return nullptr;
}

bool IsPublishedProp(const TObject& instance, std::string_view name)
{
    return GetPropInfo(instance, name) != nullptr;
}

bool IsStoredProp(const TObject& instance, const TPropInfo& prop)
{
    return !prop.IsStored || prop.IsStored(instance);
}

namespace {

// tkInt64 is left out although it shares GetOrd and SetOrd; it has its own accessor pair.
bool IsOrdinal(TTypeKind k)
{
    return k == tkInteger || k == tkChar || k == tkEnumeration || k == tkSet;
}

[[noreturn]] void KindError(const TPropInfo& prop)
{
    throw EPropertyError("Invalid property type for '" + prop.Name + "'");
}

void RequireKind(const TPropInfo& prop, bool ok)
{
    if (!ok)
        KindError(prop);
}

// A read-only property has an empty std::function here. Testing it first gives an EPropertyError
// that names the property instead of std::bad_function_call.
template <class F> void RequireSetter(const TPropInfo& prop, const F& setter)
{
    if (!setter)
        throw EPropertyError("Property '" + prop.Name + "' is read-only");
}

// One bit per member name: three names give (1 << 3) - 1 = 7. From 64 names on the full mask is
// returned directly, because shifting a 64-bit value by 64 is undefined.
std::uint64_t SetMask(const TPropInfo& prop)
{
    const auto n = prop.Names ? prop.Names->size() : 0;
    return n >= 64 ? ~0ull : ((1ull << n) - 1);
}

} // namespace

std::int64_t GetOrdProp(const TObject& instance, const TPropInfo& prop)
{
    RequireKind(prop, IsOrdinal(prop.Kind));
    return prop.GetOrd(instance);
}

void SetOrdProp(TObject& instance, const TPropInfo& prop, std::int64_t value)
{
    RequireKind(prop, IsOrdinal(prop.Kind));
    RequireSetter(prop, prop.SetOrd);
    // For a set MaxValue is the highest bit number, not the highest value, so the bits are tested
    // against the mask: with three members 7 passes and 8 is refused.
    const bool inRange = prop.Kind == tkSet ? (static_cast<std::uint64_t>(value) & ~SetMask(prop)) == 0
                                            : value >= prop.MinValue && value <= prop.MaxValue;
    if (!inRange)
        throw EPropertyError("Value " + IntToStr(value) + " out of range for property '" + prop.Name + "'");
    prop.SetOrd(instance, value);
}

std::int64_t GetInt64Prop(const TObject& instance, const TPropInfo& prop)
{
    RequireKind(prop, prop.Kind == tkInt64);
    return prop.GetOrd(instance);
}

// No range test: the builder gives tkInt64 properties the full 64-bit range.
void SetInt64Prop(TObject& instance, const TPropInfo& prop, std::int64_t value)
{
    RequireKind(prop, prop.Kind == tkInt64);
    RequireSetter(prop, prop.SetOrd);
    prop.SetOrd(instance, value);
}

double GetFloatProp(const TObject& instance, const TPropInfo& prop)
{
    RequireKind(prop, prop.Kind == tkFloat);
    return prop.GetFloat(instance);
}

void SetFloatProp(TObject& instance, const TPropInfo& prop, double value)
{
    RequireKind(prop, prop.Kind == tkFloat);
    RequireSetter(prop, prop.SetFloat);
    prop.SetFloat(instance, value);
}

// The three string kinds share the GetStr and SetStr functions.
std::string GetStrProp(const TObject& instance, const TPropInfo& prop)
{
    RequireKind(prop, prop.Kind == tkString || prop.Kind == tkLString || prop.Kind == tkWString);
    return prop.GetStr(instance);
}

void SetStrProp(TObject& instance, const TPropInfo& prop, const std::string& value)
{
    RequireKind(prop, prop.Kind == tkString || prop.Kind == tkLString || prop.Kind == tkWString);
    RequireSetter(prop, prop.SetStr);
    prop.SetStr(instance, value);
}

// Names come out in bit order: bits 5 of the names a, b, c gives "a,c", and no bits give an empty
// text. Bits without a name are left out.
std::string GetSetProp(const TObject& instance, const TPropInfo& prop)
{
    RequireKind(prop, prop.Kind == tkSet);
    const auto bits = static_cast<std::uint64_t>(prop.GetOrd(instance));
    std::string out;
    for (std::size_t i = 0; i < prop.Names->size() && i < 64; ++i)
        if (bits & (1ull << i)) {
            if (!out.empty())
                out += ',';
            out += (*prop.Names)[i];
        }
    return out;
}

// Gathers the bits of all names before assigning, so an unknown name raises with the property
// unchanged. Naming a member twice has no further effect.
void SetSetProp(TObject& instance, const TPropInfo& prop, std::string_view names)
{
    RequireKind(prop, prop.Kind == tkSet);
    std::string_view s = names;
    if (!s.empty() && s.front() == '[')
        s.remove_prefix(1);
    if (!s.empty() && s.back() == ']')
        s.remove_suffix(1);
    std::uint64_t bits = 0;
    // An empty text or "[]" skips the loop and assigns the empty set. Without this test the empty
    // name would be looked up as a member.
    if (!win::Trim(s).empty())
        for (;;) {
            const auto comma = s.find(',');
            const std::string name = win::Trim(s.substr(0, comma));
            const std::int64_t v = GetEnumValue(prop, name);
            if (v < 0)
                throw EPropertyConvertError("Invalid property element: " + name);
            // GetEnumValue returns at most 63, which keeps this shift defined.
            bits |= 1ull << v;
            if (comma == std::string_view::npos)
                break;
            s.remove_prefix(comma + 1);
        }
    // Going through SetOrdProp adds the read-only check and the mask test.
    SetOrdProp(instance, prop, static_cast<std::int64_t>(bits));
}

// A value without a name comes back as its decimal text. GetEnumValue does not read such a number
// back; it matches names only.
std::string GetEnumName(const TPropInfo& prop, std::int64_t value)
{
    if (!prop.Names || value < 0 || value >= static_cast<std::int64_t>(prop.Names->size()))
        return IntToStr(value);
    return (*prop.Names)[static_cast<std::size_t>(value)];
}

// Serves sets as well, where the result is the bit number. The limit of 64 matches the width of
// the bit mask.
std::int64_t GetEnumValue(const TPropInfo& prop, std::string_view name)
{
    if (prop.Names)
        for (std::size_t i = 0; i < prop.Names->size() && i < 64; ++i)
            if (win::SameText((*prop.Names)[i], name))
                return static_cast<std::int64_t>(i);
    return -1;
}

TObject* GetObjectProp(const TObject& instance, const TPropInfo& prop)
{
    RequireKind(prop, prop.Kind == tkClass);
    return prop.GetObj(instance);
}

// With a setter made by the builder, a null value is accepted and clears the property; false means
// an object of an unsuitable class.
bool SetObjectProp(TObject& instance, const TPropInfo& prop, TObject* value)
{
    RequireKind(prop, prop.Kind == tkClass);
    RequireSetter(prop, prop.SetObj);
    return prop.SetObj(instance, value);
}

namespace {

// Holds plain pointers and owns none of the tables, so a registered TClassInfo must outlive its
// use through the registry.
struct ClassRegistry {
    std::mutex mutex;
    std::map<std::string, const TClassInfo*> byName; // keyed by the lower-cased name
    std::map<const TClassInfo*, std::string> pages;
};

ClassRegistry& Registry()
{
    // Built at the first call, so classes can be registered from static initializers in any order.
    static ClassRegistry r;
    return r;
}

} // namespace

// Registering another table under the same name, whatever its case, replaces the earlier one.
void RegisterClass(const TClassInfo& info)
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    r.byName[win::LowerCase(info.Name)] = &info;
}

// Lower-cases the name as RegisterClass does, so case does not matter; null when the name is not
// registered.
const TClassInfo* FindClass(std::string_view name)
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.byName.find(win::LowerCase(name));
    return it == r.byName.end() ? nullptr : it->second;
}

void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes)
{
    for (const TClassInfo* c : classes) {
        // RegisterClass locks the same mutex, which is not recursive, so the lock below may be
        // taken only after it has returned.
        RegisterClass(*c);
        auto& r = Registry();
        std::lock_guard lock(r.mutex);
        r.pages[c] = page;
    }
}

// Pages are keyed by the table's address. A class registered without a page gives an empty string.
std::string ComponentPalettePage(const TClassInfo& info)
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.pages.find(&info);
    return it == r.pages.end() ? std::string() : it->second;
}

} // namespace vcl
