#pragma once
// The published-property table: per class, the properties that settings stores and component
// streaming may read and write by name, with their kinds, getters and setters; and the class
// registry by name.
//
// A class publishes its properties by declaring VCL_CLASS_INFO() and defining the table once:
//
//   const vcl::TClassInfo& TEdit::StaticClassInfo()
//   {
//       static const vcl::TClassInfo info = vcl::TClassInfoBuilder<TEdit>("TEdit", &TWinControl::StaticClassInfo())
//           .String("Text", &TEdit::Text, &TEdit::SetText)
//           .Build();
//       return info;
//   }
//
// Getters are const member functions (or data members); setters take the value (or are nullptr
// for read-only properties). The property names are the stored names, so spell them as declared.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

// Property kinds, numbered as the settings store's messages name them.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray
};

using TEnumNames = std::vector<std::string>;

struct TPropInfo {
    std::string Name;
    TTypeKind Kind = tkUnknown;
    // Ordinal kinds: the accepted range. Sets: the member bits (0 .. Names->size()-1).
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0;
    // Enumerations: the value names from ordinal 0; sets: the member names by bit.
    std::shared_ptr<const TEnumNames> Names;
    // Class kind: the class the property accepts.
    const TClassInfo* PropClass = nullptr;

    std::function<std::int64_t(const TObject&)> GetOrd; // ordinal kinds, sets (as bits) and tkInt64
    std::function<void(TObject&, std::int64_t)> SetOrd;
    std::function<double(const TObject&)> GetFloat;
    std::function<void(TObject&, double)> SetFloat;
    std::function<std::string(const TObject&)> GetStr;
    std::function<void(TObject&, const std::string&)> SetStr;
    std::function<TObject*(const TObject&)> GetObj;
    // False when the object is not of a class the property accepts (nothing is assigned then).
    std::function<bool(TObject&, TObject*)> SetObj;
    std::function<bool(const TObject&)> MethodAssigned;
    // Whether component streaming writes the property; unset: always.
    std::function<bool(const TObject&)> IsStored;

    bool Writable() const { return SetOrd || SetFloat || SetStr || SetObj; }
};

class TClassInfo {
public:
    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::vector<TPropInfo> Props; // the class's own, in declaration order
    std::function<bool(const TObject&)> IsInstance;
    // Set for component classes that streaming may create by name.
    std::function<TComponent*(TComponent* Owner)> Create;

    bool InheritsFrom(const TClassInfo& other) const;
};

// Published properties of the object's class, inherited ones first.
std::vector<const TPropInfo*> GetPropList(const TObject& instance);
// The property of that name (ASCII case-insensitive), or none.
const TPropInfo* GetPropInfo(const TObject& instance, std::string_view name);
bool IsPublishedProp(const TObject& instance, std::string_view name);
bool IsStoredProp(const TObject& instance, const TPropInfo& prop);

// Each raises EPropertyError when the property's kind does not fit the call or it is read-only.
std::int64_t GetOrdProp(const TObject& instance, const TPropInfo& prop);
// Raises EPropertyError for a value outside the property's range.
void SetOrdProp(TObject& instance, const TPropInfo& prop, std::int64_t value);
std::int64_t GetInt64Prop(const TObject& instance, const TPropInfo& prop);
void SetInt64Prop(TObject& instance, const TPropInfo& prop, std::int64_t value);
double GetFloatProp(const TObject& instance, const TPropInfo& prop);
void SetFloatProp(TObject& instance, const TPropInfo& prop, double value);
std::string GetStrProp(const TObject& instance, const TPropInfo& prop);
void SetStrProp(TObject& instance, const TPropInfo& prop, const std::string& value);
// Sets as member names joined by commas, without brackets or blanks. SetSetProp accepts the
// same, blanks and brackets tolerated; an unknown name raises EPropertyConvertError.
std::string GetSetProp(const TObject& instance, const TPropInfo& prop);
void SetSetProp(TObject& instance, const TPropInfo& prop, std::string_view names);
std::string GetEnumName(const TPropInfo& prop, std::int64_t value);
// -1 when no value has that name (ASCII case-insensitive).
std::int64_t GetEnumValue(const TPropInfo& prop, std::string_view name);
TObject* GetObjectProp(const TObject& instance, const TPropInfo& prop);
// False when the object is not of a class the property accepts.
bool SetObjectProp(TObject& instance, const TPropInfo& prop, TObject* value);

// The class registry, for streaming that creates objects by class name.
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(std::string_view name);
// Design-time palette registration: records the page each class is offered on.
void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes);
std::string ComponentPalettePage(const TClassInfo& info);

template <class T> const T& PropTarget(const TObject& o)
{
    if constexpr (std::is_base_of_v<T, TObject>) {
        return o; // every object is one
    } else {
        if (const auto* t = dynamic_cast<const T*>(&o))
            return *t;
        throw EPropertyError("Property accessed on an object of the wrong class");
    }
}
template <class T> T& PropTarget(TObject& o)
{
    return const_cast<T&>(PropTarget<T>(static_cast<const TObject&>(o)));
}

