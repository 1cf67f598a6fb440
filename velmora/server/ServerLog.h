#pragma once
// The server's log: one line per event that the user should be able to find afterwards (a reply
// refused, an error box shown), on standard error with the local time in front.
#include <string_view>

namespace velmora {

void LogLine(std::string_view text);

} // namespace velmora
