#pragma once
// A request body as it arrives: in memory while it is small, in an anonymous temporary file beyond
// SpillSize, so that many large uploads at once cannot take the memory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ics {

class TBodyBuffer {
public:
    static constexpr std::size_t SpillSize = 2u << 20;

    TBodyBuffer() = default;
    TBodyBuffer(const TBodyBuffer&) = delete;
    TBodyBuffer& operator=(const TBodyBuffer&) = delete;
    ~TBodyBuffer();

    // Raises std::runtime_error when the temporary file cannot be made or written.
    void Append(const char* data, std::size_t size);
    std::int64_t Size() const { return FSize; }
    bool InFile() const { return FFile >= 0; }
    // Empty again: the file is closed, and a large memory buffer given back.
    void Clear();
    // Moves the whole body into out (read back from the file when it went there) and empties this.
    void TakeInto(std::string& out);

private:
    void Spill();

    std::string FMemory;
    int FFile = -1;
    std::int64_t FSize = 0;
};

} // namespace ics
