/*
 * Gives the component model its base behaviour: class tables, the fallback for copying between
 * objects, and ownership. Assign hands the work to the source's AssignTo, whose default raises the
 * error. A component joins its owner's list in its constructor and leaves it in its destructor,
 * and both steps go through the owner's Notification, which passes the news down to the owned
 * components. A component being destroyed passes nothing on.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/win/Strings.h"

namespace vcl {

const TClassInfo& TObject::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TObject>("TObject", nullptr).Build();
    return info;
}

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TPersistent>("TPersistent", &TObject::StaticClassInfo()).Build();
    return info;
}

void TPersistent::Assign(TPersistent* Source)
{
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    AssignTo(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    const std::string from = ClassName();
    const std::string to = Dest ? Dest->ClassName() : "nil";
    throw EConvertError("Cannot assign a " + from + " to a " + to + ".");
}

void TPersistent::DefineProperties(TFiler*) {}

const TClassInfo& TComponent::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TComponent>("TComponent", &TPersistent::StaticClassInfo()).Build();
    return info;
}

TComponent::TComponent(TComponent* owner) : FOwner(owner)
{
    if (FOwner) {
        // Only the design flag is inherited; an owner that is loading or being destroyed does not
        // hand those states down.
        FComponentState = FOwner->FComponentState & csDesigning;
        FOwner->InsertComponent(this);
    }
}

TComponent::~TComponent()
{
    // Set before the loop below: each deleted component calls RemoveComponent here, which shortens
    // the list and so ends the loop, while the flag keeps its notification quiet.
    FComponentState |= csDestroying;
    // Owned components go first, last created first, as the owner frees them.
    while (!FComponents.empty())
        delete FComponents.back();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : FComponents)
        if (win::SameText(c->Name(), name))
            return c;
    return nullptr;
}

void TComponent::SetDesigning(bool designing)
{
    if (designing)
        FComponentState |= csDesigning;
    else
        FComponentState &= ~unsigned(csDesigning);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    if (FComponentState & csDestroying)
        return;
    // By index, from the end: a component told may free others.
    for (std::size_t i = FComponents.size(); i-- > 0;)
        if (i < FComponents.size() && FComponents[i] != AComponent)
            FComponents[i]->Notification(AComponent, Operation);
}

void TComponent::Loaded() {}

void TComponent::InsertComponent(TComponent* c)
{
    FComponents.push_back(c);
    Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c)
{
    // Off the list before the news goes out, so a handler that searches the owner no longer finds
    // it.
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), c), FComponents.end());
    Notification(c, opRemove);
}

} // namespace vcl
