#include "velmora/components/HalvoPropStore.h"

#include <functional>

#include "platform/vcl/IniFiles.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/win/Strings.h"
#include "velmora/components/QuotedStrIniFile.h"

namespace velmora {

using vcl::Exception;
using vcl::TComponent;
using vcl::TPropInfo;

const char TypeKindNames[18][50] = {"tkUnknown", "tkInteger", "tkChar",   "tkEnumeration", "tkFloat",   "tkString",
                                    "tkSet",     "tkClass",   "tkMethod", "tkWChar",       "tkLString", "tkWString",
                                    "tkVariant", "tkArray",   "tkRecord", "tkInterface",   "tkInt64",   "tkDynArray"};

namespace {

[[noreturn]] void UnsupportedKind(vcl::TTypeKind kind)
{
    const auto k = static_cast<unsigned>(kind);
    throw Exception(std::string("HalvoPropStore: Unsupported Property type - '") + (k < 18 ? TypeKindNames[k] : "?") +
                    "'");
}

[[noreturn]] void NotPersistent(const std::string& key)
{
    throw Exception("HalvoPropStore: Unsupported object property '" + key + "' - not a TPersistent descendant!");
}

// Only the form's own position and size give way to a loaded window state.
bool IsFormGeometry(const std::string& key)
{
    // The key is compared as a whole: "Left" of the form matches, "Panel1.Left" does not.
    for (const char* k : {"left", "top", "height", "width", "clientheight", "clientwidth"})
        if (win::LowerCase(key) == k)
            return true;
    return false;
}

} // namespace

// ---- the wrapper for persistent objects ----

const vcl::TClassInfo& TSaver::StaticClassInfo()
{
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<TSaver>("TSaver", &TComponent::StaticClassInfo())
            .Object<vcl::TPersistent>("SaveObject", &TSaver::SaveObject, &TSaver::SetSaveObject)
            .Build();
    return info;
}

// Component streaming takes components, so a plain persistent object travels as a property of a
// temporary TSaver. A null object writes nothing.
void SaveObjectToStream(vcl::TStream& Stream, vcl::TPersistent* Object)
{
    if (!Object)
        return;
    TSaver saver(nullptr);
    saver.SetSaveObject(Object);
    Stream.WriteComponent(&saver);
}

// Reads into the object passed in, which must already exist. The bytes have to come from
// SaveObjectToStream, as the stream holds the TSaver around the object.
void LoadObjectFromStream(vcl::TStream& Stream, vcl::TPersistent* Object)
{
    if (!Object)
        return;
    TSaver saver(nullptr);
    saver.SetSaveObject(Object);
    Stream.ReadComponent(&saver);
}

// ---- the store ----

// The form's handlers as they were, reached through this even after the store has gone.
struct THalvoPropStore::Hooks {
    THalvoPropStore* Store;
    vcl::TNotifyEvent OldOnCreate;
    vcl::TCloseEvent OldOnClose;
};

const vcl::TClassInfo& THalvoPropStore::StaticClassInfo()
{
    using S = THalvoPropStore;
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<S>("THalvoPropStore", &TComponent::StaticClassInfo())
            .Boolean("AutoLoad", &S::AutoLoad, &S::AutoLoad)
            .Boolean("AutoSave", &S::AutoSave, &S::AutoSave)
            .Boolean("ClearKeyOnSave", &S::ClearKeyOnSave, &S::ClearKeyOnSave)
            .Enumeration("RegRoot", {"rrHKeyCurrentUser", "rrHKeyLocalMachine"}, &S::RegRoot, &S::RegRoot)
            .Enumeration("StoreTarget", {"stRegistry", "stIniFile"}, &S::StoreTarget, &S::StoreTarget)
            .String("IniFileName", &S::IniFileName, &S::IniFileName)
            .String("RegKey", &S::RegKey, &S::RegKey)
            .String("RegSubKey", &S::RegSubKey, &S::RegSubKey)
            .Object<vcl::TStrings>("SavedProps", &S::SavedProps, &S::SetSavedProps)
            .Creatable()
            .Build();
    return info;
}

THalvoPropStore::THalvoPropStore(TComponent* Owner)
    : TComponent(Owner), FForm(dynamic_cast<vcl::TForm*>(Owner)), FSavedProps(std::make_unique<vcl::TStringList>())
{
    if (!FForm)
        throw Exception("HalvoPropStore must be placed on a form!");
    // In the designer the form keeps its own handlers, and FHooks stays null.
    if (ComponentState() & vcl::csDesigning)
        return;
    FHooks = std::make_shared<Hooks>(Hooks{this, FForm->OnCreate, FForm->OnClose});
    // The lambdas hold this shared pointer and not the store, so the earlier handlers stay
    // reachable for as long as the form keeps a lambda.
    const std::shared_ptr<Hooks> hooks = FHooks;
    FForm->OnCreate = [hooks](vcl::TObject* Sender) {
        if (hooks->Store)
            hooks->Store->DoFormCreate(Sender);
        else if (hooks->OldOnCreate)
            hooks->OldOnCreate(Sender);
    };
    FForm->OnClose = [hooks](vcl::TObject* Sender, vcl::TCloseAction& Action) {
        if (hooks->Store)
            hooks->Store->DoFormClose(Sender, Action);
        else if (hooks->OldOnClose)
            hooks->OldOnClose(Sender, Action);
    };
}

THalvoPropStore::~THalvoPropStore()
{
    if (FHooks)
        FHooks->Store = nullptr;
}

// Loads first, so the form's own handler already finds the stored values and may override them.
void THalvoPropStore::DoFormCreate(vcl::TObject* Sender)
{
    if (AutoLoad)
        LoadProps();
    if (FHooks->OldOnCreate)
        FHooks->OldOnCreate(Sender);
}

// The form's handler runs first because it may change Action; caNone means the close is refused,
// and nothing is saved then.
void THalvoPropStore::DoFormClose(vcl::TObject* Sender, vcl::TCloseAction& Action)
{
    if (FHooks->OldOnClose)
        FHooks->OldOnClose(Sender, Action);
    if (Action != vcl::caNone && AutoSave)
        SaveProps();
}

void THalvoPropStore::SetSavedProps(vcl::TStrings* List)
{
    if (List)
        FSavedProps->Assign(List);
    else
        FSavedProps->Clear();
}

// RegKey "Software\App" and RegSubKey "Main" give "Software\App\Main"; a backslash already ending
// RegKey is not doubled.
std::string THalvoPropStore::SubKeyPath() const
{
    return (!RegKey.empty() && RegKey.back() == '\\' ? RegKey : RegKey + "\\") + RegSubKey;
}

// Looks only at what Parent owns directly, ignoring case. A match rewrites Name to the component's
// own spelling, so keys do not depend on how a line was typed; without a match Name stays as it
// was.
TComponent* THalvoPropStore::GetComponentFromName(TComponent* Parent, std::string& Name)
{
    for (std::size_t i = 0; i < Parent->ComponentCount(); ++i) {
        TComponent* c = Parent->Components(i);
        if (win::SameText(c->Name(), Name)) {
            Name = c->Name();
            return c;
        }
    }
    return nullptr;
}

// Like GetComponentFromName, puts the declared spelling into Name.
bool THalvoPropStore::PropExists(vcl::TObject* Instance, std::string& Name)
{
    const TPropInfo* p = vcl::GetPropInfo(*Instance, Name);
    if (!p)
        return false;
    Name = p->Name;
    return true;
}

// Climbs the owners and puts each name in front: Edit1 owned by Frame1, itself owned by Root,
// gives "Frame1.Edit1". An empty result stands for null, for Root itself and for a component
// outside Root alike.
std::string THalvoPropStore::GetComponentRelName(TComponent* Root, TComponent* Component)
{
    if (!Component || Component == Root)
        return "";
    std::string rel = Component->Name();
    for (TComponent* o = Component->Owner(); o; o = o->Owner()) {
        if (o == Root)
            return rel;
        rel = o->Name() + "." + rel;
    }
    return "";
}

// Undoes GetComponentRelName by descending one name at a time. An empty part, as in "A..B" or an
// empty RelName, finds nothing.
TComponent* THalvoPropStore::GetComponentFromRelName(TComponent* Root, const std::string& RelName)
{
    TComponent* c = Root;
    std::size_t start = 0;
    for (;;) {
        const auto dot = RelName.find('.', start);
        std::string part = RelName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || !(c = GetComponentFromName(c, part)))
            return nullptr;
        if (dot == std::string::npos)
            return c;
        start = dot + 1;
    }
}

