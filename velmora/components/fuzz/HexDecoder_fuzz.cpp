// Decodes arbitrary text as hexadecimal and checks it against the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> bytes;
    const std::size_t n = vcl::HexToBin(text, bytes);
    if (n != bytes.size() || n > size / 2)
        std::abort();
    // The decoded prefix is the input's leading pairs, in either case.
    const std::string hex = vcl::BinToHex(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < hex.size(); ++i)
        if (hex[i] != (text[i] >= 'a' && text[i] <= 'f' ? char(text[i] - 'a' + 'A') : text[i]))
            std::abort();
    std::vector<std::uint8_t> raw(data, data + size), back;
    if (vcl::HexToBin(vcl::BinToHex(raw.data(), raw.size()), back) != size || back != raw)
        std::abort();
    return 0;
}
