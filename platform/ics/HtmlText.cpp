/*
 * Copies text byte by byte, replacing four markup characters; HtmlEncode wraps the appending form.
 */
#include "platform/ics/HtmlText.h"

namespace ics {

void AppendHtmlEncoded(std::string& out, std::string_view s)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string HtmlEncode(std::string_view s)
{
    std::string out;
    // The 16 spare bytes hold the growth of four "&amp;".
    out.reserve(s.size() + 16);
    AppendHtmlEncoded(out, s);
    return out;
}

} // namespace ics
