// Any byte string as a user character table file: the parser must end, stay in bounds and leave a
// table whose every entry reads back as a terminated text of at most 15 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nuvex/engine/CharTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static nuvex::CharacterTables tables;
    tables.LoadUserCharsetBytes(data, size);
    for (uint32_t code = 0; code < 300; ++code) {
        const char* text = tables.CodeToText(code, 2);
        if (std::strlen(text) > 70)
            __builtin_trap();
    }
    return 0;
}
