#pragma once
// Saves chosen published properties of a form and the components it owns to a quoted INI file
// or a registry key, and restores them. Each SavedProps line names a property by its path from
// the form ("edPort.Text", "Menu"); it is stored under that path spelled as declared.
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StringList.h"

namespace vcl {
class TCustomIniFile;
class TPersistent;
class TStream;
struct TPropInfo;
} // namespace vcl

namespace velmora {

enum TRegRoot { rrHKeyCurrentUser, rrHKeyLocalMachine };
enum TStoreTarget { stRegistry, stIniFile };

// Names of the property kinds, by kind number, for the unsupported-kind message.
extern const char TypeKindNames[18][50];

// Carries a persistent object through component streaming as its one published property.
class TSaver : public vcl::TComponent {
public:
    explicit TSaver(vcl::TComponent* Owner) : vcl::TComponent(Owner) {}
    std::string ClassName() const override { return "TSaver"; }
    VCL_CLASS_INFO()

    vcl::TPersistent* SaveObject() const { return FSaveObject; }
    void SetSaveObject(vcl::TPersistent* Value) { FSaveObject = Value; }

private:
    vcl::TPersistent* FSaveObject = nullptr;
};

// The object's published properties as a component stream; read back in place.
void SaveObjectToStream(vcl::TStream& Stream, vcl::TPersistent* Object);
void LoadObjectFromStream(vcl::TStream& Stream, vcl::TPersistent* Object);

class THalvoPropStore : public vcl::TComponent {
public:
    // Raises Exception "HalvoPropStore must be placed on a form!" unless Owner is a form. Unless
    // the form is being designed, takes over its OnCreate and OnClose (calling the old ones).
    explicit THalvoPropStore(vcl::TComponent* Owner);
    ~THalvoPropStore() override;
    std::string ClassName() const override { return "THalvoPropStore"; }
    VCL_CLASS_INFO()

    bool AutoLoad = true;
    bool AutoSave = true;
    bool ClearKeyOnSave = true;
    TRegRoot RegRoot = rrHKeyCurrentUser;
    TStoreTarget StoreTarget = stRegistry;
    std::string IniFileName = "MyProduct.ini";
    std::string RegKey = "Software\\Halvosoft\\Product\\CurrentVersion\\Configuration";
    // Also the INI file's section.
    std::string RegSubKey = "MyProduct";

    vcl::TStrings* SavedProps() const { return FSavedProps.get(); }
    // Copies the lines.
    virtual void SetSavedProps(vcl::TStrings* List);

    // Writes every listed property, or nothing: a line that cannot be resolved or stored raises
    // Exception ("HalvoPropStore: ...") before anything is written. Returns false, with
    // LastError, when the target cannot be opened or written; the stored settings stay as they
    // were.
    virtual bool SaveProps();
    // Sets every listed property that has a stored value; a value that cannot be applied (an
    // unknown component or property, a malformed number, an out-of-range ordinal, an unknown
    // reference) is skipped and noted in LoadErrors. A missing file or key loads nothing.
    virtual void LoadProps();
    const std::string& LastError() const { return FLastError; }
    const std::vector<std::string>& LoadErrors() const { return FLoadErrors; }

    // Resolves a line to the object holding the property, the declared property name and the
    // storage key; false for a blank line.
    virtual bool ProcessSavedProp(const std::string& Line, std::string& Key, vcl::TComponent*& Component,
                                  std::string& PropName);
    // "Owner.Name" path from Root (excluded); empty when the owner chain misses Root.
    virtual std::string GetComponentRelName(vcl::TComponent* Root, vcl::TComponent* Component);
    virtual vcl::TComponent* GetComponentFromRelName(vcl::TComponent* Root, const std::string& RelName);
    // On success Name becomes the declared name.
    virtual bool PropExists(vcl::TObject* Instance, std::string& Name);
    virtual vcl::TComponent* GetComponentFromName(vcl::TComponent* Parent, std::string& Name);

    // Raises Exception "Unable to open file for read write", "Unable to create file",
    // "File not found" or "Unable to open file for read".
    void EnsureFileOpenable(const std::string& FileName, bool ForWrite);
    // The target opened, or none (LastError then says why).
    std::unique_ptr<vcl::TCustomIniFile> GetStoreTarget(bool Registry, bool ForWrite);
    // 0 unknown, 1 string, 2 expandable string, 3 integer, 4 binary.
    int GetDataType(vcl::TCustomIniFile& Target, const std::string& Section, const std::string& Key);

protected:
    virtual void DoFormCreate(vcl::TObject* Sender);
    virtual void DoFormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);

private:
    struct Hooks;
    std::string SubKeyPath() const;
    void LoadValue(vcl::TCustomIniFile& Target, const std::string& Key, vcl::TComponent& Component,
                   const vcl::TPropInfo& Prop);

    vcl::TForm* FForm = nullptr;
    std::shared_ptr<Hooks> FHooks;
    std::unique_ptr<vcl::TStringList> FSavedProps;
    std::string FLastError;
    std::vector<std::string> FLoadErrors;
};

// Design-time registration on the palette page "Halvo".
void RegisterHalvoPropStore();

} // namespace velmora
