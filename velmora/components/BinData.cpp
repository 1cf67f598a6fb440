/*
 * Holds one block of bytes, owned or borrowed, and replaces it in a fixed order. Loading code
 * checks the size, reads into a new buffer, lets OnDataChanged see the bytes, then drops the old
 * block and adopts the new one. A failed read or a throwing handler therefore leaves the old block
 * in place. FDataBuffer and FDataSize describe the current block in both cases, while FOwnedBuffer
 * is set just for bytes that must be freed here.
 */
#include "velmora/components/BinData.h"

#include <cstring>
#include <new>

#include "platform/vcl/Filer.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace velmora {

using vcl::Exception;

const vcl::TClassInfo& TBinData::StaticClassInfo()
{
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<TBinData>("TBinData", &vcl::TPersistent::StaticClassInfo())
            .String("OriginalFileName", &TBinData::OriginalFileName, &TBinData::SetOriginalFileName)
            .Stored([](const TBinData& d) { return !d.OriginalFileName().empty(); })
            .Method("OnDataChanged", &TBinData::OnDataChanged)
            .Build();
    return info;
}

TBinData::TBinData(const std::string& StreamPropName, const std::string& Description, const std::string& ExtraText)
    : FStreamPropName(StreamPropName), FDescription(Description), FExtraText(ExtraText)
{
}

TBinData::~TBinData() = default;

// Frees owned bytes, or merely lets go of shared ones. The file name goes only with owned bytes,
// so a name set on an item that owns nothing is still there after ReadData.
void TBinData::Forget()
{
    if (FOwnedBuffer)
        FOriginalFileName.clear();
    FOwnedBuffer.reset();
    FDataBuffer = nullptr;
    FDataSize = 0;
}

void TBinData::Changed(const void* Data, std::int64_t Size)
{
    if (OnDataChanged)
        OnDataChanged(this, Data, Size);
}

// Borrows the buffer, so the caller's unique_ptr frees the bytes when a handler throws. Exceptions
// derived from Exception are raised again as plain Exception with the same message and help
// context; other types pass unchanged.
void TBinData::Announce(const Buffer& Data, std::int64_t Size)
{
    try {
        Changed(Data.get(), Size);
    } catch (const Exception& e) {
        throw Exception(e.Message(), e.HelpContext());
    }
}

void TBinData::TakeOwned(Buffer Data, std::int64_t Size)
{
    FOwnedBuffer = std::move(Data);
    // Data is empty after the move, so the pointer must come from the member.
    FDataBuffer = FOwnedBuffer.get();
    FDataSize = Size;
}

void TBinData::Clear()
{
    Forget();
    // Forget keeps the name of a shared block, so it is cleared here as well. The event follows
    // with the item already empty.
    FOriginalFileName.clear();
    Changed(nullptr, 0);
}

void TBinData::Assign(vcl::TPersistent* Source)
{
    if (!Source) {
        Clear();
        return;
    }
    auto* src = dynamic_cast<TBinData*>(Source);
    if (!src) {
        vcl::TPersistent::Assign(Source);
        return;
    }
    if (src == this)
        return;
    // The handler sees the source's bytes while this item still holds its own; an exception here
    // or in the allocation below leaves this item as it was.
    Changed(src->FDataBuffer, src->FDataSize);
    Buffer copy;
    if (src->FDataSize > 0) {
        copy.reset(new std::uint8_t[static_cast<std::size_t>(src->FDataSize)]);
        std::memcpy(copy.get(), src->FDataBuffer, static_cast<std::size_t>(src->FDataSize));
    }
    const std::string name = src->FOriginalFileName;
    const std::int64_t size = src->FDataSize;
    Forget();
    TakeOwned(std::move(copy), size);
    FOriginalFileName = name;
}

void TBinData::DefineProperties(vcl::TFiler* Filer)
{
    vcl::TPersistent::DefineProperties(Filer);
    Filer->DefineBinaryProperty(
        FStreamPropName, [this](vcl::TStream& s) { ReadData(s); }, [this](vcl::TStream& s) { WriteData(s); },
        FDataSize != 0);
}

