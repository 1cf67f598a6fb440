#pragma once
// One block of raw bytes as a persistent object: loaded from and saved to files and streams,
// adopted from a caller's buffer, copied, and stored in component streams as a binary property
// (an 8-byte little-endian signed size, then the bytes). Every change is announced first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {
class TStream;
}

namespace velmora {

using TDataChangedEvent =
    std::function<void(vcl::TObject* Sender, const void* NewBinaryData, std::int64_t NewDataSize)>;

class TBinData : public vcl::TPersistent {
public:
    // The largest block an item takes from a file or stream; bigger claims are refused before
    // anything is allocated.
    static constexpr std::int64_t MaxDataSize = std::int64_t(1) << 30;

    TBinData(const std::string& StreamPropName, const std::string& Description, const std::string& ExtraText);
    ~TBinData() override;
    std::string ClassName() const override { return "TBinData"; }
    VCL_CLASS_INFO()

    void DefineProperties(vcl::TFiler* Filer) override;
    // From another item: an owned copy of its bytes (allocated before the old bytes go). From
    // nothing: like Clear. Anything else raises EConvertError.
    void Assign(vcl::TPersistent* Source) override;
    // Forgets the bytes, owned or shared.
    virtual void Clear();
    virtual void LoadFromFile(const std::string& FileName);
    virtual void SaveToFile(const std::string& FileName);
    // Everything from the stream's position to its end.
    virtual void LoadFromStream(vcl::TStream& Stream);
    virtual void SaveToStream(vcl::TStream& Stream);
    // Refers to the caller's bytes without copying; the caller keeps them alive and unchanged.
    // A negative size, or no buffer with a size, raises Exception.
    virtual void UseSharedBuffer(const void* Buffer, std::int64_t Size);

    // The binary property payload. ReadData refuses a size that is negative, larger than what
    // the stream still holds or than MaxDataSize.
    void WriteData(vcl::TStream& Stream);
    void ReadData(vcl::TStream& Stream);

    const void* DataBuffer() const { return FDataBuffer; }
    std::int64_t DataSize() const { return FDataSize; }
    bool OwnsDataBuffer() const { return FOwnedBuffer != nullptr; }
    const std::string& OriginalFileName() const { return FOriginalFileName; }
    void SetOriginalFileName(const std::string& Value) { FOriginalFileName = Value; }
    const std::string& StreamPropName() const { return FStreamPropName; }
    const std::string& Description() const { return FDescription; }
    const std::string& ExtraText() const { return FExtraText; }

    TDataChangedEvent OnDataChanged;

private:
    using Buffer = std::unique_ptr<std::uint8_t[]>;
    void Forget();
    void Changed(const void* Data, std::int64_t Size);
    // Announces freshly read bytes; a handler's error frees them and is raised as Exception.
    void Announce(const Buffer& Data, std::int64_t Size);
    void TakeOwned(Buffer Data, std::int64_t Size);

    std::string FStreamPropName;
    std::string FDescription;
    std::string FExtraText;
    std::string FOriginalFileName;
    Buffer FOwnedBuffer;
    const std::uint8_t* FDataBuffer = nullptr;
    std::int64_t FDataSize = 0;
};

} // namespace velmora
