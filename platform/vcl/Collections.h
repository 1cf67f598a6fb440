#pragma once
// Collections of persistent items that component streaming writes and reads as a list.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

namespace vcl {

class TCollection;

class TCollectionItem : public TPersistent {
public:
    // Joins the collection at its end (when one is given).
    explicit TCollectionItem(TCollection* Collection);
    ~TCollectionItem() override;
    std::string ClassName() const override { return "TCollectionItem"; }
    VCL_CLASS_INFO()

    TCollection* Collection() const { return FCollection; }
    int Index() const;
    // Moves the item within its collection.
    void SetIndex(int Value);
    virtual std::string GetDisplayName() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

class TCollection : public TPersistent {
public:
    using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
    template <class Item> static TItemFactory ItemFactory()
    {
        return [](TCollection* c) -> TCollectionItem* { return new Item(c); };
    }

    explicit TCollection(TItemFactory itemFactory);
    ~TCollection() override;
    std::string ClassName() const override { return "TCollection"; }
    VCL_CLASS_INFO()

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index out of bounds.
    TCollectionItem* Items(int Index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    // Items become copies of the source collection's items (each through its Assign).
    void Assign(TPersistent* Source) override;

private:
    friend class TCollectionItem;
    void CheckIndex(int Index, bool allowEnd) const;
    TItemFactory FItemFactory;
    std::vector<TCollectionItem*> FItems;
};

class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* Owner, TItemFactory itemFactory);
    std::string ClassName() const override { return "TOwnedCollection"; }
    TPersistent* Owner() const { return FOwner; }

private:
    TPersistent* FOwner;
};

} // namespace vcl