// Builds a class's table; see the top of this file.
template <class T> class TClassInfoBuilder {
public:
    TClassInfoBuilder(std::string name, const TClassInfo* parent)
    {
        FInfo.Name = std::move(name);
        FInfo.Parent = parent;
        FInfo.IsInstance = [](const TObject& o) {
            if constexpr (std::is_base_of_v<T, TObject>)
                return (void)o, true;
            else
                return dynamic_cast<const T*>(&o) != nullptr;
        };
    }

    template <class G, class S>
    TClassInfoBuilder& Integer(std::string name, G get, S set, std::int64_t min = INT_MIN, std::int64_t max = INT_MAX)
    {
        return Ordinal(std::move(name), tkInteger, min, max, nullptr, get, set);
    }
    template <class G, class S> TClassInfoBuilder& Char(std::string name, G get, S set)
    {
        return Ordinal(std::move(name), tkChar, 0, 255, nullptr, get, set);
    }
    template <class G, class S> TClassInfoBuilder& Enumeration(std::string name, TEnumNames names, G get, S set)
    {
        const auto max = static_cast<std::int64_t>(names.size()) - 1;
        return Ordinal(std::move(name), tkEnumeration, 0, max, std::make_shared<const TEnumNames>(std::move(names)),
                       get, set);
    }
    template <class G, class S> TClassInfoBuilder& Boolean(std::string name, G get, S set)
    {
        return Enumeration(std::move(name), {"False", "True"}, get, set);
    }
    // get returns the member bits; bit i is member names[i].
    template <class G, class S> TClassInfoBuilder& Set(std::string name, TEnumNames names, G get, S set)
    {
        const auto max = static_cast<std::int64_t>(names.size()) - 1;
        return Ordinal(std::move(name), tkSet, 0, max, std::make_shared<const TEnumNames>(std::move(names)), get, set);
    }
    template <class G, class S> TClassInfoBuilder& Int64(std::string name, G get, S set)
    {
        return Ordinal(std::move(name), tkInt64, INT64_MIN, INT64_MAX, nullptr, get, set);
    }
    template <class G, class S> TClassInfoBuilder& Float(std::string name, G get, S set)
    {
        TPropInfo& p = Add(std::move(name), tkFloat);
        p.GetFloat = [get](const TObject& o) { return static_cast<double>(Get(get, o)); };
        if constexpr (!std::is_null_pointer_v<S>)
            p.SetFloat = [set](TObject& o, double v) { Put(set, o, v); };
        return *this;
    }
    template <class G, class S> TClassInfoBuilder& String(std::string name, G get, S set)
    {
        TPropInfo& p = Add(std::move(name), tkString);
        p.GetStr = [get](const TObject& o) { return std::string(Get(get, o)); };
        if constexpr (!std::is_null_pointer_v<S>)
            p.SetStr = [set](TObject& o, const std::string& v) { Put(set, o, v); };
        return *this;
    }
    // An object property accepting class U (or descendants); get returns U*.
    template <class U, class G, class S> TClassInfoBuilder& Object(std::string name, G get, S set)
    {
        TPropInfo& p = Add(std::move(name), tkClass);
        p.PropClass = &U::StaticClassInfo();
        p.GetObj = [get](const TObject& o) -> TObject* { return Get(get, o); };
        if constexpr (!std::is_null_pointer_v<S>)
            p.SetObj = [set](TObject& o, TObject* v) {
                U* u = dynamic_cast<U*>(v);
                if (v && !u)
                    return false;
                Put(set, o, u);
                return true;
            };
        return *this;
    }
    // An event; only whether a handler is assigned is visible.
    template <class G> TClassInfoBuilder& Method(std::string name, G get)
    {
        TPropInfo& p = Add(std::move(name), tkMethod);
        p.MethodAssigned = [get](const TObject& o) { return static_cast<bool>(Get(get, o)); };
        return *this;
    }
    // Whether the last property added is written by component streaming.
    template <class P> TClassInfoBuilder& Stored(P pred)
    {
        FInfo.Props.back().IsStored = [pred](const TObject& o) { return static_cast<bool>(pred(PropTarget<T>(o))); };
        return *this;
    }
    // Streaming may create the class by name (T has a constructor taking the owner).
    TClassInfoBuilder& Creatable()
    {
        FInfo.Create = [](TComponent* owner) -> TComponent* { return new T(owner); };
        return *this;
    }
    TClassInfo Build() { return std::move(FInfo); }

private:
    template <class G> static decltype(auto) Get(G get, const TObject& o)
    {
        if constexpr (std::is_member_pointer_v<G>)
            return std::invoke(get, PropTarget<T>(o));
        else
            return get(PropTarget<T>(o));
    }
    template <class S, class V> static void Put(S set, TObject& o, V&& v)
    {
        T& t = PropTarget<T>(o);
        if constexpr (std::is_member_object_pointer_v<S>)
            t.*set = std::forward<V>(v);
        else if constexpr (std::is_member_function_pointer_v<S>)
            (t.*set)(std::forward<V>(v));
        else
            set(t, std::forward<V>(v));
    }
    template <class G, class S>
    TClassInfoBuilder& Ordinal(std::string name, TTypeKind kind, std::int64_t min, std::int64_t max,
                               std::shared_ptr<const TEnumNames> names, G get, S set)
    {
        TPropInfo& p = Add(std::move(name), kind);
        p.MinValue = min;
        p.MaxValue = max;
        p.Names = std::move(names);
        using V = std::decay_t<decltype(Get(get, std::declval<const TObject&>()))>;
        p.GetOrd = [get](const TObject& o) { return static_cast<std::int64_t>(Get(get, o)); };
        if constexpr (!std::is_null_pointer_v<S>)
            p.SetOrd = [set](TObject& o, std::int64_t v) { Put(set, o, static_cast<V>(v)); };
        return *this;
    }
    TPropInfo& Add(std::string name, TTypeKind kind)
    {
        TPropInfo& p = FInfo.Props.emplace_back();
        p.Name = std::move(name);
        p.Kind = kind;
        return p;
    }
    TClassInfo FInfo;
};

} // namespace vcl
