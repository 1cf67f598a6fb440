/*
 * Implements a collection whose items each own one TBinData for life. Setting or assigning an item
 * copies bytes into that object and never swaps the pointer, so a pointer from BinData stays valid
 * until the item is destroyed.
 */
#include "velmora/components/BinCollection.h"

#include "platform/vcl/TypInfo.h"

namespace velmora {

const vcl::TClassInfo& TBinStorage::StaticClassInfo()
{
    // Built once, on the first call; the parent's class info is fetched first.
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<TBinStorage>("TBinStorage", &vcl::TCollectionItem::StaticClassInfo())
            .Object<TBinData>("BinData", &TBinStorage::BinData, &TBinStorage::SetBinData)
            .Build();
    return info;
}

TBinStorage::TBinStorage(vcl::TCollection* Collection)
    : vcl::TCollectionItem(Collection), FBinData(new TBinData("BinaryData", "Binary Data File", ""))
{
}

TBinStorage::~TBinStorage()
{
    delete FBinData;
}

void TBinStorage::SetBinData(TBinData* Value)
{
    FBinData->Assign(Value);
}

void TBinStorage::Assign(vcl::TPersistent* Source)
{
    if (auto* src = dynamic_cast<TBinStorage*>(Source)) {
        FBinData->Assign(src->FBinData);
        return;
    }
    // Any other source, null included, goes to the base class.
    vcl::TCollectionItem::Assign(Source);
}

std::string TBinStorage::GetDisplayName() const
{
    return "Binary Item " + std::to_string(Index());
}

TBinStorageSlots::TBinStorageSlots(vcl::TPersistent* Owner) : vcl::TOwnedCollection(Owner, ItemFactory<TBinStorage>())
{
}

TBinStorage* TBinStorageSlots::GetItem(int Index) const
{
    // The cast relies on ItemFactory<TBinStorage>, given to the base constructor, as the maker of
    // the items.
    return static_cast<TBinStorage*>(vcl::TCollection::Items(Index));
}

void TBinStorageSlots::SetItem(int Index, TBinStorage* Value)
{
    GetItem(Index)->Assign(Value);
}

TBinStorage* TBinStorageSlots::Add()
{
    return static_cast<TBinStorage*>(vcl::TCollection::Add());
}

TBinStorage* TBinStorageSlots::Insert(int Index)
{
    return static_cast<TBinStorage*>(vcl::TCollection::Insert(Index));
}

} // namespace velmora
