// Loads arbitrary INI text, reads every key back in each way the property store does, and
// checks that what it writes reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "velmora/components/QuotedStrIniFile.h"

namespace {
class Probe : public velmora::TQuotedStrIniFile {
public:
    Probe() : TQuotedStrIniFile("/nonexistent/fuzz.ini") {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Probe ini;
    ini.SetText(std::string(reinterpret_cast<const char*>(data), size));
    vcl::TStringList sections, keys;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        ini.ReadSection(sections[s], keys);
        for (int k = 0; k < keys.Count(); ++k) {
            const std::string value = ini.ReadString(sections[s], keys[k], "");
            ini.ReadInteger(sections[s], keys[k], 0);
            ini.ReadFloat(sections[s], keys[k], 0);
            ini.GetValueType(sections[s], keys[k]);
            vcl::TMemoryStream bytes;
            ini.ReadBinaryStream(sections[s], keys[k], bytes);
            try {
                ini.WriteString("Fuzz", "k", value);
            } catch (const vcl::EIniFileException&) {
                continue; // a line break cannot be stored
            }
            if (ini.ReadString("Fuzz", "k", "") != value)
                std::abort();
        }
    }
    const std::string text = ini.Text();
    Probe again;
    again.SetText(text);
    if (again.Text() != text)
        std::abort();
    return 0;
}
