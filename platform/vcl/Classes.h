#pragma once
// Base classes of the component model: objects, persistent objects and owned components.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TClassInfo;
class TFiler;

using TNotifyEvent = std::function<void(class TObject* Sender)>;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
    // The published-property table of the object's class (see TypInfo.h). A class without
    // published properties of its own inherits its parent's table.
    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo* ClassInfo() const { return &StaticClassInfo(); }
};

// Declares a class's own published-property table; define StaticClassInfo in the class's .cpp.
#define VCL_CLASS_INFO()                                                                                               \
    static const ::vcl::TClassInfo& StaticClassInfo();                                                                 \
    const ::vcl::TClassInfo* ClassInfo() const override                                                                \
    {                                                                                                                  \
        return &StaticClassInfo();                                                                                     \
    }

class TPersistent : public TObject {
public:
    std::string ClassName() const override { return "TPersistent"; }
    VCL_CLASS_INFO()
    // Copies Source into this object; the default asks Source to AssignTo this object, which
    // raises EConvertError when neither side knows the other.
    virtual void Assign(TPersistent* Source);
    // Properties stored beside the published ones (binary blocks, lists), for component streaming.
    virtual void DefineProperties(TFiler* Filer);

protected:
    virtual void AssignTo(TPersistent* Dest);
};

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csDesigning = 1u << 2,
    csDestroying = 1u << 3,
};
using TComponentState = unsigned;
enum TOperation { opInsert, opRemove };

// A component is owned by another component, which frees it; components are found by name.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    std::string ClassName() const override { return "TComponent"; }
    VCL_CLASS_INFO()

    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }
    TComponent* Owner() const { return FOwner; }
    std::size_t ComponentCount() const { return FComponents.size(); }
    TComponent* Components(std::size_t i) const { return FComponents.at(i); }
    // ASCII case-insensitive, as component names are.
    TComponent* FindComponent(const std::string& name) const;

    // csDesigning is taken over from the owner at construction.
    TComponentState ComponentState() const { return FComponentState; }
    void SetDesigning(bool designing);
    // Told about every component that joins or leaves the owner (Operation opInsert or opRemove),
    // so that references to a leaving component can be dropped. The default tells the owned
    // components in turn.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Called after component streaming has read the component's properties.
    virtual void Loaded();

private:
    friend class TReader;
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    std::string FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    TComponentState FComponentState = 0;
};

} // namespace vcl
