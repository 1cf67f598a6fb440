#include "platform/vcl/Classes.h"

#include <algorithm>

#include "platform/win/Strings.h"

namespace vcl {

TComponent::TComponent(TComponent* owner) : FOwner(owner)
{
    if (FOwner)
        FOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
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

void TComponent::RemoveComponent(TComponent* c)
{
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), c), FComponents.end());
}

} // namespace vcl