// Splits at the dots: the last part names the property, and those before it name components, the
// first sought in the form and each later one in its predecessor. A line "panel1.caption" gives
// Key "Panel1.Caption" and PropName "Caption" in declared spelling. "Font.Size" is looked up as a
// component Font, not as a subproperty. A blank line returns false, and an unknown name raises
// Exception.
bool THalvoPropStore::ProcessSavedProp(const std::string& Line, std::string& Key, TComponent*& Component,
                                       std::string& PropName)
{
    Key.clear();
    Component = FForm;
    PropName = win::Trim(Line);
    if (PropName.empty())
        return false;
    for (auto dot = PropName.find('.'); dot != std::string::npos; dot = PropName.find('.')) {
        std::string part = PropName.substr(0, dot);
        PropName.erase(0, dot + 1);
        if (part.empty())
            throw Exception("HalvoPropStore: '" + Line + "' is not a valid property!");
        const std::string asListed = part;
        TComponent* found = GetComponentFromName(Component, part);
        if (!found)
            throw Exception("HalvoPropStore: Component '" + asListed + "' of property '" + Line + "' cannot be found!");
        Component = found;
        Key += part + ".";
    }
    const std::string asListed = PropName;
    if (!PropExists(Component, PropName))
        throw Exception("HalvoPropStore: Property '" + asListed + "' of property '" + Line + "' cannot be found!");
    Key += PropName;
    return true;
}

