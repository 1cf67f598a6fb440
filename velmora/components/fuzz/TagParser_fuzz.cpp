// Expands arbitrary templates, with a handler that expands parameter values again, so nested
// expansion is exercised too. Parser errors are expected; crashes, hangs and leaks are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "velmora/components/HalvoPageProducer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    velmora::THalvoPageProducer producer(nullptr);
    producer.SetConvertDelayedTags(data[0] & 1);
    producer.OnHTMLTag = [&](vcl::TObject*, velmora::TTag, const std::string& name, vcl::TStrings* params,
                             std::string& replace) {
        if (params->Count() > 0 && (data[0] & 2)) {
            const std::string value = params->ValueFromIndex(0);
            replace = producer.ParseStringForTags(value.c_str());
        } else {
            replace = name;
        }
    };
    try {
        producer.ParseStringForTags(text.c_str());
    } catch (const vcl::Exception&) {
    }
    return 0;
}
