// Reads arbitrary bytes as a binary data payload and as the component stream of a component
// holding binary data items. Refusals are expected; crashes and oversized allocations are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "velmora/components/BinCollection.h"
#include "velmora/components/BinData.h"

namespace {
class THolder : public vcl::TComponent {
public:
    THolder() : vcl::TComponent(nullptr), FSlots(this) {}
    VCL_CLASS_INFO()
    velmora::TBinData* Data() const { return &FData; }
    velmora::TBinStorageSlots* Slots() const { return &FSlots; }

private:
    mutable velmora::TBinData FData{"Payload", "", ""};
    mutable velmora::TBinStorageSlots FSlots;
};

const vcl::TClassInfo& THolder::StaticClassInfo()
{
    static const vcl::TClassInfo info = vcl::TClassInfoBuilder<THolder>("THolder", &vcl::TComponent::StaticClassInfo())
                                            .Object<velmora::TBinData>("Data", &THolder::Data, nullptr)
                                            .Object<velmora::TBinStorageSlots>("Slots", &THolder::Slots, nullptr)
                                            .Build();
    return info;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vcl::TMemoryStream s;
    s.WriteBuffer(data, static_cast<std::int64_t>(size));
    s.SetPosition(0);
    velmora::TBinData item("BinaryData", "", "");
    try {
        item.ReadData(s);
        if (item.DataSize() < 0 || item.DataSize() + 8 > static_cast<std::int64_t>(size))
            std::abort(); // used bytes it did not read
    } catch (const vcl::Exception&) {
    }

    // The stream's header is given, so the input goes straight into the properties.
    vcl::TMemoryStream form;
    form.WriteBuffer("NVC1\x07THolder\0\0\0\0", 4 + 8 + 4);
    form.WriteBuffer(data, static_cast<std::int64_t>(size));
    form.SetPosition(0);
    THolder holder;
    try {
        form.ReadComponent(&holder);
    } catch (const vcl::Exception&) {
    }
    return 0;
}
