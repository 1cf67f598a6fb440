/*
 * Checks how binary data items load, save, copy and announce their bytes, and how they pass
 * through component streaming. The fixture's item records its change events and can make its
 * handler throw, so a test sees both what was announced and what a refusal leaves behind. Most
 * tests fill a scratch memory stream, hand it to an item and compare a copy of the bytes the item
 * then holds. The last two tests do without the fixture and use a holder component and a bare
 * collection, where the data items sit inside other objects.
 */
#include "velmora/components/BinData.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "tests/support/TestSupport.h"
#include "velmora/components/BinCollection.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so the result stays usable after the item changes. A null buffer gives an
// empty vector, which is why tests that care about null ask DataBuffer itself.
Bytes Held(const TBinData& d)
{
    const auto* p = static_cast<const std::uint8_t*>(d.DataBuffer());
    return p ? Bytes(p, p + d.DataSize()) : Bytes();
}

// Replaces the content and rewinds, because loading starts at the stream's current position.
// Returning the same stream lets the call stand as an argument, and one stream can serve several
// loads.
vcl::TMemoryStream& Fill(vcl::TMemoryStream& s, const Bytes& b)
{
    s.Clear();
    s.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    s.SetPosition(0);
    return s;
}

struct Event {
    // Compared as an address only; it is not followed, as the buffer may be gone by the time a
    // test looks.
    const void* data;
    std::int64_t size;
};

class BinDataTest : public ::testing::Test {
protected:
    BinDataTest()
    {
        item.OnDataChanged = [this](vcl::TObject* sender, const void* data, std::int64_t size) {
            EXPECT_EQ(sender, &item);
            // Recorded before the throw below, so a refused change still adds an event.
            events.push_back({data, size});
            if (failWith)
                throw vcl::EConvertError(failWith);
        };
    }
    TBinData item{"BinaryData", "Binary Data File", ""};
    std::vector<Event> events;
    // Null accepts the change; otherwise this is the message the handler throws with.
    const char* failWith = nullptr;
};

TEST_F(BinDataTest, PayloadIsAnEightByteSizeThenTheBytes)
{
    const Bytes five = {0xAB, 0xCD, 0xEF, 0x01, 0x02};
    // The item only borrows these bytes, so the vector has to outlive its use here.
    item.UseSharedBuffer(five.data(), 5);
    vcl::TMemoryStream payload;
    item.WriteData(payload);
    // The size is little-endian: 5 becomes 05 and seven zero bytes, giving 13 bytes in all.
    EXPECT_EQ(payload.Bytes(), (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x01, 0x02}));

    TBinData back("BinaryData", "", "");
    payload.SetPosition(0);
    back.ReadData(payload);
    EXPECT_EQ(Held(back), five);
    // The reader owns its copy although the writer only borrowed its buffer.
    EXPECT_TRUE(back.OwnsDataBuffer());
    EXPECT_EQ(back.OriginalFileName(), "");
}

TEST_F(BinDataTest, MalformedPayloadsAreRefusedAndChangeNothing)
{
    const Bytes before = {1, 2, 3};
    vcl::TMemoryStream s;
    item.LoadFromStream(Fill(s, before));
    // The first load announced itself; only events from the payloads below should count.
    events.clear();
    struct Case {
        const char* what;
        Bytes payload;
    };
    // Sizes are signed 64-bit: eight FF bytes read as -1, and 01 00 00 40 is 0x40000001, one byte
    // over 1 GiB. The last case is 0x100000001; cut to 32 bits it would be 1, which its single
    // data byte would satisfy, so it catches a narrowed size.
    const Case cases[] = {
        {"no size", {}},
        {"a cut size", {5, 0, 0}},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"huge", {0, 0, 0, 0, 0, 0, 0, 0x7F}},
        {"above the limit", {1, 0, 0, 0x40, 0, 0, 0, 0}},
        {"truncated bytes", {4, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB}},
        {"4 GiB plus one", {1, 0, 0, 0, 1, 0, 0, 0, 0xAA}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(item.ReadData(Fill(s, c.payload)), vcl::Exception) << c.what;
        EXPECT_EQ(Held(item), before) << c.what;
    }
    EXPECT_TRUE(events.empty());
    // A size of 0 reads nothing and announces nothing.
    item.ReadData(Fill(s, Bytes(8, 0)));
    EXPECT_EQ(Held(item), before);
    EXPECT_TRUE(events.empty());
}

