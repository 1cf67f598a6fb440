#pragma once
// A collection item that owns one block of binary data, and the owned collection of them.
#include <string>

#include "platform/vcl/Collections.h"
#include "velmora/components/BinData.h"

namespace velmora {

class TBinStorage : public vcl::TCollectionItem {
public:
    explicit TBinStorage(vcl::TCollection* Collection);
    ~TBinStorage() override;
    std::string ClassName() const override { return "TBinStorage"; }
    VCL_CLASS_INFO()

    TBinData* BinData() const { return FBinData; }
    // Takes a copy.
    virtual void SetBinData(TBinData* Value);
    void Assign(vcl::TPersistent* Source) override;
    // "Binary Item <index>".
    std::string GetDisplayName() const override;

private:
    TBinData* FBinData;
};

class TBinStorageSlots : public vcl::TOwnedCollection {
public:
    explicit TBinStorageSlots(vcl::TPersistent* Owner);
    std::string ClassName() const override { return "TBinStorageSlots"; }

    TBinStorage* GetItem(int Index) const;
    // Copies Value into the item at Index.
    void SetItem(int Index, TBinStorage* Value);
    TBinStorage* Items(int Index) const { return GetItem(Index); }
    TBinStorage* Add();
    TBinStorage* Insert(int Index);
};

} // namespace velmora
