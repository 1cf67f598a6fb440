/*
 * Keeps an ordered list of items that the collection owns. Items register themselves: the
 * constructor appends the item to the collection's list and the destructor takes it out, so Add,
 * Delete and Clear create or delete objects without editing the list. Copying a collection empties
 * the target and rebuilds it item by item through the factory and the items' own Assign.
 */
#include "platform/vcl/Collections.h"

#include <algorithm>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

const TClassInfo& TCollectionItem::StaticClassInfo()
{
    static const TClassInfo info =
        TClassInfoBuilder<TCollectionItem>("TCollectionItem", &TPersistent::StaticClassInfo()).Build();
    return info;
}

const TClassInfo& TCollection::StaticClassInfo()
{
    static const TClassInfo info =
        TClassInfoBuilder<TCollection>("TCollection", &TPersistent::StaticClassInfo()).Build();
    return info;
}

TCollectionItem::TCollectionItem(TCollection* Collection) : FCollection(Collection)
{
    if (FCollection)
        FCollection->FItems.push_back(this);
}

TCollectionItem::~TCollectionItem()
{
    if (FCollection) {
        auto& items = FCollection->FItems;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

// Value is the index the item has afterwards, because it is taken out before it is put back: with
// A, B, C, moving A to 2 gives B, C, A.
void TCollectionItem::SetIndex(int Value)
{
    const int cur = Index();
    if (cur < 0 || cur == Value)
        return;
    FCollection->CheckIndex(Value, false);
    auto& items = FCollection->FItems;
    items.erase(items.begin() + cur);
    items.insert(items.begin() + Value, this);
}

std::string TCollectionItem::GetDisplayName() const
{
    return ClassName();
}

TCollection::TCollection(TItemFactory itemFactory) : FItemFactory(std::move(itemFactory)) {}

TCollection::~TCollection()
{
    Clear();
}

void TCollection::CheckIndex(int Index, bool allowEnd) const
{
    if (Index < 0 || Index > Count() || (!allowEnd && Index == Count()))
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
}

TCollectionItem* TCollection::Items(int Index) const
{
    CheckIndex(Index, false);
    return FItems[static_cast<std::size_t>(Index)];
}

TCollectionItem* TCollection::Add()
{
    return FItemFactory(this);
}

TCollectionItem* TCollection::Insert(int Index)
{
    // Index may equal Count here: with three items, 3 is valid, the new item already lands there
    // and SetIndex returns at once.
    CheckIndex(Index, true);
    TCollectionItem* item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index)
{
    delete Items(Index);
}

void TCollection::Clear()
{
    while (!FItems.empty())
        delete FItems.back();
}

void TCollection::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TCollection*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Without this return, Clear would delete the very items about to be copied.
    if (src == this)
        return;
    Clear();
    for (TCollectionItem* item : src->FItems)
        Add()->Assign(item);
}

TOwnedCollection::TOwnedCollection(TPersistent* Owner, TItemFactory itemFactory)
    : TCollection(std::move(itemFactory)), FOwner(Owner)
{
}

} // namespace vcl