void TBinData::WriteData(vcl::TStream& Stream)
{
    std::uint8_t size[8];
    // Lowest byte first: a size of 300 becomes 44, 1 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        size[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(FDataSize) >> (8 * i));
    Stream.WriteBuffer(size, 8);
    Stream.WriteBuffer(FDataBuffer, FDataSize);
}

void TBinData::ReadData(vcl::TStream& Stream)
{
    std::uint8_t raw[8];
    if (Stream.Read(raw, 8) != 8)
        throw Exception("Unable to read binary data - the size is missing!");
    std::uint64_t bits = 0;
    // Rebuilds from the highest byte down, so 44, 1 and six zeros give (1 << 8) | 44 = 300.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | raw[i];
    const auto size = static_cast<std::int64_t>(bits);
    // A zero size keeps the present block and raises no event.
    if (size == 0)
        return;
    if (size < 0 || size > MaxDataSize || size > Stream.Size() - Stream.Position())
        throw Exception("Unable to read binary data - invalid size " + vcl::IntToStr(size) + "!");
    Buffer data(new std::uint8_t[static_cast<std::size_t>(size)]);
    if (Stream.Read(data.get(), size) != size)
        throw Exception("Unable to read binary data - the stream ended early!");
    Announce(data, size);
    Forget();
    TakeOwned(std::move(data), size);
}

void TBinData::LoadFromFile(const std::string& FileName)
{
    vcl::TFileStream file(FileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    const std::int64_t size = file.Size();
    if (size <= 0)
        return;
    if (size > MaxDataSize)
        throw Exception("Unable to load from file '" + FileName + "' - the file is too large!");
    Buffer data(new std::uint8_t[static_cast<std::size_t>(size)]);
    if (file.Read(data.get(), size) != size)
        throw Exception("Unable to load from file '" + FileName + "' - possible file corruption!");
    Announce(data, size);
    Forget();
    TakeOwned(std::move(data), size);
    // Set last, because Forget clears the name along with owned bytes.
    FOriginalFileName = vcl::ExtractFileName(FileName);
}

void TBinData::SaveToFile(const std::string& FileName)
{
    // Creating the file comes first, so an empty item still leaves a file of zero length.
    vcl::TFileStream file(FileName, vcl::fmCreate);
    if (FDataSize > 0 && file.Write(FDataBuffer, FDataSize) != FDataSize)
        throw Exception("Unable to save to file '" + FileName + "' - possible media error!");
}

void TBinData::LoadFromStream(vcl::TStream& Stream)
{
    const std::int64_t size = Stream.Size() - Stream.Position();
    if (size <= 0)
        return;
    if (size > MaxDataSize)
        throw Exception("Unable to load from stream - too much data!");
    Buffer data(new std::uint8_t[static_cast<std::size_t>(size)]);
    if (Stream.Read(data.get(), size) != size)
        throw Exception("Unable to load from stream!");
    Announce(data, size);
    Forget();
    TakeOwned(std::move(data), size);
    FOriginalFileName = "Unknown";
}

void TBinData::SaveToStream(vcl::TStream& Stream)
{
    // Writes the bare bytes at the stream's position, without the size that WriteData puts in
    // front.
    if (FDataSize > 0 && Stream.Write(FDataBuffer, FDataSize) != FDataSize)
        throw Exception("Unable to save to stream!");
}

void TBinData::UseSharedBuffer(const void* Buffer, std::int64_t Size)
{
    if (Size < 0 || (Size > 0 && !Buffer))
        throw Exception("Invalid shared buffer!");
    if (Size == 0)
        return;
    Changed(Buffer, Size);
    // Must come before the new pointer is set, as it nulls FDataBuffer. FOwnedBuffer stays empty
    // afterwards, which keeps the caller's memory from being freed here.
    Forget();
    FDataBuffer = static_cast<const std::uint8_t*>(Buffer);
    FDataSize = Size;
    FOriginalFileName = "Unknown";
}

} // namespace velmora
