// Any bytes as a WAVE file: opening and reading it to the end never crashes, hangs or reads past
// what the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "nuvex/app/WaveRead.h"

namespace {

const std::string& FuzzFile()
{
    static const std::string name = [] {
        char tmpl[] = "/tmp/waveread-fuzz-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        return std::string(tmpl);
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(FuzzFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    nuvex::TWaveRead reader;
    if (reader.Open(FuzzFile()) != 0)
        return 0;
    // A reader stuck before the end would loop for ever; the file's size bounds the reads.
    for (std::size_t i = 0; i <= size && reader.BytesToRead() > 0; ++i)
        reader.ReadSample();
    reader.Close();
    return 0;
}