// Opens the file and closes it again at once, since the temporary stream ends with its statement.
// An unusable path thus becomes a message before the ini object is built. For writing, a missing
// file is created.
void THalvoPropStore::EnsureFileOpenable(const std::string& FileName, bool ForWrite)
{
    const bool exists = vcl::FileExists(FileName);
    try {
        if (ForWrite)
            vcl::TFileStream(FileName, exists ? (vcl::fmOpenReadWrite | vcl::fmShareExclusive) : vcl::fmCreate);
        else if (exists)
            vcl::TFileStream(FileName, vcl::fmOpenRead | vcl::fmShareExclusive);
    } catch (const vcl::EFileStreamError&) {
        if (ForWrite)
            throw Exception(exists ? "Unable to open file for read write" : "Unable to create file");
        throw Exception("Unable to open file for read");
    }
    if (!ForWrite && !exists)
        throw Exception("File not found");
}

std::unique_ptr<vcl::TCustomIniFile> THalvoPropStore::GetStoreTarget(bool Registry, bool ForWrite)
{
    try {
        if (!Registry) {
            EnsureFileOpenable(IniFileName, ForWrite);
            return std::make_unique<TQuotedStrIniFile>(IniFileName);
        }
        auto target = std::make_unique<vcl::TRegistryIniFile>(RegKey, ForWrite ? (win::KEY_READ | win::KEY_WRITE)
                                                                               : win::KEY_READ);
        vcl::TRegistry& reg = target->RegIniFile();
        reg.CloseKey();
        reg.SetRootKey(RegRoot == rrHKeyLocalMachine ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER);
        const auto open = [&](const std::string& key) {
            if (!(ForWrite ? reg.OpenKey(key, true) : reg.OpenKeyReadOnly(key)))
                throw Exception("Unable to open key");
        };
        open(SubKeyPath());
        reg.CloseKey();
        open(RegKey);
        return target;
    } catch (const std::exception& e) {
        FLastError = e.what();
        return nullptr;
    }
}