TEST_F(BinDataTest, StreamsAndFilesRoundTrip)
{
    nvtest::TTempDir dir;
    const Bytes bytes = {0, 1, 2, 0xFE, 0xFF};
    vcl::TMemoryStream s;
    Fill(s, {9, 9});
    s.Seek(0, vcl::soEnd);
    s.WriteBuffer(bytes.data(), 5);
    // Skips the two 9s: a load takes the bytes from the current position to the end, not the whole
    // stream.
    s.SetPosition(2);
    item.LoadFromStream(s);
    EXPECT_EQ(Held(item), bytes);
    EXPECT_EQ(item.OriginalFileName(), "Unknown");

    item.SaveToFile(dir.File("data.bin"));
    // The explicit length is needed because the literal begins with a NUL, which would otherwise
    // end the string at once.
    EXPECT_EQ(nvtest::ReadFile(dir.File("data.bin")), std::string("\0\1\2\xFE\xFF", 5));
    TBinData fromFile("BinaryData", "", "");
    fromFile.LoadFromFile(dir.File("data.bin"));
    EXPECT_EQ(Held(fromFile), bytes);
    // Only the file's own name is kept, without its directory.
    EXPECT_EQ(fromFile.OriginalFileName(), "data.bin");

    vcl::TMemoryStream out;
    fromFile.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), bytes);

    TBinData empty("BinaryData", "", "");
    empty.SaveToFile(dir.File("empty.bin"));
    EXPECT_EQ(nvtest::ReadFile(dir.File("empty.bin")), "");
    vcl::TMemoryStream none;
    empty.SaveToStream(none);
    EXPECT_EQ(none.Size(), 0);
    EXPECT_THROW(empty.LoadFromFile(dir.File("missing.bin")), vcl::EFOpenError);
}

TEST_F(BinDataTest, CallsThatChangeNothingAnnounceNothing)
{
    nvtest::TTempDir dir;
    nvtest::WriteFile(dir.File("empty.bin"), "");
    item.LoadFromFile(dir.File("empty.bin"));
    vcl::TMemoryStream s;
    Fill(s, {1, 2});
    // At the end of the stream nothing is left to read, although it holds two bytes.
    s.Seek(0, vcl::soEnd);
    item.LoadFromStream(s);
    item.UseSharedBuffer(nullptr, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(item.DataSize(), 0);
}

TEST_F(BinDataTest, AHandlerErrorLeavesThePreviousBytesAndArrivesAsException)
{
    nvtest::TTempDir dir;
    const Bytes before = {7};
    vcl::TMemoryStream s;
    item.LoadFromStream(Fill(s, before));
    nvtest::WriteFile(dir.File("new.bin"), "xyz");
    // Set only now, so that the load of the earlier byte was accepted.
    failWith = "no thanks";
    try {
        item.LoadFromFile(dir.File("new.bin"));
        FAIL() << "no error";
    } catch (const vcl::EConvertError&) {
        // This handler must come first: EConvertError is also an Exception, so the next one would
        // hide it.
        FAIL() << "the handler's own class came through";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "no thanks");
    }
    EXPECT_EQ(Held(item), before);
    // The name stays with the old bytes and does not become "new.bin".
    EXPECT_EQ(item.OriginalFileName(), "Unknown");
}

TEST_F(BinDataTest, SharedBuffersStayTheCallers)
{
    Bytes shared = {4, 5, 6};
    item.UseSharedBuffer(shared.data(), 3);
    ASSERT_EQ(events.size(), 1u);
    // The event carries the caller's own pointer, not that of a copy.
    EXPECT_EQ(events[0].data, shared.data());
    EXPECT_EQ(item.DataBuffer(), shared.data());
    EXPECT_FALSE(item.OwnsDataBuffer());
    EXPECT_EQ(item.OriginalFileName(), "Unknown");

    TBinData copy("BinaryData", "", "");
    // Assigning from a borrowing item makes a real copy, so the target no longer depends on the
    // caller's buffer.
    copy.Assign(&item);
    EXPECT_EQ(Held(copy), shared);
    EXPECT_NE(copy.DataBuffer(), shared.data());
    EXPECT_TRUE(copy.OwnsDataBuffer());
    EXPECT_EQ(copy.OriginalFileName(), "Unknown");

    item.Clear();
    EXPECT_EQ(item.DataBuffer(), nullptr);
    EXPECT_EQ(item.DataSize(), 0);
    EXPECT_EQ(events.back().data, nullptr);
    EXPECT_EQ(events.back().size, 0);

    // A negative size is refused, and so is null with a size other than 0; null with 0 is
    // accepted, as tested above.
    EXPECT_THROW(item.UseSharedBuffer(shared.data(), -1), vcl::Exception);
    EXPECT_THROW(item.UseSharedBuffer(nullptr, 4), vcl::Exception);
    EXPECT_EQ(item.DataSize(), 0);
}

TEST_F(BinDataTest, AssignCopiesAnnouncesFirstAndRefusesStrangers)
{
    vcl::TMemoryStream s;
    item.LoadFromStream(Fill(s, {1, 2, 3}));
    events.clear();
    // Assigning an item to itself keeps the bytes and raises no event.
    item.Assign(&item);
    EXPECT_EQ(Held(item), (Bytes{1, 2, 3}));
    EXPECT_TRUE(events.empty());

    TBinData other("BinaryData", "", "");
    other.LoadFromStream(Fill(s, {9}));
    failWith = "refused";
    // The event comes before the bytes are replaced, so a throwing handler keeps the old ones.
    EXPECT_THROW(item.Assign(&other), vcl::Exception);
    EXPECT_EQ(Held(item), (Bytes{1, 2, 3}));
    failWith = nullptr;
    item.Assign(&other);
    EXPECT_EQ(Held(item), Bytes{9});

    vcl::TStringList stranger;
    EXPECT_THROW(item.Assign(&stranger), vcl::EConvertError);
    item.Assign(nullptr);
    EXPECT_EQ(item.DataSize(), 0);
}

