#pragma once
// Text into HTML, for the server's own pages and for programs that build theirs: '&', '<', '>' and
// '"' become character references and every other byte stays, so the result is safe as element text
// and inside a double-quoted attribute.
#include <string>
#include <string_view>

namespace ics {

std::string HtmlEncode(std::string_view s);
void AppendHtmlEncoded(std::string& out, std::string_view s);

} // namespace ics