// For the registry this moves the target's current key: it opens the section's key from the root,
// asks for the type, and goes back to RegKey, where the following reads expect it.
int THalvoPropStore::GetDataType(vcl::TCustomIniFile& Target, const std::string& Section, const std::string& Key)
{
    if (auto* ini = dynamic_cast<TQuotedStrIniFile*>(&Target))
        return ini->GetValueType(Section, Key);
    auto& adapter = dynamic_cast<vcl::TRegistryIniFile&>(Target);
    vcl::TRegistry& reg = adapter.RegIniFile();
    reg.CloseKey();
    if (!reg.OpenKey("\\" + RegKey + "\\" + Section, true))
        throw Exception("Unable to open key");
    const int type = reg.GetDataType(Key);
    reg.CloseKey();
    if (!reg.OpenKey("\\" + RegKey, true))
        throw Exception("Unable to open key");
    return type;
}

bool THalvoPropStore::SaveProps()
{
    FLastError.clear();
    const bool toRegistry = StoreTarget == stRegistry;
    std::unique_ptr<vcl::TCustomIniFile> target = GetStoreTarget(toRegistry, true);
    if (!target)
        return false;
    const std::string section = RegSubKey;

    // Every value is taken before anything is written, so a failing line leaves the stored
    // settings as they were (and ClearKeyOnSave cannot lose them).
    std::vector<std::function<void(vcl::TCustomIniFile&)>> writes;
    for (int i = 0; i < FSavedProps->Count(); ++i) {
        const std::string line = FSavedProps->Get(i);
        std::string key, propName;
        TComponent* comp = nullptr;
        if (!ProcessSavedProp(line, key, comp, propName))
            continue;
        const TPropInfo& prop = *vcl::GetPropInfo(*comp, propName);
        std::string text;
        switch (prop.Kind) {
        case vcl::tkInteger:
        case vcl::tkChar:
        case vcl::tkEnumeration: {
            const auto v = static_cast<int>(vcl::GetOrdProp(*comp, prop));
            writes.push_back([=](vcl::TCustomIniFile& t) { t.WriteInteger(section, key, v); });
            continue;
        }
        case vcl::tkInt64: text = vcl::IntToStr(vcl::GetInt64Prop(*comp, prop)); break;
        case vcl::tkFloat: text = vcl::FloatToStr(vcl::GetFloatProp(*comp, prop)); break;
        case vcl::tkString:
        case vcl::tkLString:
        case vcl::tkWString: text = vcl::GetStrProp(*comp, prop); break;
        case vcl::tkSet: text = vcl::GetSetProp(*comp, prop); break;
        case vcl::tkClass: {
            vcl::TObject* obj = vcl::GetObjectProp(*comp, prop);
            if (auto* c = dynamic_cast<TComponent*>(obj)) {
                text = GetComponentRelName(FForm, c);
                if (text.empty())
                    throw Exception("HalvoPropStore: Object referenced by property '" + line + "' is not owned by '" +
                                    FForm->Name() + "'");
            } else if (auto* p = dynamic_cast<vcl::TPersistent*>(obj)) {
                auto stream = std::make_shared<vcl::TMemoryStream>();
                SaveObjectToStream(*stream, p);
                writes.push_back([=](vcl::TCustomIniFile& t) {
                    stream->SetPosition(0);
                    t.WriteBinaryStream(section, key, *stream);
                });
                continue;
            } else if (obj) {
                NotPersistent(key);
            }
            break;
        }
        default: UnsupportedKind(prop.Kind);
        }
        writes.push_back([=](vcl::TCustomIniFile& t) { t.WriteString(section, key, text); });
    }

    try {
        if (ClearKeyOnSave && target->SectionExists(section))
            target->EraseSection(section);
        for (const auto& w : writes)
            w(*target);
        if (auto* ini = dynamic_cast<TQuotedStrIniFile*>(target.get()))
            ini->Commit();
    } catch (const Exception& e) {
        FLastError = e.Message();
        return false;
    }
    return true;
}