// A component carrying binary data the way a form file holds it.
class TDataHolder : public vcl::TComponent {
public:
    explicit TDataHolder(vcl::TComponent* owner) : vcl::TComponent(owner), FSlots(this) {}
    VCL_CLASS_INFO()
    TBinData* Data() const { return const_cast<TBinData*>(&FData); }
    TBinStorageSlots* Slots() const { return const_cast<TBinStorageSlots*>(&FSlots); }

private:
    TBinData FData{"Payload", "", ""};
    TBinStorageSlots FSlots;
};

// The getters return the holder's own members, so what a stream read puts into them shows up in
// the holder.
const vcl::TClassInfo& TDataHolder::StaticClassInfo()
{
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<TDataHolder>("TDataHolder", &vcl::TComponent::StaticClassInfo())
            .Object<TBinData>("Data", &TDataHolder::Data, nullptr)
            .Object<TBinStorageSlots>("Slots", &TDataHolder::Slots, nullptr)
            .Build();
    return info;
}

TEST(BinStorage, ComponentStreamRoundTripKeepsEveryBlock)
{
    TDataHolder holder(nullptr);
    holder.SetName("Holder1");
    vcl::TMemoryStream s;
    holder.Data()->LoadFromStream(Fill(s, {0xDE, 0xAD}));
    holder.Slots()->Add()->BinData()->LoadFromStream(Fill(s, {1}));
    holder.Slots()->Add(); // an item without bytes
    holder.Slots()->Add()->BinData()->LoadFromStream(Fill(s, {2, 3}));

    vcl::TMemoryStream form;
    form.WriteComponent(&holder);
    form.SetPosition(0);
    TDataHolder back(nullptr);
    form.ReadComponent(&back);

    EXPECT_EQ(back.Name(), "Holder1");
    EXPECT_EQ(Held(*back.Data()), (Bytes{0xDE, 0xAD}));
    // A bare payload read leaves this name empty, while the component stream brings back the one
    // the source got from its load.
    EXPECT_EQ(back.Data()->OriginalFileName(), "Unknown");
    ASSERT_EQ(back.Slots()->Count(), 3);
    EXPECT_EQ(Held(*back.Slots()->Items(0)->BinData()), Bytes{1});
    EXPECT_EQ(back.Slots()->Items(1)->BinData()->DataSize(), 0);
    EXPECT_EQ(Held(*back.Slots()->Items(2)->BinData()), (Bytes{2, 3}));

    // Every cut of the stream is refused cleanly.
    for (std::int64_t n = 0; n < form.Size(); ++n) {
        // Holds the first n bytes; the longest cut lacks just the final one. A fresh target each
        // time keeps a partial read from affecting the next.
        vcl::TMemoryStream cut;
        cut.WriteBuffer(form.Memory(), n);
        cut.SetPosition(0);
        TDataHolder target(nullptr);
        EXPECT_THROW(cut.ReadComponent(&target), vcl::Exception) << n;
    }
}

TEST(BinStorage, CollectionNamesCopiesAndInserts)
{
    TBinStorageSlots slots(nullptr);
    slots.Add();
    slots.Add();
    TBinStorage* third = slots.Add();
    // The name follows the current index, not the order of creation: index 2 here, and 3 once an
    // item is inserted in front.
    EXPECT_EQ(third->GetDisplayName(), "Binary Item 2");
    TBinStorage* first = slots.Insert(0);
    EXPECT_EQ(slots.Items(0), first);
    EXPECT_EQ(third->GetDisplayName(), "Binary Item 3");

    vcl::TMemoryStream s;
    third->BinData()->LoadFromStream(Fill(s, {5, 6}));
    // Copies into the item already at index 0, which keeps its own buffer; the pointer to it is
    // used again below.
    slots.SetItem(0, third);
    EXPECT_EQ(Held(*slots.Items(0)->BinData()), (Bytes{5, 6}));
    EXPECT_NE(slots.Items(0)->BinData()->DataBuffer(), third->BinData()->DataBuffer());

    TBinData loose("x", "", "");
    loose.LoadFromStream(Fill(s, {8}));
    first->SetBinData(&loose);
    EXPECT_EQ(Held(*first->BinData()), Bytes{8});
    // Only the bytes were copied; the source's stream name "x" did not come along.
    EXPECT_EQ(first->BinData()->StreamPropName(), "BinaryData");
    EXPECT_THROW(slots.Items(9), vcl::EListError);
}

} // namespace
} // namespace velmora
