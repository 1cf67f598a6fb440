#pragma once
#include <string>
#include <string_view>

namespace velmora {

// '&', '<', '>' and '"' become entities; every other byte stays.
std::string HtmlEncode(std::string_view s);
void AppendHtmlEncoded(std::string& out, std::string_view s);

} // namespace velmora