void THalvoPropStore::LoadValue(vcl::TCustomIniFile& Target, const std::string& Key, TComponent& Component,
                                const TPropInfo& Prop)
{
    const std::string section = RegSubKey;
    switch (Prop.Kind) {
    case vcl::tkInteger:
    case vcl::tkChar:
    case vcl::tkEnumeration:
        vcl::SetOrdProp(Component, Prop, vcl::StrToInt64(Target.ReadString(section, Key, "")));
        return;
    case vcl::tkInt64:
        vcl::SetInt64Prop(Component, Prop, vcl::StrToInt64(Target.ReadString(section, Key, "0")));
        return;
    case vcl::tkFloat:
        vcl::SetFloatProp(Component, Prop, vcl::StrToFloat(Target.ReadString(section, Key, "0.0")));
        return;
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString: vcl::SetStrProp(Component, Prop, Target.ReadString(section, Key, "")); return;
    case vcl::tkSet: vcl::SetSetProp(Component, Prop, Target.ReadString(section, Key, "")); return;
    case vcl::tkClass: break;
    default: UnsupportedKind(Prop.Kind);
    }
    if (GetDataType(Target, section, Key) == 4) {
        vcl::TMemoryStream stream;
        Target.ReadBinaryStream(section, Key, stream);
        vcl::TObject* current = vcl::GetObjectProp(Component, Prop);
        if (dynamic_cast<TComponent*>(current))
            throw Exception("HalvoPropStore: Expecting TPersistent object for '" + Key +
                            "' but got TComponent instead!");
        auto* persistent = dynamic_cast<vcl::TPersistent*>(current);
        if (!persistent)
            NotPersistent(Key);
        LoadObjectFromStream(stream, persistent);
        return;
    }
    const std::string text = Target.ReadString(section, Key, "");
    if (text.empty()) {
        vcl::SetObjectProp(Component, Prop, nullptr);
        return;
    }
    TComponent* ref = GetComponentFromRelName(FForm, text);
    if (!ref)
        throw Exception("HalvoPropStore: '" + text + "' is referring to an invalid object!");
    // A component of a class the property does not take is not assigned.
    vcl::SetObjectProp(Component, Prop, ref);
}

void THalvoPropStore::LoadProps()
{
    FLoadErrors.clear();
    // WindowState moves to the front so that it is set before the geometry lines are judged below.
    // The change of order stays in SavedProps.
    for (int i = 0; i < FSavedProps->Count(); ++i)
        if (win::SameText(FSavedProps->Get(i), "WindowState")) {
            FSavedProps->Move(i, 0);
            break;
        }
    std::unique_ptr<vcl::TCustomIniFile> target = GetStoreTarget(StoreTarget == stRegistry, false);
    if (!target)
        return;
    for (int i = 0; i < FSavedProps->Count(); ++i) {
        const std::string line = FSavedProps->Get(i);
        try {
            std::string key, propName;
            TComponent* comp = nullptr;
            // A property without a stored value keeps its present one.
            if (!ProcessSavedProp(line, key, comp, propName) || !target->ValueExists(RegSubKey, key))
                continue;
            // With a maximized or minimized window the form's stored position and size are passed
            // over; keys of other components are still loaded.
            if (FForm->WindowState() != vcl::wsNormal && IsFormGeometry(key))
                continue;
            LoadValue(*target, key, *comp, *vcl::GetPropInfo(*comp, propName));
        } catch (const std::exception& e) {
            // A failing line is recorded with its text, and the remaining ones still load.
            FLoadErrors.push_back(line + ": " + e.what());
        }
    }
}

void RegisterHalvoPropStore()
{
    vcl::RegisterComponents("Halvo", {&THalvoPropStore::StaticClassInfo()});
}

} // namespace velmora
